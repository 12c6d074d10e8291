/*
 * Holds an exclusive flock on a file in the install directory for as long as its descriptor stays
 * open.
 */
#include "InstallLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstallLock::~InstallLock()
{
    unlock();
}

InstallLock::Result InstallLock::lock(const QString &installDir, bool wait)
{
    unlock();
    const QByteArray path =
        QFile::encodeName(QDir(installDir).filePath(QLatin1String(InstallLockName)));
    // Close-on-exec, because a program started meanwhile would otherwise inherit the descriptor
    // and keep the lock held.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Unusable;
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read before close(), which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return busy ? Result::Busy : Result::Unusable;
    }
    m_fd = fd;
    return Result::Held;
}

void InstallLock::unlock()
{
    // Closing the last descriptor releases the flock.
    if (m_fd >= 0)
        ::close(m_fd);
    // A second unlock, such as the destructor's, then closes nothing.
    m_fd = -1;
}
