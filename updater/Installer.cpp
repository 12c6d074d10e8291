#include "Installer.h"

#include "core/settings/AppPaths.h"
#include "core/update/InstallLock.h"
#include "core/update/UpdateDownload.h"
#include "core/update/UpdatePackage.h"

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

QString restoreFailedNote(const QString &backupDir)
{
    return QStringLiteral(
               "升级失败，恢复原版本时出错！原来的文件保存在：%1 。请前往官网下载最新版本。")
        .arg(backupDir);
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Undoes the install whose new client failed its first start, refuses its
// package for good and starts the old client again, when it is whole.
void undoFirstStart(const InstallOptions &o, const QString &exePath, const InstallJournal &journal,
                    Log &log, InstallResult &result)
{
    const QString installDir = QDir(o.installDir).absolutePath();
    const InstallRecovery undo =
        undoFailedStart(installDir, journal, [&](const QString &l) { log.line(l); });
    result.outcome = InstallResult::Outcome::RolledBack;
    result.detail = undo.detail;
    // Whatever stands in its place now, this package failed.
    rememberFailedInstall(o.appDir, undo.refusedSha256, undo.refusedVersion);
    if (undo.outcome == InstallRecovery::Outcome::UndoFailed) {
        // The journal and the backup stay for the next start to finish.
        log.line(QStringLiteral("rollback incomplete: %1").arg(undo.detail));
        leaveNote(o.appDir,
                  restoreFailedNote(QDir(installDir).filePath(QLatin1String(BackupFolderName))));
        const QString exe = QDir(installDir).relativeFilePath(exePath);
        if (undo.notRestored.contains(exe)) {
            result.clientStarted = false;
            return;
        }
    } else {
        log.line(QStringLiteral("old version restored; package %1 will not be installed again")
                     .arg(QString::fromLatin1(undo.refusedSha256.isEmpty()
                                                  ? undo.refusedVersion.toLatin1()
                                                  : undo.refusedSha256)));
        leaveNote(o.appDir,
                  QStringLiteral("新版本无法启动，已恢复原版本。请前往官网下载最新版本。"));
    }
    result.clientStarted = o.startClient && o.startClient(exePath, o.clientArgs);
    log.line(result.clientStarted ? QStringLiteral("started %1").arg(exePath)
                                  : QStringLiteral("could not start %1").arg(exePath));
}

// Waits for the new client's first start to be confirmed. When the client
// ends before that, the install is undone.
void watchFirstStart(const InstallOptions &o, const QString &exePath, const QByteArray &sha,
                     Log &log, InstallResult &result)
{
    const QString installDir = QDir(o.installDir).absolutePath();
    auto open = [&] {
        const std::optional<InstallJournal> j = InstallJournal::read(installDir);
        return j && j->state == InstallJournal::State::Swapped;
    };
    QElapsedTimer waited;
    waited.start();
    while (open()) {
        if (!o.isRunning || !o.isRunning(exePath))
            break;
        if (waited.elapsed() > o.confirmWaitMs) {
            // Still running: its next start decides.
            log.line(QStringLiteral("the new client has not confirmed its start after %1 ms")
                         .arg(o.confirmWaitMs));
            return;
        }
        QThread::msleep(100);
    }
    // A client started by the user meanwhile holds the lock only until it
    // confirms or ends.
    InstallLock lock;
    lock.lock(installDir, true);
    const std::optional<InstallJournal> journal = InstallJournal::read(installDir);
    if (!journal || journal->state != InstallJournal::State::Swapped) {
        log.line(isRefusedPackage(o.appDir, sha)
                     ? QStringLiteral("another start of the client has undone the install")
                     : QStringLiteral("the new client has started"));
        return;
    }
    log.line(QStringLiteral("the new client ended before it had started properly: undoing the "
                            "install"));
    undoFirstStart(o, exePath, *journal, log, result);
}

} // namespace

bool isExecutableRunning(const QString &exePath)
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

InstallResult runInstall(const InstallOptions &o)
{
    InstallResult result;
    const QDir appDir(o.appDir);
    const QDir installDir(o.installDir);
    const QString backupPath = installDir.filePath(QLatin1String(BackupFolderName));
    Log log(appDir.filePath(QLatin1String(UpdaterLogName)));
    log.line(QStringLiteral("updater started; data directory %1, program directory %2")
                 .arg(appDir.absolutePath(), installDir.absolutePath()));
    auto step = [&](const QString &name) {
        if (o.step)
            o.step(name);
    };

    // Held until this function returns: a client started meanwhile leaves
    // the journal and the files alone.
    InstallLock lock;
    if (lock.lock(installDir.absolutePath(), true) != InstallLock::Result::Held)
        log.line(QStringLiteral("the install lock cannot be taken: %1").arg(lock.error()));

    // An install a crash interrupted is finished or undone before anything
    // else. When that fails nothing is installed on top of it, but the
    // client that handed over still comes back.
    const InstallRecovery recovered =
        recoverInstall(installDir.absolutePath(), [&](const QString &l) { log.line(l); });
    const bool blocked = recovered.outcome == InstallRecovery::Outcome::UndoFailed ||
                         recovered.outcome == InstallRecovery::Outcome::Damaged;
    if (blocked)
        log.line(QStringLiteral("the interrupted install could not be finished: %1")
                     .arg(recovered.detail));
    if (recovered.outcome == InstallRecovery::Outcome::StartFailed ||
        (recovered.outcome == InstallRecovery::Outcome::UndoFailed &&
         !recovered.refusedSha256.isEmpty())) {
        // Its client could not start: never offered as an update again.
        rememberFailedInstall(o.appDir, recovered.refusedSha256, recovered.refusedVersion);
        log.line(QStringLiteral("old version restored; package %1 will not be installed again")
                     .arg(QString::fromLatin1(recovered.refusedSha256)));
    }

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

    if (blocked) {
        leaveNote(o.appDir, recovered.outcome == InstallRecovery::Outcome::Damaged
                                ? QStringLiteral("上次升级的记录文件 %1 无法读取，本次没有安装新"
                                                 "版本。请前往官网下载最新版本。")
                                      .arg(installDir.filePath(QLatin1String(JournalFileName)))
                                : QStringLiteral("上次升级没有完成，恢复原版本时出错！原来的文件保"
                                                 "存在：%1 。本次没有安装新版本，请前往官网下载最"
                                                 "新版本。")
                                      .arg(backupPath));
        result.outcome = InstallResult::Outcome::NotPossible;
        result.detail = recovered.detail;
        cleanUp();
        restart();
        return result;
    }

    if (!QFileInfo(package).isFile()) {
        log.line(QStringLiteral("no package %1").arg(package));
        result.detail = QStringLiteral("no package");
        QFile::remove(upLog.fileName());
        restart();
        return result;
    }
    const QByteArray sha = fileSha256Hex(package);
    log.line(QStringLiteral("package %1, SHA-256 %2").arg(package, QString::fromLatin1(sha)));

    // For this client, and newer than the one installed.
    const QString running = fileVersion(exePath);
    PackageCheck check = checkPackage(package, o.publicKey, {PackageRole::Client, running, {}});
    if (check.ok() && isRefusedPackage(o.appDir, sha, check.manifest.version)) {
        check.result = PackageCheck::Result::NotForUs;
        check.detail = QStringLiteral("refused before");
    }
    if (check.ok() && o.publicKey.isEmpty()) {
        // No key to check against: only the package the user agreed to.
        QFile consent(appDir.filePath(QLatin1String(UnsignedConsentName)));
        const QByteArray agreed =
            consent.open(QIODevice::ReadOnly) ? consent.read(1024).trimmed() : QByteArray();
        if (agreed.isEmpty() || agreed != sha) {
            check.result = PackageCheck::Result::BadSignature;
            check.detail = QStringLiteral("unsigned package the user did not agree to");
        }
    }

    // The backup holds what this update replaces; an older one goes (no
    // journal is open now, so nothing depends on it).
    const QString staging = installDir.filePath(QLatin1String(StagingFolderName));
    if (check.ok()) {
        QDir(backupPath).removeRecursively();
        QDir(staging).removeRecursively();
        step(QStringLiteral("old backup removed"));
        // A file left of an older backup would be "restored" by an undo.
        if (QFileInfo::exists(backupPath) || QFileInfo(backupPath).isSymLink()) {
            check.result = PackageCheck::Result::WriteFailed;
            check.detail = QStringLiteral("the old backup %1 cannot be removed").arg(backupPath);
        }
    }
    if (check.ok()) {
        // Every file streams from the archive into the staging folder,
        // checked against its signed size and hash as it goes.
        unpackPackage(package, check,
                      [&](const ManifestEntry &e) { return QDir(staging).filePath(e.path); });
        if (!check.ok())
            QDir(staging).removeRecursively();
    }
    if (check.result == PackageCheck::Result::WriteFailed) {
        // Disk full, rights, something in the way: the package may be
        // fine, so it is not remembered and the next offer tries again.
        log.line(QStringLiteral("package could not be staged: %1").arg(check.detail));
        leaveNote(o.appDir, QStringLiteral("无法写入程序目录（%1），没有安装新版本。请检查磁盘空"
                                           "间和权限，或前往官网下载最新版本。")
                                .arg(check.detail));
        result.outcome = InstallResult::Outcome::NotPossible;
        result.detail = check.detail;
        cleanUp();
        restart();
        return result;
    }
    if (!check.ok()) {
        log.line(QStringLiteral("package refused: %1").arg(check.detail));
        rememberRefusedPackage(o.appDir, sha);
        leaveNote(o.appDir,
                  QStringLiteral("升级包校验失败，没有安装新版本。请前往官网下载最新版本。"));
        result.outcome = InstallResult::Outcome::Refused;
        result.detail = check.detail;
        cleanUp();
        restart();
        return result;
    }
    log.line(QStringLiteral("package verified and staged: version %1, %2 file(s)%3")
                 .arg(check.manifest.version)
                 .arg(check.manifest.files.size())
                 .arg(o.publicKey.isEmpty() ? QStringLiteral(", unsigned, agreed by the user")
                                            : QStringLiteral(", signature good")));
    step(QStringLiteral("staged"));

    InstallJournal journal;
    journal.sha256 = sha;
    journal.version = check.manifest.version;
    QString failure;
    for (const ManifestEntry &e : std::as_const(check.manifest.files)) {
        const QFileInfo target(installDir.filePath(e.path));
        if (target.isDir() && !target.isSymLink())
            failure = QStringLiteral("%1 is a folder").arg(target.filePath());
        journal.files.append({e.path, target.exists() || target.isSymLink()});
    }
    if (failure.isEmpty() && !journal.write(installDir.absolutePath()))
        failure = QStringLiteral("the journal cannot be written");
    if (!failure.isEmpty()) {
        QDir(staging).removeRecursively();
        log.line(QStringLiteral("install failed before any file was replaced: %1").arg(failure));
        leaveNote(o.appDir, QStringLiteral("升级失败，已恢复原版本。请前往官网下载最新版本。"));
        result.outcome = InstallResult::Outcome::RolledBack;
        result.detail = failure;
        cleanUp();
        restart();
        return result;
    }
    step(QStringLiteral("journal written"));

    failure = swapStagedFiles(installDir.absolutePath(), staging, journal, [&](const QString &s) {
        if (s.startsWith(QLatin1String("replaced ")))
            log.line(QStringLiteral("installed %1").arg(s.mid(9)));
        step(s);
    });
    syncDirectory(installDir.absolutePath());
    if (!failure.isEmpty()) {
        log.line(QStringLiteral("install failed: %1; rolling back").arg(failure));
        const InstallRecovery undo =
            undoInstall(installDir.absolutePath(), journal, [&](const QString &l) { log.line(l); });
        if (undo.outcome == InstallRecovery::Outcome::UndoFailed) {
            log.line(QStringLiteral("rollback incomplete: %1").arg(undo.detail));
            leaveNote(o.appDir, restoreFailedNote(backupPath));
            result.detail = failure + QStringLiteral("; ") + undo.detail;
        } else {
            QDir(staging).removeRecursively();
            InstallJournal::remove(installDir.absolutePath());
            leaveNote(o.appDir, QStringLiteral("升级失败，已恢复原版本。请前往官网下载最新版本。"));
            result.detail = failure;
        }
        result.outcome = InstallResult::Outcome::RolledBack;
        cleanUp();
        restart();
        return result;
    }
    journal.state = InstallJournal::State::Swapped;
    journal.write(installDir.absolutePath());
    step(QStringLiteral("swapped"));
    QDir(staging).removeRecursively();
    log.line(QStringLiteral("update installed; replaced files kept in %1").arg(backupPath));
    result.outcome = InstallResult::Outcome::Installed;
    cleanUp();
    step(QStringLiteral("cleaned up"));
    // The journal and the backup stay until the new client has started
    // properly (it removes them), so a start that fails can be undone.
    // The client takes the install lock for its first start.
    lock.unlock();
    restart();
    if (o.startClient && !result.clientStarted) {
        // A new client that cannot even be executed never gets to count
        // its start: undone at once.
        InstallLock again;
        again.lock(installDir.absolutePath(), true);
        std::optional<InstallJournal> swapped = InstallJournal::read(installDir.absolutePath());
        if (swapped && swapped->state == InstallJournal::State::Swapped) {
            log.line(QStringLiteral("the new client cannot be started: undoing the install"));
            undoFirstStart(o, exePath, *swapped, log, result);
        }
    } else if (result.clientStarted && o.confirmWaitMs > 0)
        watchFirstStart(o, exePath, sha, log, result);
    return result;
}
