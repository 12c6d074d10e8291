// Update packages: archive entry names, whole archives as downloaded, and
// the manifest inside a well-formed archive.
#include "FuzzSupport.h"
#include "update/UpdatePackage.h"

#include <QDir>
#include <QFile>

static void checkEntryName(const QString &name)
{
    if (!IsSafeEntryName(name))
        return;
    // A name passed as safe stays below the directory it is unpacked into.
    const QString base = QStringLiteral("/unpack/here");
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + name);
    FUZZ_CHECK(joined.startsWith(base + QLatin1Char('/')));
}

static void checkArchive(const QByteArray &bytes)
{
    const QString zip = FuzzSupport::scratchPath(QStringLiteral("raw.zip"));
    {
        QFile file(zip);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(bytes);
    }
    QList<PackageFile> files;
    if (ReadZip(zip, files)) {
        for (const PackageFile &pf : std::as_const(files))
            FUZZ_CHECK(IsSafeEntryName(pf.path));
    }
    const PackageCheck check = CheckPackage(zip, QByteArray());
    if (!check.ok())
        FUZZ_CHECK(check.files.isEmpty());
}

static void checkManifest(const QByteArray &manifest)
{
    const QString zip = FuzzSupport::scratchPath(QStringLiteral("manifest.zip"));
    PackageFile file;
    file.path = QStringLiteral("bin/corvena");
    file.data = QByteArrayLiteral("client");
    PackageFile list;
    list.path = QLatin1String(ManifestName);
    list.data = manifest;
    if (!WriteZip(zip, {file, list}))
        return;
    const PackageCheck check = CheckPackage(zip, QByteArray());
    // Only a manifest naming exactly that file with its hash lets it through.
    if (check.ok()) {
        FUZZ_CHECK(check.files.size() == 1);
        FUZZ_CHECK(manifest.contains(Sha256Hex(file.data)) ||
                   manifest.toLower().contains(Sha256Hex(file.data)));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        checkEntryName(QString::fromUtf8(rest));
        break;
    case 1:
        checkArchive(rest);
        break;
    default:
        checkManifest(rest);
        break;
    }
    return 0;
}
