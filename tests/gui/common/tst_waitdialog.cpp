#include "SimServer.h"
#include "core/service/ServiceClient.h"
#include "gui/common/WaitDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

// The wait form as the blocking channel uses it.
class TestWaitDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void looks();
    void completionGives77();
    void cancelLinkGives11();
    void escapeAndCloseDoNotCancel_data();
    void escapeAndCloseDoNotCancel();
    void indicatorCancelIsIgnored();
    void recreatedAfterDestroy();

private:
    std::unique_ptr<sim::SimServer> server;
};

void TestWaitDialog::initTestCase()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    installWaitDialog();
}

void TestWaitDialog::looks()
{
    WaitDialog *f = ensureWaitDialog();
    QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(f->size(), QSize(321, 130));
    QVERIFY(qAbs(f->windowOpacity() - 180.0 / 255.0) < 0.01);
    auto *label = f->findChild<QLabel *>("cancelLink");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("[取消]"));
    QVERIFY(f->findChild<QWidget *>("busyWheel"));
}

void TestWaitDialog::completionGives77()
{
    ServiceClient client;
    client.setHost(server->baseUrl());
    bool shown = false;
    connect(&client, &ServiceClient::waitStarted, this, [&] {
        QTimer::singleShot(0, this, [&] { shown = waitDialog && waitDialog->isVisible(); });
    });
    sim::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    QVERIFY(client.request(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(shown);
    QVERIFY(!waitDialog->isVisible());
    QCOMPARE(waitDialog->result(), WaitCompleted);
    QCOMPARE(client.replyText, QStringLiteral(R"({"d":"0"})"));
}

void TestWaitDialog::cancelLinkGives11()
{
    ServiceClient client;
    client.setHost(server->baseUrl());
    sim::Fault slow;
    slow.delayMs = 2000;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    connect(&client, &ServiceClient::waitStarted, this, [&] {
        QTimer::singleShot(100, this, [&] {
            auto *label = waitDialog->findChild<QLabel *>("cancelLink");
            QTest::mouseClick(label, Qt::LeftButton);
        });
    });
    QElapsedTimer t;
    t.start();
    QVERIFY(!client.request(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(t.elapsed() < 1500);
    QCOMPARE(waitDialog->result(), WaitCancelled);
    QVERIFY(client.replyText.isEmpty());
}

void TestWaitDialog::escapeAndCloseDoNotCancel_data()
{
    QTest::addColumn<bool>("escape"); // else the window is closed
    QTest::newRow("Escape") << true;
    QTest::newRow("close") << false;
}

void TestWaitDialog::escapeAndCloseDoNotCancel()
{
    QFETCH(bool, escape);
    ServiceClient client;
    client.setHost(server->baseUrl());
    sim::Fault slow;
    slow.delayMs = 600;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    bool stillWaiting = false;
    connect(&client, &ServiceClient::waitStarted, this, [&] {
        QTimer::singleShot(100, this, [&] {
            if (escape) {
                QTest::keyClick(waitDialog, Qt::Key_Escape);
            } else {
                // As the window manager asks: a close event to the window.
                QCloseEvent close;
                QApplication::sendEvent(waitDialog, &close);
                waitDialog->close();
            }
            stillWaiting = waitDialog->isVisible() && client.isWaiting();
        });
    });
    // Only the "[取消]" link cancels: the request runs to its reply.
    QVERIFY(client.request(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(stillWaiting);
    QCOMPARE(waitDialog->result(), WaitCompleted);
    QCOMPARE(client.replyText, QStringLiteral(R"({"d":"0"})"));
}

void TestWaitDialog::indicatorCancelIsIgnored()
{
    // The same window shown as a plain busy indicator (start-up): its cancel
    // link has nothing to cancel and must not end the next request early.
    WaitDialog *w = ensureWaitDialog();
    w->showIndicator();
    QVERIFY(w->isVisible());
    QTest::mouseClick(w->findChild<QLabel *>("cancelLink"), Qt::LeftButton);
    ServiceClient client;
    client.setHost(server->baseUrl());
    sim::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    QVERIFY(client.request(CodeCmdType::GetUserInfo, QString()));
    QCOMPARE(client.replyText, QStringLiteral(R"({"d":"0"})"));
    // The indicator comes back after the modal wait, until it is hidden.
    QVERIFY(w->isVisible());
    w->hideIndicator();
    QVERIFY(!w->isVisible());
}

void TestWaitDialog::recreatedAfterDestroy()
{
    delete ensureWaitDialog();
    QVERIFY(waitDialog == nullptr);
    ServiceClient client;
    client.setHost(server->baseUrl());
    QVERIFY(client.request(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(waitDialog != nullptr);
}

QTEST_MAIN(TestWaitDialog)
#include "tst_waitdialog.moc"
