#include "InstallJournal.h"
#include "InstallLock.h"
#include "UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString journalPath(const QString &installDir)
{
    return QDir(installDir).filePath(QLatin1String(JournalFileName));
}

bool existsOrIsLink(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Starts of a new client that may end before confirming: one may be cut
// short (a power cut, a logout), the second decides.
constexpr int MaxUnconfirmedStarts = 2;

bool isVersion(const InstallJournal &journal, const QString &runningVersion)
{
    return journal.version.isEmpty() || runningVersion.isEmpty() ||
           compareVersions(journal.version, runningVersion) == 0;
}

} // namespace

std::optional<InstallJournal> InstallJournal::read(const QString &installDir, bool *damaged)
{
    if (damaged)
        *damaged = false;
    QFile f(journalPath(installDir));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.read(4 * 1024 * 1024)).object();
    InstallJournal j;
    const QString state = o.value(QLatin1String("state")).toString();
    if (state == QLatin1String("swapped"))
        j.state = State::Swapped;
    else if (state == QLatin1String("undoing"))
        j.state = State::Undoing;
    else if (state != QLatin1String("prepared")) {
        if (damaged)
            *damaged = true;
        return std::nullopt;
    }
    for (const QJsonValue &v : o.value(QLatin1String("files")).toArray()) {
        const QJsonObject fo = v.toObject();
        File file{fo.value(QLatin1String("path")).toString(),
                  fo.value(QLatin1String("hadOld")).toBool()};
        // Only names the package check let through are ever written here.
        if (file.path.isEmpty() || file.path.startsWith(QLatin1Char('/')) ||
            file.path.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
            if (damaged)
                *damaged = true;
            return std::nullopt;
        }
        j.files.append(file);
    }
    j.sha256 = o.value(QLatin1String("sha256")).toString().toLatin1();
    j.starts = std::max(0, o.value(QLatin1String("starts")).toInt());
    j.version = o.value(QLatin1String("version")).toString();
    return j;
}

bool InstallJournal::write(const QString &installDir) const
{
    QJsonArray list;
    for (const File &f : files)
        list.append(
            QJsonObject{{QStringLiteral("path"), f.path}, {QStringLiteral("hadOld"), f.hadOld}});
    const QJsonObject o{
        {QStringLiteral("state"), state == State::Swapped   ? QStringLiteral("swapped")
                                  : state == State::Undoing ? QStringLiteral("undoing")
                                                            : QStringLiteral("prepared")},
        {QStringLiteral("files"), list},
        {QStringLiteral("sha256"), QString::fromLatin1(sha256)},
        {QStringLiteral("starts"), starts},
        {QStringLiteral("version"), version}};
    QSaveFile out(journalPath(installDir));
    const QByteArray text = QJsonDocument(o).toJson();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return false;
    syncDirectory(installDir);
    return true;
}

bool InstallJournal::remove(const QString &installDir)
{
    const bool ok =
        QFile::remove(journalPath(installDir)) || !existsOrIsLink(journalPath(installDir));
    syncDirectory(installDir);
    return ok;
}

void syncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString swapStagedFiles(const QString &installDir, const QString &staging,
                        const InstallJournal &journal,
                        const std::function<void(const QString &step)> &step)
{
    const QDir dir(installDir);
    const QDir backup(dir.filePath(QLatin1String(BackupFolderName)));
    for (const InstallJournal::File &f : journal.files) {
        const QString target = dir.filePath(f.path);
        const QString targetDir = QFileInfo(target).absolutePath();
        QDir().mkpath(targetDir);
        if (f.hadOld) {
            // The old file stays where it is until the new one is renamed
            // over it: its backup is a second name for it.
            const QString saved = backup.filePath(f.path);
            const QString savedDir = QFileInfo(saved).absolutePath();
            QDir().mkpath(savedDir);
            if (::link(QFile::encodeName(target).constData(),
                       QFile::encodeName(saved).constData()) != 0 &&
                !QFile::copy(target, saved))
                return QStringLiteral("%1 could not be kept in the backup").arg(target);
            syncDirectory(savedDir);
            if (step)
                step(QStringLiteral("kept ") + f.path);
        }
        if (::rename(QFile::encodeName(QDir(staging).filePath(f.path)).constData(),
                     QFile::encodeName(target).constData()) != 0)
            return QStringLiteral("%1 could not be written").arg(target);
        syncDirectory(targetDir);
        if (step)
            step(QStringLiteral("replaced ") + f.path);
    }
    return QString();
}

InstallRecovery undoInstall(const QString &installDir, const InstallJournal &journal,
                            const InstallLog &log)
{
    InstallRecovery r;
    r.outcome = InstallRecovery::Outcome::Undone;
    const QDir dir(installDir);
    const QDir backup(dir.filePath(QLatin1String(BackupFolderName)));
    QStringList failed;
    for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
        const QString target = dir.filePath(it->path);
        if (it->hadOld) {
            const QString saved = backup.filePath(it->path);
            // No backup yet: the old file was never touched.
            if (!existsOrIsLink(saved))
                continue;
            if (::rename(QFile::encodeName(saved).constData(),
                         QFile::encodeName(target).constData()) != 0) {
                failed << it->path;
                if (log)
                    log(QStringLiteral("undo: %1 could not be put back from %2: %3")
                            .arg(target, saved, systemError()));
                continue;
            }
            // rename() leaves both names when they are links to one file
            // (killed before the new file was renamed in): the spare goes.
            if (existsOrIsLink(saved))
                QFile::remove(saved);
            if (log)
                log(QStringLiteral("undo: %1 restored").arg(target));
        } else if (existsOrIsLink(target)) {
            if (!QFile::remove(target)) {
                failed << it->path;
                if (log)
                    log(QStringLiteral("undo: new file %1 could not be removed").arg(target));
                continue;
            }
            if (log)
                log(QStringLiteral("undo: new file %1 removed").arg(target));
        }
    }
    syncDirectory(installDir);
    // Restores in subfolders reach the disk before the journal can go.
    for (const InstallJournal::File &f : journal.files)
        if (f.path.contains(QLatin1Char('/'))) {
            syncDirectory(QFileInfo(dir.filePath(f.path)).absolutePath());
            syncDirectory(QFileInfo(backup.filePath(f.path)).absolutePath());
        }
    if (!failed.isEmpty()) {
        r.outcome = InstallRecovery::Outcome::UndoFailed;
        r.notRestored = failed;
        r.detail = QStringLiteral("not restored: %1; the old files are in %2")
                       .arg(failed.join(QStringLiteral(", ")), backup.absolutePath());
    }
    return r;
}

InstallRecovery recoverInstall(const QString &installDir, const InstallLog &log)
{
    InstallRecovery r;
    const QDir dir(installDir);
    bool damaged = false;
    const std::optional<InstallJournal> journal = InstallJournal::read(installDir, &damaged);
    if (damaged) {
        // Written whole or not at all: this is not ours to act on.
        if (log)
            log(QStringLiteral("the install journal cannot be read; left as it is"));
        r.outcome = InstallRecovery::Outcome::Damaged;
        r.detail = QStringLiteral("unreadable journal %1").arg(journalPath(installDir));
        return r;
    }
    if (journal && journal->state == InstallJournal::State::Undoing) {
        if (log)
            log(QStringLiteral("an undo of an install was interrupted: finishing it"));
        return undoFailedStart(installDir, *journal, log);
    }
    if (journal && journal->state == InstallJournal::State::Swapped && journal->starts > 0) {
        // The new client began a start and never said it was up.
        if (log)
            log(QStringLiteral("the new client did not start properly: undoing the install"));
        return undoFailedStart(installDir, *journal, log);
    }
    if (journal && journal->state == InstallJournal::State::Swapped) {
        if (log)
            log(QStringLiteral("an install was complete: its journal is closed"));
        r.outcome = InstallRecovery::Outcome::Finished;
    } else if (journal) {
        if (log)
            log(QStringLiteral("an install was interrupted: undoing it"));
        r = undoInstall(installDir, *journal, log);
        // Kept for another try when something could not be put back.
        if (r.outcome == InstallRecovery::Outcome::UndoFailed)
            return r;
    }
    QDir(dir.filePath(QLatin1String(StagingFolderName))).removeRecursively();
    if (journal && !InstallJournal::remove(installDir)) {
        if (log)
            log(QStringLiteral("the install journal cannot be removed: %1").arg(systemError()));
        r.detail = QStringLiteral("the journal %1 cannot be removed").arg(journalPath(installDir));
    }
    return r;
}

bool unfinishedInstallRemains(const QString &installDir)
{
    bool damaged = false;
    const std::optional<InstallJournal> journal = InstallJournal::read(installDir, &damaged);
    return damaged || (journal && journal->state != InstallJournal::State::Swapped);
}

InstallRecovery recoverInstallUnlessBusy(const QString &installDir, const InstallLog &log,
                                         InstallLock *keep, const QString &runningVersion)
{
    InstallLock own;
    InstallLock &lock = keep ? *keep : own;
    if (lock.lock(installDir, false) == InstallLock::Result::Busy) {
        InstallRecovery r;
        r.outcome = InstallRecovery::Outcome::Busy;
        r.detail = QStringLiteral("an update is being installed");
        return r;
    }
    // A lock file that cannot be made (a read-only program directory): no
    // updater can install there either.
    std::optional<InstallJournal> journal = InstallJournal::read(installDir);
    if (journal && journal->state == InstallJournal::State::Swapped) {
        if (!isVersion(*journal, runningVersion) || journal->starts >= MaxUnconfirmedStarts) {
            if (log)
                log(QStringLiteral("the new client did not start properly (%1 starts, this is "
                                   "version %2): undoing the install")
                        .arg(journal->starts)
                        .arg(runningVersion));
            // The program that runs is the one that failed (or not the
            // one the journal put in place): refused by what it is.
            if (journal->version.isEmpty())
                journal->version = runningVersion;
            const InstallRecovery r = undoFailedStart(installDir, *journal, log);
            lock.unlock();
            return r;
        }
        // A start of the new client, counted before anything of it can fail.
        ++journal->starts;
        journal->write(installDir);
        if (log)
            log(QStringLiteral("start %1 of the new client").arg(journal->starts));
        InstallRecovery r;
        r.outcome = InstallRecovery::Outcome::FirstStart;
        return r;
    }
    // Held through the recovery: an updater starting meanwhile waits.
    InstallRecovery r = recoverInstall(installDir, log);
    lock.unlock();
    return r;
}

bool confirmInstall(const QString &installDir, const QString &runningVersion)
{
    const std::optional<InstallJournal> journal = InstallJournal::read(installDir);
    if (!journal || journal->state != InstallJournal::State::Swapped ||
        !isVersion(*journal, runningVersion))
        return false;
    // The journal goes first: without it the backup is of no use, while a
    // journal without its backup could not be undone.
    if (!InstallJournal::remove(installDir))
        return false;
    QDir(QDir(installDir).filePath(QLatin1String(BackupFolderName))).removeRecursively();
    return true;
}

InstallRecovery undoFailedStart(const QString &installDir, const InstallJournal &journal,
                                const InstallLog &log)
{
    // Marked on disk before the first file moves: an undo cut short is
    // finished by the next start, not taken for the new client's start.
    InstallJournal undoing = journal;
    undoing.state = InstallJournal::State::Undoing;
    if (journal.state != InstallJournal::State::Undoing && !undoing.write(installDir) && log)
        log(QStringLiteral("the install journal cannot be marked as undoing"));
    InstallRecovery r = undoInstall(installDir, journal, log);
    r.refusedSha256 = journal.sha256;
    r.refusedVersion = journal.version;
    // Kept, with the backup, for another try.
    if (r.outcome == InstallRecovery::Outcome::UndoFailed)
        return r;
    QDir(QDir(installDir).filePath(QLatin1String(StagingFolderName))).removeRecursively();
    r.outcome = InstallRecovery::Outcome::StartFailed;
    r.detail = QStringLiteral("the new client did not start; the old version is back");
    if (!InstallJournal::remove(installDir)) {
        if (log)
            log(QStringLiteral("the install journal cannot be removed: %1").arg(systemError()));
        r.detail = QStringLiteral("the journal %1 cannot be removed").arg(journalPath(installDir));
    }
    return r;
}
