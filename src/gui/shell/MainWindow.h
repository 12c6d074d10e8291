#pragma once

#include "gui/common/PageKind.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class AccountRefresh;
class CodeAlert;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class UpdateFlow;
class HostCheck;
class HostFailover;
class LoginWindow;
struct LoadResult;
class SecretStore;
class TaskHistory;

// The main window: navigation bar, tabbed pages, user panel and tray icon.
// It owns the process-wide objects and drives start-up, login and logout.
// Pages never reach into it: it connects their signals where it creates them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `hosts`: the candidate server hosts separated by "|".
    explicit MainWindow(const QString &hosts, QWidget *parent = nullptr);
    ~MainWindow() override;

    // A page form for a kind. The main window docks what it returns as a
    // tab; `firstLoad` runs once right after the tab is shown.
    struct PageFactory {
        std::function<QWidget *()> create;
        std::function<void(QWidget *)> firstLoad;
    };
    // Makes a navigation item usable. Items without a page stay disabled.
    void registerPage(PageKind kind, PageFactory factory);
    // Opens (or selects) the page of a kind; returns its form.
    QWidget *openPage(PageKind kind);
    // The open page of a kind, or nullptr (the add-project page is never
    // registered: each use opens another).
    QWidget *pageOf(PageKind kind) const;

    void refreshUserPanel();
    void setInteractive(bool interactive);
    // Writes client.cfg; false (and a warning in the log) when it could not.
    bool saveSettings();
    // After a login: the keyring keeps (or forgets) the password, then the
    // file is written again when that moved the password out of it.
    void storeRememberedPassword();
    void showLoginWindow();
    void showMainWindow();
    void hideMainWindow();

    QString programName;
    bool closeEndsProgram = true;
    HostCheck *hostCheck = nullptr;
    QPointer<LoginWindow> loginWindow;
    // Keeps the remembered login password (the login window reads it, a
    // login writes or removes it). Tests may put another in its place
    // before the login window is made.
    SecretStore *secretStore = nullptr;
    // Version check and self-update; made when the host check ends.
    UpdateFlow *updateFlow() const { return m_updateFlow; }

    // Whether the desktop has a system tray to hide the window in. Tests
    // force an answer; std::nullopt asks the platform again.
    static bool trayAvailable();
    static void forceTrayAvailable(std::optional<bool> available);

    // The local task history, opened at the first call (after login, in the
    // application directory then in use); the statistics page reads it.
    TaskHistory *history();

    // Announces the codes that the task frames show.
    CodeAlert *alert() const { return m_codeAlert; }
    // Moves to another host when the one in use stops answering; made when
    // the host check ends.
    HostFailover *hostFailover() const { return m_hostFailover; }

public slots:
    // The "注销" button: back to the login window.
    void logOut();
    // "退出" of the tray menu: asks, then ends the program.
    void onExitClicked();

signals:
    // The account figures have been fetched and shown after the window appeared.
    void userPanelFilled();
    // The window has really closed: the program ends.
    void programEnding();
    // The keyring has answered storeRememberedPassword and the settings
    // file follows its answer.
    void rememberedPasswordStored();

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void startUp(const QString &hosts);
    void reportLoadProblems(const LoadResult &r);
    // A proxy password kept in the keyring is read from there; the host
    // check starts once it is in (or known to be missing).
    void fetchProxyPassword();
    void startHostCheck();
    bool m_proxyPasswordPending = false; // the keyring has not answered yet
    bool m_hostCheckWanted = false;      // the check waits for that answer
    void onHostCheckFinished();
    void startHostFailover(const QString &host);
    void startUpdateChecks();
    void onLoggedIn();
    // The service dropped the session and a login again was refused.
    void onSessionLost(bool reported);
    void fillUserPanel();
    void buildUi();
    void registerBuiltInPages();
    QToolButton *addNavItem(QVBoxLayout *group, const char *name, const QString &caption,
                            PageKind kind);
    void closePageTab(int index);
    // Closes every page and window that shows the account's data and empties
    // the user panel: the next login, maybe of another account, starts clean.
    void clearAccountViews();
    void applyStayOnTop();
    // The exit question of the tray menu; true when the user wants to quit.
    bool confirmExit();
    // Runs `fn` once no blocking request is waiting (at once when none is).
    void whenChannelIdle(std::function<void()> fn);

    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_showAction = nullptr; // 显示主界面
    QAction *m_exitAction = nullptr; // 退出
    QTabWidget *m_pageTabs = nullptr;
    QWidget *m_navBar = nullptr;
    QWidget *m_userPanel = nullptr;
    QLabel *m_userLabel = nullptr, *m_vipLevelLabel = nullptr, *m_pointsLabel = nullptr,
           *m_balanceLabel = nullptr, *m_lockedMoneyLabel = nullptr, *m_maxNumbersLabel = nullptr;
    QPushButton *m_logoutButton = nullptr;

    UpdateFlow *m_updateFlow = nullptr;
    std::map<PageKind, PageFactory> m_factories;
    std::map<PageKind, QPointer<QWidget>> m_pages;
    std::map<PageKind, QToolButton *> m_navItems;

    CodeAlert *m_codeAlert = nullptr;
    AccountRefresh *m_accountRefresh = nullptr; // the user panel's background refresh
    // The hosts given at start, for the checks while running.
    QString m_hosts;
    HostFailover *m_hostFailover = nullptr; // owned as a child
    QLabel *m_hostLabel = nullptr;          // the host in use, in the status bar
    TaskHistory *m_history = nullptr;       // owned as a child
};

// The main window of the process, for the shell's own helpers below (and the
// task frame's account refresh until that frame reports by its signal).
extern MainWindow *theMainWindow;

// True when the get-code page is not open, or when a project is chosen on it;
// otherwise it has told the user what is wrong.
bool checkProjectSelected();
