// corvena-pack: makes the update packages the stand-in serves, signed with a
// key file (hex private key): a real newer client, and the faulty ones the
// tests need.
#include "core/update/UpdatePackage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

PackageFile executable(const QString &path, const QByteArray &data)
{
    PackageFile pf;
    pf.path = path;
    pf.data = data;
    pf.permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return pf;
}

bool write(const QDir &out, const QString &name, const QList<PackageFile> &files)
{
    if (writeZip(out.filePath(name), files))
        return true;
    QTextStream(stderr) << "corvena-pack: cannot write " << out.filePath(name) << "\n";
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Makes the stand-in's update packages"));
    parser.addHelpOption();
    const QCommandLineOption keyOpt(
        QStringLiteral("key"), QStringLiteral("Private key file (hex)."), QStringLiteral("FILE"));
    const QCommandLineOption clientOpt(QStringLiteral("client"),
                                       QStringLiteral("The newer client executable."),
                                       QStringLiteral("EXE"));
    const QCommandLineOption crashingOpt(
        QStringLiteral("crashing"),
        QStringLiteral("A client that crashes at start (for corvena-crashes.zip)."),
        QStringLiteral("EXE"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Output folder."),
                                    QStringLiteral("DIR"));
    parser.addOptions({keyOpt, clientOpt, crashingOpt, outOpt});
    parser.process(app);

    const QByteArray key = QByteArray::fromHex(readFile(parser.value(keyOpt)).trimmed());
    const QByteArray client = readFile(parser.value(clientOpt));
    const QByteArray crashing = readFile(parser.value(crashingOpt));
    if (key.size() != SigningKeySize || client.isEmpty() || crashing.isEmpty()) {
        QTextStream(stderr) << "corvena-pack: need --key (32-byte hex), --client and --crashing\n";
        return 2;
    }
    QDir out(parser.value(outOpt));
    out.mkpath(QStringLiteral("."));

    // The newer client, installed as "corvena".
    const PackageFile clientFile = executable(QStringLiteral("corvena"), client);
    const QList<PackageFile> good = signedPackage({clientFile}, key, PackageRole::Client, "1.8");
    // Genuine, signed packages that must still be refused: the version that
    // runs offered again, and an older one.
    const QList<PackageFile> same = signedPackage({clientFile}, key, PackageRole::Client, "1.7");
    const QList<PackageFile> older = signedPackage({clientFile}, key, PackageRole::Client, "1.6");
    // Changed after signing: the manifest no longer matches the file.
    QList<PackageFile> tampered = good;
    tampered[0].data[tampered[0].data.size() / 2] ^= 0x5a;
    // Signed, but smaller than a package may be (102400 bytes).
    PackageFile note;
    note.path = QStringLiteral("readme.txt");
    note.data = QByteArray(90000, 'x');
    const QList<PackageFile> small = signedPackage({note}, key);
    // An entry that would land outside the application directory.
    PackageFile escape = note;
    escape.path = QStringLiteral("../escaped.txt");
    escape.data = QByteArray(120000, 'y');
    const QList<PackageFile> outside = signedPackage({escape}, key);
    // Updater files ("up.zip"), one of them in a folder; newer than the
    // updater that is built (1.1.0.0).
    PackageFile doc;
    doc.path = QStringLiteral("updater/readme.txt");
    doc.data = "Updater notes\n";
    const QList<PackageFile> updaterFiles =
        signedPackage({doc}, key, PackageRole::Updater, "1.1.1");

    // A genuine 1.8 whose client crashes at start; with a second, new file
    // (the package must be over 102400 bytes), which an undo must remove.
    PackageFile extra;
    extra.path = QStringLiteral("corvena-data.bin");
    extra.data = QByteArray(150000, Qt::Uninitialized);
    QRandomGenerator noise(18);
    for (char &c : extra.data)
        c = char(noise.bounded(256)); // does not compress
    const QList<PackageFile> crashes = signedPackage(
        {executable(QStringLiteral("corvena"), crashing), extra}, key, PackageRole::Client, "1.8");

    const bool ok = write(out, QStringLiteral("corvena-crashes.zip"), crashes) &&
                    write(out, QStringLiteral("corvena-next.zip"), good) &&
                    write(out, QStringLiteral("corvena-same.zip"), same) &&
                    write(out, QStringLiteral("corvena-older.zip"), older) &&
                    write(out, QStringLiteral("tampered.zip"), tampered) &&
                    write(out, QStringLiteral("small.zip"), small) &&
                    write(out, QStringLiteral("outside.zip"), outside) &&
                    write(out, QStringLiteral("updater-files.zip"), updaterFiles);
    return ok ? 0 : 1;
}
