#pragma once

#include <QString>

// Lock file, in the install directory, that the updater holds for a whole
// install, so a client started meanwhile does not "recover" (undo) files
// the updater is still swapping.
inline constexpr char InstallLockName[] = "update.lock";

// An exclusive flock() on InstallLockName; released when destroyed (and by
// the system when the process ends, however it ends).
class InstallLock {
public:
    InstallLock() = default;
    ~InstallLock();
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

    enum class Result {
        Held,     // ours now
        Busy,     // another process holds it (only when not waiting)
        Unusable, // the lock file cannot be opened (see error())
    };
    // wait: block until the holder lets go.
    Result lock(const QString &installDir, bool wait);
    void unlock();
    bool isHeld() const { return m_fd >= 0; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
