#include "FieldTyping.h"
#include "ProjectsFixture.h"
#include "gui/projects/AddProjectPage.h"

#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace projtest;

Q_DECLARE_METATYPE(sim::Fault::Body)

// The add-project page against the stand-in: the checks on leaving a field,
// the layout by project type, and what the submission sends.
class TestAddProjectPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void freshPageRefusesSubmission();
    void fieldChecks_data();
    void fieldChecks();
    void typeLayouts_data();
    void typeLayouts();
    void submitted();
    void refusals_data();
    void refusals();
    void useCountZeroBlocks();
    void numbersAsTyped_data();
    void numbersAsTyped();
    void overLongNameIsRefused();

private:
    AddProjectPage *openPage();
    // The user leaves a field (the focus moves on by Tab).
    static void leave(QWidget *w);
    // Types into a field and leaves it.
    void fill(const char *name, const QString &text);
    void fillNameAndAddress();
    int addProjectRequests() const { return int(fx.server->requestsFor("Add_Project").size()); }

    template <class T> T *control(const char *name) const
    {
        T *w = page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!w)
            qWarning("the add-project page has no %s", name);
        return w;
    }
    void submit() { QTest::mouseClick(control<QPushButton>("addButton"), Qt::LeftButton); }

    SessionFixture fx;
    QPointer<AddProjectPage> page;
    std::unique_ptr<QSignalSpy> closed;
};

const QString Refused = QStringLiteral("提示|输入信息有误，请检查信息是否输入正确！");

void TestAddProjectPage::initTestCase()
{
    MessageBoxHook::setAutoAnswer(1);
}

void TestAddProjectPage::init()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
}

void TestAddProjectPage::cleanup()
{
    closed.reset();
    delete page;
    fx.stop();
}

AddProjectPage *TestAddProjectPage::openPage()
{
    page = new AddProjectPage;
    page->setAttribute(Qt::WA_DeleteOnClose);
    closed = std::make_unique<QSignalSpy>(page.data(), &AddProjectPage::closed);
    page->show();
    MessageBoxHook::clearSeen();
    return page;
}

void TestAddProjectPage::leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

void TestAddProjectPage::fill(const char *name, const QString &text)
{
    QWidget *w = control<QWidget>(name);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(text);
    leave(w);
}

void TestAddProjectPage::fillNameAndAddress()
{
    fill("nameEdit", QStringLiteral("闲鱼拍卖"));
    fill("addressEdit", QStringLiteral("https://paimai.taobao.com"));
}

void TestAddProjectPage::freshPageRefusesSubmission()
{
    QVERIFY(openPage());
    QCOMPARE(page->windowTitle(), QStringLiteral("添加项目"));
    QCOMPARE(page->tagOf(control<QWidget>("nameEdit")), 1);
    QCOMPARE(page->tagOf(control<QWidget>("addressEdit")), 1);
    submit();
    QCOMPARE(MessageBoxHook::seen(), QStringList{Refused});
    QCOMPARE(addProjectRequests(), 0);
    QCOMPARE(closed->size(), 0);
}

void TestAddProjectPage::fieldChecks_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("name blank") << QByteArray("nameEdit") << "   " << 1
                                << QStringList{"提示|项目名称不能为空！"};
    QTest::newRow("name") << QByteArray("nameEdit") << "拍卖" << 0 << QStringList{};
    // A longer paste is kept whole and refused with a word, never cut.
    QTest::newRow("name pasted too long") << QByteArray("nameEdit") << QString(51, u'拍') << 1
                                          << QStringList{"提示|项目名称不能超过50个字符！"};
    QTest::newRow("address pasted too long")
        << QByteArray("addressEdit") << "https://" + QString(250, u'a') << 1
        << QStringList{"提示|项目网址不能超过255个字符！"};
    QTest::newRow("address empty")
        << QByteArray("addressEdit") << "" << 1 << QStringList{"提示|项目网址不能为空！"};
    QTest::newRow("address") << QByteArray("addressEdit") << "https://a.example" << 0
                             << QStringList{};
    QTest::newRow("content blank")
        << QByteArray("smsContentEdit") << " \n " << 1 << QStringList{"提示|短信内容不能为空！"};
    QTest::newRow("content") << QByteArray("smsContentEdit") << "【拍卖】验证码123456" << 0
                             << QStringList{};
    // Hidden with 收短信: never checked.
    QTest::newRow("receiving numbers while hidden")
        << QByteArray("receivingNumbersEdit") << "" << 0 << QStringList{};
}

void TestAddProjectPage::fieldChecks()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(int, tag);
    QFETCH(QStringList, shown);
    QVERIFY(openPage());
    fill(field.constData(), text);
    QCOMPARE(page->tagOf(control<QWidget>(field.constData())), tag);
    QCOMPARE(MessageBoxHook::seen(), shown);
    QVERIFY(page->findChild<QLabel *>(QString::fromLatin1(field + "Mark")));
}

void TestAddProjectPage::typeLayouts_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("filled"); // memos filled and left after the type changes
    QTest::addColumn<bool>("mobShown");
    QTest::addColumn<bool>("contShown");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("recvdata");
    QTest::newRow("收短信 from the start, content never typed")
        << QList<int>{} << QStringList{} << false << true << true << "";
    QTest::newRow("发短信 and back: content wanted again")
        << QList<int>{1, 0} << QStringList{} << false << true << false << "";
    QTest::newRow("发短信 and back, content filled")
        << QList<int>{1, 0} << QStringList{"smsContentEdit"} << false << true << true << "";
    QTest::newRow("发短信 without numbers")
        << QList<int>{1} << QStringList{} << true << false << false << "";
    QTest::newRow("发短信 with numbers") << QList<int>{1} << QStringList{"receivingNumbersEdit"}
                                         << true << false << true << "1069000088,1069000099";
    QTest::newRow("收发短信 wants both")
        << QList<int>{2} << QStringList{"receivingNumbersEdit"} << true << true << false << "";
    QTest::newRow("收发短信 with both")
        << QList<int>{2} << QStringList{"receivingNumbersEdit", "smsContentEdit"} << true << true
        << true << "1069000088,1069000099";
}

void TestAddProjectPage::typeLayouts()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, filled);
    QFETCH(bool, mobShown);
    QFETCH(bool, contShown);
    QFETCH(bool, accepted);
    QFETCH(QString, recvdata);
    QVERIFY(openPage());
    fillNameAndAddress();
    for (int t : types)
        control<QComboBox>("typeCombo")->setCurrentIndex(t);
    for (const QString &name : filled)
        fill(qPrintable(name), name == "receivingNumbersEdit"
                                   ? QStringLiteral("1069000088\n1069000099\n")
                                   : QStringLiteral("【拍卖】验证码123456"));
    QCOMPARE(control<QWidget>("receivingNumbersEdit")->isVisible(), mobShown);
    QCOMPARE(control<QWidget>("receivingNumbersLabel")->isVisible(), mobShown);
    QCOMPARE(control<QWidget>("receivingNumbersTipLabel")->isVisible(), mobShown);
    QCOMPARE(control<QWidget>("smsContentEdit")->isVisible(), contShown);
    QCOMPARE(control<QWidget>("smsContentLabel")->isVisible(), contShown);
    QCOMPARE(control<QWidget>("smsContentTipLabel")->isVisible(), contShown);
    MessageBoxHook::clearSeen();
    submit();
    QCOMPARE(addProjectRequests(), accepted ? 1 : 0);
    if (!accepted) {
        QCOMPARE(MessageBoxHook::seen(), QStringList{Refused});
        return;
    }
    const QJsonObject sent = bodiesFor(*fx.server, "Add_Project").first();
    QCOMPARE(sent.value("protype").toString(), QString::number(types.isEmpty() ? 0 : types.last()));
    QCOMPARE(sent.value("recvdata").toString(), recvdata);
}

void TestAddProjectPage::submitted()
{
    QVERIFY(openPage());
    fill("nameEdit", QStringLiteral(" 闲鱼拍卖 "));
    fill("addressEdit", QStringLiteral("https://paimai.taobao.com"));
    control<QSpinBox>("useCountSpinBox")->setValue(3);
    leave(control<QWidget>("useCountSpinBox"));
    control<QDoubleSpinBox>("priceSpinBox")->setValue(1.5);
    leave(control<QWidget>("priceSpinBox"));
    control<QComboBox>("typeCombo")->setCurrentIndex(2);
    fill("receivingNumbersEdit", QStringLiteral("95188\n"));
    fill("smsContentEdit", QStringLiteral("【闲鱼】验证码654321，您正在参与拍卖。"));
    control<QPlainTextEdit>("descriptionEdit")->setPlainText(QStringLiteral("App 内注册"));
    QSignalSpy added(page.data(), &AddProjectPage::projectAdded);
    submit();
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().first().toString(), QStringLiteral(" 闲鱼拍卖 "));

    const auto sent = bodiesFor(*fx.server, "Add_Project");
    QCOMPARE(sent.size(), 1);
    // Texts go as typed, not trimmed.
    QCOMPARE(sent[0], QJsonObject({{"pro_name", " 闲鱼拍卖 "},
                                   {"pro_address", "https://paimai.taobao.com"},
                                   {"pro_msg", "【闲鱼】验证码654321，您正在参与拍卖。"},
                                   {"pro_info", "App 内注册"},
                                   {"pro_count", "3"},
                                   {"protype", "2"},
                                   {"recvdata", "95188"},
                                   {"cost", "1.50"}}));
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|申请新的项目成功，请等待申核！！"});
    QCOMPARE(closed->size(), 1);
    QTRY_VERIFY(!page);
    const QVariantMap row = fx.server->db().row("SELECT * FROM projects WHERE name = '闲鱼拍卖'");
    QCOMPARE(row.value("state").toInt(), 0); // under review
    QCOMPARE(row.value("creator").toString(), QStringLiteral("demo@1"));
    QCOMPARE(row.value("recvmob").toString(), QStringLiteral("95188"));
    QCOMPARE(row.value("usecount").toInt(), 3);
}

void TestAddProjectPage::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<sim::Fault::Body>("body");
    QTest::addColumn<QString>("shown");
    // Whether the service took the application although its reply was lost.
    QTest::addColumn<bool>("applied");
    const QString busy = QStringLiteral("网络连接超时或服务器忙，请重新再试！");
    QTest::newRow("-3 name exists, case ignored")
        << "淘宝网" << true << 0 << sim::Fault::Body::Normal
        << "项目已存在，可在项目管理里面搜索项目并收藏!" << false;
    QTest::newRow("other: not logged in")
        << "闲鱼拍卖" << false << 0 << sim::Fault::Body::Normal << "申请失败！" << false;
    QTest::newRow("HTTP 503") << "闲鱼拍卖" << true << 503 << sim::Fault::Body::Normal << busy
                              << false;
    QTest::newRow("not JSON") << "闲鱼拍卖" << true << 0 << sim::Fault::Body::NonJson << busy
                              << true;
    QTest::newRow("empty") << "闲鱼拍卖" << true << 0 << sim::Fault::Body::Empty << busy << true;
}

void TestAddProjectPage::refusals()
{
    QFETCH(QString, name);
    QFETCH(bool, loggedIn);
    QFETCH(int, status);
    QFETCH(sim::Fault::Body, body);
    QFETCH(QString, shown);
    QFETCH(bool, applied);
    if (!loggedIn) {
        delete serviceClient;
        serviceClient = new ServiceClient();
        serviceClient->setHost(serviceBaseUrl);
    }
    QVERIFY(openPage());
    fill("nameEdit", name);
    fill("addressEdit", QStringLiteral("https://x.example"));
    fill("smsContentEdit", QStringLiteral("【X】验证码123456"));
    sim::Fault fault;
    fault.status = status;
    fault.body = body;
    if (status || body != sim::Fault::Body::Normal)
        fx.server->setFault("Add_Project", fault);
    MessageBoxHook::clearSeen();
    submit();
    QCOMPARE(addProjectRequests(), 1);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + shown});
    // Nothing typed is lost, and the page stays.
    QVERIFY(page);
    QCOMPARE(closed->size(), 0);
    QCOMPARE(control<QLineEdit>("nameEdit")->text(), name);
    QCOMPARE(control<QPlainTextEdit>("smsContentEdit")->toPlainText(),
             QStringLiteral("【X】验证码123456"));
    QCOMPARE(fx.server->db().value("SELECT COUNT(*) FROM projects").toInt(), applied ? 9 : 8);
}

void TestAddProjectPage::useCountZeroBlocks()
{
    QVERIFY(openPage());
    fillNameAndAddress();
    auto *count = control<QSpinBox>("useCountSpinBox");
    QCOMPARE(count->value(), 1);
    count->setValue(0);
    MessageBoxHook::clearSeen();
    leave(count);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|使用次数必须大于0"});
    QCOMPARE(page->tagOf(count), 1);
    submit();
    QCOMPARE(addProjectRequests(), 0);
    count->setValue(2);
    leave(count);
    QCOMPARE(page->tagOf(count), 0);
    submit();
    QCOMPARE(addProjectRequests(), 1);
    QCOMPARE(bodiesFor(*fx.server, "Add_Project")[0].value("pro_count").toString(),
             QStringLiteral("2"));
    // Three digits at most.
    QCOMPARE(count->maximum(), 999);
}

void TestAddProjectPage::numbersAsTyped_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // the field after leaving it
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("sent"); // the request member; empty: refused
    const QString priceRange = QStringLiteral("提示|项目单价必须在0.1到999之间！");
    // A price of 99999 is refused, never sent as 999.
    QTest::newRow("price 99999") << QByteArray("priceSpinBox") << "99999"
                                 << "99999.00" << QStringList{priceRange} << "";
    QTest::newRow("price 1000") << QByteArray("priceSpinBox") << "1000"
                                << "1000.00" << QStringList{priceRange} << "";
    QTest::newRow("price cleared") << QByteArray("priceSpinBox") << ""
                                   << "" << QStringList{} << "";
    QTest::newRow("price below 0.1") << QByteArray("priceSpinBox") << "0.05"
                                     << "0.05" << QStringList{} << "";
    QTest::newRow("price 999") << QByteArray("priceSpinBox") << "999"
                               << "999.00" << QStringList{} << "999.00";
    QTest::newRow("price 12.5") << QByteArray("priceSpinBox") << "12.5"
                                << "12.50" << QStringList{} << "12.50";
    QTest::newRow("count cleared") << QByteArray("useCountSpinBox") << ""
                                   << "" << QStringList{"提示|使用次数必须大于0"} << "";
    QTest::newRow("count 999") << QByteArray("useCountSpinBox") << "999"
                               << "999" << QStringList{} << "999";
}

void TestAddProjectPage::numbersAsTyped()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, messages);
    QFETCH(QString, sent);
    QVERIFY(openPage());
    fillNameAndAddress();
    auto *box = control<QAbstractSpinBox>(field.constData());
    typeOver(box, typed);
    MessageBoxHook::clearSeen();
    leave(box);
    QCOMPARE(box->text(), shown);
    QCOMPARE(MessageBoxHook::seen(), messages);
    QCOMPARE(page->tagOf(box), sent.isEmpty() ? 1 : 0);
    submit();
    QCOMPARE(addProjectRequests(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty())
        QCOMPARE(bodiesFor(*fx.server, "Add_Project")[0]
                     .value(field == "priceSpinBox" ? "cost" : "pro_count")
                     .toString(),
                 sent);
}

// A longer name (a paste) is kept whole and refused with a word; it is never
// cut without the user knowing.
void TestAddProjectPage::overLongNameIsRefused()
{
    QVERIFY(openPage());
    auto *name = control<QLineEdit>("nameEdit");
    name->setText(QString(60, QChar(u'名')));
    QCOMPARE(name->text().size(), 60);
    leave(name);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|项目名称不能超过50个字符！"});
    fill("addressEdit", QStringLiteral("https://long.example"));
    submit();
    QCOMPARE(addProjectRequests(), 0);
    name->setText(QString(50, QChar(u'名')));
    leave(name);
    submit();
    QCOMPARE(fx.server->db()
                 .value("SELECT COUNT(*) FROM projects WHERE name = ?", {QString(50, QChar(u'名'))})
                 .toInt(),
             1);
    // The service keeps no longer names either.
    ProjectApplicationParams p;
    p.projectName = QString(51, QChar(u'名'));
    p.projectAddress = QStringLiteral("https://long.example");
    p.useCount = QStringLiteral("1");
    p.projectType = QStringLiteral("0");
    QVERIFY(!serviceClient->applyForProject(p));
    QCOMPARE(serviceClient->errorMessage, QStringLiteral("申请失败！"));
}

QTEST_MAIN(TestAddProjectPage)
#include "tst_addprojectpage.moc"
