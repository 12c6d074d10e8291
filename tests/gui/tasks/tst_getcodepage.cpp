#include "../account/LoginFixture.h"
#include "ShownText.h"
#include "core/history/HistoryFigures.h"
#include "core/service/HttpTransport.h"
#include "core/service/NetworkProxy.h"
#include "gui/account/LoginWindow.h"
#include "gui/common/WebOpen.h"
#include "gui/tasks/GetCodePage.h"
#include "gui/tasks/NumberTaskFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolButton>
#include <functional>

namespace {

QList<QUrl> openedUrls;
bool recordOpen(const QUrl &u)
{
    openedUrls.append(u);
    return true;
}

// Bumped after every test, so a dialog hook left over from one test never
// acts in the next.
int testGeneration = 0;

// Runs `fn` on the given-number dialog once it is up as the modal window.
void onGetOneDialog(std::function<void(GivenNumberDialog *)> fn, int tries = 500)
{
    const int generation = testGeneration;
    QTimer::singleShot(10, [fn, tries, generation] {
        if (generation != testGeneration)
            return;
        auto *d = qobject_cast<GivenNumberDialog *>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            fn(d);
            return;
        }
        if (tries > 0)
            onGetOneDialog(fn, tries - 1);
    });
}

// Picks a row of a drop-down list the way the list does when the user
// chooses it: the row becomes current and `activated` follows.
void choose(QComboBox *box, int row)
{
    box->setCurrentIndex(row);
    emit box->activated(row);
}

QJsonObject bodyOf(const sim::LoggedRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList namesOf(const QList<NumberTaskFrame *> &frames)
{
    QStringList out;
    for (const NumberTaskFrame *f : frames)
        out << f->objectName();
    return out;
}

const QString DemoUser = QStringLiteral("demo@1");

// The given-number dialog's controls, by name.
QLineEdit *givenNumberEditOf(GivenNumberDialog *d)
{
    return d->findChild<QLineEdit *>("givenNumberEdit");
}
QPushButton *buttonOf(GivenNumberDialog *d, const char *name)
{
    return d->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// The get-code page on its own against the stand-in, and once in the main
// window.
class TestGetCodePage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void firstLoad();
    void rentSeveralNumbers_data();
    void rentSeveralNumbers();
    void fewerNumbersThanAsked();
    void strayNumberSeparators_data();
    void strayNumberSeparators();
    void givenNumber();
    void rentalRefused_data();
    void rentalRefused();
    void noRentalWithoutProject_data();
    void noRentalWithoutProject();
    void areaAndOperatorSent_data();
    void areaAndOperatorSent();
    void releaseAll_data();
    void releaseAll();
    void releaseOneFrame();
    void historyOfRentals();
    void countLimits_data();
    void countLimits();
    void noRentalWithUnusableLimit_data();
    void noRentalWithUnusableLimit();
    void projectTextShownLiterally();
    void search_data();
    void search();
    void rentalReplyLost();
    void rentalStoppedByTheProxy();
    void projectsFollowCollection();
    void frameFollowsProjectType_data();
    void frameFollowsProjectType();
    void wheelScrollsTaskArea();
    void failedListsLeavePlaceholders();
    void failedProjectListLoadsWhenShownAgain();
    void closingPageEndsTasks();
    void pageInTheMainWindow();

private:
    void logIn();
    // Opens the page as the main window does: shown, then its first load.
    GetCodePage *openPage(bool clearSeen = true);
    int rowOf(const QString &pid) const;
    void chooseProject(const QString &pid);
    // Types the count and presses "获取号码", as the user does.
    void rentCount(const QString &count);
    QList<QVariantMap> heldNumbers(sim::SimServer &server);
    QList<QVariantMap> heldNumbers() { return heldNumbers(*fx.server); }

    template <class T> T *control(const char *name) const
    {
        T *w = page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!w)
            qWarning("the get-code page has no %s", name);
        return w;
    }
    QComboBox *projectCombo() const { return control<QComboBox>("projectCombo"); }
    QLineEdit *searchEdit() const { return control<QLineEdit>("searchEdit"); }
    QPushButton *searchButton() const { return control<QPushButton>("searchButton"); }
    QPushButton *registerLink() const { return control<QPushButton>("registerLink"); }
    QLabel *linkIcon() const { return control<QLabel>("linkIcon"); }
    QComboBox *provinceCombo() const { return control<QComboBox>("provinceCombo"); } // province
    QComboBox *cityCombo() const { return control<QComboBox>("cityCombo"); }         // city
    QComboBox *areaModeCombo() const
    {
        return control<QComboBox>("areaModeCombo");
    } // include or exclude
    QComboBox *operatorCombo() const { return control<QComboBox>("operatorCombo"); } // operator
    QCheckBox *multiSmsCheck() const { return control<QCheckBox>("multiSmsCheck"); }
    QSpinBox *countSpin() const { return control<QSpinBox>("countSpin"); }
    QLineEdit *countEdit() const { return control<QLineEdit>("countEdit"); }
    QPushButton *rentButton() const { return control<QPushButton>("rentButton"); }
    QPushButton *releaseAllButton() const { return control<QPushButton>("releaseAllButton"); }
    QPushButton *givenNumberButton() const { return control<QPushButton>("givenNumberButton"); }
    QScrollArea *taskArea() const { return control<QScrollArea>("taskArea"); }
    QLabel *projectInfoLabel() const { return control<QLabel>("projectInfoLabel"); }
    // The given-number dialog, once the page has made it.
    GivenNumberDialog *frmGetOne() const
    {
        return page ? page->findChild<GivenNumberDialog *>() : nullptr;
    }

    SessionFixture fx;
    LoginFixture shell;
    QPointer<GetCodePage> page;
    // What the page asked of the shell.
    std::unique_ptr<QSignalSpy> figuresChanged;
    QList<PageKind> pagesRequested;
    QStringList seenWhenRequested;
};

void TestGetCodePage::initTestCase()
{
    // Every box not answered ahead is answered with OK, so no test can hang.
    MessageBoxHook::setAutoAnswer(1);
    setWebOpenHook(recordOpen);
}

void TestGetCodePage::cleanup()
{
    ++testGeneration;
    MessageBoxHook::clearAnswers();
    figuresChanged.reset();
    pagesRequested.clear();
    seenWhenRequested.clear();
    delete page;
    shell.stop();
    fx.stop();
    openedUrls.clear();
}

void TestGetCodePage::logIn()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
}

GetCodePage *TestGetCodePage::openPage(bool clearSeen)
{
    page = new GetCodePage;
    page->setAttribute(Qt::WA_DeleteOnClose);
    figuresChanged = std::make_unique<QSignalSpy>(page.data(), &GetCodePage::accountFiguresChanged);
    connect(page, &GetCodePage::pageRequested, this, [this](PageKind kind) {
        pagesRequested << kind;
        seenWhenRequested = MessageBoxHook::seen();
    });
    page->show();
    page->firstLoad(currentUser.maxNumbers);
    if (clearSeen)
        MessageBoxHook::clearSeen();
    return page;
}

int TestGetCodePage::rowOf(const QString &pid) const
{
    if (!page)
        return -1;
    for (int i = 0; i < page->projectList.count && page->projectList.rows &&
                    i < page->projectList.rows->size();
         ++i)
        if (page->projectList.rows->at(i).projectId == pid)
            return i + 1;
    return -1;
}

void TestGetCodePage::chooseProject(const QString &pid)
{
    const int row = rowOf(pid);
    QVERIFY2(row > 0, qPrintable("project " + pid + " is not listed"));
    projectCombo()->setCurrentIndex(row);
}

void TestGetCodePage::rentCount(const QString &count)
{
    countSpin()->selectAll();
    QTest::keyClicks(countSpin(), count);
    QTest::mouseClick(rentButton(), Qt::LeftButton);
}

// The numbers the stand-in has handed to the demo account and not taken back.
QList<QVariantMap> TestGetCodePage::heldNumbers(sim::SimServer &server)
{
    return server.db().rows(
        "SELECT mob, pid, block FROM rentals WHERE user = ? AND state = 0 ORDER BY id", {DemoUser});
}

void TestGetCodePage::firstLoad()
{
    logIn();
    QVERIFY(openPage());
    QCOMPARE(page->windowTitle(), QStringLiteral("获取验证码"));
    QVERIFY(MessageBoxHook::seen().isEmpty());

    QCOMPARE(itemsOf(projectCombo()),
             (QStringList{"共有4个项目", "淘宝网", "京东商城", "陌陌交友", "支付宝实名"}));
    QCOMPARE(projectCombo()->currentIndex(), 0);
    QVERIFY(projectInfoLabel()->text().isEmpty());
    QVERIFY(registerLink()->isHidden());
    const auto fav = fx.server->requestsFor("GetPros_User");
    QCOMPARE(fav.size(), 1);
    const QJsonObject favBody = bodyOf(fav[0]);
    QCOMPARE(favBody.value("Pno").toString(), QStringLiteral("1"));
    QCOMPARE(favBody.value("size").toString(), QStringLiteral("200"));
    QCOMPARE(favBody.value("pname").toString(), QString());
    QCOMPARE(favBody.value("type").toString(), QString());
    QCOMPARE(favBody.value("protype").toString(), QString());

    QCOMPARE(itemsOf(provinceCombo()),
             (QStringList{"不限", "北京", "上海", "广东", "浙江", "江苏", "四川", "湖北", "山东"}));
    QCOMPARE(provinceCombo()->currentIndex(), 0);
    QCOMPARE(itemsOf(cityCombo()), QStringList{"不限"});
    QCOMPARE(bodyOf(fx.server->requestsFor("GetProvince").value(0)).value("Pno").toString(),
             QStringLiteral("1"));
    QCOMPARE(itemsOf(areaModeCombo()), (QStringList{"指定选定的地区", "排除选定的地区"}));
    QCOMPARE(itemsOf(operatorCombo()),
             (QStringList{"不限", "电信", "移动", "联通", "170虚拟运营商"}));
    QCOMPARE(countEdit()->text(), QStringLiteral("1"));
    // The demo account may hold 20 numbers: one rental asks for at most 10.
    QCOMPARE(currentUser.maxNumbers, QStringLiteral("20"));
    QCOMPARE(page->countLimit(), 10);
    QVERIFY(page->frames().isEmpty());

    // Choosing a project shows its details and its address.
    const QVariantMap p = fx.server->db().row("SELECT * FROM projects WHERE pid = 1006");
    projectCombo()->setCurrentIndex(4);
    const QString sep = QStringLiteral("\n");
    QCOMPARE(projectInfoLabel()->text(), "项目ID：1006" + sep + "项目名称 :支付宝实名" + sep +
                                             "项目单价 :2.00" + sep +
                                             "项目说明 :" + p.value("info").toString() + sep);
    QVERIFY(!registerLink()->isHidden());
    QVERIFY(!linkIcon()->isHidden());
    QCOMPARE(shownToolTip(registerLink()), p.value("url").toString());
    QTest::mouseClick(registerLink(), Qt::LeftButton);
    QCOMPARE(openedUrls, QList<QUrl>{QUrl(p.value("url").toString())});
    // Back on the header row the details go.
    projectCombo()->setCurrentIndex(0);
    QVERIFY(projectInfoLabel()->text().isEmpty());
    QVERIFY(registerLink()->isHidden());
    QCOMPARE(figuresChanged->size(), 0);
    QVERIFY(pagesRequested.isEmpty());
}

void TestGetCodePage::rentSeveralNumbers_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("multi");
    QTest::newRow("three") << "3" << false;
    QTest::newRow("one, multi-SMS") << "1" << true;
    QTest::newRow("ten") << "10" << false;
}

void TestGetCodePage::rentSeveralNumbers()
{
    QFETCH(QString, count);
    QFETCH(bool, multi);
    const int n = count.toInt();
    logIn();
    QVERIFY(openPage());
    chooseProject("1001"); // 淘宝网, 1.00 a number
    countSpin()->selectAll();
    QTest::keyClicks(countSpin(), count);
    multiSmsCheck()->setChecked(multi);
    QTest::mouseClick(rentButton(), Qt::LeftButton);

    const auto sent = fx.server->requestsFor("GetMobileNum");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyOf(sent[0]), (QJsonObject{{"o", "0"},
                                           {"pid", "1001"},
                                           {"block", multi ? "1" : "0"},
                                           {"mobienum", ""},
                                           {"cr", "0"},
                                           {"pr", "0"},
                                           {"cy", "0"},
                                           {"way", "0"},
                                           {"size", count}}));

    const QList<QVariantMap> held = heldNumbers();
    QCOMPARE(held.size(), n);
    const QList<NumberTaskFrame *> frames = page->frames();
    QCOMPARE(frames.size(), n);
    for (int i = 0; i < n; ++i) {
        NumberTaskFrame *f = frames[i];
        QCOMPARE(f->objectName(), QStringLiteral("task%1").arg(i + 1));
        QCOMPARE(f->number(), held[i].value("mob").toString());
        QCOMPARE(f->task()->projectId, QStringLiteral("1001"));
        QCOMPARE(f->findChild<QGroupBox *>("groupBox")->title(), QStringLiteral("淘宝网"));
        QCOMPARE(f->task()->multiSms, multi);
        QCOMPARE(f->projectType(), 0);
    }
    QVERIFY(MessageBoxHook::seen().isEmpty());

    // The balance and the frozen amount come from the reply.
    const QString locked = QString::number(n) + ".00";
    QCOMPARE(currentUser.money, QStringLiteral("100.00"));
    QCOMPARE(currentUser.lockMoney, locked);
    QCOMPARE(figuresChanged->size(), 1); // the shell repaints the user panel
    QVERIFY(pagesRequested.isEmpty());

    // A further rental goes on with the numbering.
    rentCount("1");
    QCOMPARE(figuresChanged->size(), 2);
    QCOMPARE(page->frames().size(), n + 1);
    QCOMPARE(page->frames().last()->objectName(), QStringLiteral("task%1").arg(n + 1));
    QCOMPARE(page->lastTaskId, n + 1);
}

void TestGetCodePage::fewerNumbersThanAsked()
{
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");
    // 北京 has two 移动 numbers.
    choose(provinceCombo(), 1);
    operatorCombo()->setCurrentIndex(2);
    rentCount("5");
    QCOMPARE(bodyOf(fx.server->requestsFor("GetMobileNum").value(0)).value("size").toString(),
             QStringLiteral("5"));
    QCOMPARE(namesOf(page->frames()), (QStringList{"task1", "task2"}));
    QCOMPARE(page->frames()[0]->number(), QStringLiteral("13801010001"));
    QCOMPARE(page->frames()[1]->number(), QStringLiteral("13801010002"));
    QVERIFY(MessageBoxHook::seen().isEmpty());
    QCOMPARE(currentUser.lockMoney, QStringLiteral("2.00"));
}

void TestGetCodePage::strayNumberSeparators_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("trailing") << "13800000001;" << QStringList{"13800000001"};
    QTest::newRow("doubled") << "13800000001;;13800000002"
                             << QStringList{"13800000001", "13800000002"};
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestGetCodePage::strayNumberSeparators()
{
    // A reply with an empty place in its number list never makes a task
    // without a number.
    QFETCH(QString, data);
    QFETCH(QStringList, numbers);
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");
    fx.server->addMethod("GetMobileNum", [data](sim::Call &) -> QJsonValue {
        return QStringLiteral(
                   "{\"code\":0,\"data\":\"%1\",\"money\":\"99.00\",\"lockmoney\":\"1.00\"}")
            .arg(data);
    });
    QTest::mouseClick(rentButton(), Qt::LeftButton);
    QStringList shown;
    for (NumberTaskFrame *f : page->frames())
        shown << f->number();
    QCOMPARE(shown, numbers);
    QCOMPARE(figuresChanged->size(), numbers.isEmpty() ? 0 : 1);
    if (numbers.isEmpty())
        QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + DefaultErrText});
}

void TestGetCodePage::givenNumber()
{
    logIn();
    QVERIFY(openPage());
    chooseProject("1002");
    countSpin()->selectAll();
    QTest::keyClicks(countSpin(), "5"); // a given number ignores the count

    bool keptOpen = false;
    QStringList seenAfterShort;
    onGetOneDialog([&](GivenNumberDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("获取指定号码"));
        QTest::keyClicks(givenNumberEditOf(d), "138x0101000"); // the letter is dropped: ten digits
        QCOMPARE(givenNumberEditOf(d)->text(), QStringLiteral("1380101000"));
        QTest::mouseClick(buttonOf(d, "okButton"), Qt::LeftButton);
        seenAfterShort = MessageBoxHook::seen();
        keptOpen = d->isVisible();
        QCOMPARE(givenNumberEditOf(d)->selectedText(), givenNumberEditOf(d)->text());
        QTest::keyClicks(givenNumberEditOf(d), "13801010001"); // replaces the selected text
        QTest::mouseClick(buttonOf(d, "okButton"), Qt::LeftButton);
    });
    QTest::mouseClick(givenNumberButton(), Qt::LeftButton);
    QCOMPARE(seenAfterShort, QStringList{"提示|号码不正确!"});
    QVERIFY(keptOpen);
    QVERIFY(frmGetOne() && !frmGetOne()->isVisible());

    const auto sent = fx.server->requestsFor("GetMobileNum");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyOf(sent[0]).value("mobienum").toString(), QStringLiteral("13801010001"));
    QCOMPARE(bodyOf(sent[0]).value("size").toString(), QStringLiteral("1"));
    QCOMPARE(page->frames().size(), 1);
    QCOMPARE(page->frames()[0]->number(), QStringLiteral("13801010001"));
    QCOMPARE(page->frames()[0]->task()->projectId, QStringLiteral("1002"));
    QCOMPARE(currentUser.lockMoney, QStringLiteral("0.80"));

    // The same dialog comes back with the text kept and selected; asking for
    // the number again is refused by the service, Cancel sends nothing.
    QPointer<GivenNumberDialog> first = frmGetOne();
    QString reopenedWith;
    onGetOneDialog([&](GivenNumberDialog *d) {
        reopenedWith = givenNumberEditOf(d)->selectedText();
        QTest::mouseClick(buttonOf(d, "okButton"), Qt::LeftButton);
    });
    MessageBoxHook::clearSeen();
    QTest::mouseClick(givenNumberButton(), Qt::LeftButton);
    QVERIFY(frmGetOne() == first);
    QCOMPARE(reopenedWith, QStringLiteral("13801010001"));
    QCOMPARE(MessageBoxHook::seen(),
             QStringList{"提示|当前号码已被您的其他任务占用，请先释放号码后再获取！"});
    QCOMPARE(page->frames().size(), 1);

    onGetOneDialog([](GivenNumberDialog *d) {
        QTest::mouseClick(buttonOf(d, "cancelButton"), Qt::LeftButton);
    });
    QTest::mouseClick(givenNumberButton(), Qt::LeftButton);
    QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 2);
    QCOMPARE(page->frames().size(), 1);
}

void TestGetCodePage::rentalRefused_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("rechargeAsked");
    const QString low = QStringLiteral("当前余额不足，是否马上充值？");
    const QString none = QStringLiteral("此项目系统暂时缺号，请稍后再试，系统不定时更新号码!");
    QTest::newRow("low balance") << "1006"
                                 << "low balance" << low << true;
    QTest::newRow("no numbers") << "1001"
                                << "no numbers" << none << false;
    // The button stays; the service refuses the frozen account.
    QTest::newRow("frozen during the session") << "1001"
                                               << "frozen"
                                               << "获取失败！" << false;
}

void TestGetCodePage::rentalRefused()
{
    QFETCH(QString, pid);
    QFETCH(QString, cause);
    QFETCH(QString, message);
    QFETCH(bool, rechargeAsked);
    logIn();
    QVERIFY(openPage());
    chooseProject(pid);
    if (cause == u"low balance") {
        // 1.00 left: not enough for a number at 2.00.
        fx.server->db().exec("UPDATE users SET money = 1 WHERE name = ?", {DemoUser});
    } else if (cause == u"no numbers") {
        // There are no 170 numbers in 北京.
        choose(provinceCombo(), 1);
        operatorCombo()->setCurrentIndex(4);
    } else {
        QVERIFY(fx.server->setAccountFrozen(QStringLiteral("demo"), true));
    }
    QVERIFY(rentButton()->isEnabled());
    QTest::mouseClick(rentButton(), Qt::LeftButton);

    QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 1);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    QVERIFY(page->frames().isEmpty());
    QCOMPARE(currentUser.lockMoney, QStringLiteral("0.00"));
    QCOMPARE(figuresChanged->size(), 0);
    QCOMPARE(pagesRequested,
             rechargeAsked ? QList<PageKind>{PageKind::Recharge} : QList<PageKind>{});
    if (rechargeAsked) // only once the box has been answered
        QCOMPARE(seenWhenRequested, QStringList{"提示|" + message});
}

void TestGetCodePage::noRentalWithoutProject_data()
{
    QTest::addColumn<bool>("shortCount"); // the service reports fewer projects than it lists
    QTest::addColumn<bool>("givenNumber");
    QTest::addColumn<QString>("tip");
    const QString none = QStringLiteral("提示|还没有选择项目，请选择项目后再继续操作！");
    const QString gone = QStringLiteral("提示|项目不存在，请重新选择！");
    QTest::newRow("header row") << false << false << none;
    QTest::newRow("header row, given number") << false << true << none;
    QTest::newRow("beyond the reported count") << true << false << gone;
    QTest::newRow("beyond the reported count, given number") << true << true << gone;
}

void TestGetCodePage::noRentalWithoutProject()
{
    QFETCH(bool, shortCount);
    QFETCH(bool, givenNumber);
    QFETCH(QString, tip);
    logIn();
    if (shortCount) {
        fx.server->addMethod("GetPros_User", [](sim::Call &) -> QJsonValue {
            const QJsonObject a{
                {"PID", 1001}, {"PName", "淘宝网"}, {"Protype", "0"}, {"Cost", "1.00"}};
            const QJsonObject b{
                {"PID", 1002}, {"PName", "京东商城"}, {"Protype", "0"}, {"Cost", "0.80"}};
            return QString::fromUtf8(
                QJsonDocument(QJsonObject{{"total", 1}, {"data", QJsonArray{a, b}}}).toJson());
        });
    }
    QVERIFY(openPage());
    QCOMPARE(projectCombo()->itemText(0), QStringLiteral("共有%1个项目").arg(shortCount ? 1 : 4));
    projectCombo()->setCurrentIndex(shortCount ? 2 : 0);
    QTest::mouseClick(givenNumber ? givenNumberButton() : rentButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{tip});
    QVERIFY(!frmGetOne()); // the dialog never opened
    QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 0);
    QVERIFY(page->frames().isEmpty());
}

void TestGetCodePage::areaAndOperatorSent_data()
{
    QTest::addColumn<int>("provinceRow");
    QTest::addColumn<bool>("backToAnyProvince");
    QTest::addColumn<int>("cityRow");
    QTest::addColumn<int>("wayRow");
    QTest::addColumn<int>("operatorRow");
    QTest::addColumn<QString>("pr");
    QTest::addColumn<QString>("cy");
    QTest::addColumn<QString>("numberPattern");
    // Numbers read operator prefix + city (4 digits) + serial.
    QTest::newRow("first city") << 3 << false << 1 << 0 << 0 << "3"
                                << "301"
                                << "^1\\d{2}0301\\d{4}$";
    QTest::newRow("any city of the province") << 3 << false << 0 << 0 << 0 << "3"
                                              << "0"
                                              << "^1\\d{2}030\\d{5}$";
    QTest::newRow("excluded province, 移动") << 1 << false << 0 << 1 << 2 << "1"
                                             << "0"
                                             << "^138(?!0101)\\d{8}$";
    // Going back to "不限" keeps the cities that were loaded.
    QTest::newRow("province back to any") << 3 << true << 2 << 0 << 4 << "0"
                                          << "302"
                                          << "^1700302\\d{4}$";
}

void TestGetCodePage::areaAndOperatorSent()
{
    QFETCH(int, provinceRow);
    QFETCH(bool, backToAnyProvince);
    QFETCH(int, cityRow);
    QFETCH(int, wayRow);
    QFETCH(int, operatorRow);
    QFETCH(QString, pr);
    QFETCH(QString, cy);
    QFETCH(QString, numberPattern);
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");

    choose(provinceCombo(), provinceRow);
    const QString provinceId =
        fx.server->db()
            .value("SELECT id FROM provinces WHERE name = ?", {provinceCombo()->currentText()})
            .toString();
    QVERIFY(!provinceId.isEmpty());
    const auto cityQueries = fx.server->requestsFor("GetCity");
    QCOMPARE(cityQueries.size(), 1);
    QCOMPARE(bodyOf(cityQueries[0]).value("Pno").toString(), provinceId);
    const QList<QVariantMap> cities = fx.server->db().rows(
        "SELECT name FROM cities WHERE province = ? ORDER BY id", {provinceId.toInt()});
    QStringList expected{"不限"};
    for (const QVariantMap &c : cities)
        expected << c.value("name").toString();
    QCOMPARE(itemsOf(cityCombo()), expected);
    QCOMPARE(cityCombo()->currentIndex(), 0);
    if (backToAnyProvince) {
        choose(provinceCombo(), 0);
        QCOMPARE(itemsOf(cityCombo()), expected);
        QCOMPARE(fx.server->requestsFor("GetCity").size(), 1);
    }
    choose(cityCombo(), cityRow);
    areaModeCombo()->setCurrentIndex(wayRow);
    operatorCombo()->setCurrentIndex(operatorRow);
    QTest::mouseClick(rentButton(), Qt::LeftButton);

    const auto sent = fx.server->requestsFor("GetMobileNum");
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = bodyOf(sent[0]);
    QCOMPARE(body.value("pr").toString(), pr);
    QCOMPARE(body.value("cy").toString(), cy);
    QCOMPARE(body.value("way").toString(), QString::number(wayRow));
    QCOMPARE(body.value("cr").toString(), QString::number(operatorRow));
    QCOMPARE(page->frames().size(), 1);
    const QString number = page->frames()[0]->number();
    QVERIFY2(QRegularExpression(numberPattern).match(number).hasMatch(), qPrintable(number));
}

void TestGetCodePage::releaseAll_data()
{
    QTest::addColumn<int>("answer"); // 1 OK, 2 Cancel
    QTest::addColumn<bool>("serviceRefuses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("framesLeft");
    QTest::addColumn<int>("releasesSent");
    QTest::addColumn<QString>("lockMoney");
    const QString ask = QStringLiteral("提示|释放号码会同时停止任务，是否释放所有号码？");
    QTest::newRow("ok") << 1 << false << QStringList{ask, "提示|释放号码成功！"} << 0 << 1
                        << "0.00";
    QTest::newRow("cancel") << 2 << false << QStringList{ask} << 2 << 0 << "2.00";
    QTest::newRow("ok, service fails")
        << 1 << true << QStringList{ask, "提示|网络连接超时或服务器忙，请重新再试！"} << 0 << 1
        << "2.00";
}

void TestGetCodePage::releaseAll()
{
    QFETCH(int, answer);
    QFETCH(bool, serviceRefuses);
    QFETCH(QStringList, messages);
    QFETCH(int, framesLeft);
    QFETCH(int, releasesSent);
    QFETCH(QString, lockMoney);
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");
    rentCount("2");
    QCOMPARE(page->frames().size(), 2);
    QCOMPARE(currentUser.lockMoney, QStringLiteral("2.00"));
    const QList<QPointer<NumberTaskFrame>> frames{page->frames()[0], page->frames()[1]};

    if (serviceRefuses)
        fx.server->setFault("DisposeNum", sim::Fault{0, 500});
    MessageBoxHook::answerNext(answer);
    QTest::mouseClick(releaseAllButton(), Qt::LeftButton);

    QCOMPARE(MessageBoxHook::seen(), messages);
    QCOMPARE(page->frames().size(), framesLeft);
    for (const auto &f : frames)
        QCOMPARE(f.isNull(), framesLeft == 0); // gone at once, not later
    const auto sent = fx.server->requestsFor("DisposeNum");
    QCOMPARE(sent.size(), releasesSent);
    if (releasesSent)
        QCOMPARE(bodyOf(sent[0]), (QJsonObject{{"mobile", ""}}));
    QCOMPARE(currentUser.money, QStringLiteral("100.00"));
    QCOMPARE(currentUser.lockMoney, lockMoney);
    // Once for the rental, once more for a release the service made.
    QCOMPARE(figuresChanged->size(), releasesSent && !serviceRefuses ? 2 : 1);
    QCOMPARE(heldNumbers().size(), releasesSent && !serviceRefuses ? 0 : 2);
}

void TestGetCodePage::releaseOneFrame()
{
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");
    rentCount("3");
    QCOMPARE(namesOf(page->frames()), (QStringList{"task1", "task2", "task3"}));
    QPointer<NumberTaskFrame> second = page->frames()[1];
    const QString number = second->number();

    QTest::mouseClick(second->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|释放号码成功！"});
    QCOMPARE(namesOf(page->frames()), (QStringList{"task1", "task3"}));
    QTRY_VERIFY(second.isNull());
    const auto sent = fx.server->requestsFor("DisposeNum");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyOf(sent[0]), (QJsonObject{{"mobile", number}}));
    QCOMPARE(currentUser.lockMoney, QStringLiteral("2.00"));
    // The frame's own report goes out as the page's.
    QCOMPARE(figuresChanged->size(), 2);
    QCOMPARE(heldNumbers().size(), 2);

    // An unknown name removes nothing; a new number gets a name never used.
    page->removeFrame("task2");
    page->removeFrame("task9");
    QCOMPARE(page->frames().size(), 2);
    rentCount("1");
    QCOMPARE(namesOf(page->frames()), (QStringList{"task1", "task3", "task4"}));
}

// Every rental is written to the history with the area and operator chosen,
// and ends as the user ended it: blacklisted, released, released with all.
void TestGetCodePage::historyOfRentals()
{
    logIn();
    QTemporaryDir dir;
    TaskHistory history(dir.filePath("history.sqlite"));
    QVERIFY(openPage());
    page->setHistory(&history);
    chooseProject("1001");
    choose(provinceCombo(), 3);
    choose(cityCombo(), 1);
    operatorCombo()->setCurrentIndex(2);
    const QString region = provinceCombo()->currentText() + " " + cityCombo()->currentText();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    rentCount("1");
    choose(cityCombo(), 0);
    const QString province = provinceCombo()->currentText();
    const QString carrier = operatorCombo()->currentText();
    rentCount("2");
    QCOMPARE(page->frames().size(), 3);
    QStringList numbers;
    for (NumberTaskFrame *f : page->frames())
        numbers << f->number();
    QTest::mouseClick(page->frames()[0]->findChild<QPushButton *>("blacklistLink"), Qt::LeftButton);
    QTest::mouseClick(page->frames()[0]->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 1);
    // The last one by "释放所有", and then a rental excluding the province.
    MessageBoxHook::answerNext(1);
    QTest::mouseClick(releaseAllButton(), Qt::LeftButton);
    areaModeCombo()->setCurrentIndex(1);
    choose(cityCombo(), 0);
    operatorCombo()->setCurrentIndex(0);
    rentCount("1");
    QCOMPARE(page->frames().size(), 1);
    numbers << page->frames()[0]->number();

    const QList<HistoryTask> rows = history.queryNow({});
    QStringList got;
    for (const HistoryTask &t : rows) {
        got << t.number + "|" + t.region + "|" + t.carrier + "|" + outcomeName(t.outcome);
        QCOMPARE(t.account, currentUser.userName);
        QCOMPARE(t.pid, QStringLiteral("1001"));
        QCOMPARE(t.price, page->currentProject.cost);
        QVERIFY(t.rentedAt >= before);
        QCOMPARE(t.endedAt > 0, t.outcome != HistoryTask::Outcome::Open);
    }
    const QString excluded = "排除 " + province;
    QCOMPARE(got, (QStringList{numbers[0] + "|" + region + "|" + carrier + "|blacklisted",
                               numbers[1] + "|" + province + "|" + carrier + "|released",
                               numbers[2] + "|" + province + "|" + carrier + "|released",
                               numbers[3] + "|" + excluded + "||open"}));
    QVERIFY(priceMilli(rows[0].price) > 0);
}

void TestGetCodePage::countLimits_data()
{
    QTest::addColumn<QString>("maxMobNum");
    QTest::addColumn<bool>("fromService"); // else put into the account record after the login
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown"); // after leaving the field: what was typed
    QTest::addColumn<int>("rented");    // 0: refused with the range, nothing sent
    QTest::newRow("limit 3, typed 9") << "3" << true << "9" << 3 << "9" << 0;
    QTest::newRow("limit 3, typed 2") << "3" << true << "2" << 3 << "2" << 2;
    QTest::newRow("typed 0") << "20" << true << "0" << 10 << "0" << 0;
    QTest::newRow("typed nothing") << "20" << true << "" << 10 << "" << 0;
    QTest::newRow("letters dropped") << "20" << true << "a7b" << 10 << "7" << 7;
    QTest::newRow("limit 10") << "10" << true << "10" << 10 << "10" << 10;
    QTest::newRow("limit 25, typed 25") << "25" << true << "25" << 10 << "25" << 0;
    QTest::newRow("three digits") << "20" << true << "999" << 10 << "99" << 0;
    QTest::newRow("limit with blanks") << " 4 " << false << "9" << 4 << "9" << 0;
}

void TestGetCodePage::countLimits()
{
    QFETCH(QString, maxMobNum);
    QFETCH(bool, fromService);
    QFETCH(QString, typed);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    QFETCH(int, rented);
    QVERIFY(fx.start());
    if (fromService)
        fx.server->db().exec("UPDATE users SET phonenum = ? WHERE name = ?",
                             {maxMobNum.toInt(), DemoUser});
    QVERIFY(fx.logIn());
    if (!fromService)
        currentUser.maxNumbers = maxMobNum;
    QCOMPARE(currentUser.maxNumbers, maxMobNum);
    QVERIFY(openPage());
    QCOMPARE(page->countLimit(), limit);

    // The up-down stops at the limit.
    countSpin()->setValue(limit - 1);
    QTest::keyClick(countSpin(), Qt::Key_Up);
    QTest::keyClick(countSpin(), Qt::Key_Up);
    QCOMPARE(countEdit()->text(), QString::number(limit));

    // Leaving the field keeps what was typed: nothing is put in its place.
    countSpin()->selectAll();
    QTest::keyClick(countSpin(), Qt::Key_Backspace);
    QTest::keyClicks(countSpin(), typed);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(countSpin(), &leave);
    QCOMPARE(countEdit()->text(), shown);

    // What goes out is what the field shows; a count outside the limit is
    // refused with the range and nothing is rented.
    chooseProject("1001");
    MessageBoxHook::clearSeen();
    QTest::mouseClick(rentButton(), Qt::LeftButton);
    const auto sent = fx.server->requestsFor("GetMobileNum");
    QCOMPARE(page->frames().size(), rented);
    if (rented == 0) {
        QCOMPARE(MessageBoxHook::seen(),
                 QStringList{QStringLiteral("提示|获取数量必须在1到%1之间！").arg(limit)});
        QCOMPARE(sent.size(), 0);
        QCOMPARE(countEdit()->text(), shown);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyOf(sent[0]).value("size").toString(), shown);
}

void TestGetCodePage::noRentalWithUnusableLimit_data()
{
    QTest::addColumn<QString>("maxMobNum");
    QTest::addColumn<bool>("fromService"); // else put into the account record after the login
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("givenNumber"); // "指定号码", else "获取号码"
    const QString invalid = QStringLiteral("帐户的最大号码数无效，无法获取号码！");
    for (const bool given : {false, true}) {
        const char *way = given ? ", given number" : "";
        QTest::addRow("0 from the service%s", way)
            << "0" << true << QStringLiteral("帐户的最大号码数为0，无法获取号码！") << given;
        QTest::addRow("negative%s", way)
            << "-3" << false << QStringLiteral("帐户的最大号码数为-3，无法获取号码！") << given;
        QTest::addRow("not a number%s", way) << "abc" << false << invalid << given;
        QTest::addRow("decimal%s", way) << "5.5" << false << invalid << given;
        // The account figures could not be fetched.
        QTest::addRow("empty%s", way) << "" << false << invalid << given;
    }
}

void TestGetCodePage::noRentalWithUnusableLimit()
{
    QFETCH(QString, maxMobNum);
    QFETCH(bool, fromService);
    QFETCH(QString, message);
    QFETCH(bool, givenNumber);
    QVERIFY(fx.start());
    if (fromService)
        fx.server->db().exec("UPDATE users SET phonenum = ? WHERE name = ?",
                             {maxMobNum.toInt(), DemoUser});
    QVERIFY(fx.logIn());
    if (!fromService)
        currentUser.maxNumbers = maxMobNum;
    QCOMPARE(currentUser.maxNumbers, maxMobNum);

    // Opening the page says what is wrong; the projects are still listed.
    MessageBoxHook::clearSeen();
    QVERIFY(openPage(false));
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    QCOMPARE(page->countLimit(), 0);
    QCOMPARE(projectCombo()->itemText(0), QStringLiteral("共有4个项目"));

    // Neither way of renting sends anything; each says why.
    chooseProject("1001");
    MessageBoxHook::clearSeen();
    QTest::mouseClick(givenNumber ? givenNumberButton() : rentButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    QVERIFY(!frmGetOne()); // the given-number dialog never opened
    QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 0);
    QVERIFY(page->frames().isEmpty());
}

void TestGetCodePage::projectTextShownLiterally()
{
    logIn();
    const QString name = QStringLiteral("<b>淘宝</b>");
    const QString info = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\">说明");
    const QString url = QStringLiteral("http://127.0.0.1:9/reg?<b>a</b>");
    fx.server->addMethod("GetPros_User", [=](sim::Call &) -> QJsonValue {
        const QJsonObject a{{"PID", 1001},    {"PName", name}, {"Protype", "0"},
                            {"Cost", "1.00"}, {"Info", info},  {"PUrl", url}};
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"total", 1}, {"data", QJsonArray{a}}}).toJson());
    });
    QVERIFY(openPage());
    projectCombo()->setCurrentIndex(1);
    QCOMPARE(projectCombo()->itemText(1), name);
    const QString sep = QStringLiteral("\n");
    QCOMPARE(shownText(projectInfoLabel()), "项目ID：1001" + sep + "项目名称 :" + name + sep +
                                                "项目单价 :1.00" + sep + "项目说明 :" + info + sep);
    // The project's address in the link's tool tip.
    QCOMPARE(shownToolTip(registerLink()), url);
}

void TestGetCodePage::rentalReplyLost()
{
    logIn();
    QVERIFY(openPage());
    QSignalSpy stale(page.data(), &GetCodePage::accountFiguresStale);
    chooseProject("1001");
    // The service rents the number, and the reply is lost on the way.
    sim::Fault lost;
    lost.body = sim::Fault::Body::Drop;
    lost.times = 1;
    fx.server->setFault("GetMobileNum", lost);
    rentCount("1");
    QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 1);
    QCOMPARE(heldNumbers().size(), 1);
    QVERIFY(page->frames().isEmpty());
    // Not "try again": the user is told numbers may be held, and the figures
    // are fetched afresh.
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + GetCodePage::UnknownRentalText});
    QCOMPARE(stale.size(), 1);
    QCOMPARE(figuresChanged->size(), 0);
}

// The proxy is down: the rental never left, so nothing can be held. The
// user is told of the proxy, not that numbers may have been rented.
void TestGetCodePage::rentalStoppedByTheProxy()
{
    logIn();
    QVERIFY(openPage());
    QSignalSpy stale(page.data(), &GetCodePage::accountFiguresStale);
    chooseProject("1001");
    quint16 port = 0;
    {
        QTcpServer gone; // a port nothing listens on any more
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    ProxySettings dead;
    dead.mode = ProxySettings::Mode::Http;
    dead.host = QStringLiteral("127.0.0.1");
    dead.port = port;
    HttpTransport::instance()->setProxy(dead);
    rentCount("1");
    HttpTransport::instance()->setProxy(ProxySettings{});
    QVERIFY(fx.server->requestsFor("GetMobileNum").isEmpty());
    QCOMPARE(MessageBoxHook::seen(),
             QStringList{"提示|" +
                         NetworkProxy::unreachableText(QStringLiteral("127.0.0.1:%1").arg(port))});
    QCOMPARE(stale.size(), 0);
}

void TestGetCodePage::projectsFollowCollection()
{
    logIn();
    QVERIFY(openPage());
    chooseProject("1002");
    fx.server->clearRequests();
    // Collected elsewhere while the page is out of sight: loaded again when
    // it is shown, with the project chosen still chosen.
    page->hide();
    fx.server->db().exec("INSERT INTO collections (user, pid) VALUES (?, 1003)", {DemoUser});
    page->projectsChanged();
    QTest::qWait(20);
    QCOMPARE(fx.server->requestsFor("GetPros_User").size(), 0);
    page->show();
    QTRY_COMPARE(itemsOf(projectCombo()), (QStringList{"共有5个项目", "淘宝网", "京东商城",
                                                       "美团外卖", "陌陌交友", "支付宝实名"}));
    QCOMPARE(projectCombo()->currentText(), QStringLiteral("京东商城"));
    QCOMPARE(page->currentProject.projectId, QStringLiteral("1002"));
    // Shown now: loaded at once, with the filter in use and no question.
    searchEdit()->setText(QStringLiteral("美团"));
    QTest::mouseClick(searchButton(), Qt::LeftButton);
    fx.server->db().exec("DELETE FROM collections WHERE user = ? AND pid = 1003", {DemoUser});
    MessageBoxHook::clearSeen();
    page->projectsChanged();
    QTRY_COMPARE(itemsOf(projectCombo()), QStringList{"暂无记录"});
    QCOMPARE(fx.server->requestsFor("GetPros_User").size(), 3);
    QCOMPARE(bodyOf(fx.server->requestsFor("GetPros_User").last()).value("pname").toString(),
             QStringLiteral("美团"));
    QVERIFY(MessageBoxHook::seen().isEmpty());
}

void TestGetCodePage::search_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<PageKind>>("requested");
    QTest::addColumn<int>("chosenRow"); // 淘宝网, chosen before, stays chosen when listed
    const QString notFound = QStringLiteral("提示|没有相关的项目，是否立即添加一个项目？");
    const QList<PageKind> none;
    const QList<PageKind> addPage{PageKind::AddProject};
    QTest::newRow("match") << " 京东 " << false << 1 << QStringList{"共有1个项目", "京东商城"}
                           << QStringList{} << none << 0;
    QTest::newRow("match by Enter")
        << "支付" << true << 1 << QStringList{"共有1个项目", "支付宝实名"} << QStringList{} << none
        << 0;
    QTest::newRow("blank lists all")
        << "   " << false << 1
        << QStringList{"共有4个项目", "淘宝网", "京东商城", "陌陌交友", "支付宝实名"}
        << QStringList{} << none << 1;
    QTest::newRow("no match, OK opens the add-project page")
        << "不存在" << false << 1 << QStringList{"暂无记录"} << QStringList{notFound} << addPage
        << 0;
    QTest::newRow("no match by Enter, OK") << "不存在" << true << 1 << QStringList{"暂无记录"}
                                           << QStringList{notFound} << addPage << 0;
    QTest::newRow("no match, Cancel stays")
        << "不存在" << false << 2 << QStringList{"暂无记录"} << QStringList{notFound} << none << 0;
}

void TestGetCodePage::search()
{
    QFETCH(QString, key);
    QFETCH(bool, byEnter);
    QFETCH(int, answer);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);
    QFETCH(QList<PageKind>, requested);
    QFETCH(int, chosenRow);
    logIn();
    QVERIFY(openPage());
    projectCombo()->setCurrentIndex(1);
    searchEdit()->setText(key);
    MessageBoxHook::answerNext(answer);
    if (byEnter)
        QTest::keyClick(searchEdit(), Qt::Key_Return);
    else
        QTest::mouseClick(searchButton(), Qt::LeftButton);
    if (messages.isEmpty())
        MessageBoxHook::clearAnswers();

    const auto fav = fx.server->requestsFor("GetPros_User");
    QCOMPARE(fav.size(), 2);
    QCOMPARE(bodyOf(fav[1]).value("pname").toString(), key.trimmed());
    QCOMPARE(itemsOf(projectCombo()), rows);
    QCOMPARE(projectCombo()->currentIndex(), chosenRow);
    QCOMPARE(projectInfoLabel()->text().isEmpty(), chosenRow == 0);
    QCOMPARE(MessageBoxHook::seen(), messages);
    QCOMPARE(pagesRequested, requested);
    // The page is asked for only once the question has been answered.
    if (!requested.isEmpty())
        QCOMPARE(seenWhenRequested, messages);

    // Nothing can be rented from the header or the "暂无记录" row.
    if (chosenRow == 0) {
        QTest::mouseClick(rentButton(), Qt::LeftButton);
        QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 0);
    }
}

void TestGetCodePage::frameFollowsProjectType_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("projectType");
    QTest::addColumn<bool>("receives");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QStringList>("recvNumbers");
    QTest::newRow("receive") << "1001" << 0 << true << false << QStringList{};
    QTest::newRow("send") << "1005" << 1 << false << true
                          << QStringList{"1069000088", "1069000099"};
    QTest::newRow("both") << "1006" << 2 << true << true << QStringList{"95188"};
}

void TestGetCodePage::frameFollowsProjectType()
{
    QFETCH(QString, pid);
    QFETCH(int, projectType);
    QFETCH(bool, receives);
    QFETCH(bool, sends);
    QFETCH(QStringList, recvNumbers);
    logIn();
    QVERIFY(openPage());
    chooseProject(pid);
    QTest::mouseClick(rentButton(), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 1);
    NumberTaskFrame *f = page->frames()[0];
    QCOMPARE(f->projectType(), projectType);
    QCOMPARE(f->findChild<QGroupBox *>("groupBox")->title(), projectCombo()->currentText());
    for (const char *name : {"sendTextEdit", "sendButton", "recipientCombo"})
        QCOMPARE(f->findChild<QWidget *>(name)->isVisible(), sends);
    for (const char *name : {"smsText", "codePanel", "pollLink"})
        QCOMPARE(f->findChild<QWidget *>(name)->isVisible(), receives);
    auto *cborecv = f->findChild<QComboBox *>("recipientCombo");
    QCOMPARE(itemsOf(cborecv), recvNumbers);
    QCOMPARE(cborecv->currentIndex(), recvNumbers.isEmpty() ? -1 : 0);
    QCOMPARE(f->findChild<QTimer *>("pollTimer")->isActive(), receives);
}

void TestGetCodePage::wheelScrollsTaskArea()
{
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");
    rentCount("10");
    QCOMPARE(page->frames().size(), 10);
    QScrollBar *bar = taskArea()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);

    // A wheel turn over the project list scrolls the tasks, not the list.
    const int row = projectCombo()->currentIndex();
    auto turn = [&](QWidget *w, int delta) {
        const QPoint at = w->rect().center();
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    turn(projectCombo(), -120);
    QCOMPARE(bar->value(), bar->singleStep());
    QCOMPARE(projectCombo()->currentIndex(), row);
    turn(page->frames()[3]->findChild<QPlainTextEdit *>("smsText")->viewport(), -120);
    QCOMPARE(bar->value(), 2 * bar->singleStep());
    turn(projectInfoLabel(), 120);
    QCOMPARE(bar->value(), bar->singleStep());
}

void TestGetCodePage::failedListsLeavePlaceholders()
{
    logIn();
    fx.server->setFault("GetPros_User", sim::Fault{0, 500});
    fx.server->setFault("GetProvince", sim::Fault{0, 500});
    QVERIFY(openPage(false));
    QCOMPARE(itemsOf(projectCombo()), QStringList{"暂无记录"});
    QCOMPARE(itemsOf(provinceCombo()), QStringList{"不限"});
    QCOMPARE(itemsOf(cityCombo()), QStringList{"不限"});
    // No search text: nothing is asked.
    QVERIFY(MessageBoxHook::seen().isEmpty());
    QTest::mouseClick(rentButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|还没有选择项目，请选择项目后再继续操作！"});
    QCOMPARE(fx.server->requestsFor("GetMobileNum").size(), 0);

    // Once the service answers again, a search lists the projects.
    fx.server->clearFaults();
    QTest::mouseClick(searchButton(), Qt::LeftButton);
    QCOMPARE(projectCombo()->count(), 5);
}

// A project list that could not be fetched is not the account's list: the
// next showing of the page asks again (found by the chaos road, seed 101,
// step 993: "暂无记录" stayed after a lost reply though projects were
// collected).
void TestGetCodePage::failedProjectListLoadsWhenShownAgain()
{
    logIn();
    fx.server->setFault("GetPros_User", sim::Fault{0, 500, sim::Fault::Body::Normal, 1});
    QVERIFY(openPage(false));
    QCOMPARE(itemsOf(projectCombo()), QStringList{"暂无记录"});
    page->hide();
    page->show();
    QTRY_COMPARE(projectCombo()->count(), 5);
    QCOMPARE(fx.server->requestsFor("GetPros_User").size(), 2);
}

void TestGetCodePage::closingPageEndsTasks()
{
    logIn();
    QVERIFY(openPage());
    chooseProject("1001");
    rentCount("2");
    const QList<QPointer<NumberTaskFrame>> frames{page->frames()[0], page->frames()[1]};
    page->close();
    QTRY_VERIFY(page.isNull());
    for (const auto &f : frames)
        QVERIFY(f.isNull());
    // Closing the page releases nothing; a new page starts its numbering afresh.
    QCOMPARE(heldNumbers().size(), 2);
    QCOMPARE(fx.server->requestsFor("DisposeNum").size(), 0);
    QVERIFY(openPage());
    QCOMPARE(page->lastTaskId, 0);
    QVERIFY(page->frames().isEmpty());
}

void TestGetCodePage::pageInTheMainWindow()
{
    // The main window opens the page from its navigation bar, once, and
    // answers its signals: the user panel follows rentals and releases (of
    // all numbers and in a frame), a low balance opens the recharge page.
    QVERIFY(shell.start());
    QVERIFY(shell.logInAsDemo());
    auto *item = shell.control<QToolButton>("getCodeNavItem");
    auto *tabs = shell.control<QTabWidget>("pageTabs");
    auto *lockLabel = shell.control<QLabel>("lockedMoneyLabel");
    auto *moneyLabel = shell.control<QLabel>("balanceLabel");
    QVERIFY(item && item->isEnabled() && tabs && lockLabel && moneyLabel);
    QTest::mouseClick(item, Qt::LeftButton);
    page = qobject_cast<GetCodePage *>(shell.main->pageOf(PageKind::GetCode));
    QVERIFY(page);
    QCOMPARE(tabs->currentWidget(), page.data());
    QCOMPARE(tabs->tabText(0), QStringLiteral("获取验证码"));
    QCOMPARE(projectCombo()->count(), 5); // the first load ran
    QCOMPARE(page->countLimit(), 10);
    // The navigation item brings the same page back, loading nothing again.
    QTest::mouseClick(item, Qt::LeftButton);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(shell.server->requestsFor("GetPros_User").size(), 1);

    chooseProject("1001");
    rentCount("3");
    QCOMPARE(page->frames().size(), 3);
    QCOMPARE(lockLabel->text(), QStringLiteral("锁定金额： 3.00 元"));
    QCOMPARE(moneyLabel->text(), QStringLiteral("帐户余额:  100.00 元"));
    QTest::mouseClick(page->frames()[1]->findChild<QPushButton *>("releaseLink"), Qt::LeftButton);
    QCOMPARE(lockLabel->text(), QStringLiteral("锁定金额： 2.00 元"));
    MessageBoxHook::answerNext(1);
    QTest::mouseClick(releaseAllButton(), Qt::LeftButton);
    QCOMPARE(lockLabel->text(), QStringLiteral("锁定金额： 0.00 元"));
    QCOMPARE(heldNumbers(*shell.server).size(), 0);

    // 1.00 left: not enough for a number at 2.00. The recharge page opens
    // once the message has been read.
    shell.server->db().exec("UPDATE users SET money = 1 WHERE name = ?", {DemoUser});
    chooseProject("1006");
    const QStringList low{"提示|当前余额不足，是否马上充值？"};
    QCOMPARE(tabs->count(), 1);
    QStringList seenWhenOpened;
    shell.main->registerPage(PageKind::Recharge, {[&] {
                                                      seenWhenOpened = MessageBoxHook::seen();
                                                      auto *w = new QWidget;
                                                      w->setWindowTitle("在线充值");
                                                      return w;
                                                  },
                                                  {}});
    MessageBoxHook::clearSeen();
    QTest::mouseClick(rentButton(), Qt::LeftButton);
    QCOMPARE(seenWhenOpened, low);
    QCOMPARE(tabs->count(), 2);
    QVERIFY(shell.main->pageOf(PageKind::Recharge));
    QCOMPARE(shell.server->requestsFor("GetMobileNum").size(), 2);
}

QTEST_MAIN(TestGetCodePage)
#include "tst_getcodepage.moc"
