// The interface speaks one language whatever the desktop's is: Qt's own
// buttons and the dates of records.

#include "core/records/RecordKinds.h"
#include "core/settings/InterfaceLanguage.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

class TestInterfaceLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void qtButtonsInChinese_data();
    void qtButtonsInChinese();
    void datesInChinese();
};

void TestInterfaceLanguage::initTestCase()
{
    // A desktop in another language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(useInterfaceLanguage() >= 1, "Qt's Chinese translations were not loaded");
}

void TestInterfaceLanguage::qtButtonsInChinese_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("是");
    QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("否");
}

void TestInterfaceLanguage::qtButtonsInChinese()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto which = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox box(which);
    // Qt adds an accelerator ("确定(&O)") in some catalogues; the word counts.
    QVERIFY2(box.button(which)->text().startsWith(text), qPrintable(box.button(which)->text()));
}

void TestInterfaceLanguage::datesInChinese()
{
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    // 2024-05-28 10:15:30 and midnight of that day, as the service sends them.
    QCOMPARE(records::recordDateText(QStringLiteral("1716891330000")),
             QStringLiteral("2024/5/28 10:15:30"));
    QCOMPARE(records::recordDateText(QStringLiteral("1716854400000")), QStringLiteral("2024/5/28"));
}

QTEST_MAIN(TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
