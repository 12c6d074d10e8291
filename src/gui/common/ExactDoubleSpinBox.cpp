#include "ExactDoubleSpinBox.h"

ExactDoubleSpinBox::ExactDoubleSpinBox(int decimals, double typedMaximum, QWidget *parent)
    : ExactNumberBox(parent)
{
    setDecimals(decimals);
    // Below the smallest number: the empty field and the unreadable text.
    setRange(Unreadable, typedMaximum);
    m_acceptedMax = typedMaximum;
}

QValidator::State ExactDoubleSpinBox::validate(QString &input, int &) const
{
    const QString t = plainText(input);
    if (t.isEmpty())
        return QValidator::Acceptable;
    const QString point = locale().decimalPoint();
    int points = 0;
    int fraction = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) >= u'0' && t.at(i) <= u'9') {
            fraction += points;
        } else if (QStringView(t).mid(i).startsWith(point)) {
            ++points;
            i += point.size() - 1;
        } else {
            return QValidator::Invalid;
        }
    }
    if (points > 1 || fraction > decimals())
        return QValidator::Invalid;
    if (t.startsWith(point) || t.endsWith(point))
        return QValidator::Intermediate;
    bool ok = false;
    const double v = locale().toDouble(t, &ok);
    if (!ok)
        return QValidator::Intermediate;
    // A number above what the field takes is not taken at all.
    return v <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

void ExactDoubleSpinBox::fixup(QString &input) const
{
    // Only a decimal point at either end is mended ("12." is 12, ".5" is
    // 0.5); nothing else is corrected behind the user's back.
    const QString point = locale().decimalPoint();
    if (input.endsWith(point))
        input.chop(point.size());
    if (input.startsWith(point))
        input.prepend(QLatin1Char('0'));
}

double ExactDoubleSpinBox::valueFromText(const QString &text) const
{
    const QString t = plainText(text);
    return t.isEmpty() ? Blank : readAs(text, locale().toDouble(t));
}

QString ExactDoubleSpinBox::textFromValue(double value) const
{
    return shownText(value);
}
