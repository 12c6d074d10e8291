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
    MessageBoxHook::setAutoAnswer(1);
    MainWindow::forceTrayAvailable(true);
    QVERIFY(fx.start());
    // The program makes the transfer dialog at start, owned by the main window.
    transferDialog = new UserTransferDialog(fx.main.get());
    QVERIFY(fx.logInAsDemo());
}

void TestFundsRoad::cleanupTestCase()
{
    ++generation();
    fx.stop();
    MainWindow::forceTrayAvailable(std::nullopt);
}

QWidget *TestFundsRoad::open(const char *navItem)
{
    auto *item = fx.control<QToolButton>(navItem);
    if (!item || !item->isEnabled())
        return nullptr;
    QTest::mouseClick(item, Qt::LeftButton);
    return fx.control<QTabWidget>("pageTabs")->currentWidget();
}

void TestFundsRoad::navigationItemsEnabled()
{
    for (const char *name :
         {"moneyRecordsNavItem", "smsRecordsNavItem", "rechargeNavItem", "userManagementNavItem"})
        QVERIFY2(fx.control<QToolButton>(name)->isEnabled(), name);
}

void TestFundsRoad::rechargeTransferAndRecords()
{
    sim::SimServer &server = *fx.server;
    auto *balance = fx.control<QLabel>("balanceLabel");
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  100.00 元"));

    // Recharge with a paid order: the user panel shows the new balance.
    auto *pay = qobject_cast<RechargePage *>(open("rechargeNavItem"));
    QVERIFY(pay);
    QCOMPARE(pay->payType(), 1);
    const QString order = QStringLiteral("2015052800040011100430018085423");
    child<QLineEdit>(pay, "orderEdit")->setText(order);
    QTest::mouseClick(child<QPushButton>(pay, "rechargeButton"), Qt::LeftButton);
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  150.00 元"));
    QCOMPARE(fx.control<QLabel>("userLabel")->text(), QStringLiteral("用   户   名:  demo"));

    // ...and "资金记录" lists the deposit first.
    auto *money = qobject_cast<MoneyRecordsPage *>(open("moneyRecordsNavItem"));
    QVERIFY(money);
    auto *deposits = child<QTreeWidget>(money->listOf(records::RecordKind::Deposit), "recordTree");
    QCOMPARE(deposits->topLevelItem(0)->text(0), order);
    QCOMPARE(deposits->topLevelItem(0)->text(2), QStringLiteral("50.00"));

    // The same order again is refused and credits nothing.
    QCOMPARE(open("rechargeNavItem"), pay); // the open page, not a second one
    MessageBoxHook::clearSeen();
    QTest::mouseClick(child<QPushButton>(pay, "rechargeButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().size(), 1);
    QVERIFY(MessageBoxHook::seen().first().startsWith(QStringLiteral("提示|该订单号已被充值过")));
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  150.00 元"));

    // Transfer 50 to the card merchant from the user-management page.
    auto *users = qobject_cast<AccountPage *>(open("userManagementNavItem"));
    QVERIFY(users);
    onModal<UserTransferDialog>([](UserTransferDialog *d) {
        child<QLineEdit>(d, "recipientEdit")->setText(QStringLiteral("kashang"));
        child<QSpinBox>(d, "amountSpinBox")->setValue(50);
        child<QLineEdit>(d, "safePasswordEdit")->setText(QLatin1String(Demo.safePassword));
        QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(users, "transferButton"), Qt::LeftButton);
    QCOMPARE(column(server, "demo", "money"), 100.0);
    QCOMPARE(column(server, "kashang", "money"), 70.0);
    QCOMPARE(balance->text(), QStringLiteral("帐户余额:  100.00 元"));
    QCOMPARE(child<QLabel>(users, "accountBalanceLabel")->text(),
             QStringLiteral("帐户余额：100.00 元"));

    // Rent a number, let its SMS arrive, and find it in "短信记录".
    server.setSmsDelayMs(30);
    const RentResult rented =
        serviceClient->rentNumbers(RentParams{"0", "1001", "0", "", "0", "0", "0", "0", "1"});
    QVERIFY(rented.rented());
    QTest::qWait(60);
    auto *sms = qobject_cast<RecordList *>(open("smsRecordsNavItem"));
    QVERIFY(sms);
    auto *view = child<QTreeWidget>(sms, "recordTree");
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
