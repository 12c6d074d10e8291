/*
 * Builds, signs, checks and unpacks update packages, plus plain ZIP reading and writing. On the
 * making side signedPackage takes its text from makeManifest and its signature from signData, and
 * writeZip can store the resulting list. On the taking side checkPackage must pass first: it
 * compares the signature, manifest and entry list without reading file contents, and leaves the
 * parsed manifest in a PackageCheck. unpackPackage then opens the archive again and measures each
 * file against that manifest, so PackageCheck is the state that ties both steps together.
 * verifyPackage runs both without writing. readZip and unpackZip work apart from this and know
 * nothing of manifests.
 */
#include "UpdatePackage.h"
#include "InstallJournal.h"
#include "InstallLock.h"
#include "UpdateDownload.h"
#include "VersionCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <nettle/eddsa.h>
#include <nettle/sha2.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    // Refuses names like "C:x" or "C:/x", which carry no leading slash but still leave the target
    // directory on Windows. A harmless name such as "a:b" is refused too.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    // Whole components are compared, so "lib/../x" is refused while "a..b" passes.
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString &p) { return p == QLatin1String(".."); });
}

// Holds the content of all files in memory at once, with no size cap. The packages that
// checkPackage and unpackPackage handle are streamed instead.
bool readZip(const QString &zipPath, QList<PackageFile> &files, QString *error)
{
    // Empties the list on each failure, so a caller never sees the entries read before the bad
    // one.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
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
        if (!isSafeEntryName(n))
            return fail(QStringLiteral("unsafe entry name \"%1\"").arg(n));
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return fail(QStringLiteral("unreadable entry"));
        // The name list above and the entries walked here are read apart;
        // a damaged archive can make them disagree, so each name is checked
        // again where it is used.
        if (!isSafeEntryName(info.name))
            return fail(QStringLiteral("unsafe entry name \"%1\"").arg(info.name));
        // Folder entries carry no data. unpackZip makes folders from the file paths, so an empty
        // folder in the archive is lost.
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        if (info.isSymbolicLink())
            return fail(QStringLiteral("symbolic link \"%1\"").arg(info.name));
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("entry \"%1\" cannot be read").arg(info.name));
        PackageFile pf;
        pf.path = info.name;
        pf.data = f.readAll();
        // The entry's checksum is compared when it is closed, so the error has to be asked for
        // after close(), not before.
        f.close();
        if (f.getZipError() != UNZ_OK)
            return fail(QStringLiteral("entry \"%1\" is damaged").arg(info.name));
        // An archive made without Unix modes yields no permission bits at all. The defaults of
        // PackageFile then stay, as otherwise the unpacked file would be readable by nobody.
        if (const QFile::Permissions p = info.getPermissions(); p != QFile::Permissions())
            pf.permissions = p;
        files.append(pf);
    }
    return true;
}

bool writeZip(const QString &zipPath, const QList<PackageFile> &files)
{
    // The old archive is gone from here on, even when creating the new one fails.
    QFile::remove(zipPath);
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const PackageFile &pf : files) {
        QuaZipNewInfo info(pf.path);
        // The mode goes into the entry's header, so it must be set before open() is given the
        // info.
        info.setPermissions(pf.permissions);
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, info))
            return false;
        f.write(pf.data);
        f.close();
        if (f.getZipError() != ZIP_OK)
            return false;
    }
    // Closing writes the archive's central directory. An error there shows only afterwards, which
    // is why the result is taken after close().
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

// readZip finishes the whole archive before the first write, so a damaged or unsafe entry leaves
// dir untouched. A failing write is different: files written before it stay.
bool unpackZip(const QString &zipPath, const QString &dir, QString *error)
{
    QList<PackageFile> files;
    if (!readZip(zipPath, files, error))
        return false;
    const QDir target(dir);
    for (const PackageFile &pf : files) {
        const QString path = target.filePath(pf.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile puts the new content in place only at commit(), so an existing file survives a
        // write that breaks off halfway.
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

QByteArray publicKeyOf(const QByteArray &privateKey)
{
    // nettle takes bare pointers and reads a fixed number of bytes, so a key of another length
    // must not get through. The empty result is also how signData notices a bad key.
    if (privateKey.size() != SigningKeySize)
        return {};
    QByteArray pub(ED25519_KEY_SIZE, '\0');
    ed25519_sha512_public_key(reinterpret_cast<uint8_t *>(pub.data()),
                              reinterpret_cast<const uint8_t *>(privateKey.constData()));
    return pub;
}

QByteArray signData(const QByteArray &data, const QByteArray &privateKey)
{
    // Ed25519 signing needs the public key as well. It is derived afresh here, so the two halves
    // cannot be mismatched by a caller.
    const QByteArray pub = publicKeyOf(privateKey);
    if (pub.isEmpty())
        return {};
    QByteArray sig(ED25519_SIGNATURE_SIZE, '\0');
    ed25519_sha512_sign(reinterpret_cast<const uint8_t *>(pub.constData()),
                        reinterpret_cast<const uint8_t *>(privateKey.constData()),
                        size_t(data.size()), reinterpret_cast<const uint8_t *>(data.constData()),
                        reinterpret_cast<uint8_t *>(sig.data()));
    return sig;
}

bool verifyData(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    // The lengths are compared first because nettle reads fixed sizes from these pointers and
    // would run past a shorter array. A package without a signature arrives here with an empty one
    // and ends at this line.
    if (signature.size() != ED25519_SIGNATURE_SIZE || publicKey.size() != ED25519_KEY_SIZE)
        return false;
    return ed25519_sha512_verify(reinterpret_cast<const uint8_t *>(publicKey.constData()),
                                 size_t(data.size()),
                                 reinterpret_cast<const uint8_t *>(data.constData()),
                                 reinterpret_cast<const uint8_t *>(signature.constData())) == 1;
}

namespace {

// SHA-256 (nettle) fed piece by piece.
class Sha256 {
public:
    Sha256() { sha256_init(&m_ctx); }
    void add(const char *data, qsizetype size)
    {
        sha256_update(&m_ctx, size_t(size), reinterpret_cast<const uint8_t *>(data));
    }
    // Finishes the sum. nettle resets the context while doing so, so call this once per content: a
    // second call would give the hash of empty input.
    QByteArray hex()
    {
        QByteArray digest(SHA256_DIGEST_SIZE, '\0');
        sha256_digest(&m_ctx, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t *>(digest.data()));
        return digest.toHex();
    }

private:
    sha256_ctx m_ctx;
};

// Upper-case digits are refused because unpackPackage compares the text with the output of
// toHex(), which is lower-case.
bool isLowerHex(const QByteArray &text, qsizetype size)
{
    return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A decimal number without sign or leading blanks, at most 15 digits.
std::optional<qint64> sizeOf(const QByteArray &text)
{
    // Fifteen digits reach at most 999999999999999, far below the limit of qint64, so the
    // conversion cannot overflow and checkPackage can add sizes without wrapping.
    if (text.isEmpty() || text.size() > 15 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}

bool isReservedName(const QString &path)
{
    if (path == QLatin1String(ManifestName) || path == QLatin1String(SignatureName))
        return true;
    // The updater's own bookkeeping beside the program (and in the data
    // directory, which is the same one by default): a package that wrote
    // these could forge a journal, a backup to "restore" or a hand-over.
    static const char *const internal[] = {
        JournalFileName,     StagingFolderName,   UpdaterStagingFolderName, BackupFolderName,
        InstallLockName,     PackageFileName,     UpdaterFilesName,         UpLogName,
        UnsignedConsentName, RefusedPackagesName, UpdateResultName,
    };
    // Only the first component counts, so a path inside one of the reserved folders is refused
    // along with the folder's own name.
    const QString first = path.section(QLatin1Char('/'), 0, 0);
    for (const char *name : internal)
        if (first == QLatin1String(name))
            return true;
    return false;
}

// Reads the current entry of zip, at most `cap` bytes; nothing when it is
// longer or damaged.
std::optional<QByteArray> readSmallEntry(QuaZip &zip, qint64 cap)
{
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, which tells a full entry from one that is too long.
    // With a cap of 1024, an entry of 1024 bytes passes and a longer one returns 1025 and is
    // refused, without trusting the size the archive states.
    const QByteArray data = f.read(cap + 1);
    f.close();
    if (data.size() > cap || f.getZipError() != UNZ_OK)
        return std::nullopt;
    return data;
}

} // namespace

QByteArray sha256Hex(const QByteArray &data)
{
    Sha256 h;
    h.add(data.constData(), data.size());
    return h.hex();
}

// Reads in pieces of 64 KiB, so the size of the file does not matter for memory. An empty file
// still gives 64 hex digits; the empty result stands for failure alone.
QByteArray fileSha256Hex(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Sha256 h;
    QByteArray chunk(64 * 1024, '\0');
    for (;;) {
        const qint64 n = f.read(chunk.data(), chunk.size());
        // A negative count is a read error and must not be taken for the end of the file, or the
        // hash of a part would be returned as that of the whole.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        h.add(chunk.constData(), n);
    }
    return h.hex();
}

QString roleName(PackageRole role)
{
    // These words go into the role line of the manifest, so they must stay the same as the ones
    // parseManifest accepts.
    return role == PackageRole::Client ? QStringLiteral("client") : QStringLiteral("updater");
}

bool isVersionText(const QString &version)
{
    // One to four numbers of at most nine digits each, so compareVersions can convert any part
    // without overflow.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return re.match(version).hasMatch();
}

int compareVersions(const QString &a, const QString &b)
{
    const bool va = isVersionText(a), vb = isVersionText(b);
    // Two texts that are both no version compare as equal (0 - 0); a version against such a text
    // gives 1, the reverse -1.
    if (!va || !vb)
        return int(va) - int(vb);
    const QStringList pa = a.split(QLatin1Char('.')), pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = pa.value(i, QStringLiteral("0")).toLongLong();
        const qint64 y = pb.value(i, QStringLiteral("0")).toLongLong();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The output is what gets signed and what parseManifest reads back strictly: single spaces, this
// order of lines and a line break at the end. A change here needs the same change there.
QByteArray makeManifest(const QList<PackageFile> &files, PackageRole role, const QString &version)
{
    // Pointers are sorted instead of the files themselves, which leaves the caller's order alone.
    // They are valid only while files is unchanged.
    QList<const PackageFile *> sorted;
    for (const PackageFile &pf : files)
        sorted.append(&pf);
    // The same QString order that parseManifest demands. Two files with one path would end up side
    // by side and be refused there.
    std::sort(sorted.begin(), sorted.end(),
              [](const PackageFile *a, const PackageFile *b) { return a->path < b->path; });
    QByteArray manifest = QByteArray(ManifestHeader) + "\nproduct " + UpdateProductName +
                          "\nrole " + roleName(role).toUtf8() + "\nversion " + version.toUtf8() +
                          "\n";
    for (const PackageFile *pf : sorted)
        manifest += "file " +
                    QByteArray(pf->permissions.testFlag(QFile::ExeOwner) ? "755" : "644") + " " +
                    QByteArray::number(pf->data.size()) + " " + sha256Hex(pf->data) + " " +
                    pf->path.toUtf8() + "\n";
    return manifest;
}

std::optional<Manifest> parseManifest(const QByteArray &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<Manifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!text.endsWith('\n'))
        return fail(QStringLiteral("the manifest does not end with a line break"));
    // Taking off the final line break first keeps split() from adding an empty last line. A blank
    // line anywhere else stays in the list and is refused as unreadable.
    QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() < 4 || lines[0] != ManifestHeader)
        return fail(QStringLiteral("not a version 2 manifest"));
    Manifest m;
    // The blank belongs to the prefix, so the key must match as a whole word: "versions 1.8" is no
    // version line.
    auto valueOf = [](const QByteArray &line, const char *key) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(key) + ' ';
        if (!line.startsWith(prefix))
            return std::nullopt;
        return line.mid(prefix.size());
    };
    const auto product = valueOf(lines[1], "product");
    const auto role = valueOf(lines[2], "role");
    const auto version = valueOf(lines[3], "version");
    if (!product || !role || !version)
        return fail(QStringLiteral("the manifest's product, role or version line is missing"));
    m.product = QString::fromUtf8(*product);
    if (*role == "client")
        m.role = PackageRole::Client;
    else if (*role == "updater")
        m.role = PackageRole::Updater;
    else
        return fail(QStringLiteral("unknown role"));
    m.version = QString::fromUtf8(*version);
    if (!isVersionText(m.version))
        return fail(QStringLiteral("the version cannot be read"));
    QString previous;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // file MODE SIZE SHA256 PATH: the path is the rest of the line.
        const QList<QByteArray> parts = line.split(' ');
        // A path with blanks splits into more than five parts, so only the lower bound is checked.
        if (parts.size() < 5 || parts[0] != "file")
            return fail(QStringLiteral("manifest line %1 cannot be read").arg(i + 1));
        ManifestEntry e;
        if (parts[1] == "755")
            e.executable = true;
        else if (parts[1] != "644")
            return fail(QStringLiteral("manifest line %1: mode not 755 or 644").arg(i + 1));
        const std::optional<qint64> size = sizeOf(parts[2]);
        if (!size || !isLowerHex(parts[3], 64))
            return fail(QStringLiteral("manifest line %1: size or hash").arg(i + 1));
        e.size = *size;
        e.sha256 = parts[3];
        // The four counts the blanks between the fields. For "file 644 42 <sha256> lib/notes.txt"
        // this is 4 + 3 + 2 + 64 + 4 = 77, the index where the path begins.
        const qsizetype pathStart =
            parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 4;
        // Bytes that are not valid UTF-8 decode to replacement characters. The comparison with the
        // encoded path below catches this, so the path used is exactly the one that was signed.
        e.path = QString::fromUtf8(line.mid(pathStart));
        if (!isSafeEntryName(e.path) || e.path.endsWith(QLatin1Char('/')) ||
            isReservedName(e.path) || e.path.toUtf8() != line.mid(pathStart))
            return fail(QStringLiteral("manifest line %1: unsafe path").arg(i + 1));
        // The updater's files replace nothing of the client's: a package
        // for it could otherwise swap the client without a backup.
        if (m.role == PackageRole::Updater && e.path != QLatin1String(UpdaterFileName) &&
            !e.path.startsWith(QLatin1String(UpdaterFolderName) + QLatin1Char('/')))
            return fail(
                QStringLiteral("manifest line %1: not one of the updater's files").arg(i + 1));
        // Sorted and unique, as written: one reading only.
        if (!previous.isNull() && e.path <= previous)
            return fail(QStringLiteral("manifest line %1: not in order").arg(i + 1));
        previous = e.path;
        m.files.append(e);
    }
    if (m.files.isEmpty())
        return fail(QStringLiteral("the manifest names no file"));
    return m;
}

// Takes the list by value and returns it extended; the caller's list stays as it was. An empty
// private key gives a package with a manifest but no signature entry.
QList<PackageFile> signedPackage(QList<PackageFile> files, const QByteArray &privateKey,
                                 PackageRole role, const QString &version)
{
    // The manifest is made before its own entries are appended, because parseManifest refuses one
    // that lists MANIFEST or MANIFEST.sig.
    const QByteArray manifest = makeManifest(files, role, version);
    PackageFile m;
    m.path = QLatin1String(ManifestName);
    m.data = manifest;
    files.append(m);
    if (!privateKey.isEmpty()) {
        PackageFile s;
        s.path = QLatin1String(SignatureName);
        s.data = signData(manifest, privateKey).toHex() + "\n";
        files.append(s);
    }
    return files;
}

// The checks run from cheap to costly and from outside to inside: entry count, names, signature,
// manifest text, product and role, version, sizes, and last the comparison of both file lists. The
// first one that fails decides the result.
PackageCheck checkPackage(const QString &zipPath, const QByteArray &publicKey,
                          const PackageWanted &wanted)
{
    PackageCheck check;
    // Also drops the manifest, so a failed check never hands out file entries that a caller might
    // go on to use.
    auto fail = [&check](PackageCheck::Result r, const QString &detail) {
        check.result = r;
        check.detail = detail;
        check.manifest = {};
        return check;
    };
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(PackageCheck::Result::Unreadable, QStringLiteral("not a readable ZIP archive"));
    // The central directory's count, before a single entry is walked.
    if (zip.getEntriesCount() > wanted.limits.maxEntries + 2)
        return fail(
            PackageCheck::Result::TooLarge,
            QStringLiteral("%1 entries, more than a package may hold").arg(zip.getEntriesCount()));
    QHash<QString, qint64> entries; // file entries and their stated sizes
    bool hasManifest = false, hasSignature = false;
    QByteArray manifestText, signature;
    int walked = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // The count above may lie; the walk itself is bounded as well.
        if (++walked > wanted.limits.maxEntries + 2)
            return fail(PackageCheck::Result::TooLarge,
                        QStringLiteral("more entries than a package may hold"));
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return fail(PackageCheck::Result::Unreadable, QStringLiteral("unreadable entry"));
        if (info.name.size() > wanted.limits.maxNameLength)
            return fail(PackageCheck::Result::TooLarge,
                        QStringLiteral("an entry name of %1 characters").arg(info.name.size()));
        if (!isSafeEntryName(info.name))
            return fail(PackageCheck::Result::Unreadable,
                        QStringLiteral("unsafe entry name \"%1\"").arg(info.name));
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        // The lists are matched by name, so a second entry of the same name would leave it open
        // which content the manifest line speaks of.
        if (entries.contains(info.name))
            return fail(PackageCheck::Result::FileMismatch,
                        QStringLiteral("\"%1\" is in the archive twice").arg(info.name));
        entries.insert(info.name, qint64(info.uncompressedSize));
        if (info.name == QLatin1String(ManifestName)) {
            const auto text = readSmallEntry(zip, wanted.limits.maxManifestSize);
            if (!text)
                return fail(PackageCheck::Result::NoManifest,
                            QStringLiteral("the manifest is too large or damaged"));
            manifestText = *text;
            hasManifest = true;
        } else if (info.name == QLatin1String(SignatureName)) {
            // A hex signature with its line break takes 129 bytes, so this cap leaves ample room.
            const auto text = readSmallEntry(zip, 1024);
            if (!text)
                return fail(PackageCheck::Result::BadSignature,
                            QStringLiteral("the signature is too large or damaged"));
            // fromHex skips characters that are not hex digits; a result of the wrong length is
            // then turned down by verifyData.
            signature = QByteArray::fromHex(text->trimmed());
            hasSignature = true;
        }
    }
    // The walk ends both after the last entry and on an error. Only the error code tells a
    // complete list from one that broke off.
    if (zip.getZipError() != UNZ_OK)
        return fail(PackageCheck::Result::Unreadable, QStringLiteral("damaged archive"));
    if (!hasManifest)
        return fail(PackageCheck::Result::NoManifest,
                    QStringLiteral("the package has no manifest"));
    // The signature covers the raw bytes and is checked before they are parsed, so with a key
    // given parseManifest sees only signed text. hasSignature merely picks the message.
    if (!publicKey.isEmpty() && !verifyData(manifestText, signature, publicKey))
        return fail(PackageCheck::Result::BadSignature,
                    hasSignature ? QStringLiteral("the signature does not match")
                                 : QStringLiteral("the package is not signed"));
    QString error;
    const std::optional<Manifest> manifest = parseManifest(manifestText, &error);
    if (!manifest)
        return fail(PackageCheck::Result::NoManifest, error);
    if (manifest->product != QLatin1String(UpdateProductName) || manifest->role != wanted.role)
        return fail(PackageCheck::Result::NotForUs,
                    QStringLiteral("a package of %1 (%2), not of %3 (%4)")
                        .arg(manifest->product, roleName(manifest->role),
                             QLatin1String(UpdateProductName), roleName(wanted.role)));
    // The same version is refused too, so "1.8" is not taken over "1.8.0".
    if (!wanted.newerThan.isEmpty() && compareVersions(manifest->version, wanted.newerThan) <= 0)
        return fail(PackageCheck::Result::NotNewer,
                    QStringLiteral("version %1 is not newer than %2")
                        .arg(manifest->version, wanted.newerThan));
    if (manifest->files.size() > wanted.limits.maxEntries)
        return fail(
            PackageCheck::Result::TooLarge,
            QStringLiteral("%1 files, more than a package may hold").arg(manifest->files.size()));
    qint64 total = 0;
    for (const ManifestEntry &e : manifest->files) {
        total += e.size;
        // Compared after each addition, so the sum exceeds the cap by one file at most and cannot
        // overflow.
        if (total > wanted.limits.maxTotalSize)
            return fail(PackageCheck::Result::TooLarge,
                        QStringLiteral("the files would take more than %1 bytes")
                            .arg(wanted.limits.maxTotalSize));
    }
    entries.remove(QLatin1String(ManifestName));
    entries.remove(QLatin1String(SignatureName));
    // Each line of the manifest strikes its file from entries. A path not found there is missing
    // from the archive, and whatever is left after the loop was never listed.
    for (const ManifestEntry &e : manifest->files) {
        const auto it = entries.constFind(e.path);
        if (it == entries.constEnd())
            return fail(PackageCheck::Result::FileMismatch,
                        QStringLiteral("\"%1\" is missing from the package").arg(e.path));
        // Compares only the size the archive states, which rules out a mismatch early. The bytes
        // themselves are counted and hashed in unpackPackage.
        if (*it != e.size)
            return fail(PackageCheck::Result::BadHash,
                        QStringLiteral("the size of \"%1\" does not match").arg(e.path));
        entries.remove(e.path);
    }
    if (!entries.isEmpty())
        return fail(PackageCheck::Result::FileMismatch,
                    QStringLiteral("\"%1\" is not in the manifest").arg(entries.begin().key()));
    check.result = PackageCheck::Result::Ok;
    check.manifest = *manifest;
    return check;
}

bool unpackPackage(const QString &zipPath, PackageCheck &check, const PackageTarget &target)
{
    // Unlike the helper in checkPackage, this leaves the manifest in check; verifyPackage clears
    // it itself.
    auto fail = [&check](PackageCheck::Result r, const QString &detail) {
        check.result = r;
        check.detail = detail;
        return false;
    };
    // A check that did not pass is returned as it is, with its own reason kept.
    if (!check.ok())
        return false;
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(PackageCheck::Result::Unreadable, QStringLiteral("not a readable ZIP archive"));
    QByteArray chunk(64 * 1024, '\0');
    for (const ManifestEntry &e : std::as_const(check.manifest.files)) {
        // The match is case-sensitive on every platform, as "Lib/a" and "lib/a" are two different
        // entries to checkPackage.
        if (!zip.setCurrentFile(e.path, QuaZip::csSensitive))
            return fail(PackageCheck::Result::FileMismatch,
                        QStringLiteral("\"%1\" is missing from the package").arg(e.path));
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            return fail(PackageCheck::Result::Unreadable,
                        QStringLiteral("\"%1\" cannot be read").arg(e.path));
        const QString path = target ? target(e) : QString();
        // Stays empty when no path is given, and the loop below then only counts and hashes. On an
        // early return the uncommitted QSaveFile is discarded, so an older file at path is kept.
        std::optional<QSaveFile> out;
        if (!path.isEmpty()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            out.emplace(path);
            if (!out->open(QIODevice::WriteOnly))
                return fail(PackageCheck::Result::WriteFailed,
                            QStringLiteral("\"%1\" cannot be written").arg(path));
        }
        Sha256 hash;
        qint64 seen = 0;
        for (;;) {
            // Never more than the signed size (and one byte to notice more).
            const qint64 want = std::min<qint64>(chunk.size(), e.size - seen + 1);
            const qint64 n = in.read(chunk.data(), want);
            if (n < 0)
                return fail(PackageCheck::Result::Unreadable,
                            QStringLiteral("\"%1\" is damaged").arg(e.path));
            if (n == 0)
                break;
            seen += n;
            if (seen > e.size)
                return fail(PackageCheck::Result::BadHash,
                            QStringLiteral("\"%1\" is larger than signed").arg(e.path));
            hash.add(chunk.constData(), n);
            if (out && out->write(chunk.constData(), n) != n)
                return fail(PackageCheck::Result::WriteFailed,
                            QStringLiteral("\"%1\" cannot be written").arg(path));
        }
        in.close();
        if (in.getZipError() != UNZ_OK)
            return fail(PackageCheck::Result::Unreadable,
                        QStringLiteral("\"%1\" is damaged").arg(e.path));
        // Catches an entry that ended early as well as changed content. It has to come before
        // commit(), so that unverified bytes never appear under the final name.
        if (seen != e.size || hash.hex() != e.sha256)
            return fail(PackageCheck::Result::BadHash,
                        QStringLiteral("the hash of \"%1\" does not match").arg(e.path));
        if (out) {
            if (!out->commit())
                return fail(PackageCheck::Result::WriteFailed,
                            QStringLiteral("\"%1\" cannot be written").arg(path));
            // Exactly the signed mode, whatever the archive or umask say.
            const QFile::Permissions base =
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            // base is 0644 and base | exec is 0755. This follows commit() because path names the
            // new file only from then on.
            if (!QFile::setPermissions(path, e.executable ? base | exec : base))
                return fail(PackageCheck::Result::WriteFailed,
                            QStringLiteral("the mode of \"%1\" cannot be set").arg(path));
        }
    }
    return true;
}

PackageCheck verifyPackage(const QString &zipPath, const QByteArray &publicKey,
                           const PackageWanted &wanted)
{
    PackageCheck check = checkPackage(zipPath, publicKey, wanted);
    // The empty target means that nothing is written. The return value is not needed, as
    // unpackPackage records a failure in check.
    if (check.ok())
        unpackPackage(zipPath, check, {});
    if (!check.ok())
        check.manifest = {};
    return check;
}
