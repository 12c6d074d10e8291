#pragma once

#include "update/UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

// The test key pair the stand-in signs with (sim/testkey).
inline QByteArray testPrivateKey()
{
    QFile f(QStringLiteral(SIM_TESTKEY_DIR "/update-test-key.priv"));
    return f.open(QIODevice::ReadOnly) ? QByteArray::fromHex(f.readAll().trimmed()) : QByteArray();
}

inline QByteArray testPublicKey()
{
    return PublicKeyOf(testPrivateKey());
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

// Writes a package into dir/name and returns its path.
inline QString writePackage(const QString &dir, const QString &name,
                            const QList<PackageFile> &files)
{
    const QString path = QDir(dir).filePath(name);
    return WriteZip(path, files) ? path : QString();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Addresses the client would have opened in the browser (SetWebOpenHook).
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
