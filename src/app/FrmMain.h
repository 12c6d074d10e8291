#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class TCheckHost;
class Tfmlogin;

// The process-wide base URL ("http://host/") and the login cookie copy that
// the background requests send.
extern QString HostUrl;
extern QString SessionCookie;

// Page kinds; the numbers are the pages' own tags.
enum class PageKind {
    AddProject = 0,
    GetCode = 1,
    ProjectList = 2,
    Settings = 3,
    Recharge = 4,
    SmsRecords = 5,
    UserManagement = 6,
    Integrations = 8,
    MoneyRecords = 9,
};

// The main window: navigation bar, tabbed pages, user panel and tray icon.
// It owns the process-wide objects and drives start-up, login and logout.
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
    void SavePara();
    void ShowLogin();
    void ShowMainWin();
    void HideMainWin();

    // The small valid/invalid marks drawn beside form fields.
    static QPixmap markPixmap(bool valid);

    QString MyExeAppName;
    bool bclose = true;
    TCheckHost *objCheckHost = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QTabWidget *RzPageControl1 = nullptr;
    QWidget *RzGroupBar1 = nullptr;
    QWidget *panJf = nullptr;
    QLabel *lbUser = nullptr, *lbVip = nullptr, *lbJf = nullptr, *lbMoney = nullptr,
           *lblockmoney = nullptr, *lbNum = nullptr;
    QPushButton *btnLogout = nullptr;
    QPointer<Tfmlogin> fmlogin;

    // A login pressed before a host is known waits for the host check;
    // returns true when it was put off that way.
    bool deferLoginUntilHostKnown();

    // Where client.cfg lives.
    static QString cfgFile();

    // Whether the desktop has a system tray to hide the window in. Tests
    // force an answer; std::nullopt asks the platform again.
    static bool trayAvailable();
    static void forceTrayAvailable(std::optional<bool> available);

public slots:
    void btnLogoutClick();
    void RzGroup2Items0Click() { OpenPage(PageKind::GetCode); }
    void RzGroup2Items1Click() { OpenPage(PageKind::ProjectList); }
    void RzGroup2Items2Click() { OpenPage(PageKind::AddProject); }
    void RzGroup2Items3Click() { OpenPage(PageKind::Integrations); }
    void RzGroup4Items0Click() { OpenPage(PageKind::MoneyRecords); }
    void RzGroup4Items2Click() { OpenPage(PageKind::SmsRecords); }
    void RzGroup3Items0Click() { OpenPage(PageKind::Settings); }
    void RzGroup3Items1Click() { OpenPage(PageKind::Recharge); }
    void RzGroup3Items4Click() { OpenPage(PageKind::UserManagement); }
    void N10Click(); // "退出"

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
    void FormCreate(const QString &hosts);
    void CheckHostTerminate();
    void afterShow();
    void buildUi();
    void registerBuiltInPages();
    QToolButton *addNavItem(QVBoxLayout *group, const QString &name, const QString &caption,
                            void (TfmMain::*handler)());
    void RzPageControl1Close(int index);
    void applyWinTop();
    // The exit question of the tray menu; true when the user wants to quit.
    bool confirmExit();
    // Runs `fn` once no blocking request is waiting (at once when none is).
    void whenChannelIdle(std::function<void()> fn);

    std::map<PageKind, PageFactory> m_factories;
    std::map<PageKind, QPointer<QWidget>> m_pages;
    std::map<PageKind, QToolButton *> m_navItems;
    bool m_locked = false;
    bool m_hostKnown = false;
    bool m_loginWaitsForHost = false;
};

extern TfmMain *fmMain;
