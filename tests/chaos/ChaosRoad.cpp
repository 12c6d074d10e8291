#include "ChaosRoad.h"

#include "../gui/funds/FundsFixture.h"
#include "FaultOption.h"
#include "SimServer.h"
#include "core/hosts/HostFailover.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "core/tasks/NumberTask.h"
#include "gui/account/LoginWindow.h"
#include "gui/account/RecoverPasswordDialog.h"
#include "gui/common/MessageBox.h"
#include "gui/common/WaitDialog.h"
#include "gui/funds/AmountPrompt.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/shell/MainWindow.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QTabBar>

#include <memory>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <optional>

using funds_test::generation;

namespace {

// The addresses of these entries serve as identity: m_who, m_gone and the keys of m_passwords
// point into this array, so accounts are compared by address and must not be copied. The password
// here is the one at the start; restartService() may replace it in m_passwords. The contact
// prefix, 71 or 93, marks data typed by the road, so that checkNothingOfOtherAccount() can tell it
// from other values.
const ChaosRoad::Account Accounts[] = {
    {"demo", "demo123", "888888", "71", "demo-pay@alipay.example"},
    {"kashang", "kashang123", "666666", "93", "kashang-pay@alipay.example"},
};

// SMS arrive this long (on the service's clock) after a rental.
constexpr int SmsDelayMs = 3000;
// Task timers run at this share of their interval: a poll every 0.6 s.
constexpr double PollScale = 0.2;

// Requests that move money or numbers: one click sends each at most once.
const QStringList OnceMethods = {
    QStringLiteral("GetMobileNum"), QStringLiteral("DisposeNum"), QStringLiteral("BlackList"),
    QStringLiteral("SendSms"),      QStringLiteral("PayToUsers"), QStringLiteral("Add_WithDraw"),
    QStringLiteral("AddToCost"),    QStringLiteral("Recharge"),
};

// Faults the stand-in picks from, as corvena-sim --fault writes them. No
// hanging reply: a blocking request would wait out the transport's limit.
const QStringList FaultKinds = {
    QStringLiteral("status:500"), QStringLiteral("status:503"),      QStringLiteral("empty"),
    QStringLiteral("truncated"),  QStringLiteral("nonjson"),         QStringLiteral("drop"),
    QStringLiteral("dropnext"),   QStringLiteral("truncatedjson"),   QStringLiteral("wrongtypes"),
    QStringLiteral("delay:700"),  QStringLiteral("delay:1200,drop"),
};

// Every method the pages and tasks send.
const QStringList FaultMethods = {
    QStringLiteral("GetUserInfo"),    QStringLiteral("GetMobileNum"),
    QStringLiteral("DisposeNum"),     QStringLiteral("BlackList"),
    QStringLiteral("GetMsg"),         QStringLiteral("SendSms"),
    QStringLiteral("GetSendSmsStat"), QStringLiteral("PayToUsers"),
    QStringLiteral("Add_WithDraw"),   QStringLiteral("AddToCost"),
    QStringLiteral("Recharge"),       QStringLiteral("ChangeInfo"),
    QStringLiteral("CollePro"),       QStringLiteral("DelMyPro"),
    QStringLiteral("GetPros_User"),   QStringLiteral("GetPayInfo"),
    QStringLiteral("CheckLogin"),     QStringLiteral("MySpend"),
    QStringLiteral("Deposit"),        QStringLiteral("GetMsgRecord"),
    QStringLiteral("WithDraw"),       QStringLiteral("CarPer"),
};

// A null widget is passed over, so the result of findChild() can be handed in directly; an action
// whose button is absent then sends nothing.
void click(QWidget *w)
{
    if (w)
        QTest::mouseClick(w, Qt::LeftButton);
}

// The first amount in a label ("帐户余额：12.50 元").
std::optional<double> amountIn(const QLabel *label)
{
    // The pattern takes an optional sign and an optional fraction, so a label with "-3.50" gives
    // -3.5. Text before the number and the unit after it are ignored.
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.\\d+)?"));
    const QRegularExpressionMatch m =
        label ? number.match(label->text()) : QRegularExpressionMatch();
    // No label and a label without a number give the same empty result. checkFigures() leaves out
    // a missing label before it calls this, so there an empty result means a label that shows no
    // amount, which counts as a mismatch.
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).toDouble();
}

// Every text a widget holds: what it shows, its items, its tool tip.
QStringList textsOf(QWidget *w)
{
    // The tool tip and the window title are taken whatever the widget's type; one branch at most
    // then adds the type's own content. A widget of another type yields these two strings alone,
    // and empty strings may be in the list.
    QStringList out{w->toolTip(), w->windowTitle()};
    if (auto *e = qobject_cast<QLineEdit *>(w))
        out << e->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        out << l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        out << b->text();
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        out << p->toPlainText();
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        out << t->toPlainText();
    else if (auto *c = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
    } else if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
        // The iterator also visits nested items, so a text below a collapsed parent is found as
        // well.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            for (int col = 0; col < (*it)->columnCount(); ++col)
                out << (*it)->text(col) << (*it)->toolTip(col);
    } else if (auto *table = qobject_cast<QTableWidget *>(w)) {
        // A table cell that was not filled has no item, hence the null test.
        for (int r = 0; r < table->rowCount(); ++r)
            for (int col = 0; col < table->columnCount(); ++col)
                if (QTableWidgetItem *item = table->item(r, col))
                    out << item->text();
    } else if (auto *list = qobject_cast<QListWidget *>(w)) {
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    }
    return out;
}

// Where a widget sits, for the report ("mainWindow/pageTabs/.../smsText").
QString pathOf(const QWidget *w)
{
    // Climbs from the widget to its topmost parent and puts each name in front, so the result
    // reads from the window down. An object without a name appears under its class name.
    QStringList parts;
    for (const QObject *o = w; o; o = o->parent())
        parts.prepend(o->objectName().isEmpty() ? QLatin1String(o->metaObject()->className())
                                                : o->objectName());
    return parts.join(u'/');
}

// Runs `fn` on the modal dialog named `name` once it is up, within the
// step that asked (a wait form or a box before it is passed over).
void whenDialog(const char *name, std::function<void(QDialog *)> fn, int tries = 300)
{
    // The number of the current step is kept with the wait. endStep() raises it, so a callback
    // left over from a finished step gives up instead of filling in a dialog that a later step
    // opened.
    const int g = generation();
    // Has to be armed before the click that opens the dialog, because a modal dialog can keep that
    // click from returning until it is closed. With 300 tries, 10 ms apart, the search lasts about
    // 3 s and then ends silently; a dialog still open after that is closed and noted by endStep().
    QTimer::singleShot(10, [name, fn, tries, g] {
        if (g != generation())
            return;
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (d && d->isVisible() && d->objectName() == QLatin1String(name))
            return fn(d);
        if (tries > 0)
            whenDialog(name, fn, tries - 1);
    });
}

// Draws from the generator handed in, so a walk repeated with its seed types the same digits. The
// result is text and may begin with zeros; n = 0 gives an empty string.
QString digits(QRandomGenerator &rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + int(rng.bounded(10)));
    return s;
}

} // namespace

// Starts nothing; run() does that. The destructor therefore has to cope with a road that got only
// part of the way, for which endClient() returns early when there is no main window.
ChaosRoad::ChaosRoad(quint32 seed, int steps, bool keepGoing)
    : m_seed(seed), m_steps(steps), m_keepGoing(keepGoing), m_rng(seed)
{
}

ChaosRoad::~ChaosRoad()
{
    // The client goes first, while the hosts it talks to still exist. m_books was built on the
    // ledger and is dropped before it. The tasks' clock captures this object, so it is replaced
    // here; otherwise a later reading of it would reach a destroyed road.
    endClient();
    m_books.reset();
    for (auto &host : m_hosts)
        host.reset();
    m_ledger.reset();
    NumberTask::setClock({});
    NumberTask::setIntervalScale(1.0);
}

QString ChaosRoad::fail(const QString &why)
{
    // The command in the report repeats the walk just up to the failing step: a failure at step
    // 137 of 500 with seed 7 prints "scripts/chaos 137 7". The trail is cut to its last 12 lines,
    // so with 30 of them it starts at index 18. run() adds the failing step's line before it calls
    // this, so that line comes last.
    QStringList lines{
        QStringLiteral("seed %1, step %2 of %3: %4").arg(m_seed).arg(m_step).arg(m_steps).arg(why)};
    lines << QStringLiteral("the steps before it:");
    lines << m_trail.mid(qMax(0, int(m_trail.size()) - 12));
    lines << QStringLiteral("again: scripts/chaos %1 %2").arg(m_step).arg(m_seed);
    m_failure = lines.join(u'\n');
    return m_failure;
}

bool ChaosRoad::startService()
{
    if (!m_dataDir.isValid())
        return false;
    // One clock for the service and the tasks, moved on by the road alone:
    // between two moves nothing changes on its own, so what a page shows
    // can be held against the service.
    m_clockMs = QDateTime::currentMSecsSinceEpoch();
    NumberTask::setClock([this] { return m_clockMs; });
    NumberTask::setIntervalScale(PollScale);
    // The ledger opens the same data directory as the hosts but gets no port here. It is the
    // road's own way into the database and stays usable while the hosts are stopped, which
    // restartService() needs to change a password.
    m_ledger = std::make_unique<sim::SimServer>(m_dataDir.path());
    m_ledger->setClock([this] { return m_clockMs; });
    for (const Account &a : Accounts)
        m_passwords.insert(&a, QLatin1String(a.password));
    // The order matters: the second host takes over the sessions of the first, which must exist by
    // then, and || ends the chain at the first failure. With a shared session store a login made
    // on one host holds on the other.
    if (!startHost(0, nullptr) || !startHost(1, m_hosts[0].get()) ||
        !fixture::prepareAppDir(m_appDir, "[config]\r\nfirst=1\r\n"))
        return false;
    m_books = std::make_unique<ServiceBooks>(*m_ledger);
    return true;
}

// A null sessionsOf gives the host a session store of its own. The new server is moved into
// m_hosts after it has got its port; if start() returns 0, the slot and the remembered port stay
// as they were.
bool ChaosRoad::startHost(int i, const sim::SimServer *sessionsOf)
{
    auto host = std::make_unique<sim::SimServer>(m_dataDir.path());
    host->setSmsDelayMs(SmsDelayMs);
    host->setClock([this] { return m_clockMs; });
    if (sessionsOf)
        host->shareSessionsWith(*sessionsOf);
    // Back on its own port, where the client looks for it.
    const quint16 port = host->start(m_ports[i]);
    if (port == 0)
        return false;
    m_ports[i] = port;
    m_hosts[i] = std::move(host);
    return true;
}

void ChaosRoad::stopHost(int i)
{
    if (!m_hosts[i])
        return;
    // The log belongs to the server object and would be lost with it. It is saved first, so that
    // requests() still counts what reached this host earlier in the step.
    m_pastRequests << m_hosts[i]->requests();
    m_hosts[i].reset();
}

QString ChaosRoad::hostName(int i) const
{
    // The two hosts differ in name as well as in port, although both names mean this machine.
    // startClient() hands these strings to the client and hostInUse() compares HostUrl with them,
    // so both uses depend on this one format.
    return (i == 0 ? QStringLiteral("127.0.0.1:") : QStringLiteral("localhost:")) +
           QString::number(m_ports[i]);
}

int ChaosRoad::hostInUse() const
{
    for (int i = 0; i < 2; ++i)
        if (serviceBaseUrl == QStringLiteral("http://") + hostName(i) + u'/')
            return i;
    return -1;
}

QList<sim::LoggedRequest> ChaosRoad::requests() const
{
    // Requests to stopped hosts come first, then those of the running ones, host by host. The list
    // is therefore not in order of time across hosts, and the checks that read it count and
    // compare without relying on the order.
    QList<sim::LoggedRequest> all = m_pastRequests;
    for (const auto &host : m_hosts)
        if (host)
            all << host->requests();
    return all;
}

void ChaosRoad::clearRequests()
{
    // The saved log and those of the running hosts must be emptied together; a request left in
    // either would be counted again in the next step.
    m_pastRequests.clear();
    for (const auto &host : m_hosts)
        if (host)
            host->clearRequests();
}

const QString &ChaosRoad::passwordOf(const Account &who) const
{
    // The iterator is used without a test, so the argument must be an entry of Accounts itself,
    // after startService() has filled the map. The returned reference follows a password changed
    // later by restartService().
    return *m_passwords.find(&who);
}

// The client as a new process starts it.
bool ChaosRoad::startClient()
{
    delete serviceClient;
    serviceClient = nullptr;
    serviceBaseUrl.clear();
    sessionCookie.clear();
    currentUser = UserInfo{};
    m_main = std::make_unique<MainWindow>(hostName(0) + u'|' + hostName(1));
    transferDialog = new UserTransferDialog(m_main.get());
    recoverPasswordDialog = new RecoverPasswordDialog(m_main.get());
    if (!QTest::qWaitFor([this] { return !m_main->hostCheck; }, 15000))
        return false;
    // A host that stops answering is left within a second, not after the
    // pauses a user's network needs.
    if (HostFailover *failover = m_main->hostFailover()) {
        failover->setPauses(50, 400);
        failover->setAttemptLimit(1000);
    }
    return true;
}

void ChaosRoad::endClient()
{
    if (!m_main)
        return;
    // Without a tray the window's close asks whether to quit; the answer is yes.
    MessageBoxHook::clearAnswers();
    MessageBoxHook::answerNext(MessageAnswer::Ok);
    m_main->close();
    m_main.reset();
    MessageBoxHook::clearAnswers();
    QTest::qWait(20);
}

bool ChaosRoad::logIn(const Account &who)
{
    LoginWindow *login = m_main->loginWindow;
    if (!login || !QTest::qWaitFor([login] { return login->isVisible(); }, 5000))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        typeInto(login->findChild<QLineEdit *>(QStringLiteral("userEdit")),
                 QLatin1String(who.name));
        typeInto(login->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), passwordOf(who));
        QSignalSpy filled(m_main.get(), &MainWindow::userPanelFilled);
        click(login->findChild<QPushButton *>(QStringLiteral("loginButton")));
        // A login that went through shows the main window at once and fills
        // its panel after; one that failed leaves it hidden.
        (void)QTest::qWaitFor(
            [this, &filled] {
                return !filled.isEmpty() ||
                       (!m_main->isVisible() && serviceClient && !serviceClient->isWaiting());
            },
            20000);
        if (!filled.isEmpty()) {
            m_who = &who;
            settle();
            return true;
        }
        // A fault met the login: the user tries again once the service answers.
        for (const auto &host : m_hosts)
            if (host)
                host->clearFaults();
        settle();
    }
    return false;
}

const ChaosRoad::Account &ChaosRoad::otherAccount() const
{
    // Compares addresses, so m_who must point into Accounts. While it is still null the first
    // account is returned.
    return m_who == &Accounts[0] ? Accounts[1] : Accounts[0];
}

void ChaosRoad::settle(int ms)
{
    (void)QTest::qWaitFor([] { return !serviceClient || !serviceClient->isWaiting(); }, 40000);
    QTest::qWait(ms);
}

void ChaosRoad::typeInto(QWidget *field, const QString &text)
{
    if (!field)
        return;
    QWidget *target = field;
    // The keys have to go to the line edit inside a spin box, while the focus is given to the box
    // itself.
    if (qobject_cast<QAbstractSpinBox *>(field))
        if (auto *edit = field->findChild<QLineEdit *>())
            target = edit;
    field->setFocus();
    // The old content is removed by keys and not with setText(), so that validators, length limits
    // and the field's own signals act as they do for a user. The field may thus end up with
    // something other than the text typed, which is why the callers read it back.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Backspace);
    // Key by key, as typed; what has no key of its own comes as the key's text.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(target, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString ChaosRoad::shownText(QWidget *field)
{
    if (!field)
        return {};
    // Takes the field itself if it is a line edit, else the one inside it, as in a spin box.
    // "1,000" comes back as "1000" and can be turned into a number; a field without a line edit
    // gives an empty string.
    QLineEdit *edit = qobject_cast<QLineEdit *>(field);
    if (!edit)
        edit = field->findChild<QLineEdit *>();
    QString text = edit ? edit->text() : QString();
    // Thousands are grouped for reading; the number is the same.
    text.remove(u',').remove(u' ');
    return text;
}

QWidget *ChaosRoad::openPage(PageKind kind, const char *navItem)
{
    // Null means the page could not be opened, for instance while the login window hides the main
    // one. The actions note this and end, and the step still goes through the checks.
    if (!m_main || !m_main->isVisible())
        return nullptr;
    click(m_main->findChild<QToolButton *>(QLatin1String(navItem)));
    settle(30);
    // The window is tested again because settle() has run events since the click.
    return m_main ? m_main->pageOf(kind) : nullptr;
}

GetCodePage *ChaosRoad::codePage()
{
    return qobject_cast<GetCodePage *>(openPage(PageKind::GetCode, "getCodeNavItem"));
}

QList<NumberTaskFrame *> ChaosRoad::framesShown(bool withCode, bool sending) const
{
    auto *page = m_main ? qobject_cast<GetCodePage *>(m_main->pageOf(PageKind::GetCode)) : nullptr;
    QList<NumberTaskFrame *> frames;
    for (NumberTaskFrame *f : page ? page->frames() : QList<NumberTaskFrame *>()) {
        if (withCode && f->codeLabels().isEmpty())
            continue;
        auto *sms = f->findChild<QLineEdit *>(QStringLiteral("sendTextEdit"));
        if (sending && !(sms && sms->isVisibleTo(f)))
            continue;
        frames << f;
    }
    return frames;
}

NumberTaskFrame *ChaosRoad::randomFrame(bool withCode, bool sending)
{
    const QList<NumberTaskFrame *> frames = framesShown(withCode, sending);
    if (frames.isEmpty())
        return nullptr;
    codePage(); // the user looks at the page first
    return frames.at(pick(frames.size()));
}

// ---- the actions --------------------------------------------------------------

void ChaosRoad::rent()
{
    GetCodePage *page = codePage();
    if (!page)
        return note(QStringLiteral("rent: no get-code page"));
    auto *restore = page->findChild<QPushButton *>(QStringLiteral("restoreButton"));
    if (restore && restore->isVisible() && chance(60)) {
        note(QStringLiteral("click \"%1\"").arg(restore->text()));
        return click(restore);
    }
    auto *projects = page->findChild<QComboBox *>(QStringLiteral("projectCombo"));
    if (projects && projects->count() > 1)
        projects->setCurrentIndex(1 + pick(projects->count() - 1));
    auto *provinces = page->findChild<QComboBox *>(QStringLiteral("provinceCombo"));
    if (provinces && provinces->count() > 1 && chance(20)) {
        const int row = pick(provinces->count());
        provinces->setCurrentIndex(row);
        emit provinces->activated(row);
        settle(20);
    }
    const QString typed =
        oneOf<QString>({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                        QStringLiteral("3"), QStringLiteral("10"), QString(), QStringLiteral("0"),
                        QStringLiteral("11"), QStringLiteral("999")});
    auto *count = page->findChild<QLineEdit *>(QStringLiteral("countEdit"));
    typeInto(count, typed);
    const QString shown = shownText(count);
    bool ok = false;
    const int n = shown.toInt(&ok);
    m_typed << Typed{QStringLiteral("GetMobileNum"), QStringLiteral("size"), shown,
                     ok && n >= 1 && n <= GetCodePage::MaxCount};
    note(QStringLiteral("rent %1, count typed \"%2\" shown \"%3\"")
             .arg(projects ? projects->currentText() : QString(), typed, shown));
    click(page->findChild<QPushButton *>(QStringLiteral("rentButton")));
}

void ChaosRoad::poll()
{
    NumberTaskFrame *frame = randomFrame();
    if (!frame)
        return note(QStringLiteral("poll: no task"));
    note(QStringLiteral("poll %1").arg(frame->number()));
    auto *link = frame->findChild<QPushButton *>(QStringLiteral("pollLink"));
    if (link && link->isEnabled())
        click(link);
}

void ChaosRoad::copyCode()
{
    NumberTaskFrame *frame = randomFrame(true);
    if (!frame)
        return note(QStringLiteral("copy: no code shown"));
    const QList<QLabel *> labels = frame->codeLabels();
    QLabel *label = labels.at(pick(labels.size()));
    const QString code = label->text().trimmed();
    const QString number = frame->number();
    note(QStringLiteral("copy code %1 of %2").arg(code, number));
    QGuiApplication::clipboard()->clear();
    click(label);
    if (QGuiApplication::clipboard()->text() != code)
        m_broken << QStringLiteral("clicking the code %1 copied \"%2\"")
                        .arg(code, QGuiApplication::clipboard()->text());
    const int carrying =
        m_ledger->db()
            .value(QStringLiteral("SELECT COUNT(*) FROM sms_records WHERE mob = ? AND "
                                  "instr(text, ?) > 0"),
                   {number, code})
            .toInt();
    if (carrying == 0)
        m_broken << QStringLiteral("%1 shows the code %2, which no SMS the service sent to it "
                                   "carries")
                        .arg(number, code);
}

void ChaosRoad::release()
{
    GetCodePage *page =
        m_main ? qobject_cast<GetCodePage *>(m_main->pageOf(PageKind::GetCode)) : nullptr;
    if (page && chance(10)) {
        codePage();
        note(QStringLiteral("释放所有"));
        return click(page->findChild<QPushButton *>(QStringLiteral("releaseAllButton")));
    }
    NumberTaskFrame *frame = randomFrame();
    if (!frame)
        return note(QStringLiteral("release: no task"));
    note(QStringLiteral("release %1").arg(frame->number()));
    click(frame->findChild<QPushButton *>(QStringLiteral("releaseLink")));
}

void ChaosRoad::blacklist()
{
    NumberTaskFrame *frame = randomFrame();
    if (!frame)
        return note(QStringLiteral("blacklist: no task"));
    note(QStringLiteral("blacklist %1").arg(frame->number()));
    click(frame->findChild<QPushButton *>(QStringLiteral("blacklistLink")));
}

void ChaosRoad::sendSms()
{
    NumberTaskFrame *frame = randomFrame(false, true);
    if (!frame)
        return note(QStringLiteral("send: no task that sends"));
    const QString text =
        oneOf<QString>({QStringLiteral("你好"), QStringLiteral("注册") + digits(m_rng, 4),
                        QString(80, u'长'), QString()});
    auto *sms = frame->findChild<QLineEdit *>(QStringLiteral("sendTextEdit"));
    typeInto(sms, text);
    if (auto *to = frame->findChild<QComboBox *>(QStringLiteral("recipientCombo"));
        to && to->count())
        to->setCurrentIndex(pick(to->count()));
    const QString shown = sms ? sms->text() : QString();
    m_typed << Typed{QStringLiteral("SendSms"), QStringLiteral("msg"), shown, true};
    note(QStringLiteral("send \"%1\" from %2").arg(shown.left(12), frame->number()));
    click(frame->findChild<QPushButton *>(QStringLiteral("sendButton")));
}

void ChaosRoad::submitAmountDialog(QDialog *d, const AmountDialog &kind, const QString &amount,
                                   const QString &pwd)
{
    // A dialog opens clean: no safe password from an earlier use.
    auto *pwdEdit = d->findChild<QLineEdit *>(QLatin1String(kind.safePwdField));
    if (pwdEdit && !pwdEdit->text().isEmpty())
        m_broken << QStringLiteral("%1 opened with a safe password typed").arg(d->objectName());
    QWidget *amountField = d->findChild<QWidget *>(QStringLiteral("amountSpinBox"));
    typeInto(amountField, amount);
    typeInto(pwdEdit, pwd);
    const QString shown = shownText(amountField);
    bool ok = false;
    const int n = shown.toInt(&ok);
    // Now and then the user thinks better of it: Cancel sends nothing.
    if (chance(15)) {
        m_typed << Typed{QLatin1String(kind.method), QLatin1String(kind.member), shown, false};
        note(QStringLiteral("the dialog shows \"%1\", Cancel").arg(shown));
        return d->reject();
    }
    m_typed << Typed{QLatin1String(kind.method), QLatin1String(kind.member), shown,
                     ok && n >= kind.minimum && n <= 99999};
    note(QStringLiteral("the dialog shows \"%1\"").arg(shown));
    click(d->findChild<QPushButton *>(QStringLiteral("submitButton")));
    if (d->isVisible())
        d->reject();
}

void ChaosRoad::transfer()
{
    QWidget *page = openPage(PageKind::UserManagement, "userManagementNavItem");
    if (!page)
        return note(QStringLiteral("transfer: no user page"));
    const Account &me = *m_who;
    const QString to = oneOf<QString>(
        {QLatin1String(otherAccount().name), QLatin1String(otherAccount().name),
         QLatin1String(otherAccount().name), QLatin1String(me.name), QStringLiteral("nobody9")});
    const QString amount =
        oneOf<QString>({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                        QStringLiteral("3"), QStringLiteral("10"), QString(), QStringLiteral("0"),
                        QStringLiteral("100000"), QStringLiteral("99999")});
    const QString pwd = chance(85) ? QLatin1String(me.safePassword) : QStringLiteral("000000");
    note(QStringLiteral("transfer \"%1\" to %2").arg(amount, to));
    whenDialog("transferDialog", [this, to, amount, pwd](QDialog *d) {
        typeInto(d->findChild<QLineEdit *>(QStringLiteral("recipientEdit")), to);
        submitAmountDialog(d, {"PayToUsers", "ToMoney", "safePasswordEdit", 1}, amount, pwd);
    });
    click(page->findChild<QPushButton *>(QStringLiteral("transferButton")));
}

void ChaosRoad::withdraw()
{
    QWidget *page = openPage(PageKind::UserManagement, "userManagementNavItem");
    if (!page)
        return note(QStringLiteral("withdraw: no user page"));
    const Account &me = *m_who;
    const QString amount =
        oneOf<QString>({QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("150"),
                        QString(), QStringLiteral("50"), QStringLiteral("99"),
                        QStringLiteral("300"), QStringLiteral("100000")});
    const QString pwd = chance(85) ? QLatin1String(me.safePassword) : QStringLiteral("000000");
    note(QStringLiteral("withdraw \"%1\"").arg(amount));
    whenDialog("withdrawDialog", [this, &me, amount, pwd](QDialog *d) {
        typeInto(d->findChild<QLineEdit *>(QStringLiteral("alipayEdit")), QLatin1String(me.alipay));
        submitAmountDialog(d, {"Add_WithDraw", "Money", "safePasswordEdit", 100}, amount, pwd);
    });
    click(page->findChild<QPushButton *>(QStringLiteral("withdrawButton")));
}

void ChaosRoad::convert()
{
    QWidget *page = openPage(PageKind::UserManagement, "userManagementNavItem");
    if (!page)
        return note(QStringLiteral("convert: no user page"));
    const QString amount = oneOf<QString>({QStringLiteral("100"), QStringLiteral("120"),
                                           QStringLiteral("1000"), QString(), QStringLiteral("50"),
                                           QStringLiteral("abc"), QStringLiteral("0")});
    note(QStringLiteral("convert \"%1\"").arg(amount));
    bool ok = false;
    const int n = amount.toInt(&ok);
    m_typed << Typed{QStringLiteral("AddToCost"), QStringLiteral("Money"), amount, ok && n >= 100};
    AmountPromptHook::answerNext(amount);
    click(page->findChild<QPushButton *>(QStringLiteral("convertButton")));
}

void ChaosRoad::recharge()
{
    QWidget *page = openPage(PageKind::Recharge, "rechargeNavItem");
    if (!page)
        return note(QStringLiteral("recharge: no recharge page"));
    const QString order = oneOf<QString>({
        QStringLiteral("2015052800040011100430018085423"), // Alipay 50
        QStringLiteral("2015052800040011100430018085424"), // Alipay 100
        QStringLiteral("2015052800040011100430018085425"), // Alipay 10
        QStringLiteral("1214001101201510280143888312"),    // Tenpay 30
        QStringLiteral("1214001101201510280143888313"),    // Tenpay 20
        QStringLiteral("2015052800040011100430018080001"), // used before
        QStringLiteral("20150528") + digits(m_rng, 23),    // unknown
        QStringLiteral("123"),
    });
    const char *channel = chance(50) ? "alipayRadio" : "tenpayRadio";
    click(page->findChild<QRadioButton *>(QLatin1String(channel)));
    auto *edit = page->findChild<QLineEdit *>(QStringLiteral("orderEdit"));
    typeInto(edit, order);
    const QString shown = edit ? edit->text() : QString();
    m_typed << Typed{QStringLiteral("Recharge"), QStringLiteral("order"), shown, true};
    note(QStringLiteral("recharge order %1 (%2)").arg(shown, QLatin1String(channel)));
    click(page->findChild<QPushButton *>(QStringLiteral("rechargeButton")));
}

void ChaosRoad::changeInfo()
{
    QWidget *page = openPage(PageKind::UserManagement, "userManagementNavItem");
    if (!page)
        return note(QStringLiteral("change info: no user page"));
    if (auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("tabs")))
        tabs->setCurrentIndex(0);
    settle(20);
    const QString prefix = QLatin1String(m_who->contactPrefix);
    auto *qq = page->findChild<QLineEdit *>(QStringLiteral("accountQqEdit"));
    auto *phone = page->findChild<QLineEdit *>(QStringLiteral("accountMobileEdit"));
    if (chance(80))
        typeInto(qq, chance(90) ? prefix + digits(m_rng, 6) : QStringLiteral("12"));
    if (chance(50))
        typeInto(phone, QStringLiteral("13") + prefix + digits(m_rng, 7));
    typeInto(page->findChild<QLineEdit *>(QStringLiteral("safePasswordEdit")),
             chance(85) ? QLatin1String(m_who->safePassword) : QStringLiteral("000000"));
    const QString qqShown = qq ? qq->text() : QString();
    const QString phoneShown = phone ? phone->text() : QString();
    m_typed << Typed{QStringLiteral("ChangeInfo"), QStringLiteral("QQ"), qqShown, true}
            << Typed{QStringLiteral("ChangeInfo"), QStringLiteral("Phone"), phoneShown, true};
    note(QStringLiteral("change info: QQ %1, phone %2").arg(qqShown, phoneShown));
    auto *button = page->findChild<QPushButton *>(QStringLiteral("changeContactButton"));
    if (button && button->isEnabled())
        click(button);
}

void ChaosRoad::collect()
{
    QWidget *page = openPage(PageKind::ProjectList, "projectListNavItem");
    auto *list = page ? page->findChild<QTreeWidget *>(QStringLiteral("projectTree")) : nullptr;
    if (!list || list->topLevelItemCount() == 0)
        return note(QStringLiteral("collect: no project list"));
    QTreeWidgetItem *item = list->topLevelItem(pick(list->topLevelItemCount()));
    const bool tick = item->checkState(0) != Qt::Checked;
    note(QStringLiteral("%1 %2").arg(tick ? QStringLiteral("collect") : QStringLiteral("drop"),
                                     item->text(0)));
    list->setCurrentItem(item);
    item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
}

void ChaosRoad::applyProject()
{
    // Each use of "添加项目" opens a form of its own, as the current tab.
    openPage(PageKind::AddProject, "addProjectNavItem");
    auto *tabs = m_main ? m_main->findChild<QTabWidget *>(QStringLiteral("pageTabs")) : nullptr;
    QWidget *form = tabs ? tabs->currentWidget() : nullptr;
    if (!form || form->objectName() != QLatin1String("addProjectPage"))
        return note(QStringLiteral("apply: no form"));
    const QString name = QStringLiteral("混沌") + digits(m_rng, 5);
    typeInto(form->findChild<QLineEdit *>(QStringLiteral("nameEdit")), name);
    typeInto(form->findChild<QLineEdit *>(QStringLiteral("addressEdit")),
             QStringLiteral("https://chaos.example/") + digits(m_rng, 3));
    QWidget *count = form->findChild<QWidget *>(QStringLiteral("useCountSpinBox"));
    QWidget *price = form->findChild<QWidget *>(QStringLiteral("priceSpinBox"));
    const QString countTyped = oneOf<QString>({QStringLiteral("1"), QStringLiteral("3"), QString(),
                                               QStringLiteral("0"), QStringLiteral("1000")});
    const QString priceTyped = oneOf<QString>(
        {QStringLiteral("1.5"), QStringLiteral("0.5"), QStringLiteral("2"), QString(),
         QStringLiteral("99999"), QStringLiteral("0.05"), QStringLiteral("999")});
    typeInto(count, countTyped);
    typeInto(price, priceTyped);
    const QString countShown = shownText(count);
    const QString priceShown = shownText(price);
    bool ok = false;
    const int n = countShown.toInt(&ok);
    m_typed << Typed{QStringLiteral("Add_Project"), QStringLiteral("pro_count"), countShown,
                     ok && n >= 1 && n <= 999};
    const double cost = priceShown.toDouble(&ok);
    m_typed << Typed{QStringLiteral("Add_Project"), QStringLiteral("cost"), priceShown,
                     ok && cost >= 0.1 - 1e-9 && cost <= 999 + 1e-9, true};
    note(QStringLiteral("apply for %1, count \"%2\" price \"%3\"")
             .arg(name, countShown, priceShown));
    click(form->findChild<QPushButton *>(QStringLiteral("addButton")));
    settle(30);
    // A form still open (the application failed) is closed with its tab's button.
    if (tabs && tabs->indexOf(form) >= 0) {
        QTabBar *bar = tabs->tabBar();
        click(bar->tabButton(tabs->indexOf(form), QTabBar::RightSide));
    }
}

void ChaosRoad::browseRecords()
{
    const bool money = chance(60);
    QWidget *page = money ? openPage(PageKind::MoneyRecords, "moneyRecordsNavItem")
                          : openPage(PageKind::SmsRecords, "smsRecordsNavItem");
    if (!page)
        return note(QStringLiteral("records: no page"));
    auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("tabs"));
    if (money && tabs)
        tabs->setCurrentIndex(pick(tabs->count()));
    note(money ? QStringLiteral("资金记录 tab %1").arg(tabs ? tabs->currentIndex() : 0)
               : QStringLiteral("短信记录"));
}

void ChaosRoad::switchAccount()
{
    if (!m_main || !m_main->isVisible())
        return note(QStringLiteral("log out: not logged in"));
    const Account &next = otherAccount();
    m_gone = m_who;
    note(QStringLiteral("注销, log in as %1").arg(QLatin1String(next.name)));
    click(m_main->findChild<QPushButton *>(QStringLiteral("logoutButton")));
    settle(30);
    if (!logIn(next))
        m_broken << QStringLiteral("cannot log in as %1").arg(QLatin1String(next.name));
    m_checkFigures = true;
}

void ChaosRoad::restart()
{
    // Both references point into Accounts, not at m_who, so they still name the right accounts
    // after the client is gone and logIn() has changed m_who.
    const Account &before = *m_who;
    const Account &next = chance(50) ? before : otherAccount();
    note(QStringLiteral("restart the client, log in as %1").arg(QLatin1String(next.name)));
    endClient();
    if (!startClient()) {
        m_broken << QStringLiteral("the restarted client found no host");
        return;
    }
    if (!logIn(next))
        m_broken << QStringLiteral("cannot log in as %1").arg(QLatin1String(next.name));
    // Only a change of account makes the earlier one "gone"; when the same user comes back, that
    // user's data may be on show.
    if (&next != &before)
        m_gone = &before;
    m_checkFigures = true;
}

void ChaosRoad::switchHost()
{
    const int used = hostInUse();
    if (used < 0 || !m_main || !m_main->isVisible())
        return note(QStringLiteral("switch host: no host in use"));
    const int other = 1 - used;
    m_hostTrouble = true;
    note(QStringLiteral("%1 stops answering").arg(hostName(used)));
    stopHost(used);
    // The user goes on; what fails there moves the client to the other host.
    showAccountFigures();
    settle();
    if (!QTest::qWaitFor([this, other] { return hostInUse() == other; }, 15000))
        m_broken << QStringLiteral("the client stayed on %1 after it stopped answering (%2)")
                        .arg(hostName(used), serviceBaseUrl);
    else
        note(QStringLiteral("the client moved to %1").arg(hostName(other)));
    // Later the host answers again, in the same service and session store.
    if (!startHost(used, m_hosts[other].get()))
        m_broken << QStringLiteral("%1 could not start again").arg(hostName(used));
    note(QStringLiteral("%1 answers again").arg(hostName(used)));
    // Work on the host now in use: its session must be the one of the login.
    showAccountFigures();
    settle();
    if (!m_main->isVisible())
        m_broken << QStringLiteral("after the switch to %1 the login window came back")
                        .arg(hostName(other));
    // That last fetch met no fault: the figures are the service's.
    m_hostTrouble = false;
    m_checkFigures = true;
}

void ChaosRoad::restartService()
{
    if (!m_main || !m_main->isVisible() || !m_who)
        return note(QStringLiteral("restart the service: not logged in"));
    const Account &who = *m_who;
    const bool newPassword = chance(35);
    m_hostTrouble = true;
    stopHost(0);
    stopHost(1);
    if (newPassword) {
        // Changed meanwhile elsewhere (on the service's web site).
        const QString pwd = QStringLiteral("%1-%2").arg(QLatin1String(who.name)).arg(m_step);
        m_ledger->db().exec(QStringLiteral("UPDATE users SET pwd = ? WHERE name = ?"),
                            {pwd, QLatin1String(who.name) + QStringLiteral("@1")});
        m_passwords[&who] = pwd;
    }
    note(QStringLiteral("the service restarts, sessions dropped%1")
             .arg(newPassword ? QStringLiteral(", password changed") : QString()));
    // A fresh session store, one for both hosts.
    if (!startHost(0, nullptr) || !startHost(1, m_hosts[0].get())) {
        m_broken << QStringLiteral("the service could not start again");
        return;
    }
    // The user goes on: the session is gone, and the client logs in again
    // in the background with the password of this session.
    showAccountFigures();
    settle(300);
    LoginWindow *login = m_main->loginWindow;
    if (!newPassword) {
        (void)QTest::qWaitFor([] { return !serviceClient || !serviceClient->isWaiting(); }, 10000);
        if (!m_main->isVisible() || (login && login->isVisible()))
            m_broken << QStringLiteral("the session was not renewed: the login window is back");
        const QList<sim::LoggedRequest> sent = requests();
        if (std::none_of(sent.cbegin(), sent.cend(), [](const sim::LoggedRequest &r) {
                return r.method == QLatin1String("CheckLogin");
            }))
            m_broken << QStringLiteral("no login was tried after the service dropped the session");
        // Fetched again in the renewed session, the figures are the service's.
        showAccountFigures();
        m_hostTrouble = false;
        m_checkFigures = true;
        return;
    }
    // The renewal is refused: the login window comes back with the name.
    if (!login || !QTest::qWaitFor([login] { return login->isVisible(); }, 10000)) {
        m_broken << QStringLiteral("the password changed, yet the login window did not come back");
        return;
    }
    const QString name = login->findChild<QLineEdit *>(QStringLiteral("userEdit"))->text();
    if (name != QLatin1String(who.name))
        m_broken << QStringLiteral("the login window came back with the name \"%1\"").arg(name);
    note(QStringLiteral("log in again with the new password"));
    if (!logIn(who)) {
        m_broken << QStringLiteral("cannot log in as %1 with its new password")
                        .arg(QLatin1String(who.name));
        return;
    }
    m_hostTrouble = false;
    m_checkFigures = true;
}

void ChaosRoad::timePasses()
{
    // Now and then long enough for every task to end.
    const qint64 ms = chance(8) ? 6 * 60 * 1000 : SmsDelayMs + pick(SmsDelayMs);
    m_clockMs += ms;
    note(QStringLiteral("%1 s pass").arg(ms / 1000));
    // Moving the clock fires no timer. This real pause of 1000 × 0.2 × 3 = 600 ms lets the
    // shortened poll timers run and fetch what has become due.
    QTest::qWait(int(1000 * PollScale * 3));
}

void ChaosRoad::refreshFigures()
{
    // A page loads again when it is shown: "获取验证码" its projects...
    if (chance(40)) {
        note(QStringLiteral("获取验证码"));
        codePage();
        // Has run() compare the project list alone; the other branch asks for the figures, which
        // brings the project check with it.
        m_checkProjects = true;
        return;
    }
    m_checkFigures = true;
    showAccountFigures();
}

void ChaosRoad::showAccountFigures()
{
    // "个人信息" fetches its figures when shown, shown again from another
    // page when it is on screen already.
    QWidget *open = m_main ? m_main->pageOf(PageKind::UserManagement) : nullptr;
    if (open && open->isVisible()) {
        note(QStringLiteral("项目管理, then"));
        openPage(PageKind::ProjectList, "projectListNavItem");
    }
    QWidget *page = openPage(PageKind::UserManagement, "userManagementNavItem");
    if (auto *tabs = page ? page->findChild<QTabWidget *>(QStringLiteral("tabs")) : nullptr)
        tabs->setCurrentIndex(0);
    note(QStringLiteral("用户管理, 个人信息"));
}

// ---- faults -------------------------------------------------------------------

void ChaosRoad::injectFaults(QStringList *said)
{
    if (chance(10)) {
        const int latency = oneOf<int>({0, 0, 0, 30, 100, 250});
        for (const auto &host : m_hosts)
            if (host)
                host->setLatencyMs(latency);
        *said << QStringLiteral("latency %1 ms").arg(latency);
    }
    if (!chance(30))
        return;
    const sim::FaultOption option =
        sim::FaultOption::parse(oneOf(FaultMethods) + u'=' + oneOf(FaultKinds) +
                                QStringLiteral(",times:") + QString::number(1 + pick(2)));
    for (const auto &host : m_hosts)
        if (host)
            host->setFault(option.method, option.fault);
    m_faultMethod = option.method;
    *said << QStringLiteral("fault ") + sim::FaultOption::describe(option.method, option.fault);
    // Now and then the user gives up on a slow reply with the wait form's "[取消]".
    if (option.fault.delayMs > 0 && chance(50) && serviceClient) {
        *said << QStringLiteral("cancel the wait");
        // Once: a user who gives up on one slow reply still waits for the next.
        auto given = std::make_shared<bool>(false);
        m_cancelOnWait =
            QObject::connect(serviceClient, &ServiceClient::waitStarted, [g = generation(), given] {
                if (*given)
                    return;
                *given = true;
                QTimer::singleShot(100, [g] {
                    if (g == generation() && waitDialog)
                        click(waitDialog->findChild<QLabel *>(QStringLiteral("cancelLink")));
                });
            });
    }
}

void ChaosRoad::endStep()
{
    settle();
    // A dialog the step left open would block the next one: closed, and said.
    for (int i = 0; i < 5; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == waitDialog)
            break;
        note(QStringLiteral("closed a dialog left open: ") + modal->objectName());
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
        else
            modal->close();
        settle(20);
    }
    ++generation();
    QObject::disconnect(m_cancelOnWait);
    MessageBoxHook::clearAnswers();
    AmountPromptHook::clearAnswers();
}

// ---- the rules ----------------------------------------------------------------

QStringList ChaosRoad::checkRequests() const
{
    QStringList broken;
    const QList<sim::LoggedRequest> log = requests();
    for (const QString &method : OnceMethods) {
        int n = 0;
        for (const sim::LoggedRequest &r : log)
            n += r.method == method;
        if (n > 1)
            broken << QStringLiteral("%1 reached the service %2 times for one click")
                          .arg(method)
                          .arg(n);
    }
    // A money request the service may have carried out though its reply was
    // lost must not invite the user to send it again.
    static const QStringList money = {QStringLiteral("PayToUsers"), QStringLiteral("Add_WithDraw"),
                                      QStringLiteral("AddToCost"), QStringLiteral("Recharge")};
    const bool lost = money.contains(m_faultMethod) &&
                      std::any_of(log.cbegin(), log.cend(), [this](const sim::LoggedRequest &r) {
                          return r.method == m_faultMethod;
                      });
    if (lost)
        for (const QString &box : MessageBoxHook::seen())
            if (box.contains(DefaultErrText))
                broken << QStringLiteral("%1 met a lost reply and the user was told \"%2\"")
                              .arg(m_faultMethod, box);
    for (const Typed &t : m_typed) {
        for (const sim::LoggedRequest &r : log) {
            if (r.method != t.method)
                continue;
            const QString sent =
                QJsonDocument::fromJson(r.body).object().value(t.member).toVariant().toString();
            if (!t.mayGo)
                broken << QStringLiteral("%1 went with %2 \"%3\" although the field showed \"%4\"")
                              .arg(t.method, t.member, sent, t.value);
            else if (t.amount ? qAbs(sent.toDouble() - t.value.toDouble()) >= 0.005
                              : sent != t.value)
                broken << QStringLiteral("%1 sent %2 \"%3\", the field showed \"%4\"")
                              .arg(t.method, t.member, sent, t.value);
        }
    }
    return broken;
}

QStringList ChaosRoad::checkFigures()
{
    QStringList broken;
    if (!m_main || !m_main->isVisible() || !m_who)
        return broken;
    const QVariantMap held = m_ledger->db().row(
        QStringLiteral("SELECT money, lockmoney, kcredit FROM users WHERE name = ?"),
        {QLatin1String(m_who->name) + QStringLiteral("@1")});
    auto compare = [&](QWidget *where, const char *label, const char *column) {
        auto *l = where ? where->findChild<QLabel *>(QLatin1String(label)) : nullptr;
        if (!l)
            return;
        const std::optional<double> shown = amountIn(l);
        const double value = held.value(QLatin1String(column)).toDouble();
        if (!shown || qAbs(*shown - value) >= 0.005)
            broken << QStringLiteral("%1 shows \"%2\", the service holds %3 for %4")
                          .arg(pathOf(l), l->text())
                          .arg(value, 0, 'f', 2)
                          .arg(QLatin1String(m_who->name));
    };
    compare(m_main.get(), "balanceLabel", "money");
    compare(m_main.get(), "lockedMoneyLabel", "lockmoney");
    QWidget *page = m_main->pageOf(PageKind::UserManagement);
    auto *tabs = page ? page->findChild<QTabWidget *>(QStringLiteral("tabs")) : nullptr;
    if (page && page->isVisible() && tabs && tabs->currentIndex() == 0) {
        compare(page, "accountBalanceLabel", "money");
        compare(page, "commissionLabel", "kcredit");
    }
    return broken;
}

// The projects the get-code page offers, once shown, are the ones the
// account has collected, as the service holds them.
QStringList ChaosRoad::checkProjectChoice()
{
    auto *page = m_main ? qobject_cast<GetCodePage *>(m_main->pageOf(PageKind::GetCode)) : nullptr;
    auto *box = page ? page->findChild<QComboBox *>(QStringLiteral("projectCombo")) : nullptr;
    auto *key = page ? page->findChild<QLineEdit *>(QStringLiteral("searchEdit")) : nullptr;
    if (!box || !page->isVisible() || !m_who || (key && !key->text().trimmed().isEmpty()))
        return {};
    QStringList offered;
    for (int i = 1; i < box->count(); ++i)
        offered << box->itemText(i);
    QStringList collected;
    const QString user = QLatin1String(m_who->name) + QStringLiteral("@1");
    for (const QVariantMap &r : m_ledger->db().rows(
             QStringLiteral("SELECT p.name FROM collections c JOIN projects p ON p.pid = c.pid "
                            "WHERE c.user = ? AND (p.state <> 0 OR p.creator = ?)"),
             {user, user}))
        collected << r.value(QStringLiteral("name")).toString();
    offered.sort();
    collected.sort();
    if (offered == collected || (collected.isEmpty() && box->count() == 1))
        return {};
    return {QStringLiteral("获取验证码 offers [%1], %2 has collected [%3]")
                .arg(offered.join(u','), QLatin1String(m_who->name), collected.join(u','))};
}

QStringList ChaosRoad::checkNothingOfOtherAccount(const Account &gone)
{
    const QString was = QLatin1String(gone.name) + QStringLiteral("@1");
    const QString now = QLatin1String(m_who->name) + QStringLiteral("@1");
    sim::SimDb &db = m_ledger->db();
    // What only the account that left holds: its secrets, the numbers it
    // holds (that the new one never had nor earns on), its SMS, contact data
    // the road gave it, its withdrawal account, its applications under review,
    // the keys of its integrations.
    QStringList marks{passwordOf(gone), QLatin1String(gone.safePassword)};
    // Numbers the present account has rented itself or earns commission on are left out: they may
    // rightly be on its pages.
    for (const QVariantMap &r : db.rows(
             QStringLiteral("SELECT DISTINCT mob FROM rentals WHERE user = ? AND state = 0 AND mob "
                            "NOT IN (SELECT mob FROM rentals WHERE user = ?) AND mob NOT IN "
                            "(SELECT mob FROM commissions WHERE user = ?)"),
             {was, now, now}))
        marks << r.value(QStringLiteral("mob")).toString();
    for (const QVariantMap &r : db.rows(
             QStringLiteral("SELECT text FROM sms_records WHERE user = ? AND rental > 0"), {was}))
        marks << r.value(QStringLiteral("text")).toString();
    const QVariantMap contact =
        db.row(QStringLiteral("SELECT qq, phone FROM users WHERE name = ?"), {was});
    // Values without the account's prefix were not typed by the road and could also belong to
    // someone else, so they would give false alarms. For the prefix 71 a number is searched for if
    // it starts with 71 or 1371.
    for (const QString &v : {contact.value(QStringLiteral("qq")).toString(),
                             contact.value(QStringLiteral("phone")).toString()})
        if (v.startsWith(QLatin1String(gone.contactPrefix)) ||
            v.startsWith(QStringLiteral("13") + QLatin1String(gone.contactPrefix)))
            marks << v;
    for (const QVariantMap &r :
         db.rows(QStringLiteral("SELECT DISTINCT alipay FROM withdrawals WHERE user = ?"), {was}))
        marks << r.value(QStringLiteral("alipay")).toString();
    for (const QVariantMap &r : db.rows(
             QStringLiteral("SELECT name FROM projects WHERE creator = ? AND state = 0"), {was}))
        marks << r.value(QStringLiteral("name")).toString();
    for (const QVariantMap &r :
         db.rows(QStringLiteral("SELECT ukey, kkey FROM adj WHERE creator = ?"), {was}))
        marks << r.value(QStringLiteral("ukey")).toString()
              << r.value(QStringLiteral("kkey")).toString();
    // An empty string is contained in each text and would report the first widget looked at, so it
    // must go. Duplicates would merely repeat the search.
    marks.removeAll(QString());
    marks.removeDuplicates();

    QStringList broken;
    // The list includes hidden widgets, so data left on a page that is out of sight is found
    // before the new user opens it.
    for (QWidget *w : QApplication::allWidgets()) {
        for (const QString &text : textsOf(w)) {
            for (const QString &mark : marks) {
                if (!text.contains(mark))
                    continue;
                // A password or safe password is described and not printed, while other marks are
                // quoted to help find where they came from.
                const bool secret =
                    mark == passwordOf(gone) || mark == QLatin1String(gone.safePassword);
                broken << QStringLiteral("after %1 logged out, %2 holds %3")
                              .arg(QLatin1String(gone.name), pathOf(w),
                                   secret ? QStringLiteral("its password") : u'"' + mark + u'"');
                break;
            }
        }
        // Tested after each widget, so the report can run somewhat past 8 lines but one leftover
        // page does not flood it.
        if (broken.size() >= 8)
            break;
    }
    broken.removeDuplicates();
    return broken;
}

bool ChaosRoad::run()
{
    std::printf("chaos road: seed %u, %d steps\n", m_seed, m_steps);
    std::fflush(stdout);
    installWaitDialog();
    MessageBoxHook::setAutoAnswer(MessageAnswer::Ok);
    MainWindow::forceTrayAvailable(false);
    if (!startService() || !startClient() || !logIn(Accounts[0])) {
        fail(QStringLiteral("the client could not start and log in"));
        return false;
    }
    m_books->open();
    clearRequests();

    enum Needs { Nothing, Task, Code };
    struct Choice {
        void (ChaosRoad::*act)();
        int weight;
        bool faults = true; // whether the stand-in may fail during it
        Needs needs = Nothing;
    };
    static const Choice choices[] = {
        {&ChaosRoad::rent, 14},
        {&ChaosRoad::poll, 6, true, Task},
        {&ChaosRoad::copyCode, 6, true, Code},
        {&ChaosRoad::release, 8, true, Task},
        {&ChaosRoad::blacklist, 4, true, Task},
        {&ChaosRoad::sendSms, 6, true, Task},
        {&ChaosRoad::transfer, 7},
        {&ChaosRoad::withdraw, 4},
        {&ChaosRoad::convert, 4},
        {&ChaosRoad::recharge, 5},
        {&ChaosRoad::changeInfo, 4},
        {&ChaosRoad::collect, 5},
        {&ChaosRoad::applyProject, 3},
        {&ChaosRoad::browseRecords, 4},
        {&ChaosRoad::switchAccount, 4},
        {&ChaosRoad::restart, 2},
        {&ChaosRoad::switchHost, 2, false},
        {&ChaosRoad::restartService, 2, false},
        {&ChaosRoad::timePasses, 12},
        {&ChaosRoad::refreshFigures, 6, false},
    };
    int total = 0;
    for (const Choice &c : choices)
        total += c.weight;

    for (m_step = 1; m_step <= m_steps; ++m_step) {
        m_did.clear();
        m_typed.clear();
        m_broken.clear();
        m_checkFigures = false;
        m_checkProjects = false;
        m_faultMethod.clear();
        m_hostTrouble = false;
        MessageBoxHook::clearSeen();

        // An action on a task is drawn again while there is none to act on.
        const bool tasks = !framesShown(false, false).isEmpty();
        const bool codes = !framesShown(true, false).isEmpty();
        const Choice *choice = nullptr;
        for (int draw = 0; draw < 4; ++draw) {
            int roll = pick(total);
            for (const Choice &c : choices) {
                if (roll < c.weight) {
                    choice = &c;
                    break;
                }
                roll -= c.weight;
            }
            if ((choice->needs != Task || tasks) && (choice->needs != Code || codes))
                break;
        }
        // Logged out by the last step (a login given up, a session lost): the
        // user logs in again before anything else, with no fault on the way.
        const bool loggedOut = m_main && !m_main->isVisible() && m_main->loginWindow &&
                               m_main->loginWindow->isVisible();
        QStringList faults;
        auto noLatency = [this] {
            for (const auto &host : m_hosts)
                if (host)
                    host->setLatencyMs(0);
        };
        if (loggedOut) {
            noLatency();
            note(QStringLiteral("log in again as %1").arg(QLatin1String(m_who->name)));
            if (!logIn(*m_who))
                m_broken
                    << QStringLiteral("cannot log in again as %1").arg(QLatin1String(m_who->name));
            m_checkFigures = true;
        } else {
            if (choice->faults)
                injectFaults(&faults);
            else
                noLatency();
            (this->*(choice->act))();
        }
        endStep();
        const bool faulted = !faults.isEmpty() || m_hostTrouble;
        for (const auto &host : m_hosts)
            if (host)
                host->clearFaults();

        for (const sim::LoggedRequest &r : requests())
            ++m_reached[r.method];
        QStringList broken = m_broken;
        broken << checkRequests() << m_books->check();
        // What comes in from now on counts for the next step: a request sent
        // twice for this step's click still meets the next step's count.
        clearRequests();
        if (m_gone == m_who)
            m_gone = nullptr;
        if (m_gone && m_who)
            broken << checkNothingOfOtherAccount(*m_gone);
        // "After its next refresh": what a refresh that met no fault shows.
        if (m_checkFigures && !faulted)
            broken << checkFigures();
        if ((m_checkFigures || m_checkProjects) && !faulted)
            broken << checkProjectChoice();

        const QString line =
            QStringLiteral("step %1 [%2]: %3%4")
                .arg(m_step)
                .arg(m_who ? QLatin1String(m_who->name) : QLatin1String("-"))
                .arg(m_did.join(QStringLiteral("; ")))
                .arg(faults.isEmpty()
                         ? QString()
                         : QStringLiteral(" {") + faults.join(QStringLiteral("; ")) + u'}');
        m_trail << line;
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        if (!broken.isEmpty()) {
            fail(broken.join(QStringLiteral("\n  ")));
            if (!m_keepGoing)
                return false;
            // A fault that stays (a page left over) is told once.
            QStringList fresh;
            for (const QString &b : broken)
                if (!m_told.contains(b))
                    fresh << b;
            m_told.unite(QSet<QString>(broken.cbegin(), broken.cend()));
            if (fresh.isEmpty())
                continue;
            fail(fresh.join(QStringLiteral("\n  ")));
            std::printf("BROKEN %s\n", qPrintable(m_failure));
            std::fflush(stdout);
            if (m_brokenSteps++ == 0)
                m_firstFailure = m_failure;
        }
    }
    // What the walk made the client send, for a look at how far it went.
    QStringList reached;
    for (auto it = m_reached.cbegin(); it != m_reached.cend(); ++it)
        reached << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    reached.sort();
    std::printf("chaos road: requests that reached the service: %s\n",
                qPrintable(reached.join(QStringLiteral(", "))));
    std::fflush(stdout);
    if (m_brokenSteps > 0) {
        m_failure = QStringLiteral("%1 steps broke a rule; the first:\n").arg(m_brokenSteps) +
                    m_firstFailure;
        return false;
    }
    std::printf("chaos road: %d steps, every rule held (seed %u)\n", m_steps, m_seed);
    std::fflush(stdout);
    return true;
}
