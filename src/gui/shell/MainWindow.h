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
class TAppUpdate;
class TCheckHost;
class HostFailover;
class Tfmlogin;
struct LoadResult;

// The main window: navigation bar, tabbed pages, user panel and tray icon.
// It owns the process-wide objects and drives start-up, login and logout.
// Pages never reach into it: it connects their signals where it creates them.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // `hosts`: the candidate server hosts separated by "|".
    explicit TfmMain(const QString &hosts, QWidget *parent = nullptr);
    ~TfmMain() override;

    // A page form for a kind. The main window docks what it returns as a
    // tab; `firstLoad` runs once right after the tab is shown.
    struct PageFactory {
        std::function<QWidget *()> create;
        std::function<void(QWidget *)> firstLoad;
    };
    // Makes a navigation item usable. Items without a page stay disabled.
    void registerPage(PageKind kind, PageFactory factory);
    // Opens (or selects) the page of a kind; returns its form.
    QWidget *OpenPage(PageKind kind);
    // The open page of a kind, or nullptr (the add-project page is never
    // registered: each use opens another).
    QWidget *pageOf(PageKind kind) const;

    void FreshUser();
    void LockWin(bool b);
    // Writes client.cfg; false (and a warning in the log) when it could not.
    bool SavePara();
    void ShowLogin();
    void ShowMainWin();
    void HideMainWin();

    QString MyExeAppName;
    bool bclose = true;
    TCheckHost *objCheckHost = nullptr;
    QPointer<Tfmlogin> fmlogin;
    // Version check and self-update; made when the host check ends.
    TAppUpdate *appUpdate() const { return m_appUpdate; }

    // Whether the desktop has a system tray to hide the window in. Tests
    // force an answer; std::nullopt asks the platform again.
    static bool trayAvailable();
    static void forceTrayAvailable(std::optional<bool> available);

    // Announces the codes that the task frames show.
    CodeAlert *alert() const { return codeAlert; }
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

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void startUp(const QString &hosts);
    void reportLoadProblems(const LoadResult &r);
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
    void applyWinTop();
    // The exit question of the tray menu; true when the user wants to quit.
    bool confirmExit();
    // Runs `fn` once no blocking request is waiting (at once when none is).
    void whenChannelIdle(std::function<void()> fn);

    QSystemTrayIcon *trayIcon = nullptr; // "TrayIcon1"
    QMenu *trayMenu = nullptr;           // "PopupMenu1"
    QAction *showAction = nullptr;       // "N8": 显示主界面
    QAction *exitAction = nullptr;       // "N10": 退出
    QTabWidget *pageTabs = nullptr;      // "RzPageControl1"
    QWidget *navBar = nullptr;           // "RzGroupBar1"
    QWidget *userPanel = nullptr;        // "panJf"
    QLabel *lbUser = nullptr, *lbVip = nullptr, *lbJf = nullptr, *lbMoney = nullptr,
           *lblockmoney = nullptr, *lbNum = nullptr;
    QPushButton *btnLogout = nullptr;

    TAppUpdate *m_appUpdate = nullptr;
    std::map<PageKind, PageFactory> m_factories;
    std::map<PageKind, QPointer<QWidget>> m_pages;
    std::map<PageKind, QToolButton *> m_navItems;

    CodeAlert *codeAlert = nullptr;
    AccountRefresh *accountRefresh = nullptr; // the user panel's background refresh
    // The hosts given at start, for the checks while running.
    QString m_hosts;
    HostFailover *m_hostFailover = nullptr; // owned as a child
    QLabel *hostLabel = nullptr;            // the host in use, in the status bar
};

// The main window of the process, for the shell's own helpers below (and the
// task frame's account refresh until that frame reports by its signal).
extern TfmMain *fmMain;

// True when the get-code page is not open, or when a project is chosen on it;
// otherwise it has told the user what is wrong.
bool CheckProSelected();
