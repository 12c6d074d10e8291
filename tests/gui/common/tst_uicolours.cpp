// The accent colours stay readable on the backgrounds they are drawn on, on
// a light desktop palette and on a dark one.

#include "Contrast.h"
#include "gui/common/UiColours.h"

#include <QApplication>
#include <QPalette>
#include <QtTest>

class TestUiColours : public QObject {
    Q_OBJECT
private slots:
    void readableOnItsBackground_data();
    void readableOnItsBackground();
    void cleanup() { QApplication::setPalette(QPalette()); }
};

void TestUiColours::readableOnItsBackground_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("background");
    for (bool dark : {false, true}) {
        const char *theme = dark ? "dark" : "light";
        for (const char *accent : {"link", "alert", "good", "note", "text", "taskText"})
            for (const char *bg : {"window", "navBar", "taskArea"})
                QTest::addRow("%s: %s on %s", theme, accent, bg) << dark << accent << bg;
    }
}

void TestUiColours::readableOnItsBackground()
{
    QFETCH(bool, dark);
    QFETCH(QString, accent);
    QFETCH(QString, background);
    QApplication::setPalette(dark ? darkPalette() : QPalette(QColor(0xef, 0xef, 0xef)));
    QCOMPARE(UiColours::isDark(), dark);

    const QPalette p = QApplication::palette();
    const QColor fg = accent == "link"       ? UiColours::link()
                      : accent == "alert"    ? UiColours::alert()
                      : accent == "good"     ? UiColours::good()
                      : accent == "note"     ? UiColours::note()
                      : accent == "taskText" ? UiColours::taskText()
                                             : p.color(QPalette::WindowText);
    const QColor bg = background == "navBar"     ? UiColours::navBar()
                      : background == "taskArea" ? UiColours::taskArea()
                                                 : p.color(QPalette::Window);
    // 3:1 is the least for text of the interface's size to be read.
    const double ratio = contrast(fg, bg);
    QVERIFY2(ratio >= 3.0,
             qPrintable(
                 QStringLiteral("%1 on %2: %3:1").arg(fg.name(), bg.name()).arg(ratio, 0, 'f', 2)));
}

QTEST_MAIN(TestUiColours)
#include "tst_uicolours.moc"
