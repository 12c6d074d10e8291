/*
 * Data-driven Qt tests type text into integer and decimal spin boxes, make them lose focus, then
 * compare the text left showing with the value the box agrees to hand over. Each test slot is run
 * once per row of the slot with the same name plus "_data", and fetches its columns by name. The
 * boxes are built as children of one window that initTestCase has to create first. In the value
 * tests -1 stands for "no value"; this works because each row's minimum is above zero.
 */
#include "FieldTyping.h"
#include "gui/common/ExactDoubleSpinBox.h"
#include "gui/common/ExactSpinBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <memory>

// The number fields that send a value: what the user typed and sees is what
// the form gets, or nothing; never a value put in its place.
class TestExactSpinBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeNumbers_data();
    void wholeNumbers();
    void decimals_data();
    void decimals();
    void separatorsOnlyWhereShown_data();
    void separatorsOnlyWhereShown();
    void arrowsKeepToTheRange_data();
    void arrowsKeepToTheRange();

private:
    // Types `keys` over the whole text of `box`, then leaves the field.
    static void typeAndLeave(QAbstractSpinBox *box, const QString &keys);
    // Parent of the boxes under test. It is created once and shared by the rows, so each row gets
    // rid of its own box.
    QWidget *m_window = nullptr;
    QLineEdit *m_elsewhere = nullptr;
};

void TestExactSpinBox::initTestCase()
{
    // The interface's language: thousands grouped with ",".
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Created after the default locale is set: a top-level widget takes its locale from that
    // default, and children without their own locale inherit it. In the other order, "12,345"
    // would depend on the machine's settings.
    m_window = new QWidget;
    m_elsewhere = new QLineEdit(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestExactSpinBox::typeAndLeave(QAbstractSpinBox *box, const QString &keys)
{
    typeOver(box, keys);
    // sendEvent runs the box's handler before it returns, so callers can read the final text at
    // once. The event is delivered directly, without waiting for the window system to move the
    // focus.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &leave);
}

void TestExactSpinBox::wholeNumbers_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // after leaving the field
    QTest::addColumn<int>("accepted");  // -1: refused

    // A withdrawal of 50 stays 50 and is refused, never sent as 100.
    QTest::newRow("below the minimum") << 5 << 100 << 99999 << "50"
                                       << "50" << -1;
    // The one row here where isBlank() must be true, since the test expects it exactly when the
    // shown text is empty.
    QTest::newRow("cleared") << 5 << 1 << 99999 << ""
                             << "" << -1;
    QTest::newRow("in range") << 5 << 1 << 99999 << "120"
                              << "120" << 120;
    QTest::newRow("grouped") << 5 << 1 << 99999 << "12345"
                             << "12,345" << 12345;
    // The upper bound is inclusive, and the separator takes none of the five digits: "99,999" is
    // six characters long.
    QTest::newRow("the maximum") << 5 << 100 << 99999 << "99999"
                                 << "99,999" << 99999;
    // No room for a sixth digit: the key is not taken, so nothing differs
    // from what is shown.
    QTest::newRow("six digits") << 5 << 1 << 99999 << "123456"
                                << "12,345" << 12345;
    // A count of 99 with a limit of 10 stays 99 and is refused.
    QTest::newRow("above the limit") << 2 << 1 << 10 << "99"
                                     << "99" << -1;
    // Zero fits the field but lies below the minimum of 1. It must stay visible and not count as
    // blank.
    QTest::newRow("zero") << 2 << 1 << 10 << "0"
                          << "0" << -1;
    QTest::newRow("letters dropped") << 2 << 1 << 10 << "a7b"
                                     << "7" << 7;
    QTest::newRow("three digits") << 3 << 1 << 999 << "999"
                                  << "999" << 999;
}

void TestExactSpinBox::wholeNumbers()
{
    QFETCH(int, digits);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, accepted);
    auto *box = new ExactSpinBox(digits, m_window);
    box->setGroupSeparatorShown(true);
    box->setAccepted(min, max);
    // Gives the field a known value before typing. In the "below the minimum" row it starts at
    // 100, so a box that fell back to its earlier value would show 100 and fail against "50".
    box->setValue(min);
    box->show();
    typeAndLeave(box, typed);
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->acceptedValue().value_or(-1), accepted);
    QCOMPARE(box->isBlank(), shown.isEmpty());
    delete box;
}

void TestExactSpinBox::decimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("accepted"); // -1: refused

    // A share of 999 stays 999 and is refused, never used as 99.9.
    QTest::newRow("share above the range") << 1 << 0.1 << 99.9 << "999"
                                           << "999.0" << -1.0;
    QTest::newRow("share in range") << 1 << 0.1 << 99.9 << "12.5"
                                    << "12.5" << 12.5;
    QTest::newRow("share cleared") << 1 << 0.1 << 99.9 << ""
                                   << "" << -1.0;
    QTest::newRow("share zero") << 1 << 0.1 << 99.9 << "0"
                                << "0.0" << -1.0;
    // The 5 is dropped as it is typed, so the result is 1.2; rounding 1.25 afterwards could have
    // given 1.3.
    QTest::newRow("second decimal not taken") << 1 << 0.1 << 99.9 << "1.25"
                                              << "1.2" << 1.2;
    QTest::newRow("trailing point") << 1 << 0.1 << 99.9 << "7."
                                    << "7.0" << 7.0;
    // A price of 99999 stays 99999 and is refused, never sent as 999.
    QTest::newRow("price above the range") << 2 << 0.1 << 999.0 << "99999"
                                           << "99999.00" << -1.0;
    QTest::newRow("price") << 2 << 0.1 << 999.0 << "2.05"
                           << "2.05" << 2.05;
}

void TestExactSpinBox::decimals()
{
    QFETCH(int, decimals);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, accepted);
    // The second argument lies above every row's max (99.9 or 999), so the rows can type numbers
    // that setAccepted then rules out. Grouping is not switched on here, hence "99999.00" without
    // a comma.
    auto *box = new ExactDoubleSpinBox(decimals, 99999.99, m_window);
    box->setAccepted(min, max);
    box->setValue(min);
    box->show();
    typeAndLeave(box, typed);
    QCOMPARE(box->text(), shown);
    // QCOMPARE compares doubles with a small relative tolerance, so 2.05 need not match to the
    // last bit.
    QCOMPARE(box->acceptedValue().value_or(-1.0), accepted);
    delete box;
}

void TestExactSpinBox::separatorsOnlyWhereShown_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("decimals"); // 0: a whole-number field
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // after leaving the field
    QTest::addColumn<double>("accepted"); // -1: refused

    // A rental count "1,0" is not 10 numbers.
    QTest::newRow("count 1,0") << "zh_CN" << 0 << 1.0 << 10.0 << "1,0"
                               << "1,0" << -1.0;
    QTest::newRow("count 1 0") << "zh_CN" << 0 << 1.0 << 10.0 << "1 0"
                               << "1 0" << -1.0;
    // A transfer of "5,0" is not 50 yuan; grouped as the field groups it,
    // the number is read.
    QTest::newRow("amount 5,0") << "zh_CN" << 0 << 1.0 << 99999.0 << "5,0"
                                << "5,0" << -1.0;
    // Dropping the commas would give 100, which is inside 1 to 99999. Only the misplaced
    // separators can therefore cause the refusal.
    QTest::newRow("amount 1,0,0") << "zh_CN" << 0 << 1.0 << 99999.0 << "1,0,0"
                                  << "1,0,0" << -1.0;
    QTest::newRow("amount grouped") << "zh_CN" << 0 << 1.0 << 99999.0 << "12,345"
                                    << "12,345" << 12345.0;
    QTest::newRow("amount blanks around") << "zh_CN" << 0 << 1.0 << 99999.0 << " 50 "
                                          << "50" << 50.0;
    // A share of "9,9" is not 99.
    QTest::newRow("share 9,9") << "zh_CN" << 1 << 0.1 << 99.9 << "9,9"
                               << "9,9" << -1.0;
    // Where "." groups thousands: "1.5" is not 15, "9,9" is 9.9; the last
    // digit of "100.005" finds no room.
    QTest::newRow("de price 1.5") << "de_DE" << 2 << 0.1 << 999.0 << "1.5"
                                  << "1.5" << -1.0;
    // Read with a decimal point, "100.00" would be 100 and in range, so -1 proves that "." is not
    // taken as one in this locale.
    QTest::newRow("de price 100.005") << "de_DE" << 2 << 0.1 << 999.0 << "100.005"
                                      << "100.00" << -1.0;
    QTest::newRow("de share 9,9") << "de_DE" << 1 << 0.1 << 99.9 << "9,9"
                                  << "9,9" << 9.9;
    // Both misreadings, 10 without the point and 1 with it, would fall inside 1 to 10, so the
    // range check alone could not refuse this text.
    QTest::newRow("de count 1.0") << "de_DE" << 0 << 1.0 << 10.0 << "1.0"
                                  << "1.0" << -1.0;
}

void TestExactSpinBox::separatorsOnlyWhereShown()
{
    QFETCH(QString, locale);
    QFETCH(int, decimals);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, accepted);
    // Deletes the box even when a failed QCOMPARE returns early. A deleted child removes itself
    // from its parent, so the window does not delete it again.
    std::unique_ptr<QAbstractSpinBox> box;
    // The lambdas keep the concrete box type, which the base-class pointer loses, and bring both
    // results to double. Their raw pointer stays valid as long as box holds the object.
    std::function<double()> acceptedValue;
    if (decimals == 0) {
        auto *whole = new ExactSpinBox(5, m_window);
        whole->setLocale(QLocale(locale));
        whole->setGroupSeparatorShown(true);
        whole->setAccepted(int(min), int(max));
        whole->setValue(int(min));
        acceptedValue = [whole] { return double(whole->acceptedValue().value_or(-1)); };
        box.reset(whole);
    } else {
        auto *dec = new ExactDoubleSpinBox(decimals, 99999.99, m_window);
        dec->setLocale(QLocale(locale));
        dec->setGroupSeparatorShown(true);
        dec->setAccepted(min, max);
        dec->setValue(min);
        acceptedValue = [dec] { return dec->acceptedValue().value_or(-1.0); };
        box.reset(dec);
    }
    box->show();
    typeAndLeave(box.get(), typed);
    QCOMPARE(box->text(), shown);
    QCOMPARE(acceptedValue(), accepted);
    // Asking again (the form's second look) changes nothing.
    QCOMPARE(box->text(), shown);
    QCOMPARE(acceptedValue(), accepted);
}

void TestExactSpinBox::arrowsKeepToTheRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("up at the limit") << "3" << int(Qt::Key_Up) << "3";
    QTest::newRow("up below the limit") << "2" << int(Qt::Key_Up) << "3";
    // Stepping down from 9 lands on the limit, 3, and not on 8.
    QTest::newRow("down from above the limit") << "9" << int(Qt::Key_Down) << "3";
    QTest::newRow("up from empty") << "" << int(Qt::Key_Up) << "1";
    QTest::newRow("down at the minimum") << "1" << int(Qt::Key_Down) << "1";
}

void TestExactSpinBox::arrowsKeepToTheRange()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    // Two digits leave room to type 9 although the accepted range ends at 3.
    auto *box = new ExactSpinBox(2, m_window);
    box->setAccepted(1, 3);
    box->setValue(1);
    box->show();
    typeAndLeave(box, typed);
    // typeAndLeave ended with a focus-out event, so the box is given focus again before the arrow
    // key.
    box->setFocus();
    QTest::keyClick(box, Qt::Key(key));
    QCOMPARE(box->text(), shown);
    delete box;
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestExactSpinBox)
#include "tst_exactspinbox.moc"
