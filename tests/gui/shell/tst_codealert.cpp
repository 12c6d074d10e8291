#include "core/settings/ClientSettings.h"
#include "gui/shell/CodeAlert.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// Stands in for a desktop's notification daemon and keeps what it was sent.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received; // summary|body
public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        received << summary + u'|' + body;
        return uint(received.size());
    }
    void CloseNotification(uint id) { closed << id; }

public:
    QList<uint> closed;
};

} // namespace

// The alert on a new code: which settings do what, and where the
// notification goes.
class TestCodeAlert : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void settings_data();
    void settings();
    void trayWhenThereIsOne();
    void popupWithoutTrayOrDaemon();
    void freedesktopService();

private:
    QSystemTrayIcon tray;
    QWidget window;
    bool trayAvailable = false;
    // A bus without a notification service: none of the machine's.
    const QDBusConnection noBus{QStringLiteral("no-bus")};
};

void TestCodeAlert::initTestCase()
{
    clientSettings = new ClientSettings;
}

void TestCodeAlert::init()
{
    *clientSettings = ClientSettings();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    trayAvailable = false;
    tray.hide();
}

void TestCodeAlert::settings_data()
{
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("autoCopy");
    QTest::addColumn<bool>("sound");
    QTest::newRow("defaults: notification only") << true << false << false;
    QTest::newRow("notification and copy") << true << true << false;
    QTest::newRow("copy only") << false << true << false;
    QTest::newRow("sound only") << false << false << true;
    QTest::newRow("nothing") << false << false << false;
}

void TestCodeAlert::settings()
{
    QFETCH(bool, notify);
    QFETCH(bool, autoCopy);
    QFETCH(bool, sound);
    clientSettings->desktopNotification = notify;
    clientSettings->autoCopyCode = autoCopy;
    clientSettings->notificationSound = sound;
    CodeAlert alert(&tray, &window, [this] { return trayAvailable; });
    alert.setBus(noBus);
    QSignalSpy spy(&alert, &CodeAlert::notified);
    alert.announce(QStringLiteral("淘宝网"), QStringLiteral("13800001111"),
                   QStringLiteral("482913"));

    QCOMPARE(QApplication::clipboard()->text(),
             autoCopy ? QStringLiteral("482913") : QStringLiteral("before"));
    QCOMPARE(spy.size(), notify ? 1 : 0);
    if (!notify) {
        QVERIFY(!alert.popup() || !alert.popup()->isVisible());
        return;
    }
    const QString text = spy[0][2].toString();
    QCOMPARE(spy[0][1].toString(), QStringLiteral("收到验证码"));
    for (const char *part : {"淘宝网", "13800001111", "482913"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("已复制")), autoCopy);
}

void TestCodeAlert::trayWhenThereIsOne()
{
    trayAvailable = true;
    tray.show();
    CodeAlert alert(&tray, &window, [this] { return trayAvailable; });
    alert.setBus(noBus);
    QSignalSpy spy(&alert, &CodeAlert::notified);
    alert.announce(QStringLiteral("京东商城"), QStringLiteral("13800002222"),
                   QStringLiteral("5093"));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].value<CodeAlert::Channel>(), CodeAlert::Channel::Tray);
    QVERIFY(!alert.popup());

    // A hidden tray icon (logged out) shows no message: the popup does.
    tray.hide();
    alert.announce(QStringLiteral("京东商城"), QStringLiteral("13800002222"),
                   QStringLiteral("5094"));
    QCOMPARE(spy[1][0].value<CodeAlert::Channel>(), CodeAlert::Channel::Popup);
}

void TestCodeAlert::popupWithoutTrayOrDaemon()
{
    CodeAlert alert(&tray, &window, [this] { return trayAvailable; });
    alert.setBus(noBus);
    QSignalSpy spy(&alert, &CodeAlert::notified);
    alert.announce(QStringLiteral("美团外卖"), QStringLiteral("13800003333"),
                   QStringLiteral("8264"));
    QCOMPARE(spy[0][0].value<CodeAlert::Channel>(), CodeAlert::Channel::Popup);
    QWidget *popup = alert.popup();
    QVERIFY(popup && popup->isVisible());
    QCOMPARE(popup->objectName(), QStringLiteral("codeAlertPopup"));
    auto *text = popup->findChild<QLabel *>(QStringLiteral("codeAlertText"));
    QVERIFY(text);
    QCOMPARE(text->text(), spy[0][2].toString());
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // Inside the screen's free area, so nothing hides it.
    QVERIFY(popup->screen()->availableGeometry().contains(popup->geometry()));

    // The next code reuses the window; a click closes it.
    alert.announce(QStringLiteral("美团外卖"), QStringLiteral("13800003333"),
                   QStringLiteral("9901"));
    QCOMPARE(alert.popup(), popup);
    QVERIFY(text->text().contains(QStringLiteral("9901")));
    QTest::mouseClick(popup, Qt::LeftButton);
    QVERIFY(!popup->isVisible());
}

void TestCodeAlert::freedesktopService()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/setup-deps installs it)");
    QProcess bus;
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    QVERIFY(bus.waitForStarted());
    QVERIFY(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY2(!address.isEmpty(), "the bus daemon printed no address");

    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("svc"));
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("cli"));
    QVERIFY(service.isConnected() && client.isConnected());
    CodeAlert alert(&tray, &window, [] { return true; });
    alert.setBus(client);
    QSignalSpy spy(&alert, &CodeAlert::notified);

    // No daemon on the bus yet: the popup.
    alert.announce(QStringLiteral("支付宝"), QStringLiteral("13800004444"), QStringLiteral("1111"));
    QCOMPARE(spy[0][0].value<CodeAlert::Channel>(), CodeAlert::Channel::Popup);

    FakeNotifications fake;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    alert.announce(QStringLiteral("支付宝"), QStringLiteral("13800004444"),
                   QStringLiteral("285634"));
    QCOMPARE(spy[1][0].value<CodeAlert::Channel>(), CodeAlert::Channel::Freedesktop);
    QTRY_COMPARE(fake.received.size(), 1);
    QCOMPARE(fake.received[0],
             QStringLiteral("收到验证码|") + CodeAlert::message(QStringLiteral("支付宝"),
                                                                QStringLiteral("13800004444"),
                                                                QStringLiteral("285634")));

    // A logout withdraws the notification that holds the code.
    alert.dismiss();
    QTRY_COMPARE(fake.closed, QList<uint>{1});
    // A code announced and dismissed before the daemon answered goes too.
    alert.announce(QStringLiteral("支付宝"), QStringLiteral("13800004444"),
                   QStringLiteral("777777"));
    alert.dismiss();
    QTRY_COMPARE(fake.closed, (QList<uint>{1, 2}));

    QDBusConnection::disconnectFromBus(QStringLiteral("svc"));
    QDBusConnection::disconnectFromBus(QStringLiteral("cli"));
    bus.kill();
    bus.waitForFinished();
}

QTEST_MAIN(TestCodeAlert)
#include "tst_codealert.moc"
