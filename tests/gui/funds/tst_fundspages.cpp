#include "FieldTyping.h"
#include "FundsFixture.h"
#include "core/funds/AccountRefresh.h"
#include "core/service/BackgroundRequest.h"
#include "gui/funds/AccountPage.h"
#include "gui/funds/AmountPrompt.h"
#include "gui/funds/RechargePage.h"
#include "gui/funds/TransferDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest/qtestspontaneevent.h>

using namespace funds_test;
using sim::Fault;

// The user-management and recharge pages against the stand-in: what the
// user sees, what the service received, and the balances on both sides.
class TestFundsPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void accountShown();
    void frozenDuringSession();
    void contactChangeWaitsForARead();
    void secretsNeverInClear();
    void changeButtonFollowsFields();
    void contactChange_data();
    void contactChange();
    void passwordChecks_data();
    void passwordChecks();
    void passwordChanged_data();
    void passwordChanged();
    void transfer_data();
    void transfer();
    void transferDoubleClick();
    void replyOfAnotherShape_data();
    void replyOfAnotherShape();
    void commissionThreshold_data();
    void commissionThreshold();
    void conversion_data();
    void conversion();
    void withdrawal_data();
    void withdrawal();
    void rechargeShortcut();
    void amountAsTyped_data();
    void amountAsTyped();
    void unknownOutcome_data();
    void unknownOutcome();
    void dialogSecretsGo();
    void pageSecretsGo();
    void longContactsShownWhole();
    void userPageShownAgainFetches();
    void backgroundRefresh();
    void refreshOlderThanFigures_data();
    void refreshOlderThanFigures();
    void orderFieldKeys();

    void payAccounts();
    void copyAccount();
    void recharge_data();
    void recharge();
    void sameOrderTwice();
    void rechargeReplyLost();
    void orderKeyFilter();
    void failedAccountFetch();

private:
    void start(const Account &who);
    AccountPage *openUserPage();
    RechargePage *openPayPage();
    // Fills the transfer dialog and presses "提交"; closes it when it stays up.
    void driveTransfer(const QString &to, int amount, const QString &safePwd);

    SessionFixture fx;
    QPointer<AccountPage> userPage;
    QPointer<RechargePage> payPage;
};

void TestFundsPages::initTestCase()
{
    // Every box not answered ahead is answered with OK, so no test can hang.
    MessageBoxHook::setAutoAnswer(1);
}

void TestFundsPages::cleanup()
{
    ++generation();
    MessageBoxHook::clearAnswers();
    AmountPromptHook::clearAnswers();
    AmountPromptHook::clearAsked();
    delete userPage;
    delete payPage;
    delete transferDialog;
    fx.stop();
}

void TestFundsPages::start(const Account &who)
{
    QVERIFY(fx.start());
    QVERIFY(logInAs(who));
    fx.server->clearRequests();
}

AccountPage *TestFundsPages::openUserPage()
{
    userPage = new AccountPage;
    userPage->setAttribute(Qt::WA_DeleteOnClose);
    userPage->show();
    userPage->showUserInfo();
    MessageBoxHook::clearSeen();
    return userPage;
}

RechargePage *TestFundsPages::openPayPage()
{
    payPage = new RechargePage;
    payPage->show();
    payPage->fetchPayAccounts();
    MessageBoxHook::clearSeen();
    return payPage;
}

void TestFundsPages::driveTransfer(const QString &to, int amount, const QString &safePwd)
{
    onModal<UserTransferDialog>([to, amount, safePwd](UserTransferDialog *d) {
        child<QLineEdit>(d, "recipientEdit")->setText(to);
        auto *box = child<QSpinBox>(d, "amountSpinBox");
        box->selectAll();
        QTest::keyClicks(box, QString::number(amount));
        child<QLineEdit>(d, "safePasswordEdit")->setText(safePwd);
        QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
        if (d->isVisible())
            d->reject();
    });
}

// ---- user management ----------------------------------------------------------

void TestFundsPages::accountShown()
{
    start(Merchant);
    openUserPage();
    QSignalSpy figures(userPage.data(), &AccountPage::accountFiguresChanged);
    userPage->showUserInfo();
    QCOMPARE(figures.size(), 1);
    QCOMPARE(child<QLabel>(userPage, "userTypeLabel")->text(), QStringLiteral("帐户类型：卡商"));
    QCOMPARE(child<QLabel>(userPage, "accountBalanceLabel")->text(),
             QStringLiteral("帐户余额：20.00 元"));
    QCOMPARE(child<QLabel>(userPage, "commissionLabel")->text(),
             QStringLiteral("分成余额：300.00 元"));
    QCOMPARE(child<QLabel>(userPage, "levelLabel")->text(), QStringLiteral("会员等级：5"));
    QCOMPARE(child<QLabel>(userPage, "accountPointsLabel")->text(),
             QStringLiteral("会员积分：800"));
    QCOMPARE(child<QLabel>(userPage, "numbersLabel")->text(), QStringLiteral("可用号码：20"));
    QCOMPARE(child<QLineEdit>(userPage, "accountUserEdit")->text(), QStringLiteral("kashang"));
    QCOMPARE(child<QLineEdit>(userPage, "accountMobileEdit")->text(),
             QStringLiteral("13900000000"));
    QCOMPARE(child<QLineEdit>(userPage, "accountQqEdit")->text(), QStringLiteral("20002"));
    QCOMPARE(child<QLineEdit>(userPage, "accountEmailEdit")->text(),
             QStringLiteral("kashang@example.com"));
    QCOMPARE(child<QLineEdit>(userPage, "stateEdit")->text(), QStringLiteral("正常使用"));
    QCOMPARE(currentUser.commission, QStringLiteral("300.00"));

    // A failed read keeps what is shown: blanks are not the service's
    // figures, and "修改信息" would write them back.
    const QString money = currentUser.money;
    const QString moneyShown = child<QLabel>(userPage, "accountBalanceLabel")->text();
    Fault broken;
    broken.status = 500;
    fx.server->setFault("GetUserInfo", broken);
    userPage->showUserInfo();
    QCOMPARE(currentUser.money, money);
    QCOMPARE(currentUser.commission, QStringLiteral("300.00"));
    QCOMPARE(child<QLabel>(userPage, "accountBalanceLabel")->text(), moneyShown);
    QCOMPARE(child<QLineEdit>(userPage, "accountMobileEdit")->text(),
             QStringLiteral("13900000000"));
    QCOMPARE(child<QLineEdit>(userPage, "accountQqEdit")->text(), QStringLiteral("20002"));
}

// The service froze the account while it was logged in: the next read shows
// it on the user page.
void TestFundsPages::frozenDuringSession()
{
    start(Demo);
    openUserPage();
    userPage->showUserInfo();
    auto *state = child<QLineEdit>(userPage, "stateEdit");
    QCOMPARE(state->text(), QStringLiteral("正常使用"));
    QVERIFY(fx.server->setAccountFrozen(QStringLiteral("demo"), true));
    userPage->showUserInfo();
    QCOMPARE(state->text(), QStringLiteral("冻结"));
    QCOMPARE(currentUser.userState, QStringLiteral("冻结"));
    QCOMPARE(child<QLabel>(userPage, "accountBalanceLabel")->text(),
             QStringLiteral("帐户余额：100.00 元"));
    QVERIFY(fx.server->setAccountFrozen(QStringLiteral("demo"), false));
    userPage->showUserInfo();
    QCOMPARE(state->text(), QStringLiteral("正常使用"));
}

// Until the account has been read, the contact fields hold nothing of the
// service's: "修改信息" stays off, whatever is typed.
void TestFundsPages::contactChangeWaitsForARead()
{
    start(Demo);
    Fault broken;
    broken.status = 500;
    fx.server->setFault("GetUserInfo", broken);
    openUserPage();
    auto *email = child<QLineEdit>(userPage, "accountEmailEdit");
    auto *change = child<QPushButton>(userPage, "changeContactButton");
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("new@example.com"));
    QVERIFY(!change->isEnabled());
    fx.server->clearFaults();
    userPage->showUserInfo();
    QTest::keyClicks(email, QStringLiteral("x"));
    QVERIFY(change->isEnabled());
}

void TestFundsPages::secretsNeverInClear()
{
    start(Demo);
    openUserPage();
    for (const char *name :
         {"safePasswordEdit", "oldPasswordEdit", "newPasswordEdit", "repeatPasswordEdit"})
        QVERIFY2(child<QLineEdit>(userPage, name)->echoMode() == QLineEdit::Password, name);
    UserTransferDialog transfer;
    QCOMPARE(child<QLineEdit>(&transfer, "safePasswordEdit")->echoMode(), QLineEdit::Password);
    WithdrawDialog withdrawal;
    QCOMPARE(child<QLineEdit>(&withdrawal, "safePasswordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(userPage, "newPasswordEdit")->maxLength(), 20);
}

void TestFundsPages::changeButtonFollowsFields()
{
    start(Demo);
    openUserPage();
    auto *change = child<QPushButton>(userPage, "changeContactButton");
    userPage->showUserInfo(); // the same texts again: nothing changes
    QVERIFY(!change->isEnabled());
    child<QLineEdit>(userPage, "accountQqEdit")->setText(QStringLiteral("  "));
    QVERIFY(!change->isEnabled());
    child<QLineEdit>(userPage, "accountQqEdit")->setText(QStringLiteral("12345"));
    QVERIFY(change->isEnabled());
    // The safe password field answers for the e-mail field.
    child<QLineEdit>(userPage, "accountEmailEdit")->setText(QString());
    QVERIFY(!change->isEnabled());
    child<QLineEdit>(userPage, "safePasswordEdit")->setText(QStringLiteral("8"));
    QVERIFY(!change->isEnabled());
}

void TestFundsPages::contactChange_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("safePwd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("stored"); // the e-mail the service keeps

    QTest::newRow("changed") << "new@example.com"
                             << "888888"
                             << "用户信息修改成功！" << true << "new@example.com";
    QTest::newRow("no safe password") << "new@example.com"
                                      << "  "
                                      << "安全密码不能为空！" << false << "demo@example.com";
    QTest::newRow("wrong safe password") << "new@example.com"
                                         << "123123"
                                         << "安全密码不正确！" << true << "demo@example.com";
    QTest::newRow("refused data") << "x"
                                  << "888888"
                                  << "修改失败！" << true << "demo@example.com";
}

void TestFundsPages::contactChange()
{
    QFETCH(QString, email);
    QFETCH(QString, safePwd);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QFETCH(QString, stored);
    start(Demo);
    openUserPage();
    child<QLineEdit>(userPage, "accountEmailEdit")->setText(email);
    child<QLineEdit>(userPage, "safePasswordEdit")->setText(safePwd);
    QTest::mouseClick(child<QPushButton>(userPage, "changeContactButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().last(), QStringLiteral("提示|") + message);
    QCOMPARE(fx.server->requestsFor("ChangeInfo").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(lastBody(*fx.server, "ChangeInfo"), QJsonObject({{"QQ", "10001"},
                                                                  {"Email", email},
                                                                  {"Phone", "13800000000"},
                                                                  {"safepwd", safePwd},
                                                                  {"imgcode", ""}}));
    QCOMPARE(fx.server->db().value("SELECT email FROM users WHERE name = 'demo@1'").toString(),
             stored);
    if (stored == email)
        QCOMPARE(child<QLineEdit>(userPage, "accountEmailEdit")->text(), email);
    QVERIFY(neverShown(QStringLiteral("888888")));
}

void TestFundsPages::passwordChecks_data()
{
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("focused");

    QTest::newRow("5 characters") << "demo123"
                                  << "abcde"
                                  << "abcde"
                                  << "密码长度不能少于6位！"
                                  << "newPasswordEdit";
    QTest::newRow("same as old after trimming") << "demo123"
                                                << " demo123 "
                                                << "demo123"
                                                << "新密码不能和原始密码相同！"
                                                << "newPasswordEdit";
    QTest::newRow("repeat differs") << "demo123"
                                    << "demo456"
                                    << "demo457"
                                    << "重复密码和新密码不一致！"
                                    << "repeatPasswordEdit";
}

void TestFundsPages::passwordChecks()
{
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, repeat);
    QFETCH(QString, tip);
    QFETCH(QString, focused);
    start(Demo);
    openUserPage();
    child<QTabWidget>(userPage, "tabs")->setCurrentIndex(1);
    QSignalSpy logout(userPage.data(), &AccountPage::logoutRequested);
    child<QLineEdit>(userPage, "oldPasswordEdit")->setText(oldPwd);
    child<QLineEdit>(userPage, "newPasswordEdit")->setText(newPwd);
    child<QLineEdit>(userPage, "repeatPasswordEdit")->setText(repeat);
    QTest::mouseClick(child<QPushButton>(userPage, "changePasswordButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList({QStringLiteral("提示|") + tip}));
    QCOMPARE(fx.server->requestsFor("ChangePwd").size(), 0);
    QCOMPARE(logout.size(), 0);
    auto *field = child<QLineEdit>(userPage, qPrintable(focused));
    QCOMPARE(field->selectedText(), field->text());
}

void TestFundsPages::passwordChanged_data()
{
    QTest::addColumn<bool>("safe");
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loggedOut");
    QTest::addColumn<bool>("replyLost"); // carried out, the reply lost

    QTest::newRow("login password") << false << "demo123"
                                    << "ChangePwd"
                                    << "密码修改成功，请重新登陆！！" << true << false;
    QTest::newRow("safe password") << true << "888888"
                                   << "Changesp"
                                   << "密码修改成功，请重新登陆！！" << true << false;
    QTest::newRow("wrong old password") << false << "wrong12"
                                        << "ChangePwd"
                                        << "旧密码错误！" << false << false;
    // No "try again": the next login settles which password holds.
    QTest::newRow("reply lost") << false << "demo123"
                                << "ChangePwd" << AccountPage::UnknownPasswordText << true << true;
    // The safe password is asked for at the next payment; the session and
    // the login password are untouched, so nobody is logged out.
    QTest::newRow("safe password, reply lost")
        << true << "888888"
        << "Changesp" << AccountPage::UnknownSafePasswordText << false << true;
}

void TestFundsPages::passwordChanged()
{
    QFETCH(bool, safe);
    QFETCH(QString, oldPwd);
    QFETCH(QString, method);
    QFETCH(QString, message);
    QFETCH(bool, loggedOut);
    QFETCH(bool, replyLost);
    start(Demo);
    openUserPage();
    if (replyLost)
        fx.server->setFault(method, Fault{0, 0, Fault::Body::Drop, 1});
    QSignalSpy logout(userPage.data(), &AccountPage::logoutRequested);
    child<QTabWidget>(userPage, "tabs")->setCurrentIndex(1);
    if (safe)
        QTest::mouseClick(child<QRadioButton>(userPage, "safePasswordRadio"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(userPage, "safeNoteLabel")->isVisibleTo(userPage), safe);
    child<QLineEdit>(userPage, "oldPasswordEdit")->setText(oldPwd);
    child<QLineEdit>(userPage, "newPasswordEdit")->setText(QStringLiteral("fresh99"));
    child<QLineEdit>(userPage, "repeatPasswordEdit")->setText(QStringLiteral("fresh99"));
    QTest::mouseClick(child<QPushButton>(userPage, "changePasswordButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList({QStringLiteral("提示|") + message}));
    QCOMPARE(fx.server->requestsFor(method).size(), 1);
    QCOMPARE(logout.size(), loggedOut ? 1 : 0);
    if (loggedOut) { // the page closes itself
        QTRY_VERIFY(userPage.isNull());
    } else {
        QTest::qWait(20);
        QVERIFY(!userPage.isNull());
    }
    const char *col = safe ? "safepwd" : "pwd";
    const QString stored =
        fx.server->db()
            .value(QStringLiteral("SELECT %1 FROM users WHERE name = 'demo@1'").arg(col))
            .toString();
    const bool carriedOut = loggedOut || replyLost;
    QCOMPARE(stored, carriedOut ? QStringLiteral("fresh99")
                                : QString::fromLatin1(safe ? "888888" : "demo123"));
    QVERIFY(neverShown(QStringLiteral("fresh99")));
}

void TestFundsPages::transfer_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QString>("safePwd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("moved");

    QTest::newRow("to the card merchant") << "kashang" << 30 << "888888"
                                          << "转帐成功！" << true << 30.0;
    QTest::newRow("wrong safe password") << "kashang" << 30 << "000000"
                                         << "安全密码不正确" << true << 0.0;
    QTest::newRow("to oneself") << "demo" << 30 << "888888"
                                << "不能转给自己" << true << 0.0;
    QTest::newRow("unknown user") << "nobody" << 30 << "888888"
                                  << "收款用户不存在" << true << 0.0;
    QTest::newRow("frozen receiver") << "dongjie" << 30 << "888888"
                                     << "收款用户不存在" << true << 0.0;
    QTest::newRow("above the balance") << "kashang" << 150 << "888888"
                                       << "余额不足" << true << 0.0;
    QTest::newRow("no safe password") << "kashang" << 30 << ""
                                      << "安全密码不能为空！！" << false << 0.0;
    QTest::newRow("no receiver") << "  " << 30 << "888888"
                                 << "收款用户不能为空！！" << false << 0.0;
}

void TestFundsPages::transfer()
{
    QFETCH(QString, to);
    QFETCH(int, amount);
    QFETCH(QString, safePwd);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QFETCH(double, moved);
    start(Demo);
    transferDialog = new UserTransferDialog; // made at program start
    openUserPage();
    QSignalSpy figures(userPage.data(), &AccountPage::accountFiguresChanged);
    const double sum = sumOfBalances(*fx.server);
    driveTransfer(to, amount, safePwd);
    QTest::mouseClick(child<QPushButton>(userPage, "transferButton"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(transferDialog.data(), "availableBalanceLabel")->text(),
             QStringLiteral("100.00元"));
    QVERIFY2(MessageBoxHook::seen().contains(QStringLiteral("提示|") + message),
             qPrintable(MessageBoxHook::seen().join('\n')));
    QCOMPARE(fx.server->requestsFor("PayToUsers").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(
            lastBody(*fx.server, "PayToUsers"),
            QJsonObject(
                {{"toUsers", to}, {"ToMoney", QString::number(amount)}, {"SafePwd", safePwd}}));
    QCOMPARE(column(*fx.server, "demo", "money"), 100.0 - moved);
    QCOMPARE(column(*fx.server, "kashang", "money"), 20.0 + moved);
    QCOMPARE(sumOfBalances(*fx.server), sum);
    // A transfer that went through refreshes the page and the shell.
    QCOMPARE(figures.size(), moved > 0 ? 1 : 0);
    if (moved > 0)
        QCOMPARE(child<QLabel>(userPage, "accountBalanceLabel")->text(),
                 QStringLiteral("帐户余额：70.00 元"));
    // The dialog keeps the receiver, but not the safe password it used.
    QCOMPARE(transferDialog->recipient(), to);
    if (sent)
        QCOMPARE(transferDialog->safePassword(), QString());
    if (!safePwd.isEmpty())
        QVERIFY(neverShown(safePwd));
}

void TestFundsPages::transferDoubleClick()
{
    start(Demo);
    openUserPage(); // no dialog from the start: the page makes its own
    QVERIFY(!transferDialog);
    onModal<UserTransferDialog>([](UserTransferDialog *d) {
        child<QLineEdit>(d, "recipientEdit")->setText(QStringLiteral("kashang"));
        child<QSpinBox>(d, "amountSpinBox")->setValue(10);
        child<QLineEdit>(d, "safePasswordEdit")->setText(QStringLiteral("888888"));
        auto *submit = child<QPushButton>(d, "submitButton");
        QTest::mouseDClick(submit, Qt::LeftButton);
        QTest::mouseClick(submit, Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(userPage, "transferButton"), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(transferDialog);
    QCOMPARE(transferDialog->parent(), userPage.data());
    QCOMPARE(fx.server->requestsFor("PayToUsers").size(), 1);
    QCOMPARE(column(*fx.server, "demo", "money"), 90.0);
    QCOMPARE(column(*fx.server, "kashang", "money"), 30.0);
    // The receiver finds it among its deposits, the sender among its spending.
    QCOMPARE(fx.server->db()
                 .value("SELECT COUNT(*) FROM deposits WHERE user = 'kashang@1' AND payer = 'demo'"
                        " AND money = 10")
                 .toInt(),
             1);
    QCOMPARE(fx.server->db()
                 .value("SELECT COUNT(*) FROM spend_records WHERE user = 'demo@1'"
                        " AND pname = '余额互转' AND price = 10")
                 .toInt(),
             1);
}

void TestFundsPages::replyOfAnotherShape_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonValue>("d"); // undefined: HTTP 500
    QTest::addColumn<QString>("message");

    // A transfer without a reply that says what happened may have been made.
    QTest::newRow("transfer, HTTP 500")
        << "PayToUsers" << QJsonValue(QJsonValue::Undefined) << funds::UnknownOutcomeText;
    QTest::newRow("transfer, text")
        << "PayToUsers" << QJsonValue("ok") << funds::UnknownOutcomeText;
    QTest::newRow("transfer, unknown status")
        << "PayToUsers" << QJsonValue(7) << funds::UnknownOutcomeText;
    // So may a recharge: the user is pointed to the records, not to a retry.
    QTest::newRow("recharge, HTTP 500")
        << "Recharge" << QJsonValue(QJsonValue::Undefined) << funds::UnknownOutcomeText;
    QTest::newRow("recharge, no JSON")
        << "Recharge" << QJsonValue("paid") << funds::UnknownOutcomeText;
    // A missing or unreadable "code" reads as 0, as the lenient reader reads members.
    QTest::newRow("recharge, no code")
        << "Recharge" << QJsonValue("{}") << "没有查询到订单号，请点击充值按钮重试！";
    QTest::newRow("recharge, code as text")
        << "Recharge" << QJsonValue(R"({"code":"x","credit":"50"})")
        << "没有查询到订单号，请点击充值按钮重试！";
    QTest::newRow("recharge, unknown code")
        << "Recharge" << QJsonValue(R"({"code":5,"credit":"50"})") << "充值失败！！";
}

void TestFundsPages::replyOfAnotherShape()
{
    QFETCH(QString, method);
    QFETCH(QJsonValue, d);
    QFETCH(QString, message);
    start(Demo);
    if (d.isUndefined()) {
        Fault broken;
        broken.status = 500;
        fx.server->setFault(method, broken);
    } else {
        fx.server->addMethod(method, [d](sim::Call &) { return d; });
    }
    const double sum = sumOfBalances(*fx.server);
    if (method == QLatin1String("PayToUsers")) {
        openUserPage();
        driveTransfer(QStringLiteral("kashang"), 10, QStringLiteral("888888"));
        QTest::mouseClick(child<QPushButton>(userPage, "transferButton"), Qt::LeftButton);
    } else {
        openPayPage();
        child<QLineEdit>(payPage, "orderEdit")->setText("2015052800040011100430018085423");
        QTest::mouseClick(child<QPushButton>(payPage, "rechargeButton"), Qt::LeftButton);
    }
    QCOMPARE(MessageBoxHook::seen(), QStringList({QStringLiteral("提示|") + message}));
    QCOMPARE(fx.server->requestsFor(method).size(), 1);
    QCOMPARE(column(*fx.server, "demo", "money"), 100.0);
    QCOMPARE(sumOfBalances(*fx.server), sum);
    QCOMPARE(currentUser.money, QStringLiteral("100.00"));
}

void TestFundsPages::commissionThreshold_data()
{
    QTest::addColumn<double>("commission");
    QTest::addColumn<bool>("withdrawal"); // else the conversion
    QTest::addColumn<QString>("refusal"); // empty: the dialog or box opens

    QTest::newRow("withdraw 99.99") << 99.99 << true << "当前分成余额小于最低可提现金额：100！！";
    QTest::newRow("withdraw 100") << 100.0 << true << "";
    QTest::newRow("convert 99") << 99.0 << false << "当前分成余额小于最低可转换金额：100！！";
    QTest::newRow("convert 100") << 100.0 << false << "";
}

void TestFundsPages::commissionThreshold()
{
    QFETCH(double, commission);
    QFETCH(bool, withdrawal);
    QFETCH(QString, refusal);
    start(Merchant);
    fx.server->db().exec("UPDATE users SET kcredit = ? WHERE name = 'kashang@1'", {commission});
    openUserPage();
    bool dialogShown = false;
    if (withdrawal)
        onModal<WithdrawDialog>([&dialogShown](WithdrawDialog *d) {
            dialogShown = true;
            d->reject();
        });
    else
        AmountPromptHook::answerNext(std::nullopt);
    QTest::mouseClick(child<QPushButton>(userPage, withdrawal ? "withdrawButton" : "convertButton"),
                      Qt::LeftButton);
    const bool opened = withdrawal ? dialogShown : AmountPromptHook::asked() == 1;
    QCOMPARE(opened, refusal.isEmpty());
    if (!refusal.isEmpty())
        QCOMPARE(MessageBoxHook::seen(), QStringList({QStringLiteral("提示|") + refusal}));
    QCOMPARE(fx.server->requestsFor("Add_WithDraw").size(), 0);
}

void TestFundsPages::conversion_data()
{
    QTest::addColumn<QVariant>("typed"); // invalid: cancelled
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("moved");

    QTest::newRow("cancelled: the default 0") << QVariant() << "最低100元才能转出！" << 0.0;
    QTest::newRow("99") << QVariant("99") << "最低100元才能转出！" << 0.0;
    QTest::newRow("nothing typed") << QVariant("") << "" << 0.0;
    // Not a whole number: refused with a word rather than a silent close.
    QTest::newRow("letters") << QVariant("abc") << funds::WholeAmountText << 0.0;
    QTest::newRow("decimals") << QVariant("100.5") << funds::WholeAmountText << 0.0;
    QTest::newRow("full-width digits") << QVariant("１５０") << funds::WholeAmountText << 0.0;
    QTest::newRow("150") << QVariant("150") << "转换成功！！" << 150.0;
    QTest::newRow("over the commission") << QVariant("400") << "提交失败!余额不足。" << 0.0;
}

void TestFundsPages::conversion()
{
    QFETCH(QVariant, typed);
    QFETCH(QString, message);
    QFETCH(double, moved);
    start(Merchant);
    openUserPage();
    AmountPromptHook::answerNext(typed.isValid() ? std::optional<QString>(typed.toString())
                                                 : std::nullopt);
    QTest::mouseClick(child<QPushButton>(userPage, "convertButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(),
             message.isEmpty() ? QStringList() : QStringList({QStringLiteral("提示|") + message}));
    const bool sent = typed.isValid() && (typed.toString() == "150" || typed.toString() == "400");
    QCOMPARE(fx.server->requestsFor("AddToCost").size(), sent ? 1 : 0);
    QCOMPARE(column(*fx.server, "kashang", "kcredit"), 300.0 - moved);
    QCOMPARE(column(*fx.server, "kashang", "money"), 20.0 + moved);
    if (moved > 0)
        QCOMPARE(child<QLabel>(userPage, "commissionLabel")->text(),
                 QStringLiteral("分成余额：150.00 元"));
}

void TestFundsPages::withdrawal_data()
{
    QTest::addColumn<QString>("alipay");
    QTest::addColumn<QString>("safePwd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("pending");

    QTest::newRow("requested") << "k@alipay.example"
                               << "666666"
                               << "提交成功！！" << true << 100.0;
    QTest::newRow("wrong safe password") << "k@alipay.example"
                                         << "111111"
                                         << "安全密码不正确！" << true << 0.0;
    QTest::newRow("no alipay account") << " "
                                       << "666666"
                                       << "支付宝帐号不能为空！！" << false << 0.0;
    QTest::newRow("no safe password") << ""
                                      << ""
                                      << "安全密码不能为空！！" << false << 0.0;
}

void TestFundsPages::withdrawal()
{
    QFETCH(QString, alipay);
    QFETCH(QString, safePwd);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QFETCH(double, pending);
    start(Merchant);
    openUserPage();
    onModal<WithdrawDialog>([alipay, safePwd](WithdrawDialog *d) {
        child<QLineEdit>(d, "alipayEdit")->setText(alipay);
        child<QLineEdit>(d, "safePasswordEdit")->setText(safePwd);
        QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
        if (d->isVisible())
            d->reject();
    });
    QTest::mouseClick(child<QPushButton>(userPage, "withdrawButton"), Qt::LeftButton);
    QVERIFY2(MessageBoxHook::seen().contains(QStringLiteral("提示|") + message),
             qPrintable(MessageBoxHook::seen().join('\n')));
    QCOMPARE(fx.server->requestsFor("Add_WithDraw").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(lastBody(*fx.server, "Add_WithDraw"), QJsonObject({{"UserName", "kashang@1"},
                                                                    {"Money", "100"},
                                                                    {"AlipayName", alipay},
                                                                    {"safepwd", safePwd},
                                                                    {"imgcode", ""}}));
    // The commission moves to a pending withdrawal; the balance stays.
    QCOMPARE(column(*fx.server, "kashang", "kcredit"), 300.0 - pending);
    QCOMPARE(column(*fx.server, "kashang", "money"), 20.0);
    QCOMPARE(fx.server->db()
                 .value("SELECT COUNT(*) FROM withdrawals WHERE user = 'kashang@1' AND state = 0")
                 .toInt(),
             pending > 0 ? 1 : 0);
    if (!safePwd.isEmpty())
        QVERIFY(neverShown(safePwd));
}

void TestFundsPages::rechargeShortcut()
{
    start(Demo);
    openUserPage();
    QSignalSpy pages(userPage.data(), &AccountPage::pageRequested);
    QTest::mouseClick(child<QPushButton>(userPage, "rechargeButton"), Qt::LeftButton);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().first().value<PageKind>(), PageKind::Recharge);
}

// ---- what is typed, what is unknown, what is kept -------------------------------

void TestFundsPages::amountAsTyped_data()
{
    QTest::addColumn<bool>("withdrawal"); // else a transfer
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leaveFirst"); // the field is left before "提交"
    QTest::addColumn<QString>("refusal"); // empty: sent as typed

    const QString transferRange = QStringLiteral("转出金额必须在1到99999之间！");
    const QString withdrawalRange = QStringLiteral("提现金额必须在100到99999之间！");
    QTest::newRow("transfer cleared, left") << false << "" << true << transferRange;
    QTest::newRow("transfer cleared, Enter") << false << "" << false << transferRange;
    QTest::newRow("transfer 0") << false << "0" << true << transferRange;
    QTest::newRow("transfer 25") << false << "25" << true << "";
    QTest::newRow("transfer 25, Enter") << false << "25" << false << "";
    QTest::newRow("withdrawal 50, left") << true << "50" << true << withdrawalRange;
    QTest::newRow("withdrawal 50, Enter") << true << "50" << false << withdrawalRange;
    QTest::newRow("withdrawal cleared") << true << "" << true << withdrawalRange;
    QTest::newRow("withdrawal 150") << true << "150" << true << "";
}

void TestFundsPages::amountAsTyped()
{
    QFETCH(bool, withdrawal);
    QFETCH(QString, typed);
    QFETCH(bool, leaveFirst);
    QFETCH(QString, refusal);
    start(withdrawal ? Merchant : Demo);
    openUserPage();
    // A last transfer of 30 that a cleared field must not send again.
    if (!withdrawal) {
        transferDialog = new UserTransferDialog;
        child<QSpinBox>(transferDialog.data(), "amountSpinBox")->setValue(30);
    }
    bool stayedOpen = false;
    auto fill = [&stayedOpen, typed, leaveFirst](QDialog *d, const char *first,
                                                 const QString &firstText, const char *pwdName,
                                                 const QString &pwd) {
        child<QLineEdit>(d, first)->setText(firstText);
        child<QLineEdit>(d, pwdName)->setText(pwd);
        auto *box = child<QSpinBox>(d, "amountSpinBox");
        typeOver(box, typed);
        if (leaveFirst) {
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box, &leave);
            QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
        } else {
            QTest::keyClick(box, Qt::Key_Return);
        }
        stayedOpen = d->isVisible();
        if (stayedOpen)
            d->reject();
    };
    if (withdrawal)
        onModal<WithdrawDialog>([fill](WithdrawDialog *d) {
            fill(d, "alipayEdit", QStringLiteral("k@alipay.example"), "safePasswordEdit",
                 QStringLiteral("666666"));
        });
    else
        onModal<UserTransferDialog>([fill](UserTransferDialog *d) {
            fill(d, "recipientEdit", QStringLiteral("kashang"), "safePasswordEdit",
                 QStringLiteral("888888"));
        });
    QTest::mouseClick(
        child<QPushButton>(userPage, withdrawal ? "withdrawButton" : "transferButton"),
        Qt::LeftButton);
    const QString method = withdrawal ? QStringLiteral("Add_WithDraw") : "PayToUsers";
    QCOMPARE(stayedOpen, !refusal.isEmpty());
    if (!refusal.isEmpty()) {
        QCOMPARE(MessageBoxHook::seen(), QStringList{QStringLiteral("提示|") + refusal});
        QCOMPARE(fx.server->requestsFor(method).size(), 0);
        return;
    }
    QCOMPARE(fx.server->requestsFor(method).size(), 1);
    QCOMPARE(lastBody(*fx.server, method).value(withdrawal ? "Money" : "ToMoney").toString(),
             typed);
}

void TestFundsPages::unknownOutcome_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("carriedOut"); // the reply is lost after the service did it
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown"); // the figure on the page afterwards

    QTest::newRow("transfer done, reply lost") << "PayToUsers" << true << "accountBalanceLabel"
                                               << "帐户余额：70.00 元";
    QTest::newRow("transfer refused by HTTP 500") << "PayToUsers" << false << "accountBalanceLabel"
                                                  << "帐户余额：100.00 元";
    QTest::newRow("withdrawal done, reply lost") << "Add_WithDraw" << true << "commissionLabel"
                                                 << "分成余额：200.00 元";
    QTest::newRow("conversion done, reply lost") << "AddToCost" << true << "commissionLabel"
                                                 << "分成余额：150.00 元";
    QTest::newRow("conversion refused by HTTP 500") << "AddToCost" << false << "commissionLabel"
                                                    << "分成余额：300.00 元";
}

void TestFundsPages::unknownOutcome()
{
    QFETCH(QString, method);
    QFETCH(bool, carriedOut);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    const bool transfer = method == QLatin1String("PayToUsers");
    start(transfer ? Demo : Merchant);
    openUserPage();
    QSignalSpy figures(userPage.data(), &AccountPage::accountFiguresChanged);
    Fault lost;
    if (carriedOut)
        lost.body = Fault::Body::Drop;
    else
        lost.status = 500;
    lost.times = 1;
    fx.server->setFault(method, lost);
    fx.server->clearRequests();
    if (transfer) {
        driveTransfer(QStringLiteral("kashang"), 30, QStringLiteral("888888"));
        QTest::mouseClick(child<QPushButton>(userPage, "transferButton"), Qt::LeftButton);
    } else if (method == QLatin1String("AddToCost")) {
        AmountPromptHook::answerNext(QStringLiteral("150"));
        QTest::mouseClick(child<QPushButton>(userPage, "convertButton"), Qt::LeftButton);
    } else {
        onModal<WithdrawDialog>([](WithdrawDialog *d) {
            child<QLineEdit>(d, "alipayEdit")->setText(QStringLiteral("k@alipay.example"));
            child<QLineEdit>(d, "safePasswordEdit")->setText(QStringLiteral("666666"));
            QTest::mouseClick(child<QPushButton>(d, "submitButton"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(userPage, "withdrawButton"), Qt::LeftButton);
    }
    // Said once, never "try again"; the request went once, and the figures
    // were fetched at once and show what the service holds.
    QCOMPARE(MessageBoxHook::seen(),
             QStringList{QStringLiteral("提示|") + funds::UnknownOutcomeText});
    QCOMPARE(fx.server->requestsFor(method).size(), 1);
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), 1);
    QCOMPARE(child<QLabel>(userPage, qPrintable(label))->text(), shown);
    QCOMPARE(figures.size(), 1);
    const char *who = transfer ? "demo" : "kashang";
    QCOMPARE(currentUser.money, QString::number(column(*fx.server, who, "money"), 'f', 2));
}

void TestFundsPages::dialogSecretsGo()
{
    start(Demo);
    transferDialog = new UserTransferDialog;
    openUserPage();
    auto *transfer = child<QPushButton>(userPage, "transferButton");
    // Cancelled: the safe password goes with the dialog.
    onModal<UserTransferDialog>([](UserTransferDialog *d) {
        child<QLineEdit>(d, "recipientEdit")->setText(QStringLiteral("kashang"));
        child<QLineEdit>(d, "safePasswordEdit")->setText(QStringLiteral("888888"));
        d->reject();
    });
    QTest::mouseClick(transfer, Qt::LeftButton);
    QCOMPARE(transferDialog->safePassword(), QString());
    // Refused ("余额不足"): reopened, the receiver kept is selected, so what
    // the user types replaces it.
    driveTransfer(QStringLiteral("kashang"), 150, QStringLiteral("888888"));
    QTest::mouseClick(transfer, Qt::LeftButton);
    QVERIFY(MessageBoxHook::seen().contains(QStringLiteral("提示|余额不足")));
    QString typedOver;
    QString pwdOnOpening = QStringLiteral("unread");
    onModal<UserTransferDialog>([&typedOver, &pwdOnOpening](UserTransferDialog *d) {
        pwdOnOpening = child<QLineEdit>(d, "safePasswordEdit")->text();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kashang"));
        typedOver = d->recipient();
        d->reject();
    });
    QTest::mouseClick(transfer, Qt::LeftButton);
    QCOMPARE(pwdOnOpening, QString());
    QCOMPARE(typedOver, QStringLiteral("kashang"));
    // Logged out: nothing typed for the account stays in the dialog.
    child<QLineEdit>(transferDialog.data(), "safePasswordEdit")->setText(QStringLiteral("888888"));
    transferDialog->forgetInput();
    QCOMPARE(transferDialog->recipient(), QString());
    QCOMPARE(transferDialog->safePassword(), QString());
    QCOMPARE(transferDialog->amount(), QStringLiteral("1"));
}

void TestFundsPages::pageSecretsGo()
{
    start(Demo);
    openUserPage();
    auto *safePwd = child<QLineEdit>(userPage, "safePasswordEdit");
    // A refused contact change takes the safe password with it.
    child<QLineEdit>(userPage, "accountQqEdit")->setText(QStringLiteral("12345"));
    safePwd->setText(QStringLiteral("000000"));
    QTest::mouseClick(child<QPushButton>(userPage, "changeContactButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().last(), QStringLiteral("提示|安全密码不正确！"));
    QCOMPARE(safePwd->text(), QString());
    // So does a refused password change.
    child<QTabWidget>(userPage, "tabs")->setCurrentIndex(1);
    for (const char *name : {"oldPasswordEdit", "newPasswordEdit", "repeatPasswordEdit"})
        child<QLineEdit>(userPage, name)
            ->setText(name == QByteArray("oldPasswordEdit") ? "wrong12" : "fresh99");
    QTest::mouseClick(child<QPushButton>(userPage, "changePasswordButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().last(), QStringLiteral("提示|旧密码错误！"));
    for (const char *name : {"oldPasswordEdit", "newPasswordEdit", "repeatPasswordEdit"})
        QVERIFY2(child<QLineEdit>(userPage, name)->text().isEmpty(), name);
    // Minimising the window (a hide from the window system) keeps it.
    child<QLineEdit>(userPage, "oldPasswordEdit")->setText(QStringLiteral("demo123"));
    safePwd->setText(QStringLiteral("888888"));
    QHideEvent minimised;
    QSpontaneKeyEvent::setSpontaneous(&minimised);
    QCoreApplication::instance()->notify(userPage, &minimised);
    QCOMPARE(safePwd->text(), QStringLiteral("888888"));
    QCOMPARE(child<QLineEdit>(userPage, "oldPasswordEdit")->text(), QStringLiteral("demo123"));
    // Leaving the page (another tab, a logout) takes what was typed.
    userPage->hide();
    QCOMPARE(safePwd->text(), QString());
    QCOMPARE(child<QLineEdit>(userPage, "oldPasswordEdit")->text(), QString());
}

void TestFundsPages::longContactsShownWhole()
{
    start(Demo);
    const QString phone = QStringLiteral("138000000001234");
    const QString qq = QStringLiteral("1234567890123456");
    fx.server->db().exec("UPDATE users SET phone = ?, qq = ? WHERE name = 'demo@1'", {phone, qq});
    openUserPage();
    QCOMPARE(child<QLineEdit>(userPage, "accountMobileEdit")->text(), phone);
    QCOMPARE(child<QLineEdit>(userPage, "accountQqEdit")->text(), qq);
    child<QLineEdit>(userPage, "accountEmailEdit")->setText(QStringLiteral("new@example.com"));
    child<QLineEdit>(userPage, "safePasswordEdit")->setText(QStringLiteral("888888"));
    QTest::mouseClick(child<QPushButton>(userPage, "changeContactButton"), Qt::LeftButton);
    // What goes back is what the service holds, not a cut copy.
    QCOMPARE(lastBody(*fx.server, "ChangeInfo").value("Phone").toString(), phone);
    QCOMPARE(lastBody(*fx.server, "ChangeInfo").value("QQ").toString(), qq);
    // Typing is still held to the field's length.
    auto *mobile = child<QLineEdit>(userPage, "accountMobileEdit");
    fx.server->db().exec("UPDATE users SET phone = '13800000000' WHERE name = 'demo@1'");
    userPage->showUserInfo();
    mobile->selectAll();
    QTest::keyClicks(mobile, QStringLiteral("1390000000099"));
    QCOMPARE(mobile->text(), QStringLiteral("13900000000"));
}

void TestFundsPages::userPageShownAgainFetches()
{
    start(Demo);
    openUserPage();
    fx.server->clearRequests();
    userPage->hide();
    fx.server->db().exec("UPDATE users SET money = 55 WHERE name = 'demo@1'");
    userPage->show();
    QTRY_COMPARE(child<QLabel>(userPage, "accountBalanceLabel")->text(),
                 QStringLiteral("帐户余额：55.00 元"));
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), 1);
    // On the password tab nothing is fetched.
    child<QTabWidget>(userPage, "tabs")->setCurrentIndex(1);
    fx.server->clearRequests();
    userPage->hide();
    userPage->show();
    QTest::qWait(50);
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), 0);
}

void TestFundsPages::backgroundRefresh()
{
    start(Demo);
    AccountRefresh refresh([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
    QSignalSpy refreshed(&refresh, &AccountRefresh::refreshed);
    fx.server->db().exec("UPDATE users SET money = 42, point = 121 WHERE name = 'demo@1'");
    // Three asks while one fetch runs come to two fetches.
    refresh.request();
    refresh.request();
    refresh.request();
    QTRY_COMPARE(refreshed.size(), 2);
    QTRY_VERIFY(!refresh.isRunning());
    QCOMPARE(fx.server->requestsFor("GetUserInfo").size(), 2);
    QCOMPARE(currentUser.money, QStringLiteral("42.00"));
    QCOMPARE(currentUser.vipPoints, QStringLiteral("121"));
    QCOMPARE(currentUser.userName, QStringLiteral("demo"));
    // A failed fetch leaves the figures as they were.
    Fault broken;
    broken.status = 500;
    fx.server->setFault("GetUserInfo", broken);
    refresh.request();
    QTRY_VERIFY(!refresh.isRunning());
    QCOMPARE(refreshed.size(), 2);
    QCOMPARE(currentUser.money, QStringLiteral("42.00"));
    // An answer for an account that has logged out meanwhile is not taken.
    fx.server->clearFaults();
    fx.server->setLatencyMs(200);
    refresh.request();
    currentUser.userName = QStringLiteral("kashang");
    currentUser.money = QStringLiteral("20.00");
    QTRY_VERIFY(!refresh.isRunning());
    QCOMPARE(refreshed.size(), 2);
    QCOMPARE(currentUser.money, QStringLiteral("20.00"));
    fx.server->setLatencyMs(0);
}

void TestFundsPages::refreshOlderThanFigures_data()
{
    // What writes newer figures while a background fetch is on its way.
    QTest::addColumn<int>("writer");
    QTest::newRow("account page read") << 0;
    QTest::newRow("recharge") << 1;
}

void TestFundsPages::refreshOlderThanFigures()
{
    QFETCH(int, writer);
    start(Demo);
    AccountRefresh refresh([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
    QSignalSpy refreshed(&refresh, &AccountRefresh::refreshed);
    // The fetch is answered at once with today's 100.00, but the answer
    // travels slowly.
    fx.server->setFault("GetUserInfo", Fault{700, 0, Fault::Body::Normal, 1});
    refresh.request();
    QTRY_COMPARE(fx.server->requestsFor("GetUserInfo").size(), 1);
    if (writer == 0) {
        fx.server->db().exec("UPDATE users SET money = 42 WHERE name = 'demo@1'");
        openUserPage();
        QTRY_COMPARE(currentUser.money, QStringLiteral("42.00"));
    } else {
        openPayPage();
        child<QLineEdit>(payPage, "orderEdit")
            ->setText(QStringLiteral("2015052800040011100430018085423"));
        QTest::mouseClick(child<QPushButton>(payPage, "rechargeButton"), Qt::LeftButton);
        QCOMPARE(currentUser.money, QStringLiteral("150.00"));
    }
    const QString newer = currentUser.money;
    QVERIFY(refresh.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!refresh.isRunning(), 3000);
    QCOMPARE(currentUser.money, newer);
    QCOMPARE(refreshed.size(), 0);
    // The next fetch, sent after those figures, is taken.
    fx.server->db().exec("UPDATE users SET money = 7 WHERE name = 'demo@1'");
    refresh.request();
    QTRY_COMPARE(refreshed.size(), 1);
    QCOMPARE(currentUser.money, QStringLiteral("7.00"));
}

void TestFundsPages::orderFieldKeys()
{
    start(Demo);
    openPayPage();
    auto *edit = child<QLineEdit>(payPage, "orderEdit");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("20150528000400111004300180854230"));
    // Delete takes the character after the cursor.
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("2015052800040011100430018085423"));
    // Enter submits.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(fx.server->requestsFor("Recharge").size(), 1);
    QCOMPARE(column(*fx.server, "demo", "money"), 150.0);
    // Tab leaves the field.
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    // Select all, cut and undo, as Qt sends them and as X11 does (with the
    // control character as the key's text).
    for (const QString &ctrlA : {QString(), QStringLiteral("\x01")}) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("123456"));
        if (ctrlA.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, ctrlA);
            QApplication::sendEvent(edit, &press);
        }
        QCOMPARE(edit->selectedText(), QStringLiteral("123456"));
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString());
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("123456"));
    }
}

// ---- recharge -----------------------------------------------------------------

void TestFundsPages::payAccounts()
{
    start(Demo);
    openPayPage();
    QCOMPARE(lastBody(*fx.server, "GetPayInfo"), QJsonObject({{"stype", "1"}}));
    QVERIFY(child<QRadioButton>(payPage, "alipayRadio")->isChecked());
    QCOMPARE(payPage->payType(), 1);
    QCOMPARE(child<QLineEdit>(payPage, "accountEdit")->text(),
             QStringLiteral("pay@corvena.example"));
    QCOMPARE(child<QLineEdit>(payPage, "orderEdit")->placeholderText(),
             QStringLiteral("请输入交易号，如:2015052800040011100430018085423"));
    QCOMPARE(child<QLabel>(payPage, "methodLabel")->text(),
             QStringLiteral("温馨提示：此处为支付宝充值方式"));
    QTest::mouseClick(child<QRadioButton>(payPage, "tenpayRadio"), Qt::LeftButton);
    QCOMPARE(payPage->payType(), 2);
    QCOMPARE(child<QLineEdit>(payPage, "accountEdit")->text(), QStringLiteral("800012345"));
    QCOMPARE(child<QLineEdit>(payPage, "orderEdit")->placeholderText(),
             QStringLiteral("请输入交易号，如:1214001101201510280143888312"));
    QVERIFY(child<QLabel>(payPage, "methodLabel")
                ->text()
                .startsWith(QStringLiteral("温馨提示：此处为财付通充值方式\n")));
    // The accounts were fetched once.
    QCOMPARE(fx.server->requestsFor("GetPayInfo").size(), 1);
}

void TestFundsPages::copyAccount()
{
    start(Demo);
    openPayPage();
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(child<QLineEdit>(payPage, "accountEdit"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pay@corvena.example"));
    QCOMPARE(MessageBoxHook::seen(), QStringList({QStringLiteral("提示|帐号信息已复制！！")}));
}

void TestFundsPages::recharge_data()
{
    QTest::addColumn<bool>("tenpay");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("credited");

    QTest::newRow("paid Alipay order") << false << "2015052800040011100430018085423"
                                       << "充值成功！\n充值金额：50.00元" << true << 50.0;
    QTest::newRow("paid Tenpay order") << true << "1214001101201510280143888312"
                                       << "充值成功！\n充值金额：30.00元" << true << 30.0;
    QTest::newRow("credited before")
        << false << "2015052800040011100430018080001"
        << "该订单号已被充值过：\r\n充值金额：20.00\r\n充值时间：" << true << 0.0;
    QTest::newRow("unknown order") << false << "20150528000400111004300180000000"
                                   << "没有查询到订单号，请点击充值按钮重试！" << true << 0.0;
    QTest::newRow("other channel's order") << false << "1214001101201510280143888313"
                                           << "充值失败！！" << true << 0.0;
    QTest::newRow("19 digits") << false << "2015052800040011100"
                               << "订单号不正确，请重新输入！！" << false << 0.0;
    QTest::newRow("blanks do not count") << false << "  201505280004001110  "
                                         << "订单号不正确，请重新输入！！" << false << 0.0;
}

void TestFundsPages::recharge()
{
    QFETCH(bool, tenpay);
    QFETCH(QString, order);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QFETCH(double, credited);
    start(Demo);
    openPayPage();
    QSignalSpy figures(payPage.data(), &RechargePage::accountFiguresChanged);
    if (tenpay)
        QTest::mouseClick(child<QRadioButton>(payPage, "tenpayRadio"), Qt::LeftButton);
    child<QLineEdit>(payPage, "orderEdit")->setText(order);
    QTest::mouseClick(child<QPushButton>(payPage, "rechargeButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().size(), 1);
    QVERIFY2(MessageBoxHook::seen().first().startsWith(QStringLiteral("提示|") + message),
             qPrintable(MessageBoxHook::seen().first()));
    QCOMPARE(fx.server->requestsFor("Recharge").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(lastBody(*fx.server, "Recharge"),
                 QJsonObject({{"order", order}, {"paytype", tenpay ? "2" : "1"}, {"t", "1"}}));
    QCOMPARE(column(*fx.server, "demo", "money"), 100.0 + credited);
    QCOMPARE(figures.size(), credited > 0 ? 1 : 0);
    QCOMPARE(currentUser.money, QString::number(100.0 + credited, 'f', 2));
    QCOMPARE(currentUser.userName, QStringLiteral("demo"));
}

void TestFundsPages::sameOrderTwice()
{
    start(Demo);
    openPayPage();
    const QString order = QStringLiteral("2015052800040011100430018085424");
    child<QLineEdit>(payPage, "orderEdit")->setText(order);
    auto *button = child<QPushButton>(payPage, "rechargeButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen().size(), 2);
    QVERIFY(MessageBoxHook::seen().at(1).startsWith(QStringLiteral("提示|该订单号已被充值过")));
    QCOMPARE(column(*fx.server, "demo", "money"), 200.0);
    QCOMPARE(
        fx.server->db().value("SELECT COUNT(*) FROM deposits WHERE orderno = ?", {order}).toInt(),
        1);
    // Another account cannot take the same payment either.
    fx.server->clearRequests();
    QVERIFY(logInAs(Merchant));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(MessageBoxHook::seen().last().startsWith(QStringLiteral("提示|该订单号已被充值过")));
    QCOMPARE(column(*fx.server, "kashang", "money"), 20.0);
}

void TestFundsPages::rechargeReplyLost()
{
    start(Demo);
    openPayPage();
    QSignalSpy stale(payPage.data(), &RechargePage::accountFiguresStale);
    const QString order = QStringLiteral("2015052800040011100430018085423");
    child<QLineEdit>(payPage, "orderEdit")->setText(order);
    // The service credits the order, and the reply is lost on the way.
    fx.server->setFault("Recharge", Fault{0, 0, Fault::Body::Drop, 1});
    auto *button = child<QPushButton>(payPage, "rechargeButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(),
             QStringList({QStringLiteral("提示|") + funds::UnknownOutcomeText}));
    QCOMPARE(stale.size(), 1);
    QCOMPARE(column(*fx.server, "demo", "money"), 150.0);
    // The retry finds the order credited: that is the first try's success,
    // not a failure.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(fx.server->requestsFor("Recharge").size(), 2);
    QCOMPARE(MessageBoxHook::seen().size(), 2);
    const QString second = MessageBoxHook::seen().at(1);
    QVERIFY2(second.startsWith(QStringLiteral("提示|") + RechargePage::CreditedAlreadyText +
                               QStringLiteral("\r\n充值金额：50.00")),
             qPrintable(second));
    QCOMPARE(stale.size(), 2);
    QCOMPARE(column(*fx.server, "demo", "money"), 150.0);
    // Once settled, the same order again is the service's plain refusal.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(MessageBoxHook::seen().at(2).startsWith(QStringLiteral("提示|该订单号已被充值过")),
             qPrintable(MessageBoxHook::seen().at(2)));
}

void TestFundsPages::orderKeyFilter()
{
    start(Demo);
    openPayPage();
    auto *edit = child<QLineEdit>(payPage, "orderEdit");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("12ab.3-x4"));
    QCOMPARE(edit->text(), QStringLiteral("12.34"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("12.3"));
    // Pasted text is taken as it is, and sent as it is.
    edit->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("AB2015052800040011100430018085425"));
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), QStringLiteral("AB2015052800040011100430018085425"));
    QTest::mouseClick(child<QPushButton>(payPage, "rechargeButton"), Qt::LeftButton);
    QCOMPARE(lastBody(*fx.server, "Recharge").value("order").toString(),
             QStringLiteral("AB2015052800040011100430018085425"));
}

void TestFundsPages::failedAccountFetch()
{
    start(Demo);
    Fault broken;
    broken.body = Fault::Body::NonJson;
    fx.server->setFault("GetPayInfo", broken);
    openPayPage();
    QVERIFY(!child<QRadioButton>(payPage, "alipayRadio")->isChecked());
    QVERIFY(!child<QRadioButton>(payPage, "tenpayRadio")->isChecked());
    QCOMPARE(child<QLineEdit>(payPage, "accountEdit")->text(), QString());
    QCOMPARE(payPage->payType(), 0);
    // Submitted without an option: paytype "0", which finds the order anyway.
    child<QLineEdit>(payPage, "orderEdit")
        ->setText(QStringLiteral("2015052800040011100430018085425"));
    QTest::mouseClick(child<QPushButton>(payPage, "rechargeButton"), Qt::LeftButton);
    QCOMPARE(lastBody(*fx.server, "Recharge").value("paytype").toString(), QStringLiteral("0"));
    QCOMPARE(column(*fx.server, "demo", "money"), 110.0);
    // Choosing an option fetches again.
    fx.server->clearFaults();
    QTest::mouseClick(child<QRadioButton>(payPage, "tenpayRadio"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(payPage, "accountEdit")->text(), QStringLiteral("800012345"));
    QCOMPARE(payPage->payType(), 2);
}

QTEST_MAIN(TestFundsPages)
#include "tst_fundspages.moc"
