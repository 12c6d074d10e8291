// Update packages: archive entry names, whole archives as downloaded, the
// manifest inside a well-formed archive, and the manifest text alone.
#include "FuzzSupport.h"
#include "core/update/UpdatePackage.h"

#include <QDir>
#include <QFile>

static void checkEntryName(const QString &name)
{
    if (!isSafeEntryName(name))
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
    if (readZip(zip, files)) {
        for (const PackageFile &pf : std::as_const(files))
            FUZZ_CHECK(isSafeEntryName(pf.path));
    }
    const PackageCheck check = verifyPackage(zip, QByteArray(), {});
    if (!check.ok())
        FUZZ_CHECK(check.manifest.files.isEmpty());
    for (const ManifestEntry &e : check.manifest.files)
        FUZZ_CHECK(isSafeEntryName(e.path));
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
    if (!writeZip(zip, {file, list}))
        return;
    const PackageCheck check = verifyPackage(zip, QByteArray(), {});
    // Only a manifest naming exactly that file, its size and hash lets it through.
    if (check.ok()) {
        FUZZ_CHECK(check.manifest.files.size() == 1);
        FUZZ_CHECK(check.manifest.files[0].path == file.path);
        FUZZ_CHECK(check.manifest.files[0].size == file.data.size());
        FUZZ_CHECK(manifest.contains(sha256Hex(file.data)));
    }
}

// A manifest that reads is exactly the one that would be written for it:
// one text, one meaning.
static void checkManifestText(const QByteArray &text)
{
    const std::optional<Manifest> m = parseManifest(text);
    if (!m)
        return;
    FUZZ_CHECK(!m->files.isEmpty());
    QByteArray again = QByteArray(ManifestHeader) + "\nproduct " + m->product.toUtf8() + "\nrole " +
                       roleName(m->role).toUtf8() + "\nversion " + m->version.toUtf8() + "\n";
    for (const ManifestEntry &e : m->files) {
        FUZZ_CHECK(isSafeEntryName(e.path) && e.size >= 0 && e.sha256.size() == 64);
        again += "file " + QByteArray(e.executable ? "755" : "644") + " " +
                 QByteArray::number(e.size) + " " + e.sha256 + " " + e.path.toUtf8() + "\n";
    }
    FUZZ_CHECK(again == text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        checkEntryName(QString::fromUtf8(rest));
        break;
    case 1:
        checkArchive(rest);
        break;
    case 2:
        checkManifest(rest);
        break;
    default:
        checkManifestText(rest);
        break;
    }
    return 0;
}
