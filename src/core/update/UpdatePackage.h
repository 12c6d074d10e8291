#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Update packages are ZIP archives. Besides the files to install they carry
// "MANIFEST" and "MANIFEST.sig" (the Ed25519 signature of the manifest, in
// hex). The manifest names everything that is trusted about the package:
//
//   corvena-update-manifest 2
//   product corvena
//   role client                 (or "updater")
//   version 1.8
//   file 755 123456 <sha256> corvena
//   file 644 42 <sha256> lib/notes.txt
//
// one "file" line per file, sorted by path: its mode (755 or 644, the only
// two ever written), its size, its SHA-256 in lower-case hex and its path.
// The archive's own attributes and sizes are never trusted.

inline constexpr char ManifestName[] = "MANIFEST";
inline constexpr char SignatureName[] = "MANIFEST.sig";
inline constexpr char ManifestHeader[] = "corvena-update-manifest 2";
inline constexpr char UpdateProductName[] = "corvena";

// What a package installs: the client (with its libraries) into the
// program directory, or the updater's own files.
enum class PackageRole { Client, Updater };
// An updater package may name only the updater's own files: its program
// (UpdaterFileName) and what lies in this folder beside it.
inline constexpr char UpdaterFolderName[] = "updater";
QString roleName(PackageRole role);

struct PackageFile {
    QString path; // relative, "/"-separated
    QByteArray data;
    // The archive attribute; the manifest marks the file executable when
    // ExeOwner is set here.
    QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
};

struct ManifestEntry {
    QString path;
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
    bool executable = false;
};

struct Manifest {
    QString product;
    PackageRole role = PackageRole::Client;
    QString version;
    QList<ManifestEntry> files;
};

// Caps that hold before any content is read: a package beyond them is
// refused as a whole.
struct PackageLimits {
    int maxEntries = 2000;
    // Bytes of one entry's name: with the entry cap, what the walk of the
    // archive's directory may keep before the signature is checked.
    int maxNameLength = 1024;
    qint64 maxTotalSize = 256LL * 1024 * 1024;
    qint64 maxManifestSize = 256 * 1024;
};

// Whether an archive entry name stays inside the directory it is unpacked
// into: not empty, not absolute, no backslash, no drive letter, no ".."
// component.
bool isSafeEntryName(const QString &name);

// Reads every entry of a ZIP archive. Folders are left out. Fails, reading
// nothing, when the archive cannot be read or any entry name is unsafe;
// `error` then says why.
bool readZip(const QString &zipPath, QList<PackageFile> &files, QString *error = nullptr);
// Writes files as a ZIP archive, replacing zipPath.
bool writeZip(const QString &zipPath, const QList<PackageFile> &files);
// Unpacks every entry into dir (folders recreated, stored permissions kept,
// existing files overwritten). Nothing is written when any entry is unsafe.
bool unpackZip(const QString &zipPath, const QString &dir, QString *error = nullptr);

// Ed25519 keys and signatures (nettle), raw bytes.
inline constexpr int SigningKeySize = 32;
QByteArray publicKeyOf(const QByteArray &privateKey);
QByteArray signData(const QByteArray &data, const QByteArray &privateKey);
bool verifyData(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// Versions of dotted numbers ("1.7", "1.1.0.0"); missing parts count as 0.
bool isVersionText(const QString &version);
// <0, 0, >0 as a is older than, the same as, newer than b. A text that is
// no version is older than every version.
int compareVersions(const QString &a, const QString &b);

// The manifest text of files, sorted by path.
QByteArray makeManifest(const QList<PackageFile> &files, PackageRole role, const QString &version);
// Reads a manifest; nothing when any line is not exactly as written above.
std::optional<Manifest> parseManifest(const QByteArray &text, QString *error = nullptr);
// files plus their manifest and, with a private key, its signature.
QList<PackageFile> signedPackage(QList<PackageFile> files, const QByteArray &privateKey,
                                 PackageRole role = PackageRole::Client,
                                 const QString &version = QStringLiteral("1.8"));

QByteArray sha256Hex(const QByteArray &data);
// SHA-256 of a file in hex; empty when it cannot be read.
QByteArray fileSha256Hex(const QString &path);

// What a package must be to be taken.
struct PackageWanted {
    PackageRole role = PackageRole::Client;
    // The version that runs now; the package must be newer. Empty: any.
    QString newerThan;
    PackageLimits limits;
};

// The outcome of checking a package.
struct PackageCheck {
    enum class Result {
        Ok,           // signature (when a key is given), product, role, version and files match
        Unreadable,   // not a ZIP archive, or an unsafe entry name
        NoManifest,   // no manifest in the archive, or one that cannot be read
        BadSignature, // a key is given and the signature is missing or wrong
        BadHash,      // a file's content differs from the manifest's size or hash
        FileMismatch, // a file without a manifest line, or a line without a file
        NotForUs,     // another product or role
        NotNewer,     // not newer than what runs
        TooLarge,     // beyond the caps on entries or sizes
        WriteFailed,  // a file could not be written here (disk full, rights...): not
                      // the package's fault, so never a reason to refuse it
    };
    Result result = Result::Unreadable;
    QString detail; // what failed, for the log and the user
    Manifest manifest;
    bool ok() const { return result == Result::Ok; }
    // The package itself is at fault (and may be remembered as refused).
    bool refused() const { return result != Result::Ok && result != Result::WriteFailed; }
};

// Reads and checks the manifest at zipPath and the archive's list of entries
// against it, without reading any file's content. With publicKey empty the
// signature is not looked at (the caller asks the user).
PackageCheck checkPackage(const QString &zipPath, const QByteArray &publicKey,
                          const PackageWanted &wanted);

// Where each file of a checked package is written; empty: only read.
using PackageTarget = std::function<QString(const ManifestEntry &)>;
// Streams every file of a package that checkPackage passed, checking its
// size and hash as it goes (never more than its signed size is read), and
// writes it to target(entry) with mode 0755 or 0644 as signed. On any
// failure `check` is set to say why and false is returned; files already
// written stay (the caller writes to a place of its own).
bool unpackPackage(const QString &zipPath, PackageCheck &check, const PackageTarget &target);

// checkPackage, then every file's content read and checked without writing.
PackageCheck verifyPackage(const QString &zipPath, const QByteArray &publicKey,
                           const PackageWanted &wanted);

// The public key this build trusts, from the build setting; empty when the
// build has none.
QByteArray builtInUpdateKey();
