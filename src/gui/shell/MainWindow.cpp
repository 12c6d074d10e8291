#include "MainWindow.h"

#include "gui/account/RecoverPasswordDialog.h"
#include "gui/account/LoginWindow.h"
#include "gui/update/UpdateFlow.h"
#include "CodeAlert.h"
#include "gui/common/FieldLabels.h"
#include "gui/common/FieldMark.h"
#include "gui/common/FirstPaint.h"
#include "gui/common/FocusOutMute.h"
#include "gui/common/MessageBox.h"
#include "gui/common/OwnClipboard.h"
#include "gui/common/MessagePlugin.h"
#include "gui/common/ReturnKeyClicks.h"
#include "gui/common/UiColours.h"
#include "gui/common/WaitDialog.h"
#include "gui/update/NoticePopup.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/ClientVersion.h"
#include "core/settings/AppPaths.h"
#include "core/funds/AccountRefresh.h"
#include "core/funds/FundsRules.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/RechargePage.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/projects/AddProjectPage.h"
#include "gui/projects/IntegrationsPage.h"
#include "gui/projects/ProjectListPage.h"
#include "gui/records/RecordsPages.h"
#include "core/service/ServiceClient.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/HttpTransport.h"
#include "core/service/SessionKeeper.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/SettingsPage.h"
#include "core/tasks/CodeRules.h"
#include "core/hosts/HostCheck.h"
#include "core/hosts/HostFailover.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSessionManager>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfmMain *fmMain = nullptr;

namespace {

QLabel *panelLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // The panel shows the account as the service sends it: never markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(caption);
    return l;
}

// A collapsible group of the navigation bar: a header and its items.
QVBoxLayout *addNavGroup(QVBoxLayout *bar, const QString &caption, bool collapsible)
{
    auto *header = new QToolButton;
    header->setText(caption);
    header->setObjectName(QStringLiteral("navgroup:") + caption);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::DownArrow);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral(
        "QToolButton { background: #2f6db5; color: white; font-weight: bold; border: none;"
        " padding: 6px; text-align: left; }"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(2);
    bar->addWidget(header);
    bar->addWidget(body);
    if (collapsible) {
        header->setCheckable(true);
        header->setChecked(true);
        QObject::connect(header, &QToolButton::toggled, body, [header, body](bool open) {
            body->setVisible(open);
            header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
    }
    return layout;
}

// Puts the keyboard on the first control of `page` that Tab reaches, unless
// the focus is in the page already.
void focusFirstControl(QWidget *page)
{
    if (QWidget *f = QApplication::focusWidget(); f && page->isAncestorOf(f))
        return;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            // Styles mark the focus of a list or button only after the
            // keyboard moved it; the page put it there for the keyboard.
            page->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            return;
        }
    }
}

} // namespace

TfmMain::TfmMain(const QString &hosts, QWidget *parent) : QMainWindow(parent)
{
    fmMain = this;
    setObjectName(QStringLiteral("fmMain"));
    qApp->installEventFilter(new ReturnKeyClicks(this));
    buildUi();
    registerBuiltInPages();
    startUp(hosts);
}

void TfmMain::registerBuiltInPages()
{
    // Each page reports what the shell must do; the connections are made here,
    // where the page is made.
    codeAlert = new CodeAlert(trayIcon, this, &TfmMain::trayAvailable, this);
    // The user panel follows every change of money in the background.
    accountRefresh = new AccountRefresh(
        [] {
            return TPostInfo{HostUrl, {}, {}, SessionCookie};
        },
        this);
    connect(accountRefresh, &AccountRefresh::refreshed, this, &TfmMain::FreshUser);
    registerPage(
        PageKind::GetCode,
        {[this] {
             auto *page = new tfrmcode;
             connect(page, &tfrmcode::accountFiguresChanged, this, &TfmMain::FreshUser);
             connect(page, &tfrmcode::accountFiguresStale, accountRefresh,
                     &AccountRefresh::request);
             connect(page, &tfrmcode::pageRequested, this, &TfmMain::OpenPage);
             connect(page, &tfrmcode::codeArrived, codeAlert, &CodeAlert::announce);
             return page;
         },
         [](QWidget *page) { static_cast<tfrmcode *>(page)->firstLoad(UserInfo.MaxMobNum); }});
    registerPage(PageKind::Settings, {[] { return new Tfmpara; }, {}});
    registerPage(PageKind::UserManagement,
                 {[this] {
                      auto *page = new TFmChangePwd;
                      connect(page, &TFmChangePwd::accountFiguresChanged, this,
                              &TfmMain::FreshUser);
                      connect(page, &TFmChangePwd::pageRequested, this, &TfmMain::OpenPage);
                      connect(page, &TFmChangePwd::logoutRequested, this, &TfmMain::logOut);
                      return page;
                  },
                  [](QWidget *page) { static_cast<TFmChangePwd *>(page)->ShowUserInfo(); }});
    registerPage(PageKind::Recharge,
                 {[this] {
                      auto *page = new TFmPay;
                      connect(page, &TFmPay::accountFiguresChanged, this, &TfmMain::FreshUser);
                      connect(page, &TFmPay::accountFiguresStale, accountRefresh,
                              &AccountRefresh::request);
                      return page;
                  },
                  [](QWidget *page) { static_cast<TFmPay *>(page)->GetPayInfos(); }});
    registerPage(PageKind::SmsRecords,
                 {[] { return new TFmList(records::RecordKind::Sms); },
                  [](QWidget *page) { static_cast<TFmList *>(page)->GetRecord(1); }});
    registerPage(PageKind::MoneyRecords,
                 {[] { return new TfmMoneRecord; },
                  [](QWidget *page) { static_cast<TfmMoneRecord *>(page)->firstLoad(); }});
    // Projects and dedicated integrations.
    registerPage(PageKind::ProjectList,
                 {[this] {
                      auto *page = new Tframepro;
                      connect(page, &Tframepro::pageRequested, this, &TfmMain::OpenPage);
                      // The get-code page offers the collected projects.
                      connect(page, &Tframepro::collectionChanged, this, [this] {
                          if (auto *code = qobject_cast<tfrmcode *>(pageOf(PageKind::GetCode)))
                              code->projectsChanged();
                      });
                      return page;
                  },
                  [](QWidget *page) { static_cast<Tframepro *>(page)->showlist(); }});
    registerPage(PageKind::AddProject,
                 {[this] {
                      auto *page = new TFmAddPro;
                      // The project list shows the new one.
                      connect(page, &TFmAddPro::projectAdded, this, [this](const QString &name) {
                          if (auto *list = qobject_cast<Tframepro *>(pageOf(PageKind::ProjectList)))
                              list->showProject(name);
                      });
                      connect(page, &TFmAddPro::closed, this,
                              [this, page] { closePageTab(pageTabs->indexOf(page)); });
                      return page;
                  },
                  {}});
    registerPage(PageKind::Integrations,
                 {[] { return new TfmAdj; },
                  [](QWidget *page) { static_cast<TfmAdj *>(page)->firstLoad(); }});
}

TfmMain::~TfmMain()
{
    delete fmlogin;
    // The plug-in's web page (the get-code page's notice) goes before the
    // web engine's profile, which the application object ends.
    if (Plugin)
        Plugin->FDelWebUrl();
    delete Plugin;
    Plugin = nullptr;
    delete SysInfo;
    SysInfo = nullptr;
    if (fmMain == this)
        fmMain = nullptr;
}

namespace {
std::optional<bool> forcedTray;
}

bool TfmMain::trayAvailable()
{
    return forcedTray ? *forcedTray : QSystemTrayIcon::isSystemTrayAvailable();
}

void TfmMain::forceTrayAvailable(std::optional<bool> available)
{
    forcedTray = available;
}

QToolButton *TfmMain::addNavItem(QVBoxLayout *group, const char *name, const QString &caption,
                                 PageKind kind)
{
    auto *item = new QToolButton;
    item->setObjectName(QLatin1String(name));
    item->setText(caption);
    item->setAutoRaise(true);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    item->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 4px 10px; }"
                                       "QToolButton:disabled { color: #a0a0a0; }"));
    // Usable once its page is built into the program.
    item->setEnabled(false);
    connect(item, &QToolButton::clicked, this, [this, kind] { OpenPage(kind); });
    group->addWidget(item);
    m_navItems[kind] = item;
    return item;
}

void TfmMain::buildUi()
{
    resize(1045, 652);
    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    navBar = new QWidget;
    navBar->setObjectName(QStringLiteral("RzGroupBar1"));
    // At least its usual width, wider when the account's name needs it.
    navBar->setMinimumWidth(185);
    navBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    navBar->setStyleSheet(
        QStringLiteral("#RzGroupBar1 { background: %1; }").arg(UiColours::navBar().name()));
    auto *bar = new QVBoxLayout(navBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    // "用户信息": the user panel; this group cannot be closed.
    QVBoxLayout *userGroup = addNavGroup(bar, QStringLiteral("用户信息"), false);
    userPanel = new QWidget;
    userPanel->setObjectName(QStringLiteral("panJf"));
    auto *pl = new QVBoxLayout(userPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *userRow = new QHBoxLayout;
    lbUser = panelLabel(userPanel, "lbUser", QStringLiteral("用户名:"));
    btnLogout = new QPushButton(QStringLiteral("注销"), userPanel);
    btnLogout->setObjectName(QStringLiteral("btnLogout"));
    btnLogout->setFixedWidth(44);
    btnLogout->hide();
    connect(btnLogout, &QPushButton::clicked, this, &TfmMain::logOut);
    userRow->addWidget(lbUser);
    userRow->addWidget(btnLogout);
    userRow->addStretch();
    pl->addLayout(userRow);
    lbVip = panelLabel(userPanel, "lbVip", QStringLiteral("会员等级:"));
    lbJf = panelLabel(userPanel, "lbJf", QStringLiteral("积        分:"));
    lbMoney = panelLabel(userPanel, "lbMoney", QStringLiteral("帐户余额："));
    lblockmoney = panelLabel(userPanel, "lblockmoney", QStringLiteral("冻结金额："));
    lbNum = panelLabel(userPanel, "lbNum", QStringLiteral("号码可用数:"));
    for (QLabel *l : {lbVip, lbJf, lbMoney, lblockmoney, lbNum})
        pl->addWidget(l);
    userGroup->addWidget(userPanel);

    QVBoxLayout *g2 = addNavGroup(bar, QStringLiteral("功能列表"), true);
    addNavItem(g2, "RzGroup2Items0", QStringLiteral("获取验证码"), PageKind::GetCode);
    addNavItem(g2, "RzGroup2Items1", QStringLiteral("项目管理"), PageKind::ProjectList);
    addNavItem(g2, "RzGroup2Items2", QStringLiteral("添加项目"), PageKind::AddProject);
    addNavItem(g2, "RzGroup2Items3", QStringLiteral("专属对接"), PageKind::Integrations);
    QVBoxLayout *g4 = addNavGroup(bar, QStringLiteral("记录查询"), true);
    addNavItem(g4, "RzGroup4Items0", QStringLiteral("资金记录"), PageKind::MoneyRecords);
    addNavItem(g4, "RzGroup4Items2", QStringLiteral("短信记录"), PageKind::SmsRecords);
    QVBoxLayout *g3 = addNavGroup(bar, QStringLiteral("系统设置"), true);
    addNavItem(g3, "RzGroup3Items0", QStringLiteral("参数设置"), PageKind::Settings);
    addNavItem(g3, "RzGroup3Items1", QStringLiteral("在线充值"), PageKind::Recharge);
    addNavItem(g3, "RzGroup3Items4", QStringLiteral("用户管理"), PageKind::UserManagement);
    bar->addStretch();

    pageTabs = new QTabWidget;
    pageTabs->setObjectName(QStringLiteral("RzPageControl1"));
    pageTabs->setMinimumWidth(836);
    pageTabs->setTabsClosable(true);
    pageTabs->setDocumentMode(true);
    // The tab menu button: every open page, to jump to.
    auto *tabMenuButton = new QToolButton;
    tabMenuButton->setObjectName(QStringLiteral("tabMenuButton"));
    tabMenuButton->setArrowType(Qt::DownArrow);
    // An arrow only: screen readers and the tool tip say what it is.
    tabMenuButton->setAccessibleName(QStringLiteral("已打开的页面"));
    tabMenuButton->setToolTip(QStringLiteral("已打开的页面"));
    tabMenuButton->setPopupMode(QToolButton::InstantPopup);
    auto *tabMenu = new QMenu(tabMenuButton);
    tabMenuButton->setMenu(tabMenu);
    connect(tabMenu, &QMenu::aboutToShow, this, [this, tabMenu] {
        tabMenu->clear();
        for (int i = 0; i < pageTabs->count(); ++i)
            tabMenu->addAction(pageTabs->tabText(i), this,
                               [this, i] { pageTabs->setCurrentIndex(i); });
    });
    pageTabs->setCornerWidget(tabMenuButton, Qt::TopRightCorner);
    connect(pageTabs, &QTabWidget::tabCloseRequested, this, &TfmMain::closePageTab);

    row->addWidget(navBar);
    row->addWidget(pageTabs, 1);
    setCentralWidget(central);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    trayIcon->setIcon(QApplication::windowIcon().isNull() ? QIcon(markPixmap(true))
                                                          : QApplication::windowIcon());
    trayMenu = new QMenu(this);
    trayMenu->setObjectName(QStringLiteral("PopupMenu1"));
    showAction = trayMenu->addAction(QStringLiteral("显示主界面"), this, &TfmMain::ShowMainWin);
    showAction->setObjectName(QStringLiteral("N8"));
    trayMenu->addSeparator();
    exitAction = trayMenu->addAction(QStringLiteral("退出"), this, &TfmMain::onExitClicked);
    exitAction->setObjectName(QStringLiteral("N10"));
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
                    ShowMainWin();
            });

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        bclose = true;
        close();
    });
}

void TfmMain::startUp(const QString &hosts)
{
    HostUrl.clear();
    m_hosts = hosts;
    if (!CodeClient)
        CodeClient = new TCode();
    connect(SessionKeeper::instance(), &SessionKeeper::sessionLost, this, &TfmMain::onSessionLost,
            Qt::QueuedConnection);
    // The check (and the network library it opens) starts once the login
    // window is on screen, so that window comes up as fast as a bare one.
    objCheckHost = new TCheckHost(hosts, this, TCheckHost::Start::Later);
    connect(objCheckHost, &TCheckHost::finished, this, &TfmMain::onHostCheckFinished);
    bclose = true;
    // The plug-in is installed beside the executable; an application directory
    // of its own (--appdir) may carry another one.
    const QString pluginDir = QFile::exists(GetAppPath() + QStringLiteral("libMsgDlg.so"))
                                  ? GetAppPath()
                                  : AddSlash(QCoreApplication::applicationDirPath());
    Plugin = new TPlugin(winId(), pluginDir);
    MyExeAppName = LeftOfLast(GetExeFileName(), QLatin1Char('.'));
    if (MyExeAppName.isEmpty())
        MyExeAppName = QStringLiteral("Corvena");
    const QString caption =
        MyExeAppName + QStringLiteral(" V") + QString::fromLatin1(ClientVersion());
    // Only this window's title: an application display name would be
    // appended by the platform to every window's title, boxes included.
    setWindowTitle(caption);
    trayIcon->setToolTip(caption);
    SysInfo = new TSysInfo();
    const QString appName = MyExeAppName;
    const LoadResult loaded = LoadPara(ClientCfgPath(), UserInfo, *SysInfo, [appName] {
        if (CreateDesktopLink(appName) == DesktopLink::Failed)
            qWarning("Corvena: the desktop entry for %s could not be written", qPrintable(appName));
    });
    reportLoadProblems(loaded);
    const NetSettings net = LoadNetSettings(ClientCfgPath());
    HttpTransport::instance()->setMaxPerHost(net.hostConnections);
    HttpTransport::instance()->setTransferTimeoutMs(net.requestTimeoutSec * 1000);
    applyWinTop();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ShowLogin();
}

void TfmMain::reportLoadProblems(const LoadResult &r)
{
    // Neither stops the start: the login window comes up all the same. The
    // stored value itself is never written out.
    const QString file = QDir::toNativeSeparators(ClientCfgPath());
    if (r.pwdDecodeFailed)
        qWarning("Corvena: the remembered password in %s could not be read back; the password "
                 "box starts empty",
                 qPrintable(file));
    if (r.firstFlagUnsaved)
        qWarning("Corvena: %s could not be written; the desktop entry will be made again at the "
                 "next start",
                 qPrintable(file));
}

void TfmMain::applyWinTop()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, SysInfo && SysInfo->WinTop);
}

void TfmMain::ShowLogin()
{
    if (!fmlogin) {
        fmlogin = new Tfmlogin(this);
        connect(fmlogin, &Tfmlogin::loggedIn, this, &TfmMain::onLoggedIn);
        // Closing the login window while this one is hidden ends the program.
        connect(fmlogin, &Tfmlogin::closed, this,
                [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    }
    fmlogin->setWindowTitle(MyExeAppName + QStringLiteral(" 用户登录"));
    fmlogin->setHostKnown(!objCheckHost);
    fmlogin->fillFrom(UserInfo);
    fmlogin->show();
    fmlogin->ShowMe();
    if (TCheckHost *check = objCheckHost) {
        afterFirstPaint(fmlogin, check, [check] { check->start(); });
        // A platform that never exposes the window must not hold the check up.
        QTimer::singleShot(500, check, &TCheckHost::start);
    }
    LockWin(false);
    if (!objCheckHost) {
        LockWin(true);
        if (UserInfo.autoLogin)
            fmlogin->logIn();
    }
}

void TfmMain::onLoggedIn()
{
    // A file that cannot be written does not undo the login; SavePara logs it.
    SavePara();
    if (trayAvailable())
        trayIcon->show();
    bclose = false;
    show();
}

void TfmMain::whenChannelIdle(std::function<void()> fn)
{
    if (CodeClient && CodeClient->isWaiting()) {
        QTimer::singleShot(50, this, [this, fn] { whenChannelIdle(fn); });
        return;
    }
    fn();
}

void TfmMain::startHostFailover(const QString &host)
{
    delete m_hostFailover;
    m_hostFailover = new HostFailover(m_hosts, host, this);
    HostFailover::setActive(m_hostFailover);
    if (!hostLabel) {
        hostLabel = new QLabel;
        hostLabel->setObjectName(QStringLiteral("lblhost"));
        statusBar()->addPermanentWidget(hostLabel);
    }
    hostLabel->setText(QStringLiteral("服务器：%1").arg(host));
    connect(m_hostFailover, &HostFailover::checkStarted, this, [this] {
        statusBar()->showMessage(QStringLiteral("服务器无响应，正在检测其他服务器..."));
    });
    // The check message stays until the check has an outcome.
    connect(m_hostFailover, &HostFailover::checkFailed, this, [this](int pauseMs) {
        statusBar()->showMessage(QStringLiteral("没有服务器响应，%1 秒后重新检测...")
                                     .arg(qMax(1, (pauseMs + 999) / 1000)));
    });
    connect(m_hostFailover, &HostFailover::hostAnswersAgain, statusBar(),
            &QStatusBar::clearMessage);
    connect(m_hostFailover, &HostFailover::hostChanged, this,
            [this](const QString &from, const QString &to) {
                // Tasks read HostUrl at each request and follow at once; a
                // blocking request that failed is not sent again.
                HostUrl = QStringLiteral("http://") + to + QStringLiteral("/");
                if (CodeClient)
                    CodeClient->setMHost(HostUrl);
                if (m_appUpdate)
                    m_appUpdate->setHostUrl(HostUrl);
                hostLabel->setText(QStringLiteral("服务器：%1").arg(to));
                statusBar()->showMessage(
                    QStringLiteral("服务器 %1 无响应，已切换到 %2").arg(from, to), 30000);
            });
}

void TfmMain::onHostCheckFinished()
{
    const QString host = objCheckHost ? objCheckHost->UseHost : QString();
    if (objCheckHost)
        objCheckHost->deleteLater();
    objCheckHost = nullptr;
    HostUrl = QStringLiteral("http://") + host + QStringLiteral("/");
    CodeClient->setMHost(HostUrl);
    // Without a working network library every request would fail as if the
    // service were busy: the user is told the real reason, once.
    if (const QString why = HttpTransport::unavailableReason(); !why.isEmpty())
        QTimer::singleShot(0, this,
                           [why] { ShowMsg(why, QStringLiteral("提示"), MsgKind::Error); });
    startHostFailover(host);
    startUpdateChecks();
    if (fmlogin) {
        LockWin(true);
        fmlogin->setHostKnown(true);
        const bool waited = fmlogin->takeWaitingLogin();
        // A blocking request may be waiting (the registration's name check):
        // the login starts only after it.
        if (UserInfo.autoLogin || waited)
            whenChannelIdle([this] {
                if (fmlogin && fmlogin->isVisible())
                    fmlogin->logIn();
            });
    }
    if (auto *page = qobject_cast<tfrmcode *>(pageOf(PageKind::GetCode)))
        page->ShowWeb();
}

void TfmMain::startUpdateChecks()
{
    if (!m_appUpdate) {
        m_appUpdate = new TAppUpdate(this, this);
        connect(m_appUpdate, &TAppUpdate::handingOver, this, [this] {
            trayIcon->hide();
            bclose = true;
            emit programEnding();
        });
    }
    m_appUpdate->startChecks(HostUrl, QString::fromLatin1(ClientVersion()),
                             QStringLiteral("client"));
}

void TfmMain::LockWin(bool b)
{
    Tfmwait *w = ensureWaitForm();
    if (b) {
        w->hideIndicator();
        return;
    }
    const QRect g = frameGeometry();
    w->move(g.left() + (g.width() - w->width()) / 2, g.top() + (g.height() - w->height()) / 2);
    w->showIndicator();
}

bool TfmMain::SavePara()
{
    if (!SysInfo)
        return false;
    if (::SavePara(ClientCfgPath(), UserInfo, *SysInfo))
        return true;
    qWarning("Corvena: the settings could not be written to %s",
             qPrintable(QDir::toNativeSeparators(ClientCfgPath())));
    return false;
}

void TfmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    bclose = false;
    SessionCookie = CodeClient->aCookie;
    ShowWinPop(HostUrl + QStringLiteral("info/client.html"));
    // The account request blocks in its own wait; it runs once the window
    // is on screen rather than inside the show itself, and after a page
    // shown with the window has fetched (a blocking request asked for
    // inside another's wait is refused).
    QTimer::singleShot(0, this, [this] { whenChannelIdle([this] { fillUserPanel(); }); });
}

void TfmMain::fillUserPanel()
{
    funds::copyAccountFigures(CodeClient->GetUserInfos(), UserInfo);
    FreshUser();
    emit userPanelFilled();
}

void TfmMain::hideEvent(QHideEvent *e)
{
    QMainWindow::hideEvent(e);
    if (!e->spontaneous())
        bclose = true;
}

void TfmMain::FreshUser()
{
    lbUser->setStyleSheet(UiColours::textStyle(UiColours::link()));
    lbUser->setText(QStringLiteral("用   户   名:  ") + UserInfo.UserName);
    btnLogout->setVisible(true);
    // The service writes amounts with decimals ("100.00"): read them as
    // amounts, so only a balance below 2 yuan (or none) is shown as low.
    bool ok = false;
    const double money = UserInfo.Money.trimmed().toDouble(&ok);
    lbMoney->setStyleSheet(
        UiColours::textStyle((ok ? money : 0) < 2 ? UiColours::alert() : UiColours::good()));
    lbMoney->setText(QStringLiteral("帐户余额:  ") + UserInfo.Money + QStringLiteral(" 元"));
    lblockmoney->setText(QStringLiteral("锁定金额： ") + UserInfo.LockMoney +
                         QStringLiteral(" 元"));
    lbJf->setText(QStringLiteral("积          分:  ") + UserInfo.VipJiFeng);
    lbNum->setText(QStringLiteral("最大号码数:  ") + UserInfo.MaxMobNum);
    lbVip->setText(QStringLiteral("会员  等级:  ") + UserInfo.VipLevel);
    // A long name or figure widens the navigation bar; the window grows
    // with it rather than cut the text off. The bar knows its new width once
    // the labels' layout requests have been handled.
    QTimer::singleShot(0, this, [this] {
        const int wanted = navBar->sizeHint().width() - navBar->width();
        if (wanted > 0 && !isMaximized() && !isFullScreen())
            resize(width() + wanted, height());
    });
}

void TfmMain::registerPage(PageKind kind, PageFactory factory)
{
    m_factories[kind] = std::move(factory);
    if (auto it = m_navItems.find(kind); it != m_navItems.end())
        it->second->setEnabled(true);
}

QWidget *TfmMain::pageOf(PageKind kind) const
{
    auto it = m_pages.find(kind);
    return it == m_pages.end() ? nullptr : it->second.data();
}

QWidget *TfmMain::OpenPage(PageKind kind)
{
    if (QWidget *open = pageOf(kind)) {
        pageTabs->setCurrentWidget(open);
        focusFirstControl(open);
        return open;
    }
    auto f = m_factories.find(kind);
    if (f == m_factories.end() || !f->second.create)
        return nullptr;
    QWidget *page = f->second.create();
    if (!page)
        return nullptr;
    page->setAttribute(Qt::WA_DeleteOnClose);
    pageTabs->addTab(page, page->windowTitle());
    connect(page, &QWidget::windowTitleChanged, this,
            [this, page](const QString &t) { pageTabs->setTabText(pageTabs->indexOf(page), t); });
    page->setVisible(true);
    pageTabs->setCurrentIndex(pageTabs->count() - 1);
    if (kind != PageKind::AddProject)
        m_pages[kind] = page;
    labelFields(page);
    if (f->second.firstLoad)
        f->second.firstLoad(page);
    // The page that opened shows where the keyboard is.
    if (pageTabs->currentWidget() == page)
        focusFirstControl(page);
    return page;
}

void TfmMain::closePageTab(int index)
{
    QWidget *page = pageTabs->widget(index);
    if (!page)
        return;
    {
        const FocusOutMute mute(page);
        pageTabs->removeTab(index);
        page->hide();
    }
    // Gone for OpenPage at once, not only when the deferred delete runs.
    for (auto &[kind, open] : m_pages)
        if (open == page)
            open = nullptr;
    page->deleteLater();
    if (pageTabs->count() > 0)
        pageTabs->setCurrentIndex(qMax(0, index - 1));
}

void TfmMain::closeEvent(QCloseEvent *e)
{
    // Without a tray a hidden window could never be brought back, so closing
    // it asks the tray menu's exit question instead of hiding it.
    if (!bclose && !trayAvailable() && confirmExit())
        bclose = true;
    if (bclose) {
        e->accept();
        emit programEnding();
        return;
    }
    e->ignore();
    if (trayAvailable())
        hide();
}

void TfmMain::ShowMainWin()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // The login window is hidden, not gone, once the user has logged in; it
    // is only brought forward while it is still on screen.
    if (fmlogin && fmlogin->isVisible())
        fmlogin->ShowMe();
}

void TfmMain::HideMainWin()
{
    hide();
    trayIcon->hide();
}

bool TfmMain::confirmExit()
{
    return ShowMsg(QStringLiteral("确定要退出") + MyExeAppName + QStringLiteral("吗？"),
                   QStringLiteral("提示"), MsgKind::Question) != MsgAnswer::Cancel;
}

void TfmMain::onExitClicked()
{
    if (!confirmExit())
        return;
    bclose = true;
    close();
}

void TfmMain::onSessionLost(bool reported)
{
    // Only a logged-in window has a session to lose; one closed to the tray
    // is still logged in.
    if (!isVisible() && !btnLogout->isVisibleTo(this))
        return;
    // Whether or not a request of the user's met the loss (`reported`), the
    // box comes here too: that request may have shown a passing tip only.
    // The box says it once however many ask (see SessionKeeper::noticeLoss).
    Q_UNUSED(reported)
    whenChannelIdle([this] {
        ShowMsg(SessionKeeper::lostText(), QStringLiteral("提示"), MsgKind::Information);
        logOut();
    });
}

void TfmMain::logOut()
{
    // The transfer dialog lives on: nothing typed for this account stays.
    if (fmToUser)
        fmToUser->forgetInput();
    SessionKeeper::instance()->clear();
    // Nothing of this session goes out after the logout.
    if (CodeClient)
        CodeClient->endSession();
    SessionCookie.clear();
    UserInfo.autoLogin = false;
    HideMainWin();
    clearAccountViews();
    ShowLogin();
}

void TfmMain::clearAccountViews()
{
    // The pages hold lists, records, codes and typed passwords of this
    // account; the next login opens them afresh. The get-code page's open
    // tasks stay in the task store, offered again at that account's login.
    while (pageTabs->count() > 0)
        closePageTab(pageTabs->count() - 1);
    closeWinPops();
    codeAlert->dismiss();
    OwnClipboard::takeBack();
    // A message about the service belongs to the session that saw it.
    statusBar()->clearMessage();
    lbUser->setText(QStringLiteral("用户名:"));
    lbVip->setText(QStringLiteral("会员等级:"));
    lbJf->setText(QStringLiteral("积        分:"));
    lbMoney->setText(QStringLiteral("帐户余额："));
    lblockmoney->setText(QStringLiteral("冻结金额："));
    lbNum->setText(QStringLiteral("号码可用数:"));
    btnLogout->hide();
}

bool CheckProSelected()
{
    auto *page = fmMain ? qobject_cast<tfrmcode *>(fmMain->pageOf(PageKind::GetCode)) : nullptr;
    return !page || page->projectRowValid(true);
}
