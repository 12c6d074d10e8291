#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFile::Permissions OwnerReadWrite = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

bool makeFileOwnerOnly(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    return QFile::setPermissions(path, OwnerReadWrite);
}

bool makePrivateDirectory(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.isDir())
        return true;
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QString parent = QFileInfo(absolute).path();
    if (!QDir().mkpath(parent))
        return false;
    // QDir::mkdir applies the mode at creation, so the directory is never
    // open to others, not even for a moment.
    return QDir().mkdir(absolute, OwnerReadWrite | QFile::ExeOwner) || QFileInfo(absolute).isDir();
}
