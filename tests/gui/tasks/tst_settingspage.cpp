/*
 * Works the settings page through its widgets and checks that the settings in memory, the
 * configuration file and, for the proxy, the transport end up in step. A typical case starts a
 * fixture with a chosen file, opens a page, changes some controls, clicks a button, then loads the
 * file into fresh objects to see what a next start would get. The page deletes itself after
 * closing, so a null page pointer is the sign that it closed, and the control helpers find nothing
 * until another page is open. The settings in force and the transport's proxy are shared between
 * cases, so cleanup runs after each one.
 */
#include "../account/LoginFixture.h"
#include "core/service/HttpTransport.h"
#include "core/service/NetworkProxy.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/SecretStore.h"
#include "core/tasks/CodeRules.h"
#include "gui/account/LoginWindow.h"
#include "gui/tasks/ExtractionTestDialog.h"
#include "gui/tasks/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The keywords expected when the file has no getkey entry. They are compared as one string, so
// their order and the ASCII commas count.
const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");
const QString DigitsTitle = QStringLiteral("提取以下关键词附近的数字");
const QString LettersTitle = QStringLiteral("提取以下关键词附近的数字或字母");
// The text a test window must open with, line break included. It holds two numbers: 336054 stands
// just before the keyword 验证码 and 20 comes after it, so an extraction with the default keywords
// has to choose the first.
const QString Sample = QStringLiteral(
    "【测试短信】336054（注册验证码），请在20分钟内\n完成注册。如非本人操作，请忽略。");

// A snapshot of the four basic settings, for comparing before and after. The smart, alert and
// proxy settings are not in it, so cases that touch those check them separately. It is filled by
// position: the order of the members must match the braces in current() and in the cases.
struct Settings {
    int codeTime;
    bool autoGetCode;
    int codeType;
    QString keys;
};

// Needs clientSettings to be in place, so it is called after start(). The values are copied, so a
// snapshot taken before a click still holds the old ones afterwards.
Settings current()
{
    return {clientSettings->pollInterval(), clientSettings->autoExtractCode,
            clientSettings->codeType, clientSettings->keywordText()};
}

// QCOMPARE needs this operator to compare two snapshots. A field added to Settings has to be added
// here too, or a difference in it passes unnoticed.
bool operator==(const Settings &a, const Settings &b)
{
    return a.codeTime == b.codeTime && a.autoGetCode == b.autoGetCode && a.codeType == b.codeType &&
           a.keys == b.keys;
}

// Types `text` key by key; unlike QTest::keyClicks it takes any character.
void typeText(QWidget *w, const QString &text)
{
    // Goes by UTF-16 unit, which is enough for the Chinese text and full-width signs used here. A
    // character outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        // The key code says nothing about the character; the widget takes it from the event's
        // text.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

namespace QTest {
// Gives QCOMPARE a readable message when two snapshots differ. As a specialization it must stand
// before the first comparison of Settings. QTest frees the result with delete[], which is what
// qstrdup's allocation calls for. The keywords go in last, so a percent sign followed by a digit
// in them is not taken for a place marker.
template <> char *toString(const Settings &s)
{
    return qstrdup(QStringLiteral("codetime %1, autogetcode %2, codetype %3, getkey \"%4\"")
                       .arg(s.codeTime)
                       .arg(s.autoGetCode)
                       .arg(s.codeType)
                       .arg(s.keys)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// The settings page of the number tasks and its extraction test window, on
// their own; one case in the main window.
class TestSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        MessageBoxHook::setAutoAnswer(1);
        // No keyring here: the proxy password goes to the file, and the
        // keyring of whoever runs the tests is never touched.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Unsetting the variable is not enough, since a D-Bus library may then look for the user's
        // bus in its default place. An address that leads nowhere makes the connection fail
        // instead. It is set before the first case because the session bus connection is kept once
        // it has been made.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvena-test-bus");
    }
    void cleanup();
    void opensWithCurrentSettings_data();
    void opensWithCurrentSettings();
    void saveAppliesAndWrites();
    void smartAndAlertSettings_data();
    void smartAndAlertSettings();
    void saveChecksKeywords_data();
    void saveChecksKeywords();
    void unwritableFileKeepsPageOpen();
    void closeKeepsSettings();
    void pageInTheMainWindow_data();
    void pageInTheMainWindow();
    void codeTypeTitle();
    void intervalDigitsOnly_data();
    void intervalDigitsOnly();
    void extractionTest_data();
    void extractionTest();
    void testNeedsKeywords();
    void proxySettings_data();
    void proxySettings();
    void proxyNeedsHostAndPort_data();
    void proxyNeedsHostAndPort();
    void proxyHostAsTyped_data();
    void proxyHostAsTyped();
    void proxyUserAsTyped();
    void keyringPasswordOutlivesASave();

private:
    // The default file names none of the page's settings, so the page opens with the defaults:
    // interval 3, extraction on, digits only and DefaultKeys.
    void start(const QByteArray &cfg = "[config]\r\nfirst=1\r\nuser=demo\r\n");
    SettingsPage *openPage();
    QList<ExtractionTestDialog *> testWindows() const;
    // Finds a control by type and object name, so a name changed in the page has to be changed
    // here as well. The result is null when the page is gone or has no such child; the warning
    // then tells which name was asked for.
    template <class T> T *control(const char *name) const
    {
        T *w = page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!w)
            qWarning("the settings page has no %s", name);
        return w;
    }
    // The spin box gives the number and intervalEdit the text on show; the cases check both,
    // because the typing rules act on the text.
    QSpinBox *intervalSpin() const { return control<QSpinBox>("intervalSpin"); }
    QLineEdit *intervalEdit() const { return control<QLineEdit>("intervalEdit"); }
    QCheckBox *autoExtractCheck() const { return control<QCheckBox>("autoExtractCheck"); }
    QCheckBox *smartCheck() const { return control<QCheckBox>("smartCheck"); }
    QCheckBox *notifyCheck() const { return control<QCheckBox>("notifyCheck"); }
    QCheckBox *soundCheck() const { return control<QCheckBox>("soundCheck"); }
    QCheckBox *autoCopyCheck() const { return control<QCheckBox>("autoCopyCheck"); }
    QRadioButton *digitsOnlyRadio() const { return control<QRadioButton>("digitsOnlyRadio"); }
    QRadioButton *digitsOrLettersRadio() const
    {
        return control<QRadioButton>("digitsOrLettersRadio");
    }
    QLabel *keywordLabel() const { return control<QLabel>("keywordLabel"); }
    QLineEdit *keywordEdit() const { return control<QLineEdit>("keywordEdit"); }
    QComboBox *proxyModeCombo() const { return control<QComboBox>("proxyModeCombo"); }
    // Takes the object name because the four proxy fields are also walked through in a loop.
    QLineEdit *proxyEdit(const char *name) const { return control<QLineEdit>(name); }
    QPushButton *saveButton() const { return control<QPushButton>("saveButton"); }   // 保存
    QPushButton *closeButton() const { return control<QPushButton>("closeButton"); } // 关闭
    QPushButton *testButton() const { return control<QPushButton>("testButton"); }   // 测试设置

    // fx serves the cases that open the page on its own, shell the one that goes through the login
    // and the main window. cleanup stops both after every case, so stop() must also cope with a
    // fixture that was never started.
    SessionFixture fx;
    LoginFixture shell;
    // Turns null by itself when the page is deleted. Closing only schedules that deletion, so the
    // cases wait with QTRY_VERIFY, which keeps the event loop running until it has happened.
    QPointer<SettingsPage> page;
};

// Runs after every case and after every data row, also when a check failed and the case returned
// early.
void TestSettingsPage::cleanup()
{
    // A case that failed midway leaves no proxy to the next.
    HttpTransport::instance()->setProxy(ProxySettings{});
    // Does nothing if the page has already closed and gone. A page still open goes before the
    // fixtures are stopped, while the settings it was opened on are still there.
    delete page;
    shell.stop();
    fx.stop();
}

// A failed check returns from this helper only: the case is marked as failed, but its next lines
// still run.
void TestSettingsPage::start(const QByteArray &cfg)
{
    QVERIFY(fx.start(cfg));
}

// As the main window shows it: a page that goes when it closes.
SettingsPage *TestSettingsPage::openPage()
{
    // The page has no parent, so it lives until it closes itself or cleanup deletes it. Opening
    // another one replaces the pointer; wait for the earlier page to go first, or nothing here
    // holds it any more.
    page = new SettingsPage;
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
    return page;
}

// Looks among the page's children, so page must not be null. A closed test window can remain a
// hidden child for a while, which is why only visible ones are counted.
QList<ExtractionTestDialog *> TestSettingsPage::testWindows() const
{
    QList<ExtractionTestDialog *> out;
    for (ExtractionTestDialog *w : page->findChildren<ExtractionTestDialog *>())
        if (w->isVisible())
            out << w;
    return out;
}

void TestSettingsPage::opensWithCurrentSettings_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<int>("codeTime");
    QTest::addColumn<bool>("autoGetCode");
    // The opposite sense of codetype in the file: 0 is digits only, 1 is digits or letters.
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("keys");
    QTest::newRow("defaults") << QByteArray("[config]\r\nfirst=1\r\n") << 3 << true << true
                              << DefaultKeys;
    // Every value differs from its default, so a setting that is not read from the file shows up.
    // The full-width comma in the keywords must reach the edit box unchanged.
    QTest::newRow("saved values")
        << QByteArray("[config]\r\nfirst=1\r\ncodetime=12\r\nautogetcode=0\r\ncodetype=1\r\n"
                      "getkey=动态码，code\r\n")
        << 12 << false << false << QStringLiteral("动态码，code");
}

void TestSettingsPage::opensWithCurrentSettings()
{
    QFETCH(QByteArray, cfg);
    QFETCH(int, codeTime);
    QFETCH(bool, autoGetCode);
    QFETCH(bool, digitsOnly);
    QFETCH(QString, keys);
    start(cfg);
    QVERIFY(openPage());
    QCOMPARE(page->windowTitle(), QStringLiteral("参数设置"));
    QCOMPARE(intervalSpin()->value(), codeTime);
    QCOMPARE(intervalEdit()->text(), QString::number(codeTime));
    QCOMPARE(autoExtractCheck()->isChecked(), autoGetCode);
    QCOMPARE(digitsOnlyRadio()->isChecked(), digitsOnly);
    // Both radio buttons are checked, so a page with neither or both selected fails.
    QCOMPARE(digitsOrLettersRadio()->isChecked(), !digitsOnly);
    QCOMPARE(keywordLabel()->text(), digitsOnly ? DigitsTitle : LettersTitle);
    QCOMPARE(keywordEdit()->text(), keys);
}

void TestSettingsPage::saveAppliesAndWrites()
{
    // Interval, extraction and code type start out different from what is saved below: 3 becomes
    // 15, 0 becomes 1, and 0 becomes 1. A control that is not saved therefore cannot pass by
    // chance.
    start("[config]\r\nfirst=1\r\nuser=demo\r\ncodetime=3\r\nautogetcode=0\r\ncodetype=0\r\n");
    QVERIFY(openPage());
    QSignalSpy saved(page.data(), &SettingsPage::settingsSaved);
    // With the old text selected, the typed 15 replaces the 3 instead of being added to it.
    intervalSpin()->selectAll();
    QTest::keyClicks(intervalSpin(), "15");
    autoExtractCheck()->click();
    QVERIFY(autoExtractCheck()->isChecked());
    digitsOrLettersRadio()->click();
    keywordEdit()->clear();
    // The blanks at both ends are typed on purpose: they must be gone from the saved text.
    typeText(keywordEdit(), " 动态码，验证码 ");
    QTest::mouseClick(saveButton(), Qt::LeftButton);

    // Checked before the event loop runs again. The spy is an object of its own and keeps its
    // count after the page is deleted.
    QCOMPARE(saved.size(), 1);
    QVERIFY(MessageBoxHook::seen().isEmpty());
    const Settings expected{15, true, 1, QStringLiteral("动态码，验证码")};
    QCOMPARE(current(), expected);
    // The text keeps the full-width comma as typed, yet the list is split at it into two keywords.
    QCOMPARE(clientSettings->keys(), (QStringList{"动态码", "验证码"}));
    // The page closes.
    QTRY_VERIFY(page.isNull());

    // The file holds them: read back into fresh objects.
    UserInfo user;
    ClientSettings sys;
    // The callback is for a first run, which a file just saved must not be taken for. QFAIL inside
    // it leaves only the lambda, so the check on the next line is what ends the case.
    const LoadResult r = loadSettings(clientCfgPath(), user, sys, [] { QFAIL("not a first run"); });
    QVERIFY(!r.firstRun);
    QCOMPARE(Settings({sys.pollInterval(), sys.autoExtractCode, sys.codeType, sys.keywordText()}),
             expected);
    QCOMPARE(sys.keys(), clientSettings->keys());
    // The account name shares the file with the settings; a save from this page must leave it in
    // place.
    QCOMPARE(user.userName, QStringLiteral("demo"));

    // Opened again, the page shows what was saved.
    QVERIFY(openPage());
    QCOMPARE(intervalSpin()->value(), 15);
    QVERIFY(autoExtractCheck()->isChecked());
    QVERIFY(digitsOrLettersRadio()->isChecked());
    QCOMPARE(keywordEdit()->text(), QStringLiteral("动态码，验证码"));
}

void TestSettingsPage::smartAndAlertSettings_data()
{
    // What the file holds, as smartcode notify notifysound autocopy; the page
    // must show it, and saving with every box flipped must write the opposite.
    QTest::addColumn<QByteArray>("cfg");
    // The order of the values is that of the boxes, applied and written lists in the test, which
    // are matched by index. Changing one means changing all four.
    QTest::addColumn<QList<bool>>("shown");
    QTest::newRow("older file: defaults")
        << QByteArray("[config]\r\nfirst=1\r\n") << QList<bool>{false, true, false, false};
    QTest::newRow("all set the other way")
        << QByteArray("[config]\r\nfirst=1\r\nsmartcode=1\r\nnotify=0\r\nnotifysound=1\r\n"
                      "autocopy=1\r\n")
        << QList<bool>{true, false, true, true};
}

void TestSettingsPage::smartAndAlertSettings()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QList<bool>, shown);
    start(cfg);
    QVERIFY(openPage());
    const QList<QCheckBox *> boxes{smartCheck(), notifyCheck(), soundCheck(), autoCopyCheck()};
    QCOMPARE(boxes[0]->text(), QStringLiteral("智能提取"));
    // Each box is first compared with the file's value, then flipped. The first row goes from
    // false, true, false, false to true, false, true, true.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes[i]->isChecked(), shown[i]);
        boxes[i]->click();
    }
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    // Read from memory here and from the file below, since a save has to reach both.
    const QList<bool> applied{clientSettings->smartExtraction, clientSettings->desktopNotification,
                              clientSettings->notificationSound, clientSettings->autoCopyCode};
    UserInfo user;
    ClientSettings sys;
    loadSettings(clientCfgPath(), user, sys, {});
    const QList<bool> written{sys.smartExtraction, sys.desktopNotification, sys.notificationSound,
                              sys.autoCopyCode};
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE(applied[i], !shown[i]);
        QCOMPARE(written[i], !shown[i]);
    }
}

// Empty keywords stop a save only while extraction is ticked, and blanks alone count as empty.
// With the box clear both are accepted.
void TestSettingsPage::saveChecksKeywords_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("saves");
    QTest::newRow("ticked, empty") << true << "" << false;
    QTest::newRow("ticked, blanks") << true << "   " << false;
    QTest::newRow("not ticked, empty") << false << "" << true;
    QTest::newRow("not ticked, blanks") << false << "  " << true;
}

void TestSettingsPage::saveChecksKeywords()
{
    QFETCH(bool, ticked);
    QFETCH(QString, keys);
    QFETCH(bool, saves);
    start();
    const Settings before = current();
    // The raw bytes show whether a refused save touched the file at all, in any entry.
    const QByteArray fileBefore = fx.cfgBytes();
    QVERIFY(openPage());
    QSignalSpy saved(page.data(), &SettingsPage::settingsSaved);
    // A valid change made along with the keywords. If the save is refused, the 9 must not get
    // through either: a save takes everything or nothing.
    intervalSpin()->setValue(9);
    autoExtractCheck()->setChecked(ticked);
    keywordEdit()->setText(keys);
    QTest::mouseClick(saveButton(), Qt::LeftButton);

    if (!saves) {
        // The hook records a box as title and text with a bar between them.
        QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|关键词不能为空！"});
        QVERIFY(page && page->isVisible());
        QCOMPARE(saved.size(), 0);
        // The cursor is put where the user has to correct something.
        QCOMPARE(page->focusWidget(), keywordEdit());
        QCOMPARE(current(), before);
        QCOMPARE(fx.cfgBytes(), fileBefore);
        return;
    }
    QVERIFY(MessageBoxHook::seen().isEmpty());
    QCOMPARE(saved.size(), 1);
    QTRY_VERIFY(page.isNull());
    // Extraction off; the keywords in force stay for when it is turned on again.
    const Settings expected{9, false, before.codeType, DefaultKeys};
    QCOMPARE(current(), expected);
    UserInfo user;
    ClientSettings sys;
    loadSettings(clientCfgPath(), user, sys, {});
    QCOMPARE(Settings({sys.pollInterval(), sys.autoExtractCode, sys.codeType, sys.keywordText()}),
             expected);
}

void TestSettingsPage::unwritableFileKeepsPageOpen()
{
    start();
    const Settings before = current();
    QVERIFY(openPage());
    QSignalSpy saved(page.data(), &SettingsPage::settingsSaved);
    // A folder where the file should be: it cannot be written.
    QVERIFY(QFile::remove(clientCfgPath()));
    // Opening a folder for writing fails whatever rights the user has, so this also works when the
    // tests run as root, where a read-only file would still be written.
    QVERIFY(QDir().mkdir(clientCfgPath()));
    intervalSpin()->setValue(17);
    keywordEdit()->setText("动态码");
    QTest::mouseClick(saveButton(), Qt::LeftButton);

    // Said, not closed as if saved; nothing applied that the file lacks.
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|参数保存失败，无法写入配置文件：" +
                                                 QDir::toNativeSeparators(clientCfgPath())});
    QCOMPARE(saved.size(), 0);
    QVERIFY(page && page->isVisible());
    // This rules out applying the values first and writing them after: the 17 must not be in force
    // while the file could not take it.
    QCOMPARE(current(), before);
    QCOMPARE(intervalSpin()->value(), 17); // what the user typed is still there

    // Once the file can be written, the same click saves.
    QVERIFY(QDir().rmdir(clientCfgPath()));
    // The message from the failed attempt is still recorded; without this the check for no
    // messages after the second click would fail.
    MessageBoxHook::clearSeen();
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QVERIFY(MessageBoxHook::seen().isEmpty());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(clientSettings->pollInterval(), 17);
    QTRY_VERIFY(page.isNull());
}

void TestSettingsPage::closeKeepsSettings()
{
    start();
    const Settings before = current();
    const QByteArray fileBefore = fx.cfgBytes();
    QVERIFY(openPage());
    QSignalSpy saved(page.data(), &SettingsPage::settingsSaved);
    // All four settings of the snapshot are changed, so the comparisons below would show any of
    // them being kept on close.
    intervalSpin()->setValue(20);
    autoExtractCheck()->setChecked(false);
    digitsOrLettersRadio()->click();
    keywordEdit()->setText("别的");
    QTest::mouseClick(closeButton(), Qt::LeftButton);
    QCOMPARE(saved.size(), 0);
    QTRY_VERIFY(page.isNull());
    QCOMPARE(current(), before);
    QCOMPARE(fx.cfgBytes(), fileBefore);
}

void TestSettingsPage::pageInTheMainWindow_data()
{
    QTest::addColumn<QByteArray>("button");
    // The test sets the spin box to 14 in both rows. Saving leaves 14 in the file, closing leaves
    // the 12 it started with.
    QTest::addColumn<int>("codeTime"); // in the file afterwards
    QTest::newRow("保  存") << QByteArray("saveButton") << 14;
    QTest::newRow("关  闭") << QByteArray("closeButton") << 12;
}

void TestSettingsPage::pageInTheMainWindow()
{
    // Opened from the navigation bar, shown as a tab; closing itself (after a
    // save or by "关  闭") ends the tab and its registration.
    QFETCH(QByteArray, button);
    QFETCH(int, codeTime);
    QVERIFY(shell.start("[config]\r\nfirst=1\r\ncodetime=12\r\n"));
    QVERIFY(shell.logInAsDemo());
    auto *item = shell.control<QToolButton>("settingsNavItem");
    auto *tabs = shell.control<QTabWidget>("pageTabs");
    QVERIFY(item && item->isEnabled() && tabs);
    QTest::mouseClick(item, Qt::LeftButton);
    // The page belongs to the main window here. Storing it in the member lets the control helpers
    // and the wait for its end work as in the other cases. The cast gives null if the registered
    // page is of another type.
    page = qobject_cast<SettingsPage *>(shell.main->pageOf(PageKind::Settings));
    QVERIFY(page);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(tabs->indexOf(page)), QStringLiteral("参数设置"));
    QCOMPARE(intervalSpin()->value(), 12);
    intervalSpin()->setValue(14);
    QTest::mouseClick(control<QPushButton>(button.constData()), Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    // The page being deleted is not enough: a registration left behind would point to a page that
    // no longer exists.
    QCOMPARE(shell.main->pageOf(PageKind::Settings), nullptr);
    QCOMPARE(tabs->count(), 0);

    // What was saved went to the file the main window reads, with the
    // account the login put there.
    UserInfo user;
    ClientSettings sys;
    loadSettings(clientCfgPath(), user, sys, {});
    QCOMPARE(sys.pollInterval(), codeTime);
    QCOMPARE(clientSettings->pollInterval(), codeTime);
    QCOMPARE(user.userName, QStringLiteral("demo"));
}

// The title follows the radio buttons at once, without a save, and is checked in both directions.
void TestSettingsPage::codeTypeTitle()
{
    start();
    QVERIFY(openPage());
    QCOMPARE(keywordLabel()->text(), DigitsTitle);
    digitsOrLettersRadio()->click();
    QVERIFY(digitsOrLettersRadio()->isChecked() && !digitsOnlyRadio()->isChecked());
    QCOMPARE(keywordLabel()->text(), LettersTitle);
    digitsOnlyRadio()->click();
    QVERIFY(digitsOnlyRadio()->isChecked() && !digitsOrLettersRadio()->isChecked());
    QCOMPARE(keywordLabel()->text(), DigitsTitle);
}

void TestSettingsPage::intervalDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two digits") << "12"
                                << "12";
    QTest::newRow("letter dropped") << "a5"
                                    << "5";
    QTest::newRow("plus sign dropped") << "+5"
                                       << "5";
    QTest::newRow("minus sign dropped") << "-5"
                                        << "5";
    QTest::newRow("space dropped") << " 7"
                                   << "7";
    // Unicode counts ８ as a digit too, so a filter that asks only whether a character is a digit
    // would let it in. Only the ASCII 4 may remain.
    QTest::newRow("full-width digit dropped") << "８4"
                                              << "4";
    QTest::newRow("two characters at most") << "123"
                                            << "12";
}

void TestSettingsPage::intervalDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    start();
    QVERIFY(openPage());
    intervalSpin()->selectAll();
    // Empties the box first. Otherwise the old digit would take up one of the two places, and a
    // row could pass or fail because of it.
    QTest::keyClick(intervalSpin(), Qt::Key_Backspace);
    typeText(intervalSpin(), typed);
    QCOMPARE(intervalEdit()->text(), shown);
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    // The saved number must be the one on show: typing -5 leaves 5 in the box and 5 in force.
    QCOMPARE(clientSettings->pollInterval(), shown.toInt());
}

void TestSettingsPage::extractionTest_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("sms"); // empty: the sample as the window shows it
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("smart");       // 智能提取 ticked on the page
    QTest::addColumn<bool>("toggleSmart"); // then flipped in the test window
    QTest::newRow("sample, digits") << DefaultKeys << true << ""
                                    << "提取结果：336054" << false << false;
    QTest::newRow("sample, letters") << DefaultKeys << false << ""
                                     << "提取结果：336054" << false << false;
    // This text and the one in the next row are the same. With letters allowed the code is AB12cd,
    // with digits only it is the 12 inside it. The sender's 95555 is longer and comes first, but
    // it is not next to a keyword and must not be chosen.
    QTest::newRow("edited, letters")
        << DefaultKeys << false << "[发送号码 95555]您的激活码：AB12cd，勿告诉他人"
        << "提取结果：AB12cd" << false << false;
    QTest::newRow("edited, digits")
        << DefaultKeys << true << "[发送号码 95555]您的激活码：AB12cd，勿告诉他人"
        << "提取结果：12" << false << false;
    QTest::newRow("full-width commas")
        << "动态码，激活码" << true << "  您的激活码：8642，5分钟内有效\n"
        << "提取结果：8642" << false << false;
    // The sample does contain numbers, but without a keyword near them the result stays empty.
    QTest::newRow("no keyword found") << "登录码" << true << ""
                                      << "提取结果：" << false << false;
    // None of the default keywords occurs in this text, so only smart extraction can find the
    // code. It also has to join 739 261 into 739261.
    const QString english = QStringLiteral("Your verification code is 739 261. Don't share it.");
    QTest::newRow("smart from the page")
        << DefaultKeys << true << english << "提取结果：739261" << true << false;
    QTest::newRow("smart ticked in the window")
        << DefaultKeys << true << english << "提取结果：739261" << false << true;
    // Ticked on the page, then flipped off in the window: the keywords alone are used and find
    // nothing.
    QTest::newRow("smart unticked in the window")
        << DefaultKeys << true << english << "提取结果：" << true << true;
    // Smart extraction is on, yet the result is the 12 that the keyword method gives for this
    // text.
    QTest::newRow("smart falls back to keywords") << DefaultKeys << true << "验证码：12，请查收"
                                                  << "提取结果：12" << true << false;
}

void TestSettingsPage::extractionTest()
{
    QFETCH(QString, keys);
    QFETCH(bool, digitsOnly);
    QFETCH(QString, sms);
    QFETCH(QString, result);
    QFETCH(bool, smart);
    QFETCH(bool, toggleSmart);
    // The settings in force differ from the ones under test.
    start("[config]\r\nfirst=1\r\ncodetype=1\r\ngetkey=口令\r\n");
    const Settings before = current();
    QVERIFY(openPage());
    smartCheck()->setChecked(smart);
    (digitsOnly ? digitsOnlyRadio() : digitsOrLettersRadio())->click();
    // The page's unsaved text is what the window must use, with the blanks at its ends removed.
    keywordEdit()->setText(" " + keys + " ");
    QTest::mouseClick(testButton(), Qt::LeftButton);
    QCOMPARE(testWindows().size(), 1);
    ExtractionTestDialog *test = testWindows()[0];
    auto *smsEdit = test->findChild<QPlainTextEdit *>("smsEdit");
    auto *resultLabel = test->findChild<QLabel *>("resultLabel");
    auto *runTestButton = test->findChild<QPushButton *>("runTestButton");
    auto *exitButton = test->findChild<QPushButton *>("exitButton");
    QVERIFY(smsEdit && resultLabel && runTestButton && exitButton);
    QCOMPARE(test->windowTitle(), QStringLiteral("验证码提取测试"));
    QCOMPARE(smsEdit->toPlainText(), Sample);
    QCOMPARE(resultLabel->text(), QStringLiteral("提取结果：未知"));
    // Before the first run the window still has the keywords as entered, full-width commas
    // included.
    QCOMPARE(test->keywords, keys);
    QCOMPARE(int(test->codeType), digitsOnly ? 0 : 1);
    QVERIFY(exitButton->isHidden());
    // The page stays usable meanwhile.
    QVERIFY(!test->isModal());

    auto *windowSmart = test->findChild<QCheckBox *>("testSmartCheck");
    QVERIFY(windowSmart);
    QCOMPARE(windowSmart->isChecked(), smart);
    if (toggleSmart)
        windowSmart->click();
    if (!sms.isEmpty())
        smsEdit->setPlainText(sms);
    QTest::mouseClick(runTestButton, Qt::LeftButton);
    QCOMPARE(resultLabel->text(), result);
    // Running the test replaces the full-width commas in the window's own keywords. The row with
    // 动态码，激活码 is the one where this makes a difference.
    QVERIFY(!test->keywords.contains(QStringLiteral("，")));
    // The running tasks keep extracting with the settings in force.
    QCOMPARE(current(), before);
    QCOMPARE(clientSettings->keys(), QStringList{"口令"});
    // The snapshot leaves smart extraction out, so it is checked on its own: ticking it on the
    // page or in the window must not reach the settings in force.
    QVERIFY(!clientSettings->smartExtraction);

    // A second click opens a second window; closing one changes nothing.
    QTest::mouseClick(testButton(), Qt::LeftButton);
    QCOMPARE(testWindows().size(), 2);
    // Escape may delete the window or only hide it. The guarded pointer makes it possible to
    // accept both without touching a deleted object.
    QPointer<ExtractionTestDialog> gone = test;
    QTest::keyClick(test, Qt::Key_Escape);
    QTRY_VERIFY(gone.isNull() || !gone->isVisible());
    QCOMPARE(testWindows().size(), 1);
    QCOMPARE(current(), before);
}

void TestSettingsPage::testNeedsKeywords()
{
    start();
    QVERIFY(openPage());
    autoExtractCheck()->setChecked(false); // the test asks for keywords regardless
    keywordEdit()->setText("  ");
    QTest::mouseClick(testButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|关键词不能为空！"});
    QVERIFY(testWindows().isEmpty());
    QCOMPARE(page->focusWidget(), keywordEdit());
}

void TestSettingsPage::proxySettings_data()
{
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("modeInFile");
    // The proxy fields can be edited only in the two modes that name a server of their own.
    QTest::addColumn<bool>("fieldsEnabled");
    using M = ProxySettings::Mode;
    QTest::newRow("none") << "不使用代理" << int(M::None) << QByteArray("Mode=none") << false;
    QTest::newRow("system") << "使用系统代理" << int(M::System) << QByteArray("Mode=system")
                            << false;
    QTest::newRow("http") << "HTTP" << int(M::Http) << QByteArray("Mode=http") << true;
    QTest::newRow("socks5") << "SOCKS5" << int(M::Socks5) << QByteArray("Mode=socks5") << true;
}

void TestSettingsPage::proxySettings()
{
    QFETCH(QString, modeText);
    QFETCH(int, mode);
    QFETCH(QByteArray, modeInFile);
    QFETCH(bool, fieldsEnabled);
    start();
    QVERIFY(openPage());
    // A new file: the system's proxy, as before the setting existed.
    QCOMPARE(proxyModeCombo()->currentText(), QStringLiteral("使用系统代理"));
    QVERIFY(!proxyEdit("proxyHostEdit")->isEnabled());
    QCOMPARE(proxyEdit("proxyPasswordEdit")->echoMode(), QLineEdit::Password);

    proxyModeCombo()->setCurrentIndex(proxyModeCombo()->findText(modeText));
    for (const char *name :
         {"proxyHostEdit", "proxyPortEdit", "proxyUserEdit", "proxyPasswordEdit"})
        QCOMPARE(proxyEdit(name)->isEnabled(), fieldsEnabled);
    // Typed in while the fields are open; kept with every mode.
    proxyModeCombo()->setCurrentIndex(proxyModeCombo()->findText(QStringLiteral("HTTP")));
    // The blanks around the host must be trimmed off.
    QTest::keyClicks(proxyEdit("proxyHostEdit"), " proxy.example ");
    // The port box must drop the x, leaving 3128.
    QTest::keyClicks(proxyEdit("proxyPortEdit"), "3128x");
    QTest::keyClicks(proxyEdit("proxyUserEdit"), "bob");
    typeText(proxyEdit("proxyPasswordEdit"), QStringLiteral("s3cret密码"));
    proxyModeCombo()->setCurrentIndex(proxyModeCombo()->findText(modeText));
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QVERIFY(MessageBoxHook::seen().isEmpty());
    QTRY_VERIFY(page.isNull());

    ProxySettings expected;
    // The mode under test is saved with all the fields filled in, even for none and system, so
    // switching the proxy off does not lose the server's details.
    expected.mode = ProxySettings::Mode(mode);
    expected.host = QStringLiteral("proxy.example");
    expected.port = 3128;
    expected.user = QStringLiteral("bob");
    expected.password = QStringLiteral("s3cret密码");
    QCOMPARE(clientSettings->proxy, expected);
    // In force at once for the exchanges that follow.
    QCOMPARE(HttpTransport::instance()->proxy(), expected);

    const QByteArray file = fx.cfgBytes();
    QVERIFY2(file.contains("[Proxy]") && file.contains(modeInFile), file.constData());
    QVERIFY(file.contains("Host=proxy.example"));
    QVERIFY(file.contains("Port=3128"));
    QVERIFY(file.contains("User=bob"));
    // Without a keyring the password is protected, never in clear.
    QVERIFY(!file.contains("s3cret"));
    // No keyring can be reached in these tests, so the flag must say that the password is in the
    // file.
    QVERIFY(file.contains("PasswordInKeyring=0"));
    UserInfo user;
    ClientSettings sys;
    loadSettings(clientCfgPath(), user, sys, [] {});
    // The comparison includes the password, so what the file holds must turn back into the same
    // text, Chinese characters included.
    QCOMPARE(sys.proxy, expected);

    QVERIFY(openPage());
    QCOMPARE(proxyModeCombo()->currentText(), modeText);
    QCOMPARE(proxyEdit("proxyHostEdit")->text(), QStringLiteral("proxy.example"));
    QCOMPARE(proxyEdit("proxyPortEdit")->text(), QStringLiteral("3128"));
    QCOMPARE(proxyEdit("proxyUserEdit")->text(), QStringLiteral("bob"));
    QCOMPARE(proxyEdit("proxyPasswordEdit")->text(), QStringLiteral("s3cret密码"));
    QCOMPARE(proxyEdit("proxyHostEdit")->isEnabled(), fieldsEnabled);
    HttpTransport::instance()->setProxy(ProxySettings{});
}

// A blank host counts as missing. Ports run from 1 to 65535, so 0 and 70000 are refused like an
// empty box. The last column names the field that must get the focus.
void TestSettingsPage::proxyNeedsHostAndPort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no host") << " "
                             << "1080"
                             << "proxyHostEdit";
    QTest::newRow("no port") << "127.0.0.1"
                             << ""
                             << "proxyPortEdit";
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0"
                            << "proxyPortEdit";
    QTest::newRow("port too large") << "127.0.0.1"
                                    << "70000"
                                    << "proxyPortEdit";
}

void TestSettingsPage::proxyNeedsHostAndPort()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, focus);
    start();
    const QByteArray fileBefore = fx.cfgBytes();
    QVERIFY(openPage());
    QSignalSpy saved(page.data(), &SettingsPage::settingsSaved);
    proxyModeCombo()->setCurrentIndex(proxyModeCombo()->findText(QStringLiteral("SOCKS5")));
    proxyEdit("proxyHostEdit")->setText(host);
    proxyEdit("proxyPortEdit")->setText(port);
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|请填写代理服务器的地址和端口！"});
    QVERIFY(page && page->isVisible());
    QCOMPARE(saved.size(), 0);
    QCOMPARE(page->focusWidget()->objectName(), focus);
    QCOMPARE(fx.cfgBytes(), fileBefore);
    // The combo box already says SOCKS5, but the mode in force is still the default for a file
    // without a proxy section.
    QCOMPARE(clientSettings->proxy.mode, ProxySettings::Mode::System);
}

// What the host box takes is what the exchanges go to: an IPv6 address
// is commonly typed in brackets, as in a URL.
void TestSettingsPage::proxyHostAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("route");
    // An address with colons needs brackets in a URL, so ::1 gets them in the route, and one typed
    // with brackets must not get a second pair.
    QTest::newRow("ipv6, bare") << " ::1 " << QByteArray("http://[::1]:3128");
    QTest::newRow("ipv6, in brackets") << "[::1]" << QByteArray("http://[::1]:3128");
    QTest::newRow("ipv6, in brackets, blanks")
        << " [fd00::5] " << QByteArray("http://[fd00::5]:3128");
    // Pasted as an address: taken apart, or refused with a tip.
    QTest::newRow("with a scheme") << "http://127.0.0.1" << QByteArray("http://127.0.0.1:3128");
    // The port named in the host box is the one meant.
    QTest::newRow("host:port") << "127.0.0.1:8080" << QByteArray("http://127.0.0.1:8080");
    QTest::newRow("url with a port")
        << "http://[fd00::5]:8080/" << QByteArray("http://[fd00::5]:8080");
}

void TestSettingsPage::proxyHostAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, route);
    start();
    QVERIFY(openPage());
    proxyModeCombo()->setCurrentIndex(proxyModeCombo()->findText(QStringLiteral("HTTP")));
    proxyEdit("proxyHostEdit")->setText(typed);
    proxyEdit("proxyPortEdit")->setText(QStringLiteral("3128"));
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // Two outcomes are accepted, a refusal or a correct route. A page that saved is hidden as soon
    // as it closes, even if its deletion is still to come, so being visible means the save was
    // refused.
    if (page && page->isVisible())
        return; // refused with a tip: nothing unusable saved
    const ProxyRoute used = NetworkProxy::routeFor(HttpTransport::instance()->proxy(),
                                                   QUrl(QStringLiteral("http://service.example/")));
    QCOMPARE(used.url, route);
    HttpTransport::instance()->setProxy(ProxySettings{});
}

// The user name in force now is the one the next start has: the same
// credentials go to the proxy, and the same keyring entry is looked up.
void TestSettingsPage::proxyUserAsTyped()
{
    start();
    QVERIFY(openPage());
    proxyModeCombo()->setCurrentIndex(proxyModeCombo()->findText(QStringLiteral("HTTP")));
    proxyEdit("proxyHostEdit")->setText(QStringLiteral("127.0.0.1"));
    proxyEdit("proxyPortEdit")->setText(QStringLiteral("3128"));
    // The blank at the end is the point of the case. Whether it is kept or trimmed is left open;
    // the value in use now and the one read from the file must be the same.
    proxyEdit("proxyUserEdit")->setText(QStringLiteral("bob "));
    proxyEdit("proxyPasswordEdit")->setText(QStringLiteral("pw"));
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    UserInfo user;
    ClientSettings next;
    loadSettings(clientCfgPath(), user, next, [] {});
    QCOMPARE(next.proxy.user, HttpTransport::instance()->proxy().user);
    // The key is made from user, host and port. If the two users differed by that blank, a
    // password stored under one key would be looked up under another at the next start.
    QCOMPARE(SecretStore::proxyKey(next.proxy.user, next.proxy.host, next.proxy.port),
             SecretStore::proxyKey(clientSettings->proxy.user, clientSettings->proxy.host,
                                   clientSettings->proxy.port));
    HttpTransport::instance()->setProxy(ProxySettings{});
}

// The proxy password is in the keyring, which did not answer at this start
// (no Secret Service in this session, or its unlock was put off): the page
// shows no password. Saving another setting must not forget where the
// password is kept.
void TestSettingsPage::keyringPasswordOutlivesASave()
{
    start("[config]\r\nfirst=1\r\nuser=demo\r\n[Proxy]\r\nMode=http\r\nHost=127.0.0.1\r\n"
          "Port=3128\r\nUser=bob\r\nPasswordInKeyring=1\r\n");
    // The flag is loaded from the file even though the password itself could not be fetched.
    QVERIFY(clientSettings->proxyPasswordInKeyring);
    QVERIFY(openPage());
    // A change that has nothing to do with the proxy, so the save rewrites the file with the
    // password box still empty.
    intervalSpin()->setValue(intervalSpin()->value() + 1);
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    UserInfo user;
    ClientSettings next;
    loadSettings(clientCfgPath(), user, next, [] {});
    QCOMPARE(next.pollInterval(), clientSettings->pollInterval());
    // An empty box here means not read, not removed, so the flag must still be set. Were it
    // cleared, the next start would no longer look in the keyring. A failure prints the whole
    // file.
    QVERIFY2(next.proxyPasswordInKeyring, fx.cfgBytes().constData());
    HttpTransport::instance()->setProxy(ProxySettings{});
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
