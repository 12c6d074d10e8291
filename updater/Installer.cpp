#include "Installer.h"

#include "core/Global.h"
#include "update/AutoUpdate.h"
#include "update/UpdatePackage.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace {

class Log {
public:
    explicit Log(const QString &path) : m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
    void line(const QString &text)
    {
        const QByteArray l = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "  " +
                             text.toUtf8() + "\n";
        m_file.write(l);
        m_file.flush();
    }

private:
    QFile m_file;
};

// What the client shows the user at its next start.
void leaveNote(const QString &appDir, const QString &text)
{
    QSaveFile f(QDir(appDir).filePath(QLatin1String(UpdateResultName)));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8() + "\n");
        f.commit();
    }
}

struct Replaced {
    QString target;
    QString backup; // empty: the file did not exist before
};

// Puts every replaced file back and removes the new ones, last first.
void rollBack(const QList<Replaced> &done, Log &log)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        QFile::remove(it->target);
        if (!it->backup.isEmpty() && !QFile::rename(it->backup, it->target))
            log.line(QStringLiteral("rollback: could not restore %1 from %2")
                         .arg(it->target, it->backup));
        else
            log.line(QStringLiteral("rollback: %1 restored").arg(it->target));
    }
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace

bool IsExecutableRunning(const QString &exePath)
{
    const QString wanted = QFileInfo(exePath).absoluteFilePath();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool isNumber = false;
        const qint64 id = pid.toLongLong(&isNumber);
        if (!isNumber || id == qint64(::getpid()))
            continue;
        const QFileInfo proc(QStringLiteral("/proc/") + pid);
        if (proc.ownerId() != ::getuid())
            continue;
        QString target =
            QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        if (target == wanted)
            return true;
    }
    return false;
}

InstallResult RunInstall(const InstallOptions &o)
{
    InstallResult result;
    const QDir appDir(o.appDir);
    const QDir installDir(o.installDir);
    Log log(appDir.filePath(QLatin1String(UpdaterLogName)));
    log.line(QStringLiteral("updater started; application directory %1, install directory %2")
                 .arg(appDir.absolutePath(), installDir.absolutePath()));

    QFile upLog(appDir.filePath(QLatin1String(UpLogName)));
    QString exeName;
    if (upLog.open(QIODevice::ReadOnly))
        exeName = QString::fromLocal8Bit(upLog.readLine()).trimmed();
    upLog.close();
    if (!isPlainFileName(exeName)) {
        log.line(QStringLiteral("no usable %1: nothing to do").arg(QLatin1String(UpLogName)));
        result.detail = QStringLiteral("no hand-over file");
        return result;
    }
    const QString exePath = installDir.filePath(exeName);
    const QString package = appDir.filePath(QLatin1String(PackageFileName));

    auto restart = [&] {
        result.clientStarted = o.startClient && o.startClient(exePath, o.clientArgs);
        log.line(result.clientStarted ? QStringLiteral("started %1").arg(exePath)
                                      : QStringLiteral("could not start %1").arg(exePath));
    };
    auto cleanUp = [&] {
        QFile::remove(package);
        QFile::remove(upLog.fileName());
        QFile::remove(appDir.filePath(QLatin1String(UnsignedConsentName)));
    };

    // The client ends right after starting us; its files are replaced only
    // once it has.
    QElapsedTimer waited;
    waited.start();
    while (o.isRunning && o.isRunning(exePath)) {
        if (waited.elapsed() > o.waitMs) {
            log.line(QStringLiteral("%1 is still running after %2 ms: not installed")
                         .arg(exePath)
                         .arg(o.waitMs));
            result.outcome = InstallResult::Outcome::Refused;
            result.detail = QStringLiteral("the client did not end");
            return result;
        }
        QThread::msleep(50);
    }
    log.line(QStringLiteral("%1 has ended").arg(exeName));

    if (!QFileInfo(package).isFile()) {
        log.line(QStringLiteral("no package %1").arg(package));
        result.detail = QStringLiteral("no package");
        QFile::remove(upLog.fileName());
        restart();
        return result;
    }
    const QByteArray sha = FileSha256Hex(package);
    log.line(QStringLiteral("package %1, SHA-256 %2").arg(package, QString::fromLatin1(sha)));

    PackageCheck check = CheckPackage(package, o.publicKey);
    if (check.ok() && o.publicKey.isEmpty()) {
        // No key to check against: only the package the user agreed to.
        QFile consent(appDir.filePath(QLatin1String(UnsignedConsentName)));
        const QByteArray agreed =
            consent.open(QIODevice::ReadOnly) ? consent.readAll().trimmed() : QByteArray();
        if (agreed.isEmpty() || agreed != sha) {
            check.result = PackageCheck::Result::BadSignature;
            check.detail = QStringLiteral("unsigned package the user did not agree to");
        }
    }
    if (!check.ok()) {
        log.line(QStringLiteral("package refused: %1").arg(check.detail));
        leaveNote(o.appDir,
                  QStringLiteral("升级包校验失败，没有安装新版本。请前往官网下载最新版本。"));
        result.outcome = InstallResult::Outcome::Refused;
        result.detail = check.detail;
        cleanUp();
        restart();
        return result;
    }
    log.line(QStringLiteral("package verified: %1 file(s)%2")
                 .arg(check.files.size())
                 .arg(o.publicKey.isEmpty() ? QStringLiteral(", unsigned, agreed by the user")
                                            : QStringLiteral(", signature good")));

    // The backup holds what this update replaces; an older one goes.
    QDir backupDir(installDir.filePath(QLatin1String(BackupFolderName)));
    backupDir.removeRecursively();
    installDir.mkpath(QLatin1String(BackupFolderName));

    std::sort(check.files.begin(), check.files.end(),
              [](const PackageFile &a, const PackageFile &b) { return a.path < b.path; });
    QList<Replaced> done;
    QString failure;
    for (const PackageFile &pf : std::as_const(check.files)) {
        Replaced r;
        r.target = installDir.filePath(pf.path);
        if (QFileInfo::exists(r.target) || QFileInfo(r.target).isSymLink()) {
            r.backup = backupDir.filePath(pf.path);
            QDir().mkpath(QFileInfo(r.backup).absolutePath());
            // A rename keeps the old file whole (and a running one intact).
            if (QFileInfo(r.target).isDir() || !QFile::rename(r.target, r.backup)) {
                failure = QStringLiteral("%1 could not be moved to the backup").arg(r.target);
                break;
            }
        }
        done.append(r);
        QDir().mkpath(QFileInfo(r.target).absolutePath());
        QSaveFile out(r.target);
        if (!out.open(QIODevice::WriteOnly) || out.write(pf.data) != pf.data.size() ||
            !out.commit()) {
            failure = QStringLiteral("%1 could not be written").arg(r.target);
            break;
        }
        QFile::setPermissions(r.target, pf.permissions);
        log.line(QStringLiteral("installed %1%2")
                     .arg(pf.path, r.backup.isEmpty() ? QStringLiteral(" (new)")
                                                      : QStringLiteral(" (old kept)")));
    }
    if (!failure.isEmpty()) {
        log.line(QStringLiteral("install failed: %1; rolling back").arg(failure));
        rollBack(done, log);
        leaveNote(o.appDir, QStringLiteral("升级失败，已恢复原版本。请前往官网下载最新版本。"));
        result.outcome = InstallResult::Outcome::RolledBack;
        result.detail = failure;
        cleanUp();
        restart();
        return result;
    }
    log.line(QStringLiteral("update installed; replaced files kept in %1")
                 .arg(backupDir.absolutePath()));
    result.outcome = InstallResult::Outcome::Installed;
    cleanUp();
    restart();
    return result;
}
