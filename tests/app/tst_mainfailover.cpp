#include "../account/LoginFixture.h"
#include "tasks/framecode.h"
#include "tasks/frmmobtask.h"
#include "update/HostFailover.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>

// The main window moves to the next host when the one in use stops
// answering: the status bar tells so, the task frames poll on at the new
// host, and a request that failed is left failed.
class TestMainFailover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MsgBoxHook::setAutoAnswer(1); }
    void cleanup();
    void firstHostStopsWhileTasksPoll();

private:
    // Two hosts of one service: one state file, one session store.
    QTemporaryDir data;
    std::unique_ptr<sim::SimServer> first, second;
    QTemporaryDir appDir;
    std::unique_ptr<TfmMain> main;
};

void TestMainFailover::cleanup()
{
    main.reset();
    delete CodeClient;
    CodeClient = nullptr;
    HostUrl.clear();
    SessionCookie.clear();
    first.reset();
    second.reset();
    MsgBoxHook::clearAnswers();
}

void TestMainFailover::firstHostStopsWhileTasksPoll()
{
    QVERIFY(data.isValid());
    first = std::make_unique<sim::SimServer>(data.path());
    second = std::make_unique<sim::SimServer>(data.path());
    second->shareSessionsWith(*first);
    // The SMS comes well after the switch, so only the second host can give it.
    for (sim::SimServer *s : {first.get(), second.get()}) {
        s->setSmsDelayMs(8000);
        QVERIFY(s->start());
    }
    const QString firstHost = first->host(), secondHost = second->host();

    QVERIFY(fixture::prepareAppDir(appDir, "[config]\r\nfirst=1\r\ncodetime=1\r\n"));
    UserInfo = tUserInfo{};
    main = std::make_unique<TfmMain>(firstHost + u'|' + secondHost);
    QTRY_VERIFY_WITH_TIMEOUT(!main->objCheckHost, 5000);
    auto *hostLabel = main->findChild<QLabel *>("lblhost");
    QVERIFY(hostLabel);
    QCOMPARE(hostLabel->text(), QStringLiteral("服务器：") + firstHost);
    QVERIFY(main->hostFailover());
    main->hostFailover()->setPauses(50, 400);
    main->hostFailover()->setAttemptLimit(1000);

    auto *fmlogin = main->fmlogin.data();
    fmlogin->findChild<QLineEdit *>("edtusers")->setText("demo");
    fmlogin->findChild<QLineEdit *>("edtpwd")->setText("demo123");
    QSignalSpy filled(main.get(), &TfmMain::userPanelFilled);
    QTest::mouseClick(fmlogin->findChild<QPushButton *>("btnlogin"), Qt::LeftButton);
    QVERIFY(filled.wait(5000));
    QCOMPARE(second->requestsFor("CheckLogin").size(), 0);

    auto *page = qobject_cast<tfrmcode *>(main->OpenPage(PageKind::GetCode));
    QVERIFY(page);
    auto *projects = page->findChild<QComboBox *>("cbopro");
    projects->setCurrentIndex(projects->findText(QStringLiteral("淘宝网")));
    QVERIFY(projects->currentIndex() > 0);
    page->findChild<QSpinBox *>("upnum")->setValue(3);
    QTest::mouseClick(page->findChild<QPushButton *>("btnget"), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(first->requestsFor("GetMsg").size() >= 3, 5000);

    // Everything the status bar says from here on.
    QStringList said;
    connect(main->statusBar(), &QStatusBar::messageChanged, this, [&said](const QString &text) {
        if (!text.isEmpty())
            said << text;
    });
    QSignalSpy changed(main->hostFailover(), &HostFailover::hostChanged);

    // The first host goes away while the three tasks poll; a rental asked for
    // meanwhile fails there.
    first.reset();
    for (Tframemob *frame : page->frames())
        QVERIFY(frame->codeLabels().isEmpty());
    MsgBoxHook::clearSeen();
    page->findChild<QSpinBox *>("upnum")->setValue(1);
    QTest::mouseClick(page->findChild<QPushButton *>("btnget"), Qt::LeftButton);
    QCOMPARE(page->frames().size(), 3);
    QVERIFY(!MsgBoxHook::seen().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QCOMPARE(changed[0], (QVariantList{firstHost, secondHost}));
    QCOMPARE(hostLabel->text(), QStringLiteral("服务器：") + secondHost);
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[0], QStringLiteral("服务器无响应，正在检测其他服务器..."));
    QCOMPARE(said[1], QStringLiteral("服务器 %1 无响应，已切换到 %2").arg(firstHost, secondHost));
    QCOMPARE(main->statusBar()->currentMessage(), said[1]);
    QCOMPARE(HostUrl, second->baseUrl());

    // The tasks poll on at the second host, in the same session, and each
    // gets the SMS that host hands out.
    for (Tframemob *frame : page->frames()) {
        QTRY_VERIFY_WITH_TIMEOUT(!frame->codeLabels().isEmpty(), 15000);
        const QString sms = frame->findChild<QPlainTextEdit *>("Memo1")->toPlainText();
        QVERIFY2(sms.contains(frame->codeLabels().first()->text().trimmed()), qPrintable(sms));
    }
    QVERIFY(second->requestsFor("GetMsg").size() >= 3);
    QCOMPARE(second->db()
                 .value("SELECT COUNT(*) FROM sms_records WHERE user = 'demo@1' AND rental > 0")
                 .toInt(),
             3);

    // The rental that failed was not sent again: nothing more was rented.
    QCOMPARE(second->requestsFor("GetMobileNum").size(), 0);
    QCOMPARE(second->db().value("SELECT COUNT(*) FROM rentals WHERE user = 'demo@1'").toInt(), 3);
    QCOMPARE(changed.size(), 1);
}

QTEST_MAIN(TestMainFailover)
#include "tst_mainfailover.moc"
