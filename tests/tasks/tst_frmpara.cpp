#include "../account/LoginFixture.h"
#include "account/frmlogin.h"
#include "app/ClientCfg.h"
#include "tasks/frmpara.h"
#include "tasks/frmsmstest.h"
#include "tasks/structutil.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {

const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");
const QString DigitsTitle = QStringLiteral("提取以下关键词附近的数字");
const QString LettersTitle = QStringLiteral("提取以下关键词附近的数字或字母");
const QString Sample = QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\n完成注册。如非本人操作，请忽略。");

// A snapshot of four settings, so that one QCOMPARE can show that a step changed all or none of
// them. The smart and alert switches are not in it and are checked on their own.
struct Settings {
    int codeTime;
    bool autoGetCode;
    int codeType;
    QString keys;
};

// Copies the values out of the global SysInfo; a case takes one before acting and compares it with
// a second one afterwards.
Settings current()
{
    return {SysInfo->GetCodeTime(), SysInfo->AutoGetCode, SysInfo->CodeType, SysInfo->GetKey()};
}

// QCOMPARE needs this for its comparison. A field added to Settings has to be added here too, or a
// difference in it goes unseen.
bool operator==(const Settings &a, const Settings &b)
{
    return a.codeTime == b.codeTime && a.autoGetCode == b.autoGetCode && a.codeType == b.codeType &&
           a.keys == b.keys;
}

// Types `text` key by key; unlike QTest::keyClicks it takes any character.
void typeText(QWidget *w, const QString &text)
{
    // The widgets insert the text carried by the event, so the key code can stay unknown. As with
    // real typing, and unlike setText(), each character passes through the field's own input
    // checks.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

namespace QTest {
// Lets a failed QCOMPARE print both sides. It must be a specialization in namespace QTest to be
// found, and the result must come from new[], as qstrdup gives it, because QTest frees it with
// delete[].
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

// The settings page of the number tasks and its extraction test window.
class TestFrmPara : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MsgBoxHook::setAutoAnswer(1); }
    void cleanup() { fx.stop(); }
    void opensWithCurrentSettings_data();
    void opensWithCurrentSettings();
    void saveAppliesAndWrites();
    void saveChecksKeywords_data();
    void saveChecksKeywords();
    void closeKeepsSettings();
    void codeTypeTitle();
    void intervalDigitsOnly_data();
    void intervalDigitsOnly();
    void extractionTest_data();
    void extractionTest();
    void testNeedsKeywords();

private:
    void logIn(const QByteArray &cfg = "[config]\r\nfirst=1\r\n");
    Tfmpara *openPage();
    QList<Tfmsmstest *> testWindows() const;

    LoginFixture fx;
    // Turns null by itself when the page is deleted, whether the page, the main window or
    // cleanup() did it.
    QPointer<Tfmpara> page;
};

void TestFrmPara::logIn(const QByteArray &cfg)
{
    QVERIFY(fx.start(cfg));
    QVERIFY(fx.logInAsDemo());
}

// Through the navigation bar, as the user opens it.
Tfmpara *TestFrmPara::openPage()
{
    auto *item = fx.main->findChild<QToolButton *>("RzGroup3Items0");
    if (!item || !item->isEnabled())
        return nullptr;
    QTest::mouseClick(item, Qt::LeftButton);
    page = qobject_cast<Tfmpara *>(fx.main->pageOf(PageKind::Settings));
    return page;
}

// Searches below the page, since the test windows are its children. Hidden ones are left out
// because a closed window may still exist for a while, or for as long as the page does.
QList<Tfmsmstest *> TestFrmPara::testWindows() const
{
    QList<Tfmsmstest *> out;
    for (Tfmsmstest *w : page->findChildren<Tfmsmstest *>())
        if (w->isVisible())
            out << w;
    return out;
}

void TestFrmPara::opensWithCurrentSettings_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<int>("codeTime");
    QTest::addColumn<bool>("autoGetCode");
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("keys");
    QTest::newRow("defaults") << QByteArray("[config]\r\nfirst=1\r\n") << 3 << true << true << DefaultKeys;
    QTest::newRow("saved values")
        << QByteArray("[config]\r\nfirst=1\r\ncodetime=12\r\nautogetcode=0\r\ncodetype=1\r\n"
                      "getkey=动态码，code\r\n")
        << 12 << false << false << QStringLiteral("动态码，code");
}

void TestFrmPara::opensWithCurrentSettings()
{
    QFETCH(QByteArray, cfg);
    QFETCH(int, codeTime);
    QFETCH(bool, autoGetCode);
    QFETCH(bool, digitsOnly);
    QFETCH(QString, keys);
    logIn(cfg);
    QVERIFY(openPage());
    QCOMPARE(fx.main->RzPageControl1->tabText(fx.main->RzPageControl1->indexOf(page)),
             QStringLiteral("参数设置"));
    QCOMPARE(page->UpDown1->value(), codeTime);
    QCOMPARE(page->edttime->text(), QString::number(codeTime));
    QCOMPARE(page->chkcode->isChecked(), autoGetCode);
    QCOMPARE(page->rbnum->isChecked(), digitsOnly);
    QCOMPARE(page->rbnz->isChecked(), !digitsOnly);
    QCOMPARE(page->lbltitle->text(), digitsOnly ? DigitsTitle : LettersTitle);
    QCOMPARE(page->edtselkey->text(), keys);
}

void TestFrmPara::saveAppliesAndWrites()
{
    logIn("[config]\r\nfirst=1\r\ncodetime=3\r\nautogetcode=0\r\ncodetype=0\r\n");
    QVERIFY(openPage());
    QSignalSpy saved(page.data(), &Tfmpara::saved);
    page->UpDown1->selectAll();
    QTest::keyClicks(page->UpDown1, "15");
    page->chkcode->click();
    QVERIFY(page->chkcode->isChecked());
    page->rbnz->click();
    page->edtselkey->clear();
    typeText(page->edtselkey, " 动态码，验证码 ");
    QTest::mouseClick(page->Button1, Qt::LeftButton);

    QCOMPARE(saved.size(), 1);
    QVERIFY(MsgBoxHook::seen().isEmpty());
    const Settings expected{15, true, 1, QStringLiteral("动态码，验证码")};
    QCOMPARE(current(), expected);
    QCOMPARE(SysInfo->keys(), (QStringList{"动态码", "验证码"}));
    // The page closes.
    QTRY_VERIFY(page.isNull());
    QCOMPARE(fx.main->pageOf(PageKind::Settings), nullptr);
    QCOMPARE(fx.main->RzPageControl1->count(), 0);

    // The file holds them: read back into fresh objects.
    tUserInfo user;
    TSysInfo sys;
    const LoadResult r = LoadPara(TfmMain::cfgFile(), user, sys, [] { QFAIL("not a first run"); });
    QVERIFY(!r.firstRun);
    QCOMPARE(Settings({sys.GetCodeTime(), sys.AutoGetCode, sys.CodeType, sys.GetKey()}), expected);
    QCOMPARE(sys.keys(), SysInfo->keys());
    QCOMPARE(user.UserName, QStringLiteral("demo"));

    // Opened again, the page shows what was saved.
    QVERIFY(openPage());
    QCOMPARE(page->UpDown1->value(), 15);
    QVERIFY(page->chkcode->isChecked());
    QVERIFY(page->rbnz->isChecked());
    QCOMPARE(page->edtselkey->text(), QStringLiteral("动态码，验证码"));
}

void TestFrmPara::saveChecksKeywords_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("saves");
    // Keywords are required only while extraction is ticked, and a text of blanks counts as empty.
    // Unticked, the page saves even without them.
    QTest::newRow("ticked, empty") << true << "" << false;
    QTest::newRow("ticked, blanks") << true << "   " << false;
    QTest::newRow("not ticked, empty") << false << "" << true;
    QTest::newRow("not ticked, blanks") << false << "  " << true;
}

void TestFrmPara::saveChecksKeywords()
{
    QFETCH(bool, ticked);
    QFETCH(QString, keys);
    QFETCH(bool, saves);
    logIn();
    const Settings before = current();
    const QByteArray fileBefore = fx.cfgBytes();
    QVERIFY(openPage());
    page->UpDown1->setValue(9);
    page->chkcode->setChecked(ticked);
    page->edtselkey->setText(keys);
    QTest::mouseClick(page->Button1, Qt::LeftButton);

    if (!saves) {
        QCOMPARE(MsgBoxHook::seen(), QStringList{"提示|关键词不能为空！"});
        QVERIFY(page);
        QCOMPARE(fx.main->pageOf(PageKind::Settings), page.data());
        QCOMPARE(fx.main->focusWidget(), page->edtselkey);
        QCOMPARE(current(), before);
        QCOMPARE(fx.cfgBytes(), fileBefore);
        return;
    }
    QVERIFY(MsgBoxHook::seen().isEmpty());
    QTRY_VERIFY(page.isNull());
    // Extraction off; the keywords in force stay for when it is turned on again.
    const Settings expected{9, false, before.codeType, DefaultKeys};
    QCOMPARE(current(), expected);
    tUserInfo user;
    TSysInfo sys;
    LoadPara(TfmMain::cfgFile(), user, sys, {});
    QCOMPARE(Settings({sys.GetCodeTime(), sys.AutoGetCode, sys.CodeType, sys.GetKey()}), expected);
}

void TestFrmPara::closeKeepsSettings()
{
    logIn();
    const Settings before = current();
    const QByteArray fileBefore = fx.cfgBytes();
    QVERIFY(openPage());
    page->UpDown1->setValue(20);
    page->chkcode->setChecked(false);
    page->rbnz->click();
    page->edtselkey->setText("别的");
    QTest::mouseClick(page->Button2, Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    QCOMPARE(fx.main->pageOf(PageKind::Settings), nullptr);
    QCOMPARE(fx.main->RzPageControl1->count(), 0);
    QCOMPARE(current(), before);
    QCOMPARE(fx.cfgBytes(), fileBefore);
}

void TestFrmPara::codeTypeTitle()
{
    logIn();
    QVERIFY(openPage());
    QCOMPARE(page->lbltitle->text(), DigitsTitle);
    page->rbnz->click();
    QVERIFY(page->rbnz->isChecked() && !page->rbnum->isChecked());
    QCOMPARE(page->lbltitle->text(), LettersTitle);
    page->rbnum->click();
    QVERIFY(page->rbnum->isChecked() && !page->rbnz->isChecked());
    QCOMPARE(page->lbltitle->text(), DigitsTitle);
}

void TestFrmPara::intervalDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two digits") << "12" << "12";
    QTest::newRow("letter dropped") << "a5" << "5";
    QTest::newRow("plus sign dropped") << "+5" << "5";
    QTest::newRow("minus sign dropped") << "-5" << "5";
    QTest::newRow("space dropped") << " 7" << "7";
    QTest::newRow("full-width digit dropped") << "８4" << "4";
    QTest::newRow("two characters at most") << "123" << "12";
}

void TestFrmPara::intervalDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    logIn();
    QVERIFY(openPage());
    page->UpDown1->selectAll();
    QTest::keyClick(page->UpDown1, Qt::Key_Backspace);
    typeText(page->UpDown1, typed);
    QCOMPARE(page->edttime->text(), shown);
    QTest::mouseClick(page->Button1, Qt::LeftButton);
    QTRY_VERIFY(page.isNull());
    QCOMPARE(SysInfo->GetCodeTime(), shown.toInt());
}

void TestFrmPara::extractionTest_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("sms"); // empty: the sample as the window shows it
    QTest::addColumn<QString>("result");
    QTest::newRow("sample, digits") << DefaultKeys << true << "" << "提取结果：336054";
    QTest::newRow("sample, letters") << DefaultKeys << false << "" << "提取结果：336054";
    QTest::newRow("edited, letters")
        << DefaultKeys << false << "[发送号码 95555]您的激活码：AB12cd，勿告诉他人" << "提取结果：AB12cd";
    QTest::newRow("edited, digits")
        << DefaultKeys << true << "[发送号码 95555]您的激活码：AB12cd，勿告诉他人" << "提取结果：12";
    QTest::newRow("full-width commas")
        << "动态码，激活码" << true << "  您的激活码：8642，5分钟内有效\n" << "提取结果：8642";
    QTest::newRow("no keyword found") << "登录码" << true << "" << "提取结果：";
}

void TestFrmPara::extractionTest()
{
    QFETCH(QString, keys);
    QFETCH(bool, digitsOnly);
    QFETCH(QString, sms);
    QFETCH(QString, result);
    // The settings in force differ from the ones under test.
    logIn("[config]\r\nfirst=1\r\ncodetype=1\r\ngetkey=口令\r\n");
    const Settings before = current();
    QVERIFY(openPage());
    (digitsOnly ? page->rbnum : page->rbnz)->click();
    page->edtselkey->setText(" " + keys + " ");
    QTest::mouseClick(page->Button3, Qt::LeftButton);
    QCOMPARE(testWindows().size(), 1);
    Tfmsmstest *test = testWindows()[0];
    QCOMPARE(test->windowTitle(), QStringLiteral("验证码提取测试"));
    QCOMPARE(test->Memo1->toPlainText(), Sample);
    QCOMPARE(test->Label2->text(), QStringLiteral("提取结果：未知"));
    QCOMPARE(test->KeyStr, keys);
    QCOMPARE(int(test->KeyType), digitsOnly ? 0 : 1);
    QVERIFY(test->btnexit->isHidden());
    // The page stays usable meanwhile.
    QVERIFY(!test->isModal());

    if (!sms.isEmpty())
        test->Memo1->setPlainText(sms);
    QTest::mouseClick(test->btnok, Qt::LeftButton);
    QCOMPARE(test->Label2->text(), result);
    QVERIFY(!test->KeyStr.contains(QStringLiteral("，")));
    // The running tasks keep extracting with the settings in force.
    QCOMPARE(current(), before);
    QCOMPARE(SysInfo->keys(), QStringList{"口令"});

    // A second click opens a second window; closing one changes nothing.
    QTest::mouseClick(page->Button3, Qt::LeftButton);
    QCOMPARE(testWindows().size(), 2);
    QPointer<Tfmsmstest> gone = test;
    QTest::keyClick(test, Qt::Key_Escape);
    QTRY_VERIFY(gone.isNull() || !gone->isVisible());
    QCOMPARE(testWindows().size(), 1);
    QCOMPARE(current(), before);
}

void TestFrmPara::testNeedsKeywords()
{
    logIn();
    QVERIFY(openPage());
    page->chkcode->setChecked(false); // the test asks for keywords regardless
    page->edtselkey->setText("  ");
    QTest::mouseClick(page->Button3, Qt::LeftButton);
    QCOMPARE(MsgBoxHook::seen(), QStringList{"提示|关键词不能为空！"});
    QVERIFY(testWindows().isEmpty());
    QCOMPARE(fx.main->focusWidget(), page->edtselkey);
}

// QTEST_MAIN sets up the QApplication that widgets need. The moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFrmPara)
#include "tst_frmpara.moc"
