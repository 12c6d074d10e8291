// Every method the client sends, run through the page that sends it, against
// every way the service can fail: no crash, the failure shown, the page still
// usable once the service answers again, nothing lost.

#include "../core/update/UpdateFixture.h"
#include "../gui/funds/FundsFixture.h"
#include "../gui/projects/ProjectsFixture.h"
#include "TestSupport.h"
#include "core/hosts/HostCheck.h"
#include "core/tasks/NumberTask.h"
#include "core/update/VersionCheck.h"
#include "gui/account/RegisterDialog.h"
#include "gui/common/WaitDialog.h"
#include "gui/common/WebOpen.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/AmountPrompt.h"
#include "gui/funds/RechargePage.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/projects/AddProjectPage.h"
#include "gui/projects/IntegrationsPage.h"
#include "gui/projects/ProjectListPage.h"
#include "gui/records/RecordsPages.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"
#include "gui/update/UpdateFlow.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdio>

using namespace funds_test;
using records::RecordKind;
using sim::Fault;

namespace {

enum class FaultKind {
    Refused,
    ConnectTimeout,
    Http500,
    EmptyBody,
    TruncatedJson,
    NotJson,
    WrongTypes,
    Oversized,
    SlowCancelled,
    ClosedMidBody,
};

struct FaultCase {
    FaultKind kind;
    const char *name;
};

const FaultCase Faults[] = {
    {FaultKind::Refused, "refused"},
    {FaultKind::ConnectTimeout, "connect timeout"},
    {FaultKind::Http500, "HTTP 500"},
    {FaultKind::EmptyBody, "empty body"},
    {FaultKind::TruncatedJson, "truncated JSON"},
    {FaultKind::NotJson, "not JSON"},
    {FaultKind::WrongTypes, "wrong types"},
    {FaultKind::Oversized, "10 MB body"},
    {FaultKind::SlowCancelled, "cancelled"},
    {FaultKind::ClosedMidBody, "closed mid-body"},
};

// What one cell has to work with.
struct Cell {
    SessionFixture &fx;
    QPointer<QWidget> page;
    int attempt = 0;   // 0: under the fault, 1: the retry once the service answers
    double before = 0; // the row's figure on the service before the retry
    // The user gives up on a slow reply. A background request has no wait
    // form: its row gives up the way its owner can (the frame released).
    bool cancelling = false;
    QString note; // what the action left for `shown` to read
};

QString lastBox()
{
    const QStringList seen = MessageBoxHook::seen();
    return seen.isEmpty() ? QString() : seen.last();
}

QString box(const QString &text)
{
    return QStringLiteral("提示|") + text;
}

int listRows(const Cell &c, const char *name)
{
    const auto *view = c.page ? child<QTreeWidget>(c.page, name) : nullptr;
    return view ? view->topLevelItemCount() : -1;
}

QTreeWidgetItem *projectRow(const Cell &c, const QString &pid)
{
    auto *view = child<QTreeWidget>(c.page, "projectTree");
    for (int i = 0; view && i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->text(0) == pid)
            return view->topLevelItem(i);
    return nullptr;
}

bool collected(const Cell &c, const char *pid)
{
    return c.fx.server->db()
               .value("SELECT COUNT(*) FROM collections WHERE user = 'demo@1' AND pid = ?",
                      {QLatin1String(pid)})
               .toInt() == 1;
}

// Money that only moves inside the service: balances, commission and
// pending withdrawals.
double moneyInBooks(sim::SimServer &server)
{
    return server.db()
        .value("SELECT ROUND((SELECT SUM(money) + SUM(kcredit) FROM users) + "
               "(SELECT IFNULL(SUM(money), 0) FROM withdrawals WHERE state = 0), 2)")
        .toDouble();
}

// One method, the page that sends it and how to tell its outcome.
struct MethodRow {
    const char *method;
    const Account *who;
    std::function<QWidget *(Cell &)> open;
    std::function<void(Cell &)> act;
    // What the user sees of the outcome; by default the last box.
    std::function<QString(Cell &)> shown;
    QString failText; // shown when no usable reply came
    // Shown for a reply whose members are of other types: it is read
    // leniently (an object or array as its JSON text, a number from a text),
    // so it may read as an answer. failText when null.
    QString wrongTypesText;
    // Shown when the user gave up on a slow reply; failText when null.
    QString cancelText;
    // Shown for these faults instead of failText.
    QMap<FaultKind, QString> faultTexts;
    // The figure `done` compares with (read before the retry).
    std::function<double(Cell &)> figure;
    // The retry once the service answers again did what it should.
    std::function<bool(Cell &)> done;
    // Money brought in from outside (a recharge order) or paid out (an SMS
    // sent) when the service carried out the action whose reply was lost.
    double credit = 0;
};

AccountPage *openUserPage()
{
    auto *page = new AccountPage;
    page->show();
    page->showUserInfo();
    return page;
}

RechargePage *openPayPage(bool fetch)
{
    auto *page = new RechargePage;
    page->show();
    if (fetch)
        page->fetchPayAccounts();
    return page;
}

MethodRow recordRow(const char *method, RecordKind kind)
{
    MethodRow row;
    row.method = method;
    row.who = &Demo;
    row.open = [kind](Cell &) {
        auto *page = new RecordList(kind);
        page->show();
        return page;
    };
    row.act = [](Cell &c) { static_cast<RecordList *>(c.page.data())->loadPage(1); };
    // A failed query shows no rows and no box.
    row.shown = [](Cell &c) {
        return QString::number(listRows(c, "recordTree")) + u'|' +
               MessageBoxHook::seen().join(u'\n');
    };
    row.failText = QStringLiteral("0|");
    row.done = [](Cell &c) { return listRows(c, "recordTree") > 0; };
    return row;
}

MethodRow collectRow(const char *method, const char *pid, bool tick, const char *failed)
{
    MethodRow row;
    row.method = method;
    row.who = &Demo;
    row.open = [](Cell &) {
        auto *page = new ProjectListPage;
        page->show();
        page->showList();
        return page;
    };
    row.act = [pid, tick](Cell &c) {
        // A lost reply may hide a change the service made: the user's retry
        // starts from the list shown afresh.
        if (c.attempt > 0)
            static_cast<ProjectListPage *>(c.page.data())->showList();
        if (QTreeWidgetItem *item = projectRow(c, QLatin1String(pid)))
            item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    };
    row.failText = box(QString::fromUtf8(failed));
    row.done = [pid, tick](Cell &c) {
        QTreeWidgetItem *item = projectRow(c, QLatin1String(pid));
        return collected(c, pid) == tick && item && (item->checkState(0) == Qt::Checked) == tick;
    };
    return row;
}

QString itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out.join(u',');
}

GetCodePage *codePage(const Cell &c)
{
    return static_cast<GetCodePage *>(c.page.data());
}

// The get-code page as it stands after its first load.
GetCodePage *openCodePage()
{
    auto *page = new GetCodePage;
    page->show();
    page->firstLoad(currentUser.maxNumbers);
    return page;
}

// Rents one number of `project` on the get-code page.
void rentFrom(const Cell &c, const QString &project)
{
    GetCodePage *page = codePage(c);
    auto *projects = child<QComboBox>(page, "projectCombo");
    for (int i = 1; i < projects->count(); ++i)
        if (projects->itemText(i) == project)
            projects->setCurrentIndex(i);
    QTest::mouseClick(child<QPushButton>(page, "rentButton"), Qt::LeftButton);
}

void rentOne(const Cell &c)
{
    rentFrom(c, QStringLiteral("淘宝网"));
}

int heldNumbers(const Cell &c, int state = 0)
{
    return c.fx.server->db()
        .value("SELECT COUNT(*) FROM rentals WHERE user = 'demo@1' AND state = ?", {state})
        .toInt();
}

// The get-code page with one rented number in its task frame.
GetCodePage *openCodePageWithNumber(Cell &c)
{
    GetCodePage *page = openCodePage();
    c.page = page;
    rentOne(c);
    return page;
}

// A link of the page's only task frame.
void clickFrameLink(const Cell &c, const char *name)
{
    const QList<NumberTaskFrame *> frames = codePage(c)->frames();
    if (!frames.isEmpty())
        QTest::mouseClick(child<QPushButton>(frames.first(), name), Qt::LeftButton);
}

QString serverValue(const Cell &c, const char *col)
{
    return c.fx.server->db()
        .value(QStringLiteral("SELECT %1 FROM users WHERE name = 'demo@1'").arg(QLatin1String(col)))
        .toString();
}

// A password change on the user page; the user types the password the
// service holds, which a lost reply may have changed already.
MethodRow passwordRow(const char *method, bool safe)
{
    MethodRow row;
    row.method = method;
    row.who = &Demo;
    row.open = [](Cell &) { return openUserPage(); };
    const char *col = safe ? "safepwd" : "pwd";
    row.act = [safe, col](Cell &c) {
        child<QTabWidget>(c.page, "tabs")->setCurrentIndex(1);
        if (safe)
            QTest::mouseClick(child<QRadioButton>(c.page, "safePasswordRadio"), Qt::LeftButton);
        child<QLineEdit>(c.page, "oldPasswordEdit")->setText(serverValue(c, col));
        child<QLineEdit>(c.page, "newPasswordEdit")->setText(QStringLiteral("fresh99"));
        child<QLineEdit>(c.page, "repeatPasswordEdit")->setText(QStringLiteral("fresh99"));
        QTest::mouseClick(child<QPushButton>(c.page, "changePasswordButton"), Qt::LeftButton);
    };
    // The password may have changed although no reply said so: the user is
    // told the outcome is unknown; a login password change also logs out.
    row.failText = box(
        safe ? AccountPage::UnknownSafePasswordText
             : QStringLiteral("网络异常，无法确定密码是否已修改，请用新密码或原密码重新登录！"));
    // true of another type is not true.
    row.wrongTypesText = box(QStringLiteral("修改密码失败！"));
    row.done = [col](Cell &c) {
        return serverValue(c, col) == QStringLiteral("fresh99") && lastBox() != box(DefaultErrText);
    };
    return row;
}

using AdjKind = IntegrationList::Kind;

IntegrationList *adjList(const Cell &c)
{
    return static_cast<IntegrationList *>(c.page.data());
}

QWidget *openAdjList(AdjKind kind)
{
    auto *list = new IntegrationList(kind);
    list->show();
    list->loadPage(1);
    return list;
}

// An integrations list row action, on the row of project `pid`. A lost
// reply may hide a change the service made: the retry starts from the list
// shown afresh.
void adjAction(Cell &c, const char *pid, const char *action)
{
    IntegrationList *list = adjList(c);
    if (c.attempt > 0)
        list->loadPage(1);
    auto *view = child<QTreeWidget>(list, "integrationTree");
    QTreeWidgetItem *row = projtest::rowWithCaption(view, QLatin1String(pid));
    if (!row)
        return;
    view->setCurrentItem(row);
    emit list->findChild<QMenu *>("contextMenu")->aboutToShow();
    list->findChild<QAction *>(QLatin1String(action))->trigger();
}

int countRows(const Cell &c, const char *sql)
{
    return c.fx.server->db().value(QString::fromUtf8(sql)).toInt();
}

// Types into a field of the add-project form and leaves it, as its checks
// run when a field is left.
void fillField(QWidget *page, const char *name, const QString &text)
{
    QWidget *w = child<QWidget>(page, name);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// ---- the task frame's own requests -------------------------------------------

// 淘宝网 receives SMS, 陌陌交友 only sends them.
const QString ReceiveProject = QStringLiteral("淘宝网");
const QString SendProject = QStringLiteral("陌陌交友");

NumberTaskFrame *taskFrame(const Cell &c)
{
    const QList<NumberTaskFrame *> frames =
        c.page ? codePage(c)->frames() : QList<NumberTaskFrame *>();
    return frames.isEmpty() ? nullptr : frames.first();
}

// Clicks `button` of the page's task frame and waits until its task has
// handled the reply to the request the click sent. A user who gives up on a
// slow reply of a background request has no wait form: the number is
// released, and the frame goes, while the request still hangs.
void runTaskRequest(Cell &c, const char *button)
{
    NumberTaskFrame *frame = taskFrame(c);
    auto *link = frame ? child<QPushButton>(frame, button) : nullptr;
    if (!link)
        return;
    NumberTask *task = frame->task();
    // A request of the frame's own (its first poll) is answered first.
    QTest::qWaitFor([task] { return !task->requestInFlight(); }, 15000);
    if (!link->isEnabled())
        return;
    QSignalSpy handled(task, &NumberTask::replyHandled);
    QTest::mouseClick(link, Qt::LeftButton);
    if (c.cancelling) {
        QTest::qWaitFor([task] { return task->requestInFlight(); }, 5000);
        QTest::mouseClick(child<QPushButton>(frame, "releaseLink"), Qt::LeftButton);
        QTest::qWaitFor([&c] { return !taskFrame(c); }, 5000);
        return;
    }
    // The slot was free: the first reply handled is the click's.
    QTest::qWaitFor([&handled] { return !handled.isEmpty(); }, 15000);
}

// The get-code page with a number of `project`; its SMS arrive only once
// the row lets them (the retry).
GetCodePage *openTaskPage(Cell &c, const QString &project)
{
    c.fx.server->setSmsDelayMs(600000);
    GetCodePage *page = openCodePage();
    c.page = page;
    rentFrom(c, project);
    return page;
}

// Submits an SMS from the page's number.
void sendSms(Cell &c)
{
    if (NumberTaskFrame *frame = taskFrame(c))
        child<QLineEdit>(frame, "sendTextEdit")->setText(QStringLiteral("你好"));
    runTaskRequest(c, "sendButton");
}

// A number of the send-only project with an SMS submitted from it.
GetCodePage *openTaskPageWithSend(Cell &c)
{
    GetCodePage *page = openTaskPage(c, SendProject);
    sendSms(c);
    MessageBoxHook::clearSeen();
    return page;
}

// What the frame shows of `part` ("released" once it is gone), and every
// box and notice.
QString frameShows(const Cell &c, const char *part)
{
    NumberTaskFrame *frame = taskFrame(c);
    QString text = QStringLiteral("released");
    if (auto *memo = frame ? frame->findChild<QPlainTextEdit *>(QLatin1String(part)) : nullptr)
        text = memo->toPlainText();
    else if (auto *button = frame ? frame->findChild<QPushButton *>(QLatin1String(part)) : nullptr)
        // The count of state polls depends on the timer, not on the fault.
        text = button->text().startsWith(QStringLiteral("发送中")) ? QStringLiteral("发送中...")
                                                                   : button->text();
    return text + u'|' + MessageBoxHook::seen().join(u'\n');
}

// The send button settles on "发送成功" (the state timer asks).
bool delivered(Cell &c)
{
    return QTest::qWaitFor(
        [&c] { return frameShows(c, "sendButton").startsWith(QStringLiteral("发送成功|")); }, 8000);
}

int smsSent(const Cell &c)
{
    return c.fx.server->db().value("SELECT COUNT(*) FROM sends WHERE user = 'demo@1'").toInt();
}

// What the action noted of its outcome, and every box and notice.
QString noteAndBoxes(Cell &c)
{
    return c.note + u'|' + MessageBoxHook::seen().join(u'\n');
}

// ---- the start-up host check and the version check ---------------------------

// A widget standing for the main window, which owns both checks.
QWidget *openHolder(Cell &)
{
    auto *holder = new QWidget;
    holder->show();
    return holder;
}

// A second server the host list names after the service's own.
sim::SimServer &spareServer()
{
    static sim::SimServer spare;
    if (!spare.port())
        spare.start();
    return spare;
}

// Runs the host check over the service's host and the spare one.
void checkHosts(Cell &c)
{
    const QString primary = QUrl(serviceBaseUrl).authority();
    const QString spare = spareServer().host();
    auto *check = new HostCheck(primary + u'|' + spare, c.page, HostCheck::Start::Later);
    // Giving up on a slow host is the check's time limit for one host.
    if (c.cancelling)
        check->setAttemptLimit(1000);
    check->start();
    QTest::qWaitFor([check] { return check->isFinished(); }, 20000);
    c.note = check->host == primary ? QStringLiteral("primary")
             : check->host == spare ? QStringLiteral("spare")
                                    : check->host;
}

// Runs one cycle of the version check; the client of version 1.7 is offered
// an update.
void checkVersion(Cell &c)
{
    c.note = QStringLiteral("none");
    auto *check =
        new VersionCheck(serviceBaseUrl, QStringLiteral("1.7"), QStringLiteral("client"), c.page);
    QObject::connect(check, &VersionCheck::replyReceived, c.page, [&c](const VersionReply &info) {
        c.note = info.clientPackageUrl.section(u'/', -1);
    });
    if (c.cancelling) {
        // The owner closes while the reply hangs: the cycles end and the
        // late reply is dropped.
        QTest::qWaitFor([&c] { return !c.fx.server->requestsFor("version.aspx").isEmpty(); }, 5000);
        check->terminate();
        QTest::qWait(3500);
        return;
    }
    // The next cycle is due once this one has ended.
    auto *next = check->findChild<QTimer *>();
    QTest::qWaitFor([next] { return next->isActive(); }, 15000);
}

// ---- the update download ------------------------------------------------------

bool noBrowser(const QUrl &)
{
    return true;
}

// The packages the stand-in serves: a newer client, signed with the test key.
const QString &packageDir()
{
    static QTemporaryDir dir;
    static const bool written =
        !writePackage(dir.path(), QStringLiteral("update.zip"), clientPackage()).isEmpty();
    static const QString path = written ? dir.path() : QString();
    return path;
}

// The main window's side of self-update, which never starts an updater or
// ends a process here.
UpdateFlow *newUpdater(QWidget *holder)
{
    auto *update = new UpdateFlow(holder, holder);
    update->setStarter([](const QString &, const QStringList &) { return true; });
    update->setKiller([](const QString &) { return true; });
    update->setProgramDirWritable([] { return true; });
    update->setUpdateKey(testPublicKey());
    return update;
}

QWidget *openUpdateOwner(Cell &c)
{
    setWebOpenHook(noBrowser);
    sim::setPackageDir(*c.fx.server, packageDir());
    // The updater beside the program.
    setUpdateInstallDir(c.fx.appDir.path());
    QFile updater(c.fx.appDir.filePath(QLatin1String(UpdaterFileName)));
    if (updater.open(QIODevice::WriteOnly))
        updater.write("#!/bin/sh\n");
    updater.close();
    updater.setPermissions(updater.permissions() | QFile::ExeOwner);
    QWidget *holder = openHolder(c);
    newUpdater(holder);
    return holder;
}

// The version check offers a package and the owner fetches it. A package
// that failed is not tried again in this run: the retry is offered the
// same package at another address.
void downloadUpdate(Cell &c)
{
    auto *update = c.page->findChild<UpdateFlow *>();
    // The program closed during the download: it starts again.
    if (!update)
        update = newUpdater(c.page);
    // Handed over already (a package arrived whole in spite of the fault):
    // nothing more is fetched.
    if (update->isUpdating())
        return;
    c.note.clear();
    QObject::connect(update, &UpdateFlow::handingOver, c.page,
                     [&c] { c.note = QStringLiteral("handed over"); });
    VersionReply offer;
    offer.clientPackageUrl =
        serviceBaseUrl + (c.attempt == 0 ? QStringLiteral("packages/update.zip")
                                         : QStringLiteral("packages/nosize/update.zip"));
    update->onVersionReply(offer);
    if (c.cancelling) {
        // The upgrading window cannot be closed: giving up is the owner
        // going (the program closed) while the package hangs.
        QTest::qWaitFor([&c] { return !c.fx.server->requestsFor("update.zip").isEmpty(); }, 5000);
        delete update;
        QTest::qWait(3500);
        return;
    }
    QTest::qWaitFor([&c, update] { return !update->isUpdating() || !c.note.isEmpty(); }, 20000);
}

RegisterDialog *regDialog(const Cell &c)
{
    return static_cast<RegisterDialog *>(c.page.data());
}

QWidget *openRegDialog(Cell &)
{
    auto *dialog = new RegisterDialog;
    dialog->show();
    return dialog;
}

// The new account's name; the retry takes another, as the first may have
// been registered by a service whose reply was lost.
QString newAccountName(const Cell &c)
{
    return c.attempt == 0 ? QStringLiteral("matrix01") : QStringLiteral("matrix02");
}

int accountsNamed(const Cell &c, const QString &name)
{
    return c.fx.server->db()
        .value("SELECT COUNT(*) FROM users WHERE name = ?", {name + QStringLiteral("@1")})
        .toInt();
}

// The registration form filled in.
void fillRegistration(Cell &c)
{
    QWidget *dialog = c.page;
    fillField(dialog, "newUserEdit", newAccountName(c));
    for (const char *name : {"newUserPasswordEdit", "passwordRepeatEdit", "safePasswordEdit",
                             "safePasswordRepeatEdit"})
        fillField(dialog, name, QStringLiteral("secret77"));
    fillField(dialog, "qqEdit", QStringLiteral("123456"));
    fillField(dialog, "mobileEdit", QStringLiteral("13800138000"));
    fillField(dialog, "emailEdit", QStringLiteral("m@example.com"));
}

QString tipAndBoxes(const Cell &c)
{
    return child<QLabel>(c.page, "tipLabel")->text() + u'|' + MessageBoxHook::seen().join(u'\n');
}

int adjCount(const Cell &c, const QString &where)
{
    return c.fx.server->db()
        .value(QStringLiteral("SELECT COUNT(*) FROM adj WHERE ") + where)
        .toInt();
}

double demoMoney(Cell &c)
{
    return column(*c.fx.server, "demo", "money");
}

double commission(Cell &c)
{
    return column(*c.fx.server, "kashang", "kcredit");
}

// The methods the client sends, each through its page. Adding a method is
// adding a row here.
const QList<MethodRow> &methodRows()
{
    static const QList<MethodRow> rows = [] {
        QList<MethodRow> r;
        {
            MethodRow row;
            row.method = "GetUserInfo";
            row.who = &Demo;
            row.open = [](Cell &) { return openUserPage(); };
            row.act = [](Cell &c) { static_cast<AccountPage *>(c.page.data())->showUserInfo(); };
            row.shown = [](Cell &c) {
                return child<QLabel>(c.page, "accountBalanceLabel")->text() + u'|' +
                       MessageBoxHook::seen().join(u'\n');
            };
            // A failed fetch keeps the figures the page showed and says so.
            row.failText = QStringLiteral("帐户余额：100.00 元|") +
                           box(QStringLiteral("获取帐户信息失败，请稍后再试！"));
            row.wrongTypesText = QStringLiteral("帐户余额：[\"100.00\"] 元|");
            row.done = [](Cell &c) {
                return child<QLabel>(c.page, "accountBalanceLabel")->text() ==
                           QStringLiteral("帐户余额：100.00 元") &&
                       currentUser.money == QStringLiteral("100.00");
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetPayInfo";
            row.who = &Demo;
            row.open = [](Cell &) { return openPayPage(false); };
            row.act = [](Cell &c) {
                static_cast<RechargePage *>(c.page.data())->fetchPayAccounts();
            };
            row.shown = [](Cell &c) {
                return child<QLineEdit>(c.page, "accountEdit")->text() + u'|' +
                       MessageBoxHook::seen().join(u'\n');
            };
            row.failText = QStringLiteral("|");
            row.wrongTypesText = QStringLiteral("[\"pay@corvena.example\"]|");
            row.done = [](Cell &c) {
                return !child<QLineEdit>(c.page, "accountEdit")->text().isEmpty();
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "Recharge";
            row.who = &Demo;
            row.open = [](Cell &) { return openPayPage(true); };
            row.act = [](Cell &c) {
                // The retry pays a second order: the first may have been
                // credited by a service whose reply was lost.
                child<QLineEdit>(c.page, "orderEdit")
                    ->setText(c.attempt == 0 ? QStringLiteral("2015052800040011100430018085425")
                                             : QStringLiteral("2015052800040011100430018085424"));
                QTest::mouseClick(child<QPushButton>(c.page, "rechargeButton"), Qt::LeftButton);
            };
            // The order may have been credited: no retry is invited.
            row.failText = box(funds::UnknownOutcomeText);
            // A code of another type reads as 0: no such order.
            row.wrongTypesText = box(QStringLiteral("没有查询到订单号，请点击充值按钮重试！"));
            row.figure = demoMoney;
            row.done = [](Cell &c) { return demoMoney(c) == c.before + 100; };
            row.credit = 10;
            r << row;
        }
        {
            MethodRow row;
            row.method = "PayToUsers";
            row.who = &Demo;
            row.open = [](Cell &) { return openUserPage(); };
            row.act = [](Cell &c) {
                onModal<UserTransferDialog>([](UserTransferDialog *d) {
                    child<QLineEdit>(d, "recipientEdit")->setText(QStringLiteral("kashang"));
                    auto *amount = child<QSpinBox>(d, "amountSpinBox");
                    amount->selectAll();
                    QTest::keyClicks(amount, QStringLiteral("10"));
                    child<QLineEdit>(d, "safePasswordEdit")->setText(QStringLiteral("888888"));
                    QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
                    if (d->isVisible())
                        d->reject();
                });
                QTest::mouseClick(child<QPushButton>(c.page, "transferButton"), Qt::LeftButton);
            };
            // Without a reply the transfer may have been made: the user is
            // told so, never to try again.
            row.failText = box(funds::UnknownOutcomeText);
            row.figure = demoMoney;
            row.done = [](Cell &c) { return demoMoney(c) == c.before - 10; };
            r << row;
        }
        {
            MethodRow row;
            row.method = "AddToCost";
            row.who = &Merchant;
            row.open = [](Cell &) { return openUserPage(); };
            row.act = [](Cell &c) {
                AmountPromptHook::answerNext(QStringLiteral("120"));
                QTest::mouseClick(child<QPushButton>(c.page, "convertButton"), Qt::LeftButton);
            };
            row.failText = box(funds::UnknownOutcomeText);
            row.figure = commission;
            row.done = [](Cell &c) { return commission(c) == c.before - 120; };
            r << row;
        }
        {
            MethodRow row;
            row.method = "Add_WithDraw";
            row.who = &Merchant;
            row.open = [](Cell &) { return openUserPage(); };
            row.act = [](Cell &c) {
                onModal<WithdrawDialog>([](WithdrawDialog *d) {
                    child<QLineEdit>(d, "alipayEdit")->setText(QStringLiteral("k@alipay.example"));
                    child<QLineEdit>(d, "safePasswordEdit")->setText(QStringLiteral("666666"));
                    QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
                    if (d->isVisible())
                        d->reject();
                });
                QTest::mouseClick(child<QPushButton>(c.page, "withdrawButton"), Qt::LeftButton);
            };
            row.failText = box(funds::UnknownOutcomeText);
            // One request a day: when the lost reply's request was carried
            // out, the retry is told so, and one withdrawal stands either way.
            row.done = [](Cell &c) {
                return c.fx.server->db()
                               .value("SELECT COUNT(*) FROM withdrawals WHERE user = "
                                      "'kashang@1' AND state = 0")
                               .toInt() == 1 &&
                       lastBox() != box(funds::UnknownOutcomeText);
            };
            r << row;
        }
        r << recordRow("GetMsgRecord", RecordKind::Sms) << recordRow("MySpend", RecordKind::Spend)
          << recordRow("Deposit", RecordKind::Deposit)
          << recordRow("CarPer", RecordKind::Commission)
          << recordRow("WithDraw", RecordKind::Withdrawal)
          << recordRow("GetMyPer", RecordKind::DownlineCut);
        {
            MethodRow row;
            row.method = "GetPros_User";
            row.who = &Demo;
            row.open = [](Cell &) {
                auto *page = new ProjectListPage;
                page->show();
                return page;
            };
            row.act = [](Cell &c) { static_cast<ProjectListPage *>(c.page.data())->showList(); };
            row.shown = [](Cell &c) {
                return QString::number(listRows(c, "projectTree")) + u'|' +
                       MessageBoxHook::seen().join(u'\n');
            };
            row.failText = QStringLiteral("0|") + box(DefaultErrText);
            // The list of another type reads as no project at all.
            row.wrongTypesText = QStringLiteral("0|") +
                                 box(QStringLiteral("没有相关的项目，是否立即添加一个项目？"));
            row.done = [](Cell &c) { return listRows(c, "projectTree") == 8; };
            r << row;
        }
        r << passwordRow("ChangePwd", false) << passwordRow("Changesp", true);
        {
            MethodRow row;
            row.method = "ChangeInfo";
            row.who = &Demo;
            row.open = [](Cell &) { return openUserPage(); };
            row.act = [](Cell &c) {
                child<QLineEdit>(c.page, "accountQqEdit")
                    ->setText(c.attempt == 0 ? "12345" : "54321");
                child<QLineEdit>(c.page, "safePasswordEdit")->setText(QStringLiteral("888888"));
                QTest::mouseClick(child<QPushButton>(c.page, "changeContactButton"),
                                  Qt::LeftButton);
            };
            row.failText = box(DefaultErrText);
            row.done = [](Cell &c) { return serverValue(c, "qq") == QStringLiteral("54321"); };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetProvince";
            row.who = &Demo;
            row.open = [](Cell &) { return openCodePage(); };
            row.act = [](Cell &c) { codePage(c)->loadAreas(1, 0); };
            row.shown = [](Cell &c) {
                return itemsOf(child<QComboBox>(c.page, "provinceCombo")) + u'|' +
                       MessageBoxHook::seen().join(u'\n');
            };
            row.failText = QStringLiteral("不限|");
            // The list as a text inside an array reads as one nameless row.
            row.wrongTypesText = QStringLiteral("不限,|");
            row.done = [](Cell &c) {
                return child<QComboBox>(c.page, "provinceCombo")->count() == 9;
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetCity";
            row.who = &Demo;
            row.open = [](Cell &) { return openCodePage(); };
            row.act = [](Cell &c) {
                auto *provinces = child<QComboBox>(c.page, "provinceCombo");
                // The cities come with the user's choice, not with any change.
                provinces->setCurrentIndex(3); // 广东
                emit provinces->activated(3);
            };
            row.shown = [](Cell &c) {
                return itemsOf(child<QComboBox>(c.page, "cityCombo")) + u'|' +
                       MessageBoxHook::seen().join(u'\n');
            };
            row.failText = QStringLiteral("不限|");
            row.wrongTypesText = QStringLiteral("不限,|");
            row.done = [](Cell &c) {
                return itemsOf(child<QComboBox>(c.page, "cityCombo")).startsWith("不限,广州");
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetMobileNum";
            row.who = &Demo;
            row.open = [](Cell &) { return openCodePage(); };
            row.act = rentOne;
            // Numbers may have been rented without a reply to say so.
            row.failText = box(GetCodePage::UnknownRentalText);
            row.done = [](Cell &c) { return codePage(c)->frames().size() == 1; };
            r << row;
        }
        {
            MethodRow row;
            row.method = "DisposeNum";
            row.who = &Demo;
            row.open = openCodePageWithNumber;
            row.act = [](Cell &c) {
                QTest::mouseClick(child<QPushButton>(c.page, "releaseAllButton"), Qt::LeftButton);
            };
            row.failText = box(DefaultErrText);
            row.wrongTypesText = box(QStringLiteral("释放号码失败！"));
            row.done = [](Cell &c) {
                return heldNumbers(c) == 0 && lastBox() == box(QStringLiteral("释放号码成功！"));
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "BlackList";
            row.who = &Demo;
            row.open = openCodePageWithNumber;
            row.act = [](Cell &c) { clickFrameLink(c, "blacklistLink"); };
            // Without a reply the number may be listed already: no plain retry.
            row.failText = box(QStringLiteral("网络异常，无法确定号码是否已拉黑，请稍后再试！"));
            row.wrongTypesText = box(QStringLiteral("用户权限不够！"));
            row.done = [](Cell &c) { return heldNumbers(c, 2) == 1; };
            r << row;
        }
        {
            MethodRow row;
            row.method = "Add_Project";
            row.who = &Demo;
            row.open = [](Cell &) {
                auto *page = new AddProjectPage;
                page->show();
                return page;
            };
            row.act = [](Cell &c) {
                // The retry names another project: the first may have been
                // applied for by a service whose reply was lost.
                fillField(c.page, "nameEdit", c.attempt == 0 ? "闲鱼拍卖" : "闲鱼竞拍");
                fillField(c.page, "addressEdit", QStringLiteral("https://paimai.taobao.com"));
                child<QSpinBox>(c.page, "useCountSpinBox")->setValue(3);
                child<QComboBox>(c.page, "typeCombo")->setCurrentIndex(2);
                fillField(c.page, "receivingNumbersEdit", QStringLiteral("95188"));
                fillField(c.page, "smsContentEdit", QStringLiteral("【闲鱼】验证码654321"));
                QTest::mouseClick(child<QPushButton>(c.page, "addButton"), Qt::LeftButton);
            };
            row.failText = box(DefaultErrText);
            row.wrongTypesText = box(QStringLiteral("申请失败！"));
            row.done = [](Cell &c) {
                return countRows(c, "SELECT COUNT(*) FROM projects WHERE name = '闲鱼竞拍'") == 1;
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetAdjPros";
            row.who = &Demo;
            row.open = [](Cell &) { return openAdjList(AdjKind::MyCreated); };
            row.act = [](Cell &c) { adjList(c)->loadPage(1); };
            row.shown = [](Cell &c) {
                return QString::number(listRows(c, "integrationTree")) + u'|' +
                       MessageBoxHook::seen().join(u'\n');
            };
            row.failText = QStringLiteral("0|");
            row.done = [](Cell &c) { return listRows(c, "integrationTree") == 1; };
            r << row;
        }
        {
            MethodRow row = r.last();
            row.method = "GetMyAdj";
            row.open = [](Cell &) { return openAdjList(AdjKind::MyJoined); };
            r << row;
        }
        {
            MethodRow row;
            row.method = "DelAdjRecord";
            row.who = &Demo;
            row.open = [](Cell &) { return openAdjList(AdjKind::MyCreated); };
            row.act = [](Cell &c) { adjAction(c, "1003", "deleteAction"); };
            row.failText = box(DefaultErrText);
            row.wrongTypesText = box(QStringLiteral("删除对接失败！"));
            row.done = [](Cell &c) {
                return countRows(c, "SELECT COUNT(*) FROM adj WHERE id = 3") == 0 &&
                       listRows(c, "integrationTree") == 0;
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "DelMyAdj";
            row.who = &Demo;
            row.open = [](Cell &) { return openAdjList(AdjKind::MyJoined); };
            row.act = [](Cell &c) { adjAction(c, "1001", "leaveAction"); };
            row.failText = box(DefaultErrText);
            row.wrongTypesText = box(QStringLiteral("退出对接失败！"));
            row.done = [](Cell &c) {
                return countRows(c, "SELECT COUNT(*) FROM adj_members WHERE user = 'demo@1'") ==
                           0 &&
                       listRows(c, "integrationTree") == 0;
            };
            r << row;
        }
        r << collectRow("CollePro", "1003", true, "收藏项目失败！")
          << collectRow("DelMyPro", "1002", false, "取消收藏失败！");
        {
            MethodRow row;
            row.method = "update.zip";
            row.who = &Demo;
            row.open = openUpdateOwner;
            row.act = downloadUpdate;
            row.shown = noteAndBoxes;
            row.failText =
                u'|' + box(QStringLiteral("发现新版本，自动升级失败！请前往官网下载最新版本"));
            row.cancelText = QStringLiteral("|");
            row.done = [](Cell &c) { return c.note == QStringLiteral("handed over"); };
            r << row;
        }
        {
            MethodRow row;
            row.method = "check.txt";
            row.who = &Demo;
            row.open = openHolder;
            row.act = checkHosts;
            row.shown = noteAndBoxes;
            // A host that does not answer "OK" is passed over without a word.
            row.failText = QStringLiteral("spare|");
            // Half of the reply still starts with the line "OK".
            row.faultTexts[FaultKind::TruncatedJson] = QStringLiteral("primary|");
            row.done = [](Cell &c) { return c.note == QStringLiteral("primary"); };
            r << row;
        }
        {
            MethodRow row;
            row.method = "version.aspx";
            row.who = &Demo;
            row.open = [](Cell &c) {
                sim::offerUpdate(*c.fx.server, {QStringLiteral("1.7"),
                                                QStringLiteral("corvena-next.zip"), QString(), -1});
                return openHolder(c);
            };
            row.act = checkVersion;
            row.shown = noteAndBoxes;
            // A check without an answer offers nothing and says nothing; the
            // next cycle asks again.
            row.failText = QStringLiteral("none|");
            // An error page has entries enough to read as an offer, of no
            // package: its owner fetches nothing.
            row.faultTexts[FaultKind::NotJson] = QStringLiteral("|");
            row.done = [](Cell &c) { return c.note == QStringLiteral("corvena-next.zip"); };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetMsg";
            row.who = &Demo;
            row.open = [](Cell &c) { return openTaskPage(c, ReceiveProject); };
            row.act = [](Cell &c) {
                if (c.attempt > 0) {
                    c.fx.server->setSmsDelayMs(1);
                    if (!taskFrame(c))
                        rentFrom(c, ReceiveProject);
                }
                runTaskRequest(c, "pollLink");
            };
            // A poll without an answer shows nothing: the next one may bring the SMS.
            row.shown = [](Cell &c) {
                const NumberTaskFrame *frame = taskFrame(c);
                const auto *timer = frame ? frame->findChild<QTimer *>("pollTimer") : nullptr;
                return frameShows(c, "smsText") + u'|' +
                       (timer && timer->isActive() ? QStringLiteral("polling") : QString());
            };
            row.failText = QStringLiteral("||");
            // A reply that cannot be read is taken as "no SMS yet": polling goes on.
            for (FaultKind kind :
                 {FaultKind::TruncatedJson, FaultKind::NotJson, FaultKind::WrongTypes})
                row.faultTexts[kind] = QStringLiteral("||polling");
            row.cancelText =
                QStringLiteral("released|") + box(QStringLiteral("释放号码成功！")) + u'|';
            row.done = [](Cell &c) {
                return frameShows(c, "smsText").contains(QStringLiteral("淘宝")) &&
                       heldNumbers(c) == 1;
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "SendSms";
            row.who = &Demo;
            row.open = [](Cell &c) { return openTaskPage(c, SendProject); };
            row.act = [](Cell &c) {
                if (c.attempt > 0) {
                    c.fx.server->setSmsDelayMs(1);
                    if (!taskFrame(c))
                        rentFrom(c, SendProject);
                }
                sendSms(c);
            };
            row.shown = [](Cell &c) { return frameShows(c, "sendButton"); };
            // A reply lost on the way may hide an SMS the service took: the
            // state timer asks for it.
            row.failText = QStringLiteral("发送中...|");
            // A code of another type is no code: a refused submission.
            row.wrongTypesText =
                QStringLiteral("发送中...|") + box(QStringLiteral("短信发送失败！"));
            // Nothing reached the service: the button offers the send again.
            for (FaultKind kind : {FaultKind::Refused, FaultKind::ConnectTimeout})
                row.faultTexts[kind] =
                    QStringLiteral("发送短信|") + box(QStringLiteral("短信发送失败！"));
            row.cancelText = QStringLiteral("released|") + box(QStringLiteral("释放号码成功！"));
            // An SMS the service took is charged.
            row.credit = -1.5;
            row.done = [](Cell &c) {
                // Sent once and delivered; or, after a failure that may hide
                // a submitted SMS (an error page), the click asks for its
                // state and never submits a second one.
                if (smsSent(c) == 0)
                    return frameShows(c, "sendButton") == QStringLiteral("发送中...|") &&
                           c.fx.server->requestsFor("SendSms").isEmpty();
                return smsSent(c) == 1 && delivered(c);
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "GetSendSmsStat";
            row.who = &Demo;
            row.open = openTaskPageWithSend;
            row.act = [](Cell &c) {
                if (c.attempt > 0) {
                    c.fx.server->setSmsDelayMs(1);
                    if (!taskFrame(c)) {
                        rentFrom(c, SendProject);
                        sendSms(c);
                    }
                }
                runTaskRequest(c, "sendButton");
            };
            row.shown = [](Cell &c) { return frameShows(c, "sendButton"); };
            row.failText = QStringLiteral("发送中...|");
            // A state without a code counts as a failed delivery.
            row.wrongTypesText = QStringLiteral("发送失败！|");
            row.cancelText = QStringLiteral("released|") + box(QStringLiteral("释放号码成功！"));
            row.done = delivered;
            r << row;
        }
        {
            MethodRow row;
            row.method = "CheckLogin";
            row.who = &Demo;
            row.open = [](Cell &) {
                auto *login = new LoginWindow;
                login->setHostKnown(true);
                login->show();
                return login;
            };
            row.act = [](Cell &c) {
                child<QLineEdit>(c.page, "userEdit")->setText(QStringLiteral("demo"));
                child<QLineEdit>(c.page, "passwordEdit")->setText(QStringLiteral("demo123"));
                QTest::mouseClick(child<QPushButton>(c.page, "loginButton"), Qt::LeftButton);
            };
            // Whatever the reason, a failed login says the same.
            row.failText = box(QStringLiteral("用户名或密码错误！"));
            row.done = [](Cell &c) {
                return c.page->isHidden() && MessageBoxHook::seen().isEmpty() &&
                       currentUser.userName == QStringLiteral("demo");
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "CheckName";
            row.who = &Demo;
            row.open = openRegDialog;
            row.act = [](Cell &c) { fillField(c.page, "newUserEdit", newAccountName(c)); };
            row.shown = tipAndBoxes;
            // The check's own text stands for any failure.
            row.failText = QStringLiteral("用户已存在！|");
            row.done = [](Cell &c) {
                return regDialog(c)->tagOf(child<QLineEdit>(c.page, "newUserEdit")) == 1;
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "UserRegiste";
            row.who = &Demo;
            // The form is filled while the service answers (its name is
            // checked as it is left); the fault meets the submit.
            row.open = [](Cell &c) {
                QWidget *dialog = openRegDialog(c);
                c.page = dialog;
                fillRegistration(c);
                return dialog;
            };
            row.act = [](Cell &c) {
                if (c.attempt > 0)
                    fillField(c.page, "newUserEdit", newAccountName(c));
                QTest::mouseClick(child<QPushButton>(c.page, "submitButton"), Qt::LeftButton);
            };
            row.failText = box(DefaultErrText);
            // A status of another type is no known status.
            row.wrongTypesText = box(QStringLiteral("注册信息错误，请检查并更正！"));
            row.done = [](Cell &c) {
                return regDialog(c)->result() == RegisterDialog::Registered &&
                       accountsNamed(c, QStringLiteral("matrix02")) == 1 &&
                       lastBox() == box(QStringLiteral("恭喜您，注册用户成功！"));
            };
            r << row;
        }
        {
            // The captcha image: the registration form keeps its code row
            // hidden and fetches none, so the row asks the client as that
            // form would, and the caller is told of a missing image.
            MethodRow row;
            row.method = "imgChar.ashx";
            row.who = &Demo;
            row.open = openRegDialog;
            row.act = [](Cell &c) {
                QBuffer *image = serviceClient->fetchCaptcha();
                c.note =
                    image ? QStringLiteral("stream:") + QString::fromLatin1(image->data().left(3))
                          : QStringLiteral("none");
            };
            row.shown = [](Cell &c) {
                return c.note.section(u':', 0, 0) + u'|' + MessageBoxHook::seen().join(u'\n');
            };
            row.failText = QStringLiteral("none|");
            // Any body that came whole is handed over: whether it is a
            // picture is for the caller to find out as it loads it.
            for (FaultKind kind :
                 {FaultKind::TruncatedJson, FaultKind::NotJson, FaultKind::WrongTypes})
                row.faultTexts[kind] = QStringLiteral("stream|");
            row.done = [](Cell &c) { return c.note == QStringLiteral("stream:GIF"); };
            r << row;
        }
        {
            MethodRow row;
            row.method = "Add_AdjPro";
            row.who = &Demo;
            row.open = [](Cell &) {
                auto *page = new IntegrationsPage;
                page->show();
                page->firstLoad();
                child<QTabWidget>(page, "tabs")->setCurrentIndex(IntegrationsPage::TabCreateNew);
                return page;
            };
            row.act = [](Cell &c) {
                // The retry names another project: the first may have been
                // created by a service whose reply was lost.
                child<QSpinBox>(c.page, "projectIdSpinBox")->setValue(c.attempt == 0 ? 1004 : 1005);
                child<QPlainTextEdit>(c.page, "descriptionEdit")
                    ->setPlainText(QStringLiteral("陌陌专属"));
                QTest::mouseClick(child<QPushButton>(c.page, "createButton"), Qt::LeftButton);
            };
            row.failText = box(DefaultErrText);
            row.wrongTypesText = box(QStringLiteral("申请失败！"));
            row.done = [](Cell &c) {
                return adjCount(c, QStringLiteral("pid = 1005 AND creator = 'demo@1'")) == 1 &&
                       lastBox() == box(QStringLiteral("添加项目成功！"));
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "EditAdjPro";
            row.who = &Demo;
            row.open = [](Cell &) { return openAdjList(AdjKind::MyCreated); };
            row.act = [](Cell &c) {
                const QString key =
                    c.attempt == 0 ? QStringLiteral("FMU001") : QStringLiteral("FMU002");
                onModal<EditIntegrationDialog>([key](EditIntegrationDialog *d) {
                    child<QLineEdit>(d, "userKeyEdit")->setText(key);
                    QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
                });
                adjAction(c, "1003", "editAction");
            };
            row.failText = box(DefaultErrText);
            row.done = [](Cell &c) {
                return adjCount(c, QStringLiteral("id = 3 AND ukey = 'FMU002'")) == 1 &&
                       lastBox() == box(QStringLiteral("更新数据成功！"));
            };
            r << row;
        }
        {
            MethodRow row;
            row.method = "AddPubAdj";
            row.who = &Merchant;
            row.open = [](Cell &) { return openAdjList(AdjKind::Public); };
            row.act = [](Cell &c) { adjAction(c, "1003", "joinAction"); };
            row.failText = box(DefaultErrText);
            row.done = [](Cell &c) {
                // A lost reply may hide a join the service made: the
                // list shown afresh then offers no join.
                return countRows(c, "SELECT COUNT(*) FROM adj_members WHERE adj = 3 AND "
                                    "user = 'kashang@1'") == 1 &&
                       lastBox() != box(DefaultErrText);
            };
            r << row;
        }
        return r;
    }();
    return rows;
}

// The rows this run covers: FAULTMATRIX_PART="k/n" takes the k-th of n
// equal shares of the table, so that the shares run side by side; all rows
// without it.
std::pair<int, int> rowsOfThisRun()
{
    const int total = int(methodRows().size());
    const QStringList part = qEnvironmentVariable("FAULTMATRIX_PART").split(u'/');
    const int k = part.value(0).toInt();
    const int n = part.value(1).toInt();
    if (n < 1 || k < 1 || k > n)
        return {0, total};
    return {total * (k - 1) / n, total * k / n};
}

// Cells passed, by method and fault, for the table printed at the end.
QMap<QString, QMap<QString, bool>> &results()
{
    static QMap<QString, QMap<QString, bool>> r;
    return r;
}

} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void matrix_data();
    void matrix();

private:
    void applyFault(const MethodRow &row, FaultKind kind);
    void pointAt(const QString &url);
    void stopCancelling()
    {
        disconnect(cancelOnWait);
        ++cancelToken;
    }

    SessionFixture fx;
    QPointer<QWidget> page;
    std::unique_ptr<BlackholeListener> blackhole;
    QMetaObject::Connection cancelOnWait;
    // Bumped when a cell stops cancelling waits; a click still pending then
    // is dropped.
    int cancelToken = 0;
};

void TestFaultMatrix::initTestCase()
{
    // A box the row did not expect is answered with OK, so no cell can hang.
    MessageBoxHook::setAutoAnswer(1);
    // Blocking requests wait in the real wait form, whose "[取消]" a cell clicks.
    installWaitDialog();
    blackhole = std::make_unique<BlackholeListener>();
    QVERIFY(blackhole->ok());
}

void TestFaultMatrix::cleanup()
{
    ++generation();
    stopCancelling();
    MessageBoxHook::clearAnswers();
    AmountPromptHook::clearAnswers();
    delete transferDialog;
    delete page;
    fx.stop();
}

void TestFaultMatrix::cleanupTestCase()
{
    int passed = 0;
    int total = 0;
    std::printf("\nfault matrix (+ passed, - failed)\n%-14s", "method");
    for (const FaultCase &f : Faults)
        std::printf(" %-15s", f.name);
    std::printf("\n");
    const auto [first, end] = rowsOfThisRun();
    for (int r = first; r < end; ++r) {
        const MethodRow &row = methodRows()[r];
        std::printf("%-14s", row.method);
        for (const FaultCase &f : Faults) {
            const auto &byFault = results().value(QLatin1String(row.method));
            const bool ran = byFault.contains(QLatin1String(f.name));
            const bool ok = byFault.value(QLatin1String(f.name));
            std::printf(" %-15s", ran ? (ok ? "+" : "-") : ".");
            total += ran;
            passed += ok;
        }
        std::printf("\n");
    }
    std::printf("%d methods x %d faults: %d of %d cells passed\n", end - first,
                int(std::size(Faults)), passed, total);
    std::fflush(stdout);
}

void TestFaultMatrix::matrix_data()
{
    QTest::addColumn<int>("rowIndex");
    QTest::addColumn<int>("faultIndex");
    const auto [first, end] = rowsOfThisRun();
    for (int r = first; r < end; ++r)
        for (int f = 0; f < int(std::size(Faults)); ++f)
            QTest::addRow("%s, %s", methodRows()[r].method, Faults[f].name) << r << f;
}

// The service's address for the pages (the client) and for the background
// requests (the host they read at each request).
void TestFaultMatrix::pointAt(const QString &url)
{
    serviceClient->setHost(url);
    serviceBaseUrl = url;
}

void TestFaultMatrix::applyFault(const MethodRow &row, FaultKind kind)
{
    const QString method = QLatin1String(row.method);
    Fault fault;
    switch (kind) {
    case FaultKind::Refused:
        pointAt(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()));
        return;
    case FaultKind::ConnectTimeout:
        pointAt(QStringLiteral("http://127.0.0.1:%1/").arg(blackhole->port()));
        return;
    case FaultKind::SlowCancelled:
        fault.delayMs = 3000;
        // The user gives up on the slow reply with the wait form's "[取消]".
        // The click comes a little later; under load that may be after the
        // cell has stopped cancelling, when it must not touch the next wait.
        cancelOnWait = connect(serviceClient, &ServiceClient::waitStarted, this, [this] {
            QTimer::singleShot(50, [this, token = cancelToken] {
                if (token == cancelToken && waitDialog)
                    QTest::mouseClick(waitDialog->findChild<QLabel *>("cancelLink"),
                                      Qt::LeftButton);
            });
        });
        break;
    case FaultKind::Http500:
        fault.status = 500;
        break;
    case FaultKind::EmptyBody:
        fault.body = Fault::Body::Empty;
        break;
    case FaultKind::TruncatedJson:
        fault.body = Fault::Body::TruncatedJson;
        break;
    case FaultKind::NotJson:
        fault.body = Fault::Body::NonJson;
        break;
    case FaultKind::WrongTypes:
        fault.body = Fault::Body::WrongTypes;
        break;
    case FaultKind::Oversized:
        fault.body = Fault::Body::Oversized;
        break;
    case FaultKind::ClosedMidBody:
        fault.body = Fault::Body::Truncated;
        break;
    }
    fx.server->setFault(method, fault);
}

void TestFaultMatrix::matrix()
{
    QFETCH(int, rowIndex);
    QFETCH(int, faultIndex);
    const MethodRow &row = methodRows()[rowIndex];
    const FaultCase &fault = Faults[faultIndex];
    bool &passed = results()[QLatin1String(row.method)][QLatin1String(fault.name)];
    passed = false;

    QVERIFY(fx.start());
    QVERIFY(logInAs(*row.who));
    Cell cell{fx, {}};
    page = row.open(cell);
    cell.page = page;
    QVERIFY(cell.page);
    const QByteArray cfgBefore = fx.cfgBytes();
    const double booksBefore = moneyInBooks(*fx.server);
    const QString panelBefore = currentUser.money;
    MessageBoxHook::clearSeen();
    fx.server->clearRequests();

    applyFault(row, fault.kind);
    cell.cancelling = fault.kind == FaultKind::SlowCancelled;
    row.act(cell);
    // The action did send the method (or tried to reach the service).
    if (fault.kind != FaultKind::Refused && fault.kind != FaultKind::ConnectTimeout)
        QVERIFY2(!fx.server->requestsFor(QLatin1String(row.method)).isEmpty(),
                 "the action sent no request");

    // The failure is shown, and the page and the client are ready for more.
    const QString shown = row.shown ? row.shown(cell) : lastBox();
    QString expected = row.failText;
    if (fault.kind == FaultKind::WrongTypes && !row.wrongTypesText.isNull())
        expected = row.wrongTypesText;
    if (fault.kind == FaultKind::SlowCancelled && !row.cancelText.isNull())
        expected = row.cancelText;
    expected = row.faultTexts.value(fault.kind, expected);
    QCOMPARE(shown, expected);
    QVERIFY2(cell.page, "the page closed");
    QVERIFY(!serviceClient->isWaiting());

    // Nothing lost: the settings, the money in the service's books (a lost
    // reply may hide an action the service carried out, never change it),
    // the balance in the panel.
    QCOMPARE(fx.cfgBytes(), cfgBefore);
    const double books = moneyInBooks(*fx.server);
    QVERIFY2(books == booksBefore || books == booksBefore + row.credit,
             qPrintable(QStringLiteral("books %1, before %2").arg(books).arg(booksBefore)));
    // The panel keeps its figure, or takes the service's (a release
    // answers with the account's figures).
    const double held = column(*fx.server, row.who->name, "money");
    if (QLatin1String(row.method) != QLatin1String("GetUserInfo") &&
        currentUser.money != panelBefore)
        QCOMPARE(currentUser.money, QString::number(held, 'f', 2));

    // Once the service answers again, the same action works on the same page.
    stopCancelling();
    fx.server->clearFaults();
    pointAt(fx.server->baseUrl());
    MessageBoxHook::clearSeen();
    fx.server->clearRequests();
    cell.attempt = 1;
    cell.cancelling = false;
    cell.before = row.figure ? row.figure(cell) : 0;
    row.act(cell);
    QVERIFY2(row.done(cell), qPrintable(MessageBoxHook::seen().join(u'\n')));
    passed = true;
}

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
