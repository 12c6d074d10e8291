#include "UpdatePackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <nettle/eddsa.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

bool IsSafeEntryName(const QString &name)
{
    // A backslash separates folders on Windows, so "..\x" would pass the split on "/" below as one
    // harmless-looking part. A NUL would cut the name short wherever it is handed on as a C
    // string.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    // "C:x" is refused as well as "C:/x", since both leave the target folder on Windows. The size
    // test keeps name[1] within a one-letter name.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    // Only a whole component of two dots is refused: "a/../b" fails, while "a..b" and "lib/x..y"
    // pass.
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString &p) { return p == QLatin1String(".."); });
}

bool ReadZip(const QString &zipPath, QList<PackageFile> &files, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        // A failure halfway through drops the entries read so far, so the caller gets the full
        // list or an empty one.
        files.clear();
        return false;
    };
    files.clear();
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(QStringLiteral("not a readable ZIP archive"));
    // Every name is looked at before anything is read: one bad entry
    // refuses the whole archive.
    const QStringList names = zip.getFileNameList();
    for (const QString &n : names)
        if (!IsSafeEntryName(n))
            return fail(QStringLiteral("unsafe entry name \"%1\"").arg(n));
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return fail(QStringLiteral("unreadable entry"));
        // The name list above and the entries walked here are read apart;
        // a damaged archive can make them disagree, so each name is checked
        // again where it is used.
        if (!IsSafeEntryName(info.name))
            return fail(QStringLiteral("unsafe entry name \"%1\"").arg(info.name));
        // Folder entries carry no content. UnpackZip makes the folders again from the paths of the
        // files, so an empty folder is not recreated.
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        // The data of a link entry is the path it points to, not file content, so it cannot be
        // taken as a PackageFile.
        if (info.isSymbolicLink())
            return fail(QStringLiteral("symbolic link \"%1\"").arg(info.name));
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("entry \"%1\" cannot be read").arg(info.name));
        PackageFile pf;
        pf.path = info.name;
        pf.data = f.readAll();
        f.close();
        // The ZIP checksum is compared when the entry is closed, so the error has to be asked for
        // after close(); before it, a damaged entry could still look good.
        if (f.getZipError() != UNZ_OK)
            return fail(QStringLiteral("entry \"%1\" is damaged").arg(info.name));
        // An archive without stored modes gives no permissions here. The default of PackageFile
        // then stays, which is owner read and write, others read.
        if (const QFile::Permissions p = info.getPermissions(); p != QFile::Permissions())
            pf.permissions = p;
        files.append(pf);
    }
    return true;
}

bool WriteZip(const QString &zipPath, const QList<PackageFile> &files)
{
    // The result is ignored because there may be no old archive to remove; a path that cannot be
    // written shows up when the archive is opened for creation.
    QFile::remove(zipPath);
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const PackageFile &pf : files) {
        QuaZipNewInfo info(pf.path);
        // The mode goes into the entry's attributes, where ReadZip finds it again through
        // getPermissions.
        info.setPermissions(pf.permissions);
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, info))
            return false;
        f.write(pf.data);
        f.close();
        if (f.getZipError() != ZIP_OK)
            return false;
    }
    // Closing writes the central directory, without which the archive cannot be read. An error in
    // that last step can only be seen afterwards, so the result is taken after close() and not
    // after the last entry.
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

bool UnpackZip(const QString &zipPath, const QString &dir, QString *error)
{
    QList<PackageFile> files;
    // All content is in memory before the first file is written, so a damaged entry at the end of
    // the archive also leaves dir untouched. The price is memory for the whole unpacked archive.
    if (!ReadZip(zipPath, files, error))
        return false;
    const QDir target(dir);
    for (const PackageFile &pf : files) {
        const QString path = target.filePath(pf.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes beside the target and renames on commit, so an existing file stays
        // whole until its replacement is complete. Files committed in earlier rounds stay when a
        // later one fails.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(pf.data) != pf.data.size() ||
            !out.commit()) {
            if (error)
                *error = QStringLiteral("\"%1\" cannot be written").arg(path);
            return false;
        }
        QFile::setPermissions(path, pf.permissions);
    }
    return true;
}

QByteArray PublicKeyOf(const QByteArray &privateKey)
{
    // nettle gets a bare pointer and reads a fixed number of bytes, so a key of another length
    // must stop here. The empty result is what SignData tests for.
    if (privateKey.size() != SigningKeySize)
        return {};
    QByteArray pub(ED25519_KEY_SIZE, '\0');
    ed25519_sha512_public_key(reinterpret_cast<uint8_t *>(pub.data()),
                              reinterpret_cast<const uint8_t *>(privateKey.constData()));
    return pub;
}

QByteArray SignData(const QByteArray &data, const QByteArray &privateKey)
{
    // Ed25519 signing takes both halves of the key pair. Deriving the public half here means a
    // caller cannot pass one that does not belong to the private key.
    const QByteArray pub = PublicKeyOf(privateKey);
    if (pub.isEmpty())
        return {};
    QByteArray sig(ED25519_SIGNATURE_SIZE, '\0');
    ed25519_sha512_sign(reinterpret_cast<const uint8_t *>(pub.constData()),
                        reinterpret_cast<const uint8_t *>(privateKey.constData()),
                        size_t(data.size()), reinterpret_cast<const uint8_t *>(data.constData()),
                        reinterpret_cast<uint8_t *>(sig.data()));
    return sig;
}

bool VerifyData(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    // The verify call reads 64 signature bytes and 32 key bytes through bare pointers, so both
    // lengths are settled first. CheckPackage relies on this too: a package without a signature
    // arrives with an empty one and is refused here.
    if (signature.size() != ED25519_SIGNATURE_SIZE || publicKey.size() != ED25519_KEY_SIZE)
        return false;
    return ed25519_sha512_verify(reinterpret_cast<const uint8_t *>(publicKey.constData()),
                                 size_t(data.size()),
                                 reinterpret_cast<const uint8_t *>(data.constData()),
                                 reinterpret_cast<const uint8_t *>(signature.constData())) == 1;
}

QByteArray Sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray FileSha256Hex(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

QByteArray MakeManifest(const QList<PackageFile> &files)
{
    QList<const PackageFile *> sorted;
    for (const PackageFile &pf : files)
        sorted.append(&pf);
    std::sort(sorted.begin(), sorted.end(),
              [](const PackageFile *a, const PackageFile *b) { return a->path < b->path; });
    QByteArray manifest;
    for (const PackageFile *pf : sorted)
        manifest += Sha256Hex(pf->data) + "  " + pf->path.toUtf8() + "\n";
    return manifest;
}

QList<PackageFile> SignedPackage(QList<PackageFile> files, const QByteArray &privateKey)
{
    const QByteArray manifest = MakeManifest(files);
    PackageFile m;
    m.path = QLatin1String(ManifestName);
    m.data = manifest;
    files.append(m);
    if (!privateKey.isEmpty()) {
        PackageFile s;
        s.path = QLatin1String(SignatureName);
        s.data = SignData(manifest, privateKey).toHex() + "\n";
        files.append(s);
    }
    return files;
}

PackageCheck CheckPackage(const QString &zipPath, const QByteArray &publicKey)
{
    PackageCheck check;
    auto fail = [&check](PackageCheck::Result r, const QString &detail) {
        check.result = r;
        check.detail = detail;
        check.files.clear();
        return check;
    };
    QList<PackageFile> files;
    QString error;
    if (!ReadZip(zipPath, files, &error))
        return fail(PackageCheck::Result::Unreadable, error);
    QByteArray manifest, signature;
    bool hasManifest = false;
    for (const PackageFile &pf : files) {
        if (pf.path == QLatin1String(ManifestName)) {
            manifest = pf.data;
            hasManifest = true;
        } else if (pf.path == QLatin1String(SignatureName)) {
            signature = QByteArray::fromHex(pf.data.trimmed());
        } else {
            check.files.append(pf);
        }
    }
    if (!hasManifest)
        return fail(PackageCheck::Result::NoManifest,
                    QStringLiteral("the package has no manifest"));
    if (!publicKey.isEmpty() && !VerifyData(manifest, signature, publicKey))
        return fail(PackageCheck::Result::BadSignature,
                    signature.isEmpty() ? QStringLiteral("the package is not signed")
                                        : QStringLiteral("the signature does not match"));
    QHash<QString, QByteArray> listed;
    for (const QByteArray &line : manifest.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype gap = line.indexOf("  ");
        if (gap <= 0)
            return fail(PackageCheck::Result::FileMismatch,
                        QStringLiteral("a manifest line cannot be read"));
        listed.insert(QString::fromUtf8(line.mid(gap + 2)), line.left(gap).toLower());
    }
    for (const PackageFile &pf : std::as_const(check.files)) {
        auto it = listed.find(pf.path);
        if (it == listed.end())
            return fail(PackageCheck::Result::FileMismatch,
                        QStringLiteral("\"%1\" is not in the manifest").arg(pf.path));
        if (*it != Sha256Hex(pf.data))
            return fail(PackageCheck::Result::BadHash,
                        QStringLiteral("the hash of \"%1\" does not match").arg(pf.path));
        listed.erase(it);
    }
    if (!listed.isEmpty())
        return fail(PackageCheck::Result::FileMismatch,
                    QStringLiteral("\"%1\" is missing from the package").arg(listed.begin().key()));
    check.result = PackageCheck::Result::Ok;
    return check;
}

QByteArray BuiltInUpdateKey()
{
#ifdef CORVENA_UPDATE_PUBKEY
    const QByteArray key = QByteArray::fromHex(CORVENA_UPDATE_PUBKEY);
    return key.size() == SigningKeySize ? key : QByteArray();
#else
    return {};
#endif
}
