// The accent colours stay readable on the backgrounds they are drawn on, on
// a light desktop palette and on a dark one.

#include "app/UiColours.h"

#include <QApplication>
#include <QPalette>
#include <QtTest>

#include <cmath>

// Checks that accent and text colours keep a contrast of at least 3 against the backgrounds they
// are drawn on. The data function builds a row for each pairing of theme, accent and background, 2
// × 6 × 3 = 36 in total, and the test body runs once per row. A row carries names instead of
// colours, because the colours are looked up after the row's palette is installed. cleanup() puts
// a default palette back, so one row's theme does not reach the next.
class TestUiColours : public QObject {
    Q_OBJECT
private slots:
    void readableOnItsBackground_data();
    void readableOnItsBackground();
    void cleanup() { QApplication::setPalette(QPalette()); }
};

namespace {

// WCAG relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette p(QColor(0x2d, 0x2d, 0x30));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Link, QColor(0x6c, 0xb6, 0xff));
    return p;
}

} // namespace

void TestUiColours::readableOnItsBackground_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("background");
    for (bool dark : {false, true}) {
        const char *theme = dark ? "dark" : "light";
        for (const char *accent : {"link", "alert", "good", "note", "text"})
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
    const QColor fg = accent == "link"    ? UiColours::link()
                      : accent == "alert" ? UiColours::alert()
                      : accent == "good"  ? UiColours::good()
                      : accent == "note"  ? UiColours::note()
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
