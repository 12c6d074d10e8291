#pragma once

#include "UpgradeWindow.h"
#include "core/update/UpdateDownload.h"
#include "core/update/VersionCheck.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class QWidget;

// The client's side of self-update: the version check every two minutes,
// one update at a time with its upgrading window, the failure message and
// the hand-over to the updater. The main window makes one and connects
// handingOver.
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    explicit UpdateFlow(QWidget *owner, QObject *parent = nullptr);
    ~UpdateFlow() override;

    // Starts the version check against hostUrl ("http://host/").
    void startChecks(const QString &hostUrl, const QString &version, const QString &kind);
    VersionCheck *versionCheck() const { return m_versionCheck; }
    // The client moved to another host: the version checks and the download
    // page follow it.
    void setHostUrl(const QString &hostUrl);

    // Shows (once) what the updater left for the user after a package it
    // did not install; true when there was something.
    bool reportUpdaterResult();
    // A version reply; ignored while an update runs.
    void onVersionReply(const VersionReply &info);
    // A state report of the running update.
    void onUpdateState(UpdateState code, int value);

    bool isUpdating() const { return m_update != nullptr; }
    UpgradeWindow *upgradingWindow() const { return m_window; }
    // The key packages are checked against (the build's, or a test's).
    void setUpdateKey(const QByteArray &key) { m_key = key; }

    // Seams for tests: how the updater is started and how the other
    // instances are ended.
    using StartFn = std::function<bool(const QString &program, const QStringList &args)>;
    using KillFn = std::function<bool(const QString &exe)>;
    void setStarter(StartFn fn) { m_start = std::move(fn); }
    void setKiller(KillFn fn) { m_kill = std::move(fn); }
    // Whether the program's own directory may be written (the updater
    // replaces the files there); an installed copy's may not.
    using WritableFn = std::function<bool()>;
    void setProgramDirWritable(WritableFn fn) { m_programDirWritable = std::move(fn); }

    // Finishes or undoes an install that a crash interrupted (at start-up).
    enum class StartCheck {
        Go,      // start as usual
        Busy,    // an updater is installing: this client must not run now
        Restart, // the files were put back: the program on disk is another one now
    };
    static StartCheck recoverUnfinishedInstall();
    // Starts the program now on disk in place of this one (Restart).
    static void restartRecovered();
    // Marks the start that restartRecovered made.
    static constexpr char RestartedAfterUndoVariable[] = "CORVENA_RESTARTED_AFTER_UNDO";
    // The client is up: a new install is kept and its backup goes. Called a
    // while after the first window is painted (a crash while the client
    // sets itself up is undone), at the latest a while after the start, and
    // before a hand-over to the updater.
    static void confirmStarted();
    static constexpr int ConfirmAfterPaintMs = 10000;
    static constexpr int ConfirmAtTheLatestMs = 30000;
    // Whether this is a new install's first start, not yet confirmed.
    static bool firstStartPending();
    // "scheme://host[:port]" of an address, for the user.
    static QString sourceOf(const QString &address);

signals:
    // The updater runs: the program must end now.
    void handingOver();

private:
    void fail();
    void handOver();
    // No hand-over this time: says why, drops the package, the client stays.
    void keepRunning(const QString &why);
    void finish();
    bool userAllowsUnsigned(const QString &package);

    QWidget *m_owner;
    QPointer<VersionCheck> m_versionCheck;
    UpdateDownload *m_update = nullptr;
    QPointer<UpgradeWindow> m_window;
    QString m_hostUrl;
    QByteArray m_key;
    // Package addresses that failed or were declined: not tried again in
    // this run, so a server that keeps offering them does not nag (refused
    // packages are also remembered by SHA-256 across runs).
    QSet<QString> m_refused;
    StartFn m_start;
    KillFn m_kill;
    WritableFn m_programDirWritable;
};
