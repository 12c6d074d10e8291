#include "FundsFixture.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/RechargePage.h"
#include "gui/funds/TransferDialogs.h"
#include "gui/records/RecordsPages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace funds_test;

// One road through the main window: recharge, see it in the user panel and
// the deposits, be refused the same order again, transfer to the card
// merchant, and find a received SMS among the SMS records.
class TestFundsRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void navigationItemsEnabled();
    void rechargeTransferAndRecords();

private:
    QWidget *open(const char *navItem);
    LoginFixture fx;
};

void TestFundsRoad::initTestCase()
{
    MsgBoxHook::setAutoAnswer(1);
    TfmMain::forceTrayAvailable(true);
    QVERIFY(fx.start());
    // The program makes the transfer dialog at start, owned by the main window.
    fmToUser = new TfmToUser(fx.main.get());
    QVERIFY(fx.logInAsDemo());
}

void TestFundsRoad::cleanupTestCase()
{
    ++generation();
    fx.stop();
    TfmMain::forceTrayAvailable(std::nullopt);
}

QWidget *TestFundsRoad::open(const char *navItem)
{
    auto *item = fx.control<QToolButton>(navItem);
    if (!item || !item->isEnabled())
        return nullptr;
    QTest::mouseClick(item, Qt::LeftButton);
    return fx.control<QTabWidget>("RzPageControl1")->currentWidget();
}

void TestFundsRoad::navigationItemsEnabled()
{
    for (const char *name :
         {"RzGroup4Items0", "RzGroup4Items2", "RzGroup3Items1", "RzGroup3Items4"})
        QVERIFY2(fx.control<QToolButton>(name)->isEnabled(), name);
}

void TestFundsRoad::rechargeTransferAndRecords()
{
    sim::SimServer &server = *fx.server;
    auto *balance = fx.control<QLabel>("lbMoney");
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  100.00 元"));

    // Recharge with a paid order: the user panel shows the new balance.
    auto *pay = qobject_cast<TFmPay *>(open("RzGroup3Items1"));
    QVERIFY(pay);
    QCOMPARE(pay->payType(), 1);
    const QString order = QStringLiteral("2015052800040011100430018085423");
    child<QLineEdit>(pay, "RzEdit1")->setText(order);
    QTest::mouseClick(child<QPushButton>(pay, "RzButton1"), Qt::LeftButton);
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  150.00 元"));
    QCOMPARE(fx.control<QLabel>("lbUser")->text(), QStringLiteral("用   户   名:  demo"));

    // ...and "资金记录" lists the deposit first.
    auto *money = qobject_cast<TfmMoneRecord *>(open("RzGroup4Items0"));
    QVERIFY(money);
    auto *deposits = child<QTreeWidget>(money->listOf(records::RecordKind::Deposit), "RzListView1");
    QCOMPARE(deposits->topLevelItem(0)->text(0), order);
    QCOMPARE(deposits->topLevelItem(0)->text(2), QStringLiteral("50.00"));

    // The same order again is refused and credits nothing.
    QCOMPARE(open("RzGroup3Items1"), pay); // the open page, not a second one
    MsgBoxHook::clearSeen();
    QTest::mouseClick(child<QPushButton>(pay, "RzButton1"), Qt::LeftButton);
    QCOMPARE(MsgBoxHook::seen().size(), 1);
    QVERIFY(MsgBoxHook::seen().first().startsWith(QStringLiteral("提示|该订单号已被充值过")));
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  150.00 元"));

    // Transfer 50 to the card merchant from the user-management page.
    auto *users = qobject_cast<TFmChangePwd *>(open("RzGroup3Items4"));
    QVERIFY(users);
    onModal<TfmToUser>([](TfmToUser *d) {
        child<QLineEdit>(d, "rzdtUser")->setText(QStringLiteral("kashang"));
        child<QSpinBox>(d, "rznmrcdtMoney")->setValue(50);
        child<QLineEdit>(d, "rzdtPwd")->setText(QLatin1String(Demo.safePassword));
        QTest::mouseClick(child<QPushButton>(d, "rzbtn1"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(users, "RzButton2"), Qt::LeftButton);
    QCOMPARE(column(server, "demo", "money"), 100.0);
    QCOMPARE(column(server, "kashang", "money"), 70.0);
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  100.00 元"));
    QCOMPARE(child<QLabel>(users, "lbUserMoney")->text(), QStringLiteral("帐户余额：100.00 元"));

    // Rent a number, let its SMS arrive, and find it in "短信记录".
    server.setSmsDelayMs(30);
    const tRentResult rented =
        CodeClient->GetMobNum(tGetMobParam{"0", "1001", "0", "", "0", "0", "0", "0", "1"});
    QVERIFY(rented.rented());
    QTest::qWait(60);
    auto *sms = qobject_cast<TFmList *>(open("RzGroup4Items2"));
    QVERIFY(sms);
    auto *view = child<QTreeWidget>(sms, "RzListView1");
    QVERIFY(view->topLevelItemCount() >= 1);
    QCOMPARE(view->topLevelItem(0)->text(0), rented.numbers.first());
    const QString text = server.db()
                             .value("SELECT text FROM sms_records WHERE mob = ? AND rental > 0",
                                    {rented.numbers.first()})
                             .toString();
    QVERIFY(!text.isEmpty());
    QCOMPARE(view->topLevelItem(0)->text(1), text);
    QCOMPARE(view->topLevelItem(0)->text(2), QStringLiteral("淘宝网"));
    // No box showed a safe password on the way.
    QVERIFY(neverShown(QLatin1String(Demo.safePassword)));
}

QTEST_MAIN(TestFundsRoad)
#include "tst_fundsroad.moc"
