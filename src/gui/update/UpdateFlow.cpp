#include "UpdateFlow.h"

#include "UpgradeWindow.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ClientVersion.h"
#include "core/update/InstallJournal.h"
#include "core/update/InstallLock.h"
#include "core/update/UpdatePackage.h"
#include "gui/common/MessageBox.h"
#include "gui/common/WebOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <unistd.h>

UpdateFlow::UpdateFlow(QWidget *owner, QObject *parent)
    : QObject(parent), m_owner(owner), m_key(builtInUpdateKey())
{
    m_start = [](const QString &program, const QStringList &args) {
        return QProcess::startDetached(program, args, QFileInfo(program).absolutePath());
    };
    m_kill = [](const QString &exe) { return terminateProcesses(exe); };
    m_programDirWritable = [] {
        return ::access(QFile::encodeName(updateInstallDir()).constData(), W_OK) == 0;
    };
}

UpdateFlow::~UpdateFlow()
{
    if (m_versionCheck)
        m_versionCheck->terminate();
    if (m_window)
        m_window->dismiss();
}

void UpdateFlow::startChecks(const QString &hostUrl, const QString &version, const QString &kind)
{
    m_hostUrl = hostUrl;
    // After the start has finished, not inside the host check's report.
    QMetaObject::invokeMethod(
        this, [this] { reportUpdaterResult(); }, Qt::QueuedConnection);
    if (m_versionCheck)
        m_versionCheck->deleteLater();
    m_versionCheck = new VersionCheck(hostUrl, version, kind, this);
    connect(m_versionCheck, &VersionCheck::replyReceived, this, &UpdateFlow::onVersionReply);
}

void UpdateFlow::setHostUrl(const QString &hostUrl)
{
    m_hostUrl = hostUrl;
    if (m_versionCheck)
        m_versionCheck->setHostUrl(hostUrl);
}

bool UpdateFlow::reportUpdaterResult()
{
    QFile note(appDirectory() + QLatin1String(UpdateResultName));
    if (!note.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(note.readAll()).trimmed();
    note.close();
    note.remove();
    if (text.isEmpty())
        return false;
    qWarning("Corvena: update not installed: %s", qPrintable(text));
    showMessageBox(text, QStringLiteral("提示"), MessageKind::Warning);
    return true;
}

void UpdateFlow::onVersionReply(const VersionReply &info)
{
    // One update at a time: the server offers the package again every cycle
    // while one is being fetched.
    if (m_update)
        return;
    UpdateSources up;
    if (!info.clientPackageUrl.isEmpty()) {
        up.hasClientPackage = true;
        up.clientPackageUrl = info.clientPackageUrl;
    }
    if (!info.updaterFilesUrl.isEmpty()) {
        up.hasUpdaterFiles = true;
        up.updaterFilesUrl = info.updaterFilesUrl;
    }
    if (!up.hasClientPackage || m_refused.contains(up.clientPackageUrl))
        return;
    // A copy installed by the system's packages cannot be replaced file by
    // file from here: the user updates it through the package instead.
    if (!m_programDirWritable()) {
        m_refused.insert(up.clientPackageUrl);
        showMessageBox(
            QStringLiteral("发现新版本！本程序由系统的软件包安装，请通过系统的软件包管理器升级。"),
            QStringLiteral("提示"), MessageKind::Information);
        return;
    }
    onUpdateState(UpdateState::Started, 0);
    m_update = new UpdateDownload(up, appDirectory(), this);
    m_update->setArchiveKey(m_key);
    m_update->setClientVersion(QString::fromLatin1(clientVersion()));
    connect(m_update, &UpdateDownload::stateChanged, this, &UpdateFlow::onUpdateState);
    m_update->start();
}

void UpdateFlow::onUpdateState(UpdateState code, int value)
{
    switch (code) {
    case UpdateState::Started:
        if (m_window)
            m_window->dismiss();
        m_window = new UpgradeWindow(m_owner);
        m_window->show();
        m_window->raise();
        break;
    case UpdateState::Progress:
        if (m_window)
            m_window->setProgress(value);
        break;
    case UpdateState::NotCompleted:
    case UpdateState::Failed:
        // A download that did not complete is a failure like a short
        // package: the user learns it and gets the download page, instead
        // of an upgrading window that can never be closed.
        fail();
        break;
    case UpdateState::HandOver:
        handOver();
        break;
    case UpdateState::Refused:
        if (m_update && m_update->refusedBefore()) {
            // Refused in an earlier run already: nothing more to say.
            m_refused.insert(m_update->sources.clientPackageUrl);
            finish();
            break;
        }
        if (m_update)
            qWarning("Corvena: update package refused: %s", qPrintable(m_update->refusal()));
        fail();
        break;
    }
}

QString UpdateFlow::sourceOf(const QString &address)
{
    // Scheme and host only, on one line: nothing of the address the server
    // chose can make up lines of its own in the question.
    const QUrl url(address, QUrl::StrictMode);
    const QString host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || host.isEmpty())
        return QStringLiteral("（无法识别的地址）");
    QString source = url.scheme().toLower() + QStringLiteral("://") + host;
    if (url.port() >= 0)
        source += QLatin1Char(':') + QString::number(url.port());
    return source;
}

namespace {
// Held from a new install's first start until the client is up.
InstallLock firstStartLock;
} // namespace

UpdateFlow::StartCheck UpdateFlow::recoverUnfinishedInstall()
{
    // Set in a start that a recovery made: it never makes another.
    const bool restarted = qEnvironmentVariableIsSet(RestartedAfterUndoVariable);
    qunsetenv(RestartedAfterUndoVariable);
    const QString version = QString::fromLatin1(clientVersion());
    const InstallRecovery r =
        recoverInstallUnlessBusy(updateInstallDir(), {}, &firstStartLock, version);
    if (r.outcome == InstallRecovery::Outcome::Busy)
        return StartCheck::Busy;
    if (r.outcome == InstallRecovery::Outcome::Nothing ||
        r.outcome == InstallRecovery::Outcome::Finished ||
        r.outcome == InstallRecovery::Outcome::FirstStart)
        return StartCheck::Go;
    // A new client that failed, also when its files could not all be put
    // back: never installed again.
    if (r.outcome == InstallRecovery::Outcome::StartFailed || !r.refusedSha256.isEmpty() ||
        !r.refusedVersion.isEmpty())
        rememberFailedInstall(appDirectory(), r.refusedSha256, r.refusedVersion);
    const QString journal = updateInstallDir() + QLatin1String(JournalFileName);
    const bool journalLeft = QFileInfo::exists(journal);
    // An update that a crash interrupted: the user learns of it at the
    // next occasion, as of one the updater refused.
    QString text =
        r.outcome == InstallRecovery::Outcome::Undone
            ? QStringLiteral("上次升级没有完成，已恢复原版本。请前往官网下载最新版本。")
        : r.outcome == InstallRecovery::Outcome::StartFailed
            ? QStringLiteral("新版本无法启动，已恢复原版本。请前往官网下载最新版本。")
        : r.outcome == InstallRecovery::Outcome::Damaged
            ? QStringLiteral("上次升级的记录文件无法读取，在处理之前不会再自动升级。请前往官网下载"
                             "最新版本。")
            : QStringLiteral("上次升级没有完成，恢复原版本时出错！原来的文件保存在：%1 。请前往"
                             "官网下载最新版本。")
                  .arg(updateInstallDir() + QLatin1String(BackupFolderName));
    const bool putBack = r.outcome == InstallRecovery::Outcome::Undone ||
                         r.outcome == InstallRecovery::Outcome::StartFailed;
    if (putBack && journalLeft)
        text += QStringLiteral("升级记录文件 %1 无法删除，请检查程序目录的写入权限。").arg(journal);
    qWarning("Corvena: %s",
             qPrintable(r.detail.isEmpty() ? text : r.detail + QLatin1Char(' ') + text));
    QSaveFile f(appDirectory() + QLatin1String(UpdateResultName));
    if (f.open(QIODevice::WriteOnly) && f.write(text.toUtf8() + "\n") > 0)
        f.commit();
    // This process may be the program the undo took away: the one now on
    // disk starts instead, once. An undone install whose journal stays
    // would be found again by that start; the program that runs goes on.
    // A failed new client does not: the old one it put back takes over.
    // A failed new client whose undo put the program back, though not
    // everything: the old program runs (and retries the undo at its start).
    const bool programBack = r.outcome == InstallRecovery::Outcome::UndoFailed &&
                             (!r.refusedSha256.isEmpty() || !r.refusedVersion.isEmpty()) &&
                             !r.notRestored.contains(executableFileName());
    if (restarted || !(putBack || programBack) ||
        (journalLeft && r.outcome == InstallRecovery::Outcome::Undone))
        return StartCheck::Go;
    return StartCheck::Restart;
}

void UpdateFlow::restartRecovered()
{
    qputenv(RestartedAfterUndoVariable, "1");
    QProcess::startDetached(updateInstallDir() + executableFileName(),
                            QCoreApplication::arguments().mid(1), updateInstallDir());
}

bool UpdateFlow::firstStartPending()
{
    return firstStartLock.isHeld();
}

void UpdateFlow::confirmStarted()
{
    if (firstStartLock.isHeld()) {
        confirmInstall(updateInstallDir(), QString::fromLatin1(clientVersion()));
        firstStartLock.unlock();
    }
}

void UpdateFlow::finish()
{
    if (m_window)
        m_window->dismiss();
    if (m_update) {
        m_update->deleteLater();
        m_update = nullptr;
    }
}

void UpdateFlow::fail()
{
    if (m_update)
        m_refused.insert(m_update->sources.clientPackageUrl);
    if (m_window)
        m_window->hide();
    showMessageBox(QStringLiteral("发现新版本，自动升级失败！请前往官网下载最新版本"),
                   QStringLiteral("提示"), MessageKind::Information);
    openWebAddress(m_hostUrl + QStringLiteral("htm.aspx?id=34"));
    finish();
}

bool UpdateFlow::userAllowsUnsigned(const QString &package)
{
    // Hashed with the check, off the GUI thread; the user agrees to the
    // package that was checked.
    const QByteArray sha = m_update ? m_update->packageSha256() : QByteArray();
    if (sha.isEmpty())
        return false;
    const QString from = m_update ? m_update->sources.clientPackageUrl : QString();
    const bool yes =
        askYesNo(QStringLiteral("发现新版本，但本程序没有配置升级签名密钥，无法验证升级包。\n"
                                "来源：%1\nSHA-256：%2\n\n确定要安装这个未经验证的升级包吗？")
                     .arg(sourceOf(from), QString::fromLatin1(sha)),
                 QStringLiteral("提示"), true);
    if (!yes)
        return false;
    QSaveFile f(QFileInfo(package).absoluteDir().filePath(QLatin1String(UnsignedConsentName)));
    return f.open(QIODevice::WriteOnly) && f.write(sha + "\n") > 0 && f.commit();
}

void UpdateFlow::keepRunning(const QString &why)
{
    if (m_update)
        m_refused.insert(m_update->sources.clientPackageUrl);
    if (m_window)
        m_window->hide();
    showMessageBox(why, QStringLiteral("提示"), MessageKind::Warning);
    QFile::remove(appDirectory() + QLatin1String(PackageFileName));
    finish();
}

void UpdateFlow::handOver()
{
    const QString appDir = appDirectory();
    const QString package = appDir + QLatin1String(PackageFileName);
    QFile::remove(appDir + QLatin1String(UnsignedConsentName));
    if (unfinishedInstallRemains(updateInstallDir())) {
        // The updater would not install over it either, and the client
        // would be gone for nothing.
        keepRunning(QStringLiteral("上次升级没有完成，本次不升级，程序继续运行。请前往官网下载最新"
                                   "版本。"));
        return;
    }
    if (m_key.isEmpty() && !userAllowsUnsigned(package)) {
        if (m_update)
            m_refused.insert(m_update->sources.clientPackageUrl);
        QFile::remove(package);
        finish();
        return;
    }
    QString why;
    if (!writeUpLog(appDir, executableFileName(), &why)) {
        // Without it the updater cannot restart us: the client stays.
        keepRunning(QStringLiteral("无法写入升级文件 uplog.txt（%1），本次不升级，程序继续运行。")
                        .arg(why));
        return;
    }
    // A new version that got this far runs: kept, or the updater would
    // take its unconfirmed start for a failed one and undo it.
    confirmStarted();
    // The updater is beside the program and replaces the files there; the
    // package and the hand-over file are in the data directory (--appdir).
    const QString exeDir = updateInstallDir();
    const QString updater = exeDir + QLatin1String(UpdaterFileName);
    QStringList args{QStringLiteral("--appdir"), appDir, QStringLiteral("--installdir"), exeDir};
    // The client comes back as it was started (service hosts, directory).
    const QStringList ownArgs = QCoreApplication::arguments().mid(1);
    if (!ownArgs.isEmpty())
        args << QStringLiteral("--") << ownArgs;
    if (!QFileInfo(updater).isExecutable() || !m_start(updater, args)) {
        qWarning("Corvena: the updater %s could not be started", qPrintable(updater));
        fail();
        return;
    }
    emit handingOver();
    QCoreApplication::processEvents();
    // Every instance of this installation ends, not programs of the same
    // name elsewhere.
    m_kill(QCoreApplication::applicationFilePath());
}
