#include "MainWindow.h"

#include "CodeAlert.h"
#include "core/funds/AccountRefresh.h"
#include "core/funds/FundsRules.h"
#include "core/history/TaskHistory.h"
#include "core/hosts/HostCheck.h"
#include "core/hosts/HostFailover.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceClient.h"
#include "core/service/SessionKeeper.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/ClientVersion.h"
#include "core/settings/LoginPassword.h"
#include "core/settings/ProxyPassword.h"
#include "core/settings/SecretStore.h"
#include "core/tasks/CodeRules.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/RecoverPasswordDialog.h"
#include "gui/common/FieldLabels.h"
#include "gui/common/FieldMark.h"
#include "gui/common/FirstPaint.h"
#include "gui/common/FocusOutMute.h"
#include "gui/common/MessageBox.h"
#include "gui/common/MessagePlugin.h"
#include "gui/common/OwnClipboard.h"
#include "gui/common/ReturnKeyClicks.h"
#include "gui/common/UiColours.h"
#include "gui/common/WaitDialog.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/RechargePage.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/projects/AddProjectPage.h"
#include "gui/projects/IntegrationsPage.h"
#include "gui/projects/ProjectListPage.h"
#include "gui/records/RecordsPages.h"
#include "gui/records/StatisticsPage.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/SettingsPage.h"
#include "gui/update/NoticePopup.h"
#include "gui/update/UpdateFlow.h"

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

MainWindow *theMainWindow = nullptr;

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

// The status bar's line about the keyring's answer to a login's password
// (empty when there is nothing to say): `remembered` and `inKeyring` as the
// login left them, `user` as the answer did.
QString storeAnswerText(bool remembered, bool inKeyring, SecretStore::Status status,
                        const UserInfo &user)
{
    using Status = SecretStore::Status;
    const QString why = SecretStore::statusText(status);
    if (!remembered)
        return forgetRefused(user, status)
                   ? QStringLiteral("未能从系统密钥环删除记住的密码：%1，它仍记在密钥环中").arg(why)
                   : QString();
    if (status == Status::Ok)
        return QString();
    if (status == Status::NoService)
        // Without a keyring the login window has said so already.
        return inKeyring ? obscuredPasswordNotice() : QString();
    if (!user.rememberPassword)
        return QStringLiteral("密码未能存入系统密钥环（%1），密码未记住").arg(why);
    return QStringLiteral("密码未能存入系统密钥环（%1），仍以简单混淆的方式记在配置文件中")
        .arg(why);
}

} // namespace

MainWindow::MainWindow(const QString &hosts, QWidget *parent) : QMainWindow(parent)
{
    theMainWindow = this;
    setObjectName(QStringLiteral("mainWindow"));
    secretStore = new SecretStore(this);
    qApp->installEventFilter(new ReturnKeyClicks(this));
    buildUi();
    registerBuiltInPages();
    startUp(hosts);
}

void MainWindow::registerBuiltInPages()
{
    // Each page reports what the shell must do; the connections are made here,
    // where the page is made.
    m_codeAlert = new CodeAlert(m_trayIcon, this, &MainWindow::trayAvailable, this);
    // The user panel follows every change of money in the background.
    m_accountRefresh = new AccountRefresh(
        [] {
            return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie};
        },
        this);
    connect(m_accountRefresh, &AccountRefresh::refreshed, this, &MainWindow::refreshUserPanel);
    registerPage(PageKind::GetCode,
                 {[this] {
                      auto *page = new GetCodePage;
                      page->setHistory(history());
                      connect(page, &GetCodePage::accountFiguresChanged, this,
                              &MainWindow::refreshUserPanel);
                      connect(page, &GetCodePage::accountFiguresStale, m_accountRefresh,
                              &AccountRefresh::request);
                      connect(page, &GetCodePage::pageRequested, this, &MainWindow::openPage);
                      connect(page, &GetCodePage::codeArrived, m_codeAlert, &CodeAlert::announce);
                      return page;
                  },
                  [](QWidget *page) {
                      static_cast<GetCodePage *>(page)->firstLoad(currentUser.maxNumbers);
                  }});
    registerPage(PageKind::Settings, {[] { return new SettingsPage; }, {}});
    registerPage(PageKind::UserManagement,
                 {[this] {
                      auto *page = new AccountPage;
                      connect(page, &AccountPage::accountFiguresChanged, this,
                              &MainWindow::refreshUserPanel);
                      connect(page, &AccountPage::pageRequested, this, &MainWindow::openPage);
                      connect(page, &AccountPage::logoutRequested, this, &MainWindow::logOut);
                      return page;
                  },
                  [](QWidget *page) { static_cast<AccountPage *>(page)->showUserInfo(); }});
    registerPage(PageKind::Recharge,
                 {[this] {
                      auto *page = new RechargePage;
                      connect(page, &RechargePage::accountFiguresChanged, this,
                              &MainWindow::refreshUserPanel);
                      connect(page, &RechargePage::accountFiguresStale, m_accountRefresh,
                              &AccountRefresh::request);
                      return page;
                  },
                  [](QWidget *page) { static_cast<RechargePage *>(page)->fetchPayAccounts(); }});
    registerPage(PageKind::SmsRecords,
                 {[] { return new RecordList(records::RecordKind::Sms); },
                  [](QWidget *page) { static_cast<RecordList *>(page)->loadPage(1); }});
    registerPage(PageKind::Statistics, {[this] { return new StatisticsPage(history()); }, {}});
    registerPage(PageKind::MoneyRecords,
                 {[] { return new MoneyRecordsPage; },
                  [](QWidget *page) { static_cast<MoneyRecordsPage *>(page)->firstLoad(); }});
    // Projects and dedicated integrations.
    registerPage(PageKind::ProjectList,
                 {[this] {
                      auto *page = new ProjectListPage;
                      connect(page, &ProjectListPage::pageRequested, this, &MainWindow::openPage);
                      // The get-code page offers the collected projects.
                      connect(page, &ProjectListPage::collectionChanged, this, [this] {
                          if (auto *code = qobject_cast<GetCodePage *>(pageOf(PageKind::GetCode)))
                              code->projectsChanged();
                      });
                      return page;
                  },
                  [](QWidget *page) { static_cast<ProjectListPage *>(page)->showList(); }});
    registerPage(
        PageKind::AddProject,
        {[this] {
             auto *page = new AddProjectPage;
             // The project list shows the new one.
             connect(page, &AddProjectPage::projectAdded, this, [this](const QString &name) {
                 if (auto *list = qobject_cast<ProjectListPage *>(pageOf(PageKind::ProjectList)))
                     list->showProject(name);
             });
             connect(page, &AddProjectPage::closed, this,
                     [this, page] { closePageTab(m_pageTabs->indexOf(page)); });
             return page;
         },
         {}});
    registerPage(PageKind::Integrations,
                 {[] { return new IntegrationsPage; },
                  [](QWidget *page) { static_cast<IntegrationsPage *>(page)->firstLoad(); }});
}

MainWindow::~MainWindow()
{
    delete loginWindow;
    // The plug-in's web page (the get-code page's notice) goes before the
    // web engine's profile, which the application object ends.
    if (messagePlugin)
        messagePlugin->deleteWebPage();
    delete messagePlugin;
    messagePlugin = nullptr;
    delete clientSettings;
    clientSettings = nullptr;
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

namespace {
std::optional<bool> forcedTray;
}

bool MainWindow::trayAvailable()
{
    return forcedTray ? *forcedTray : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::forceTrayAvailable(std::optional<bool> available)
{
    forcedTray = available;
}

QToolButton *MainWindow::addNavItem(QVBoxLayout *group, const char *name, const QString &caption,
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
    connect(item, &QToolButton::clicked, this, [this, kind] { openPage(kind); });
    group->addWidget(item);
    m_navItems[kind] = item;
    return item;
}

void MainWindow::buildUi()
{
    resize(1045, 652);
    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_navBar = new QWidget;
    m_navBar->setObjectName(QStringLiteral("navBar"));
    // At least its usual width, wider when the account's name needs it.
    m_navBar->setMinimumWidth(185);
    m_navBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_navBar->setStyleSheet(
        QStringLiteral("#navBar { background: %1; }").arg(UiColours::navBar().name()));
    auto *bar = new QVBoxLayout(m_navBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    // "用户信息": the user panel; this group cannot be closed.
    QVBoxLayout *userGroup = addNavGroup(bar, QStringLiteral("用户信息"), false);
    m_userPanel = new QWidget;
    m_userPanel->setObjectName(QStringLiteral("userPanel"));
    auto *panelLayout = new QVBoxLayout(m_userPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto *userRow = new QHBoxLayout;
    m_userLabel = panelLabel(m_userPanel, "userLabel", QStringLiteral("用户名:"));
    m_logoutButton = new QPushButton(QStringLiteral("注销"), m_userPanel);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
    m_logoutButton->setFixedWidth(44);
    m_logoutButton->hide();
    connect(m_logoutButton, &QPushButton::clicked, this, &MainWindow::logOut);
    userRow->addWidget(m_userLabel);
    userRow->addWidget(m_logoutButton);
    userRow->addStretch();
    panelLayout->addLayout(userRow);
    m_vipLevelLabel = panelLabel(m_userPanel, "vipLevelLabel", QStringLiteral("会员等级:"));
    m_pointsLabel = panelLabel(m_userPanel, "pointsLabel", QStringLiteral("积        分:"));
    m_balanceLabel = panelLabel(m_userPanel, "balanceLabel", QStringLiteral("帐户余额："));
    m_lockedMoneyLabel = panelLabel(m_userPanel, "lockedMoneyLabel", QStringLiteral("冻结金额："));
    m_maxNumbersLabel = panelLabel(m_userPanel, "maxNumbersLabel", QStringLiteral("号码可用数:"));
    for (QLabel *l :
         {m_vipLevelLabel, m_pointsLabel, m_balanceLabel, m_lockedMoneyLabel, m_maxNumbersLabel})
        panelLayout->addWidget(l);
    userGroup->addWidget(m_userPanel);

    QVBoxLayout *functionsGroup = addNavGroup(bar, QStringLiteral("功能列表"), true);
    addNavItem(functionsGroup, "getCodeNavItem", QStringLiteral("获取验证码"), PageKind::GetCode);
    addNavItem(functionsGroup, "projectListNavItem", QStringLiteral("项目管理"),
               PageKind::ProjectList);
    addNavItem(functionsGroup, "addProjectNavItem", QStringLiteral("添加项目"),
               PageKind::AddProject);
    addNavItem(functionsGroup, "integrationsNavItem", QStringLiteral("专属对接"),
               PageKind::Integrations);
    QVBoxLayout *recordsGroup = addNavGroup(bar, QStringLiteral("记录查询"), true);
    addNavItem(recordsGroup, "moneyRecordsNavItem", QStringLiteral("资金记录"),
               PageKind::MoneyRecords);
    addNavItem(recordsGroup, "smsRecordsNavItem", QStringLiteral("短信记录"), PageKind::SmsRecords);
    addNavItem(recordsGroup, "statisticsNavItem", QStringLiteral("统计"), PageKind::Statistics);
    QVBoxLayout *settingsGroup = addNavGroup(bar, QStringLiteral("系统设置"), true);
    addNavItem(settingsGroup, "settingsNavItem", QStringLiteral("参数设置"), PageKind::Settings);
    addNavItem(settingsGroup, "rechargeNavItem", QStringLiteral("在线充值"), PageKind::Recharge);
    addNavItem(settingsGroup, "userManagementNavItem", QStringLiteral("用户管理"),
               PageKind::UserManagement);
    bar->addStretch();

    m_pageTabs = new QTabWidget;
    m_pageTabs->setObjectName(QStringLiteral("pageTabs"));
    m_pageTabs->setMinimumWidth(836);
    m_pageTabs->setTabsClosable(true);
    m_pageTabs->setDocumentMode(true);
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
        for (int i = 0; i < m_pageTabs->count(); ++i)
            tabMenu->addAction(m_pageTabs->tabText(i), this,
                               [this, i] { m_pageTabs->setCurrentIndex(i); });
    });
    m_pageTabs->setCornerWidget(tabMenuButton, Qt::TopRightCorner);
    connect(m_pageTabs, &QTabWidget::tabCloseRequested, this, &MainWindow::closePageTab);

    row->addWidget(m_navBar);
    row->addWidget(m_pageTabs, 1);
    setCentralWidget(central);

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    m_trayIcon->setIcon(QApplication::windowIcon().isNull() ? QIcon(markPixmap(true))
                                                            : QApplication::windowIcon());
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    m_showAction =
        m_trayMenu->addAction(QStringLiteral("显示主界面"), this, &MainWindow::showMainWindow);
    m_showAction->setObjectName(QStringLiteral("showAction"));
    m_trayMenu->addSeparator();
    m_exitAction = m_trayMenu->addAction(QStringLiteral("退出"), this, &MainWindow::onExitClicked);
    m_exitAction->setObjectName(QStringLiteral("exitAction"));
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
                    showMainWindow();
            });

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        closeEndsProgram = true;
        close();
    });
}

void MainWindow::startUp(const QString &hosts)
{
    serviceBaseUrl.clear();
    m_hosts = hosts;
    if (!serviceClient)
        serviceClient = new ServiceClient();
    connect(SessionKeeper::instance(), &SessionKeeper::sessionLost, this,
            &MainWindow::onSessionLost, Qt::QueuedConnection);
    // The check (and the network library it opens) starts once the login
    // window is on screen, so that window comes up as fast as a bare one.
    hostCheck = new HostCheck(hosts, this, HostCheck::Start::Later);
    connect(hostCheck, &HostCheck::finished, this, &MainWindow::onHostCheckFinished);
    closeEndsProgram = true;
    // The plug-in is installed beside the executable; an application directory
    // of its own (--appdir) may carry another one.
    const QString pluginDir = QFile::exists(appDirectory() + QStringLiteral("libMsgDlg.so"))
                                  ? appDirectory()
                                  : withTrailingSlash(QCoreApplication::applicationDirPath());
    messagePlugin = new MessagePlugin(winId(), pluginDir);
    programName = textBeforeLast(executableFileName(), QLatin1Char('.'));
    if (programName.isEmpty())
        programName = QStringLiteral("Corvena");
    const QString caption =
        programName + QStringLiteral(" V") + QString::fromLatin1(clientVersion());
    // Only this window's title: an application display name would be
    // appended by the platform to every window's title, boxes included.
    setWindowTitle(caption);
    m_trayIcon->setToolTip(caption);
    clientSettings = new ClientSettings();
    const QString appName = programName;
    const LoadResult loaded =
        loadSettings(clientCfgPath(), currentUser, *clientSettings, [appName] {
            if (createDesktopShortcut(appName) == DesktopLink::Failed)
                qWarning("Corvena: the desktop entry for %s could not be written",
                         qPrintable(appName));
        });
    reportLoadProblems(loaded);
    const NetSettings net = loadNetSettings(clientCfgPath());
    HttpTransport::instance()->setMaxPerHost(net.hostConnections);
    HttpTransport::instance()->setTransferTimeoutMs(net.requestTimeoutSec * 1000);
    HttpTransport::instance()->setProxy(clientSettings->proxy);
    fetchProxyPassword();
    applyStayOnTop();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    showLoginWindow();
}

void MainWindow::reportLoadProblems(const LoadResult &r)
{
    // Neither stops the start: the login window comes up all the same. The
    // stored value itself is never written out.
    const QString file = QDir::toNativeSeparators(clientCfgPath());
    if (r.pwdDecodeFailed)
        qWarning("Corvena: the remembered password in %s could not be read back; the password "
                 "box starts empty",
                 qPrintable(file));
    if (r.proxyPwdDecodeFailed)
        qWarning("Corvena: the proxy password in %s could not be read back; the proxy is used "
                 "without one",
                 qPrintable(file));
    if (r.firstFlagUnsaved)
        qWarning("Corvena: %s could not be written; the desktop entry will be made again at the "
                 "next start",
                 qPrintable(file));
}

void MainWindow::applyStayOnTop()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, clientSettings && clientSettings->stayOnTop);
}

void MainWindow::fetchProxyPassword()
{
    // Only a proxy of the user's uses the password.
    const auto mode = clientSettings->proxy.mode;
    if (!clientSettings->proxyPasswordInKeyring ||
        (mode != ProxySettings::Mode::Http && mode != ProxySettings::Mode::Socks5))
        return;
    // The keyring may ask the user to unlock it first: the host check, the
    // first exchange, waits for its answer rather than go without.
    m_proxyPasswordPending = true;
    auto *store = new SecretStore(this);
    const QString key = ProxyPassword::keyOf(*clientSettings);
    store->read(key, this, [this, store, key](SecretStore::Status status, const QString &secret) {
        store->deleteLater();
        m_proxyPasswordPending = false;
        // Settings saved while the keyring was asked are the
        // user's: a late answer for another proxy is dropped.
        const bool stillWanted = clientSettings->proxyPasswordInKeyring &&
                                 clientSettings->proxy.password.isEmpty() &&
                                 ProxyPassword::keyOf(*clientSettings) == key;
        if (status == SecretStore::Status::Ok && !stillWanted) {
            qInfo("Corvena: the keyring answered after the proxy settings changed; "
                  "its answer is not used");
        } else if (status == SecretStore::Status::Ok) {
            clientSettings->proxy.password = secret;
            HttpTransport::instance()->setProxy(clientSettings->proxy);
        } else {
            qWarning("Corvena: the proxy password is not to be had from the "
                     "keyring (%s); the proxy is used without one",
                     qPrintable(SecretStore::statusText(status)));
        }
        if (m_hostCheckWanted)
            startHostCheck();
    });
}

void MainWindow::startHostCheck()
{
    m_hostCheckWanted = true;
    if (hostCheck && !m_proxyPasswordPending)
        hostCheck->start();
}

void MainWindow::showLoginWindow()
{
    if (!loginWindow) {
        loginWindow = new LoginWindow(this);
        loginWindow->setSecretStore(secretStore);
        connect(loginWindow, &LoginWindow::loggedIn, this, &MainWindow::onLoggedIn);
        // Closing the login window while this one is hidden ends the program.
        connect(loginWindow, &LoginWindow::closed, this,
                [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    }
    loginWindow->setWindowTitle(programName + QStringLiteral(" 用户登录"));
    loginWindow->setHostKnown(!hostCheck);
    loginWindow->fillFrom(currentUser);
    loginWindow->show();
    loginWindow->bringToFront();
    if (HostCheck *check = hostCheck) {
        afterFirstPaint(loginWindow, check, [this] { startHostCheck(); });
        // A platform that never exposes the window must not hold the check up.
        QTimer::singleShot(500, check, [this] { startHostCheck(); });
    }
    setInteractive(false);
    if (!hostCheck) {
        setInteractive(true);
        if (currentUser.autoLogin)
            loginWindow->logInAutomatically();
    }
}

void MainWindow::onLoggedIn()
{
    // A file that cannot be written does not undo the login; saveSettings logs it.
    saveSettings();
    storeRememberedPassword();
    history();
    if (trayAvailable())
        m_trayIcon->show();
    closeEndsProgram = false;
    show();
}

TaskHistory *MainWindow::history()
{
    if (!m_history) {
        m_history = new TaskHistory(TaskHistory::defaultPath(), this);
        connect(m_history, &TaskHistory::damageFound, this, [](const QString &message) {
            showMessageBox(message, QStringLiteral("提示"), MessageKind::Warning);
        });
    }
    return m_history;
}

void MainWindow::whenChannelIdle(std::function<void()> fn)
{
    if (serviceClient && serviceClient->isWaiting()) {
        QTimer::singleShot(50, this, [this, fn] { whenChannelIdle(fn); });
        return;
    }
    fn();
}

void MainWindow::startHostFailover(const QString &host)
{
    delete m_hostFailover;
    m_hostFailover = new HostFailover(m_hosts, host, this);
    HostFailover::setActive(m_hostFailover);
    if (!m_hostLabel) {
        m_hostLabel = new QLabel;
        m_hostLabel->setObjectName(QStringLiteral("hostLabel"));
        statusBar()->addPermanentWidget(m_hostLabel);
    }
    m_hostLabel->setText(QStringLiteral("服务器：%1").arg(host));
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
                // Tasks read serviceBaseUrl at each request and follow at once; a
                // blocking request that failed is not sent again.
                serviceBaseUrl = QStringLiteral("http://") + to + QStringLiteral("/");
                if (serviceClient)
                    serviceClient->setHost(serviceBaseUrl);
                if (m_updateFlow)
                    m_updateFlow->setHostUrl(serviceBaseUrl);
                m_hostLabel->setText(QStringLiteral("服务器：%1").arg(to));
                statusBar()->showMessage(
                    QStringLiteral("服务器 %1 无响应，已切换到 %2").arg(from, to), 30000);
            });
}

void MainWindow::onHostCheckFinished()
{
    const QString host = hostCheck ? hostCheck->host : QString();
    if (hostCheck)
        hostCheck->deleteLater();
    hostCheck = nullptr;
    serviceBaseUrl = QStringLiteral("http://") + host + QStringLiteral("/");
    serviceClient->setHost(serviceBaseUrl);
    // Without a working network library every request would fail as if the
    // service were busy: the user is told the real reason, once.
    if (const QString why = HttpTransport::unavailableReason(); !why.isEmpty())
        QTimer::singleShot(
            0, this, [why] { showMessageBox(why, QStringLiteral("提示"), MessageKind::Error); });
    startHostFailover(host);
    startUpdateChecks();
    if (loginWindow) {
        setInteractive(true);
        loginWindow->setHostKnown(true);
        const bool waited = loginWindow->takeWaitingLogin();
        // A blocking request may be waiting (the registration's name check):
        // the login starts only after it.
        if (currentUser.autoLogin || waited)
            whenChannelIdle([this, waited] {
                if (!loginWindow || !loginWindow->isVisible())
                    return;
                if (waited)
                    loginWindow->logIn();
                else
                    loginWindow->logInAutomatically();
            });
    }
    if (auto *page = qobject_cast<GetCodePage *>(pageOf(PageKind::GetCode)))
        page->showInfoWeb();
}

void MainWindow::startUpdateChecks()
{
    if (!m_updateFlow) {
        m_updateFlow = new UpdateFlow(this, this);
        connect(m_updateFlow, &UpdateFlow::handingOver, this, [this] {
            m_trayIcon->hide();
            closeEndsProgram = true;
            emit programEnding();
        });
    }
    m_updateFlow->startChecks(serviceBaseUrl, QString::fromLatin1(clientVersion()),
                              QStringLiteral("client"));
}

void MainWindow::setInteractive(bool interactive)
{
    WaitDialog *w = ensureWaitDialog();
    if (interactive) {
        w->hideIndicator();
        return;
    }
    const QRect g = frameGeometry();
    w->move(g.left() + (g.width() - w->width()) / 2, g.top() + (g.height() - w->height()) / 2);
    w->showIndicator();
}

void MainWindow::storeRememberedPassword()
{
    const QString account = currentUser.userName;
    const bool remember = currentUser.rememberPassword;
    const bool inKeyring = currentUser.passwordInKeyring;
    // Not remembered: whatever entry the keyring holds for the account goes
    // (one it does not hold is not asked for, so nothing prompts).
    storeLoginPassword(
        *secretStore, currentUser, this,
        [this, account, remember, inKeyring](SecretStore::Status status) {
            // Another login since: its own answer decides.
            if (currentUser.userName != account || currentUser.rememberPassword != remember)
                return;
            if (takeStoreAnswer(currentUser, status))
                saveSettings();
            const QString text = storeAnswerText(remember, inKeyring, status, currentUser);
            if (!text.isEmpty())
                statusBar()->showMessage(text, 30000);
            emit rememberedPasswordStored();
        });
}

bool MainWindow::saveSettings()
{
    if (!clientSettings)
        return false;
    if (::saveSettings(clientCfgPath(), currentUser, *clientSettings))
        return true;
    qWarning("Corvena: the settings could not be written to %s",
             qPrintable(QDir::toNativeSeparators(clientCfgPath())));
    return false;
}

void MainWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    closeEndsProgram = false;
    sessionCookie = serviceClient->loginCookie;
    showNoticePopup(serviceBaseUrl + QStringLiteral("info/client.html"));
    // The account request blocks in its own wait; it runs once the window
    // is on screen rather than inside the show itself, and after a page
    // shown with the window has fetched (a blocking request asked for
    // inside another's wait is refused).
    QTimer::singleShot(0, this, [this] { whenChannelIdle([this] { fillUserPanel(); }); });
}

void MainWindow::fillUserPanel()
{
    funds::copyAccountFigures(serviceClient->fetchUserInfo(), currentUser);
    refreshUserPanel();
    emit userPanelFilled();
}

void MainWindow::hideEvent(QHideEvent *e)
{
    QMainWindow::hideEvent(e);
    if (!e->spontaneous())
        closeEndsProgram = true;
}

void MainWindow::refreshUserPanel()
{
    m_userLabel->setStyleSheet(UiColours::textStyle(UiColours::link()));
    m_userLabel->setText(QStringLiteral("用   户   名:  ") + currentUser.userName);
    m_logoutButton->setVisible(true);
    // The service writes amounts with decimals ("100.00"): read them as
    // amounts, so only a balance below 2 yuan (or none) is shown as low.
    bool ok = false;
    const double money = currentUser.money.trimmed().toDouble(&ok);
    m_balanceLabel->setStyleSheet(
        UiColours::textStyle((ok ? money : 0) < 2 ? UiColours::alert() : UiColours::good()));
    m_balanceLabel->setText(QStringLiteral("帐户余额:  ") + currentUser.money +
                            QStringLiteral(" 元"));
    m_lockedMoneyLabel->setText(QStringLiteral("锁定金额： ") + currentUser.lockMoney +
                                QStringLiteral(" 元"));
    m_pointsLabel->setText(QStringLiteral("积          分:  ") + currentUser.vipPoints);
    m_maxNumbersLabel->setText(QStringLiteral("最大号码数:  ") + currentUser.maxNumbers);
    m_vipLevelLabel->setText(QStringLiteral("会员  等级:  ") + currentUser.vipLevel);
    // A long name or figure widens the navigation bar; the window grows
    // with it rather than cut the text off. The bar knows its new width once
    // the labels' layout requests have been handled.
    QTimer::singleShot(0, this, [this] {
        const int wanted = m_navBar->sizeHint().width() - m_navBar->width();
        if (wanted > 0 && !isMaximized() && !isFullScreen())
            resize(width() + wanted, height());
    });
}

void MainWindow::registerPage(PageKind kind, PageFactory factory)
{
    m_factories[kind] = std::move(factory);
    if (auto it = m_navItems.find(kind); it != m_navItems.end())
        it->second->setEnabled(true);
}

QWidget *MainWindow::pageOf(PageKind kind) const
{
    auto it = m_pages.find(kind);
    return it == m_pages.end() ? nullptr : it->second.data();
}

QWidget *MainWindow::openPage(PageKind kind)
{
    if (QWidget *open = pageOf(kind)) {
        m_pageTabs->setCurrentWidget(open);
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
    m_pageTabs->addTab(page, page->windowTitle());
    connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString &t) {
        m_pageTabs->setTabText(m_pageTabs->indexOf(page), t);
    });
    page->setVisible(true);
    m_pageTabs->setCurrentIndex(m_pageTabs->count() - 1);
    if (kind != PageKind::AddProject)
        m_pages[kind] = page;
    labelFields(page);
    if (f->second.firstLoad)
        f->second.firstLoad(page);
    // The page that opened shows where the keyboard is.
    if (m_pageTabs->currentWidget() == page)
        focusFirstControl(page);
    return page;
}

void MainWindow::closePageTab(int index)
{
    QWidget *page = m_pageTabs->widget(index);
    if (!page)
        return;
    {
        const FocusOutMute mute(page);
        m_pageTabs->removeTab(index);
        page->hide();
    }
    // Gone for openPage at once, not only when the deferred delete runs.
    for (auto &[kind, open] : m_pages)
        if (open == page)
            open = nullptr;
    page->deleteLater();
    if (m_pageTabs->count() > 0)
        m_pageTabs->setCurrentIndex(qMax(0, index - 1));
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Without a tray a hidden window could never be brought back, so closing
    // it asks the tray menu's exit question instead of hiding it.
    if (!closeEndsProgram && !trayAvailable() && confirmExit())
        closeEndsProgram = true;
    if (closeEndsProgram) {
        e->accept();
        emit programEnding();
        return;
    }
    e->ignore();
    if (trayAvailable())
        hide();
}

void MainWindow::showMainWindow()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // The login window is hidden, not gone, once the user has logged in; it
    // is only brought forward while it is still on screen.
    if (loginWindow && loginWindow->isVisible())
        loginWindow->bringToFront();
}

void MainWindow::hideMainWindow()
{
    hide();
    m_trayIcon->hide();
}

bool MainWindow::confirmExit()
{
    return showMessageBox(QStringLiteral("确定要退出") + programName + QStringLiteral("吗？"),
                          QStringLiteral("提示"), MessageKind::Question) != MessageAnswer::Cancel;
}

void MainWindow::onExitClicked()
{
    if (!confirmExit())
        return;
    closeEndsProgram = true;
    close();
}

void MainWindow::onSessionLost(bool reported)
{
    // Only a logged-in window has a session to lose; one closed to the tray
    // is still logged in.
    if (!isVisible() && !m_logoutButton->isVisibleTo(this))
        return;
    // Whether or not a request of the user's met the loss (`reported`), the
    // box comes here too: that request may have shown a passing tip only.
    // The box says it once however many ask (see SessionKeeper::noticeLoss).
    Q_UNUSED(reported)
    whenChannelIdle([this] {
        showMessageBox(SessionKeeper::lostText(), QStringLiteral("提示"), MessageKind::Information);
        logOut();
    });
}

void MainWindow::logOut()
{
    // The transfer dialog lives on: nothing typed for this account stays.
    if (transferDialog)
        transferDialog->forgetInput();
    SessionKeeper::instance()->clear();
    // Nothing of this session goes out after the logout.
    if (serviceClient)
        serviceClient->endSession();
    sessionCookie.clear();
    currentUser.autoLogin = false;
    hideMainWindow();
    clearAccountViews();
    showLoginWindow();
}

void MainWindow::clearAccountViews()
{
    // The pages hold lists, records, codes and typed passwords of this
    // account; the next login opens them afresh. The get-code page's open
    // tasks stay in the task store, offered again at that account's login.
    while (m_pageTabs->count() > 0)
        closePageTab(m_pageTabs->count() - 1);
    closeNoticePopups();
    m_codeAlert->dismiss();
    OwnClipboard::takeBack();
    // A message about the service belongs to the session that saw it.
    statusBar()->clearMessage();
    m_userLabel->setText(QStringLiteral("用户名:"));
    m_vipLevelLabel->setText(QStringLiteral("会员等级:"));
    m_pointsLabel->setText(QStringLiteral("积        分:"));
    m_balanceLabel->setText(QStringLiteral("帐户余额："));
    m_lockedMoneyLabel->setText(QStringLiteral("冻结金额："));
    m_maxNumbersLabel->setText(QStringLiteral("号码可用数:"));
    m_logoutButton->hide();
}

bool checkProjectSelected()
{
    auto *page = theMainWindow
                     ? qobject_cast<GetCodePage *>(theMainWindow->pageOf(PageKind::GetCode))
                     : nullptr;
    return !page || page->projectRowValid(true);
}
