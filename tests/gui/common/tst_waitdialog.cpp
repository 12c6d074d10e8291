#include "SimServer.h"
#include "gui/common/WaitDialog.h"
#include "core/service/ServiceClient.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

// The wait form as the blocking channel uses it.
class TestFmWait : public QObject {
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

void TestFmWait::initTestCase()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    installWaitForm();
}

void TestFmWait::looks()
{
    Tfmwait *f = ensureWaitForm();
    QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(f->size(), QSize(321, 130));
    QVERIFY(qAbs(f->windowOpacity() - 180.0 / 255.0) < 0.01);
    auto *label = f->findChild<QLabel *>("Label1");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("[取消]"));
    QVERIFY(f->findChild<QWidget *>("Image1"));
}

void TestFmWait::completionGives77()
{
    TCode client;
    client.setMHost(server->baseUrl());
    bool shown = false;
    connect(&client, &TCode::waitStarted, this, [&] {
        QTimer::singleShot(0, this, [&] { shown = WaitForm && WaitForm->isVisible(); });
    });
    sim::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    QVERIFY(client.Get(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(shown);
    QVERIFY(!WaitForm->isVisible());
    QCOMPARE(WaitForm->result(), WaitCompleted);
    QCOMPARE(client.recvBuf, QStringLiteral(R"({"d":"0"})"));
}

void TestFmWait::cancelLinkGives11()
{
    TCode client;
    client.setMHost(server->baseUrl());
    sim::Fault slow;
    slow.delayMs = 2000;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    connect(&client, &TCode::waitStarted, this, [&] {
        QTimer::singleShot(100, this, [&] {
            auto *label = WaitForm->findChild<QLabel *>("Label1");
            QTest::mouseClick(label, Qt::LeftButton);
        });
    });
    QElapsedTimer t;
    t.start();
    QVERIFY(!client.Get(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(t.elapsed() < 1500);
    QCOMPARE(WaitForm->result(), WaitCancelled);
    QVERIFY(client.recvBuf.isEmpty());
}

void TestFmWait::escapeAndCloseDoNotCancel_data()
{
    QTest::addColumn<bool>("escape"); // else the window is closed
    QTest::newRow("Escape") << true;
    QTest::newRow("close") << false;
}

void TestFmWait::escapeAndCloseDoNotCancel()
{
    QFETCH(bool, escape);
    TCode client;
    client.setMHost(server->baseUrl());
    sim::Fault slow;
    slow.delayMs = 600;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    bool stillWaiting = false;
    connect(&client, &TCode::waitStarted, this, [&] {
        QTimer::singleShot(100, this, [&] {
            if (escape) {
                QTest::keyClick(WaitForm, Qt::Key_Escape);
            } else {
                // As the window manager asks: a close event to the window.
                QCloseEvent close;
                QApplication::sendEvent(WaitForm, &close);
                WaitForm->close();
            }
            stillWaiting = WaitForm->isVisible() && client.isWaiting();
        });
    });
    // Only the "[取消]" link cancels: the request runs to its reply.
    QVERIFY(client.Get(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(stillWaiting);
    QCOMPARE(WaitForm->result(), WaitCompleted);
    QCOMPARE(client.recvBuf, QStringLiteral(R"({"d":"0"})"));
}

void TestFmWait::indicatorCancelIsIgnored()
{
    // The same window shown as a plain busy indicator (start-up): its cancel
    // link has nothing to cancel and must not end the next request early.
    Tfmwait *w = ensureWaitForm();
    w->showIndicator();
    QVERIFY(w->isVisible());
    QTest::mouseClick(w->findChild<QLabel *>("Label1"), Qt::LeftButton);
    TCode client;
    client.setMHost(server->baseUrl());
    sim::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    server->setFault("GetUserInfo", slow);
    QVERIFY(client.Get(CodeCmdType::GetUserInfo, QString()));
    QCOMPARE(client.recvBuf, QStringLiteral(R"({"d":"0"})"));
    // The indicator comes back after the modal wait, until it is hidden.
    QVERIFY(w->isVisible());
    w->hideIndicator();
    QVERIFY(!w->isVisible());
}

void TestFmWait::recreatedAfterDestroy()
{
    delete ensureWaitForm();
    QVERIFY(WaitForm == nullptr);
    TCode client;
    client.setMHost(server->baseUrl());
    QVERIFY(client.Get(CodeCmdType::GetUserInfo, QString()));
    QVERIFY(WaitForm != nullptr);
}

QTEST_MAIN(TestFmWait)
#include "tst_waitdialog.moc"
