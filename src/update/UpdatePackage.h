#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Update packages are ZIP archives. Besides the files to install they carry
// "MANIFEST" (one line per file: its SHA-256 in hex, two blanks, its path)
// and "MANIFEST.sig" (the Ed25519 signature of the manifest, in hex).

inline constexpr char ManifestName[] = "MANIFEST";
inline constexpr char SignatureName[] = "MANIFEST.sig";

struct PackageFile {
    QString path; // relative, "/"-separated
    QByteArray data;
    QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
};

// Whether an archive entry name stays inside the directory it is unpacked
// into: not empty, not absolute, no backslash, no drive letter, no ".."
// component.
bool IsSafeEntryName(const QString &name);

// Reads every entry of a ZIP archive. Folders are left out. Fails, reading
// nothing, when the archive cannot be read or any entry name is unsafe;
// `error` then says why.
bool ReadZip(const QString &zipPath, QList<PackageFile> &files, QString *error = nullptr);
// Writes files as a ZIP archive, replacing zipPath.
bool WriteZip(const QString &zipPath, const QList<PackageFile> &files);
// Unpacks every entry into dir (folders recreated, stored permissions kept,
// existing files overwritten). Nothing is written when any entry is unsafe.
bool UnpackZip(const QString &zipPath, const QString &dir, QString *error = nullptr);

// Ed25519 keys and signatures (nettle), raw bytes.
inline constexpr int SigningKeySize = 32;
QByteArray PublicKeyOf(const QByteArray &privateKey);
QByteArray SignData(const QByteArray &data, const QByteArray &privateKey);
bool VerifyData(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

// The manifest of files, sorted by path.
QByteArray MakeManifest(const QList<PackageFile> &files);
// files plus their manifest and, with a private key, its signature.
QList<PackageFile> SignedPackage(QList<PackageFile> files, const QByteArray &privateKey);

QByteArray Sha256Hex(const QByteArray &data);
// SHA-256 of a file in hex; empty when it cannot be read.
QByteArray FileSha256Hex(const QString &path);

// The outcome of checking a package.
struct PackageCheck {
    enum class Result {
        Ok,           // signature (when a key is given) and every hash match
        Unreadable,   // not a ZIP archive, or an unsafe entry name
        NoManifest,   // no manifest in the archive
        BadSignature, // a key is given and the signature is missing or wrong
        BadHash,      // a file's hash differs from the manifest's
        FileMismatch, // a file without a manifest line, or a line without a file
    };
    Result result = Result::Unreadable;
    QString detail;           // what failed, for the log and the user
    QList<PackageFile> files; // the files to install (manifest left out), when Ok
    bool ok() const { return result == Result::Ok; }
};

// Checks the package at zipPath. With publicKey empty the signature is not
// looked at (the caller asks the user); the hashes always are.
PackageCheck CheckPackage(const QString &zipPath, const QByteArray &publicKey);

// The public key this build trusts, from the build setting; empty when the
// build has none.
QByteArray BuiltInUpdateKey();
