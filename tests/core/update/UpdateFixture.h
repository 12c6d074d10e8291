#pragma once

#include "core/update/UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

// The test key pair the stand-in signs with (sim/testkey).
inline QByteArray testPrivateKey()
{
    QFile f(QStringLiteral(SIM_TESTKEY_DIR "/update-test-key.priv"));
    return f.open(QIODevice::ReadOnly) ? QByteArray::fromHex(f.readAll().trimmed()) : QByteArray();
}

inline QByteArray testPublicKey()
{
    return publicKeyOf(testPrivateKey());
}

// A key nobody trusts.
inline QByteArray otherPrivateKey()
{
    return QByteArray(SigningKeySize, '\x42');
}

inline PackageFile fileOf(const QString &path, const QByteArray &data)
{
    PackageFile pf;
    pf.path = path;
    pf.data = data;
    return pf;
}

inline PackageFile executableOf(const QString &path, const QByteArray &data)
{
    PackageFile pf = fileOf(path, data);
    pf.permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return pf;
}

// Bytes that do not compress, so a package of them is about that large.
inline QByteArray noise(qsizetype size, quint32 seed = 7)
{
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(gen.bounded(256));
    return data;
}

// A client package, large enough to be taken (over 102400 bytes), signed
// with the test key.
inline QList<PackageFile> clientPackage(const QString &version = QStringLiteral("1.8"),
                                        PackageRole role = PackageRole::Client)
{
    return signedPackage({executableOf(QStringLiteral("corvena"), noise(150000))}, testPrivateKey(),
                         role, version);
}

// Writes a package into dir/name and returns its path.
inline QString writePackage(const QString &dir, const QString &name,
                            const QList<PackageFile> &files)
{
    const QString path = QDir(dir).filePath(name);
    return writeZip(path, files) ? path : QString();
}

// The permission bits of a file (07777), -1 when it is not there.
inline int fileMode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Addresses the client would have opened in the browser (setWebOpenHook).
inline QList<QUrl> &openedAddresses()
{
    static QList<QUrl> opened;
    return opened;
}

inline bool recordOpenedAddress(const QUrl &url)
{
    openedAddresses().append(url);
    return true;
}
