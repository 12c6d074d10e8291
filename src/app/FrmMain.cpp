#include "FrmMain.h"

#include "account/frmforget.h"
#include "account/frmlogin.h"
#include "app/ClientCfg.h"
#include "app/Global.h"
#include "app/MsgBox.h"
#include "app/Plugin.h"
#include "service/CodeUntil.h"
#include "service/HttpTransport.h"
#include "service/fmwait.h"
#include "tasks/framecode.h"
#include "tasks/frmpara.h"
#include "tasks/structutil.h"
#include "update/CheckHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

QString HostUrl;
QString SessionCookie;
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

} // namespace

TfmMain::TfmMain(const QString &hosts, QWidget *parent) : QMainWindow(parent)
{
    fmMain = this;
    setObjectName(QStringLiteral("fmMain"));
    buildUi();
    registerBuiltInPages();
    FormCreate(hosts);
}

void TfmMain::registerBuiltInPages()
{
    registerPage(PageKind::GetCode, {[] { return new tfrmcode; },
                                     [](QWidget *page) {
                                         static_cast<tfrmcode *>(page)->firstLoad(UserInfo.MaxMobNum);
                                     }});
    registerPage(PageKind::Settings, {[] { return new Tfmpara; }, {}});
}

TfmMain::~TfmMain()
{
    delete fmlogin;
    delete Plugin;
    Plugin = nullptr;
    delete SysInfo;
    SysInfo = nullptr;
    if (fmMain == this)
        fmMain = nullptr;
}

QString TfmMain::cfgFile() { return GetAppPath() + QStringLiteral("client.cfg"); }

namespace {
std::optional<bool> forcedTray;
}

bool TfmMain::trayAvailable() {
    return forcedTray ? *forcedTray : QSystemTrayIcon::isSystemTrayAvailable();
}

void TfmMain::forceTrayAvailable(std::optional<bool> available) {
    forcedTray = available;
}

QPixmap TfmMain::markPixmap(bool valid)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(valid ? QColor(30, 150, 60) : QColor(210, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    if (valid) {
        p.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 4));
    } else {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return pm;
}

QToolButton *TfmMain::addNavItem(QVBoxLayout *group, const QString &name, const QString &caption,
                                 void (TfmMain::*handler)())
{
    auto *item = new QToolButton;
    item->setObjectName(name);
    item->setText(caption);
    item->setAutoRaise(true);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    item->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 4px 10px; }"
                                       "QToolButton:disabled { color: #a0a0a0; }"));
    // Usable once its page is built into the program.
    item->setEnabled(false);
    connect(item, &QToolButton::clicked, this, handler);
    group->addWidget(item);
    return item;
}

void TfmMain::buildUi()
{
    resize(1045, 652);
    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    RzGroupBar1 = new QWidget;
    RzGroupBar1->setObjectName(QStringLiteral("RzGroupBar1"));
    RzGroupBar1->setFixedWidth(185);
    RzGroupBar1->setStyleSheet(QStringLiteral("#RzGroupBar1 { background: #eef3fa; }"));
    auto *bar = new QVBoxLayout(RzGroupBar1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    // "用户信息": the user panel; this group cannot be closed.
    QVBoxLayout *userGroup = addNavGroup(bar, QStringLiteral("用户信息"), false);
    panJf = new QWidget;
    panJf->setObjectName(QStringLiteral("panJf"));
    auto *pl = new QVBoxLayout(panJf);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *userRow = new QHBoxLayout;
    lbUser = panelLabel(panJf, "lbUser", QStringLiteral("用户名:"));
    btnLogout = new QPushButton(QStringLiteral("注销"), panJf);
    btnLogout->setObjectName(QStringLiteral("btnLogout"));
    btnLogout->setFixedWidth(44);
    btnLogout->hide();
    connect(btnLogout, &QPushButton::clicked, this, &TfmMain::btnLogoutClick);
    userRow->addWidget(lbUser);
    userRow->addWidget(btnLogout);
    userRow->addStretch();
    pl->addLayout(userRow);
    lbVip = panelLabel(panJf, "lbVip", QStringLiteral("会员等级:"));
    lbJf = panelLabel(panJf, "lbJf", QStringLiteral("积        分:"));
    lbMoney = panelLabel(panJf, "lbMoney", QStringLiteral("帐户余额："));
    lblockmoney = panelLabel(panJf, "lblockmoney", QStringLiteral("冻结金额："));
    lbNum = panelLabel(panJf, "lbNum", QStringLiteral("号码可用数:"));
    for (QLabel *l : {lbVip, lbJf, lbMoney, lblockmoney, lbNum})
        pl->addWidget(l);
    userGroup->addWidget(panJf);

    QVBoxLayout *g2 = addNavGroup(bar, QStringLiteral("功能列表"), true);
    m_navItems[PageKind::GetCode] = addNavItem(g2, "RzGroup2Items0", QStringLiteral("获取验证码"), &TfmMain::RzGroup2Items0Click);
    m_navItems[PageKind::ProjectList] = addNavItem(g2, "RzGroup2Items1", QStringLiteral("项目管理"), &TfmMain::RzGroup2Items1Click);
    m_navItems[PageKind::AddProject] = addNavItem(g2, "RzGroup2Items2", QStringLiteral("添加项目"), &TfmMain::RzGroup2Items2Click);
    m_navItems[PageKind::Integrations] = addNavItem(g2, "RzGroup2Items3", QStringLiteral("专属对接"), &TfmMain::RzGroup2Items3Click);
    QVBoxLayout *g4 = addNavGroup(bar, QStringLiteral("记录查询"), true);
    m_navItems[PageKind::MoneyRecords] = addNavItem(g4, "RzGroup4Items0", QStringLiteral("资金记录"), &TfmMain::RzGroup4Items0Click);
    m_navItems[PageKind::SmsRecords] = addNavItem(g4, "RzGroup4Items2", QStringLiteral("短信记录"), &TfmMain::RzGroup4Items2Click);
    QVBoxLayout *g3 = addNavGroup(bar, QStringLiteral("系统设置"), true);
    m_navItems[PageKind::Settings] = addNavItem(g3, "RzGroup3Items0", QStringLiteral("参数设置"), &TfmMain::RzGroup3Items0Click);
    m_navItems[PageKind::Recharge] = addNavItem(g3, "RzGroup3Items1", QStringLiteral("在线充值"), &TfmMain::RzGroup3Items1Click);
    m_navItems[PageKind::UserManagement] = addNavItem(g3, "RzGroup3Items4", QStringLiteral("用户管理"), &TfmMain::RzGroup3Items4Click);
    bar->addStretch();

    RzPageControl1 = new QTabWidget;
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setMinimumWidth(836);
    RzPageControl1->setTabsClosable(true);
    RzPageControl1->setDocumentMode(true);
    // The tab menu button: every open page, to jump to.
    auto *tabMenuButton = new QToolButton;
    tabMenuButton->setObjectName(QStringLiteral("tabMenuButton"));
    tabMenuButton->setArrowType(Qt::DownArrow);
    tabMenuButton->setPopupMode(QToolButton::InstantPopup);
    auto *tabMenu = new QMenu(tabMenuButton);
    tabMenuButton->setMenu(tabMenu);
    connect(tabMenu, &QMenu::aboutToShow, this, [this, tabMenu] {
        tabMenu->clear();
        for (int i = 0; i < RzPageControl1->count(); ++i)
            tabMenu->addAction(RzPageControl1->tabText(i), this,
                               [this, i] { RzPageControl1->setCurrentIndex(i); });
    });
    RzPageControl1->setCornerWidget(tabMenuButton, Qt::TopRightCorner);
    connect(RzPageControl1, &QTabWidget::tabCloseRequested, this, &TfmMain::RzPageControl1Close);

    row->addWidget(RzGroupBar1);
    row->addWidget(RzPageControl1, 1);
    setCentralWidget(central);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setIcon(QApplication::windowIcon().isNull() ? QIcon(markPixmap(true)) : QApplication::windowIcon());
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *n8 = PopupMenu1->addAction(QStringLiteral("显示主界面"), this, &TfmMain::ShowMainWin);
    n8->setObjectName(QStringLiteral("N8"));
    PopupMenu1->addSeparator();
    QAction *n10 = PopupMenu1->addAction(QStringLiteral("退出"), this, &TfmMain::N10Click);
    n10->setObjectName(QStringLiteral("N10"));
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            ShowMainWin();
    });

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        bclose = true;
        close();
    });
}

void TfmMain::FormCreate(const QString &hosts)
{
    HostUrl.clear();
    if (!CodeClient)
        CodeClient = new TCode();
    objCheckHost = new TCheckHost(hosts, this);
    connect(objCheckHost, &TCheckHost::finished, this, &TfmMain::CheckHostTerminate);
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
    const QString caption = MyExeAppName + QStringLiteral(" V") + QStringLiteral(CORVENA_VERSION);
    setWindowTitle(caption);
    QGuiApplication::setApplicationDisplayName(caption);
    TrayIcon1->setToolTip(caption);
    SysInfo = new TSysInfo();
    const QString appName = MyExeAppName;
    LoadPara(cfgFile(), UserInfo, *SysInfo, [appName] { CreateDesktopLink(appName); });
    const NetSettings net = LoadNetSettings(cfgFile());
    HttpTransport::instance()->setMaxPerHost(net.hostConnections);
    HttpTransport::instance()->setTransferTimeoutMs(net.requestTimeoutSec * 1000);
    applyWinTop();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ShowLogin();
}

void TfmMain::applyWinTop()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, SysInfo && SysInfo->WinTop);
}

void TfmMain::ShowLogin()
{
    if (!fmlogin)
        fmlogin = new Tfmlogin(this);
    fmlogin->setWindowTitle(MyExeAppName + QStringLiteral(" 用户登录"));
    fmlogin->fillFrom(UserInfo);
    fmlogin->show();
    fmlogin->ShowMe();
    LockWin(false);
    if (!objCheckHost) {
        LockWin(true);
        if (UserInfo.autoLogin)
            fmlogin->btnloginClick();
    }
}

bool TfmMain::deferLoginUntilHostKnown()
{
    if (m_hostKnown)
        return false;
    m_loginWaitsForHost = true;
    return true;
}

void TfmMain::whenChannelIdle(std::function<void()> fn)
{
    if (CodeClient && CodeClient->isWaiting()) {
        QTimer::singleShot(50, this, [this, fn] { whenChannelIdle(fn); });
        return;
    }
    fn();
}

void TfmMain::CheckHostTerminate()
{
    const QString host = objCheckHost ? objCheckHost->UseHost : QString();
    if (objCheckHost)
        objCheckHost->deleteLater();
    objCheckHost = nullptr;
    HostUrl = QStringLiteral("http://") + host + QStringLiteral("/");
    CodeClient->setMHost(HostUrl);
    m_hostKnown = true;
    if (fmlogin) {
        LockWin(true);
        const bool press = UserInfo.autoLogin || m_loginWaitsForHost;
        m_loginWaitsForHost = false;
        // A blocking request may be waiting (the registration's name check):
        // the login starts only after it.
        if (press)
            whenChannelIdle([this] {
                if (fmlogin && fmlogin->isVisible())
                    fmlogin->btnloginClick();
            });
    }
    if (auto *page = qobject_cast<tfrmcode *>(pageOf(PageKind::GetCode)))
        page->ShowWeb();
}

void TfmMain::LockWin(bool b)
{
    m_locked = !b;
    Tfmwait *w = ensureWaitForm();
    if (b) {
        w->hideIndicator();
        return;
    }
    const QRect g = frameGeometry();
    w->move(g.left() + (g.width() - w->width()) / 2, g.top() + (g.height() - w->height()) / 2);
    w->showIndicator();
}

void TfmMain::SavePara()
{
    if (SysInfo)
        ::SavePara(cfgFile(), UserInfo, *SysInfo);
}

void TfmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    bclose = false;
    SessionCookie = CodeClient->aCookie;
    // The account request blocks in its own wait; it runs once the window
    // is on screen rather than inside the show itself.
    QTimer::singleShot(0, this, &TfmMain::afterShow);
}

void TfmMain::afterShow()
{
    const tUserInfo info = CodeClient->GetUserInfos();
    UserInfo.VipLevel = info.VipLevel;
    UserInfo.VipJiFeng = info.VipJiFeng;
    UserInfo.Money = info.Money;
    UserInfo.LockMoney = info.LockMoney;
    UserInfo.MaxMobNum = info.MaxMobNum;
    UserInfo.QQNum = info.QQNum;
    UserInfo.Email = info.Email;
    UserInfo.MobNum = info.MobNum;
    UserInfo.UserType = info.UserType;
    UserInfo.UserStatu = info.UserStatu;
    UserInfo.fMoney = info.fMoney;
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
    lbUser->setStyleSheet(QStringLiteral("color: blue;"));
    lbUser->setText(QStringLiteral("用   户   名:  ") + UserInfo.UserName);
    btnLogout->setVisible(true);
    // The service writes amounts with decimals ("100.00"): read them as
    // amounts, so only a balance below 2 yuan (or none) is shown as low.
    bool ok = false;
    const double money = UserInfo.Money.trimmed().toDouble(&ok);
    lbMoney->setStyleSheet((ok ? money : 0) < 2 ? QStringLiteral("color: red;") : QStringLiteral("color: green;"));
    lbMoney->setText(QStringLiteral("帐户余额:  ") + UserInfo.Money + QStringLiteral(" 元"));
    lblockmoney->setText(QStringLiteral("锁定金额： ") + UserInfo.LockMoney + QStringLiteral(" 元"));
    lbJf->setText(QStringLiteral("积          分:  ") + UserInfo.VipJiFeng);
    lbNum->setText(QStringLiteral("最大号码数:  ") + UserInfo.MaxMobNum);
    lbVip->setText(QStringLiteral("会员  等级:  ") + UserInfo.VipLevel);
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
        RzPageControl1->setCurrentWidget(open);
        return open;
    }
    auto f = m_factories.find(kind);
    if (f == m_factories.end() || !f->second.create)
        return nullptr;
    QWidget *page = f->second.create();
    if (!page)
        return nullptr;
    page->setAttribute(Qt::WA_DeleteOnClose);
    RzPageControl1->addTab(page, page->windowTitle());
    connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString &t) {
        RzPageControl1->setTabText(RzPageControl1->indexOf(page), t);
    });
    page->setVisible(true);
    RzPageControl1->setCurrentIndex(RzPageControl1->count() - 1);
    if (kind != PageKind::AddProject)
        m_pages[kind] = page;
    if (f->second.firstLoad)
        f->second.firstLoad(page);
    return page;
}

void TfmMain::RzPageControl1Close(int index)
{
    QWidget *page = RzPageControl1->widget(index);
    if (!page)
        return;
    RzPageControl1->removeTab(index);
    page->deleteLater();
    if (RzPageControl1->count() > 0)
        RzPageControl1->setCurrentIndex(qMax(0, index - 1));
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
    TrayIcon1->hide();
}

bool TfmMain::confirmExit() {
    return ShowMsg(QStringLiteral("确定要退出") + MyExeAppName + QStringLiteral("吗？"),
                   QStringLiteral("提示"), 4) != 2;
}

void TfmMain::N10Click()
{
    if (!confirmExit())
        return;
    bclose = true;
    close();
}

void TfmMain::btnLogoutClick()
{
    UserInfo.autoLogin = false;
    HideMainWin();
    ShowLogin();
}
