// Replays a fuzz target's corpus without libFuzzer: every file under the
// directories (or the files) given goes through the target once. A broken
// invariant or a sanitizer report ends the run, so CTest fails on it.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static bool runOne(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray input = file.readAll();
    std::fprintf(stderr, "replay %s\n", qPrintable(path));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                           size_t(input.size()));
    return true;
}

int main(int argc, char **argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                if (!runOne(it.next()))
                    return 1;
                ++count;
            }
        } else {
            if (!runOne(arg))
                return 1;
            ++count;
        }
    }
    std::printf("%d inputs replayed\n", count);
    // An empty corpus is a mistake in the build, not a pass.
    return count > 0 ? 0 : 1;
}
