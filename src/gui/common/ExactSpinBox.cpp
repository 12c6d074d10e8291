#include "ExactSpinBox.h"

ExactSpinBox::ExactSpinBox(int maxDigits, QWidget *parent) : ExactNumberBox(parent)
{
    int top = 0;
    for (int i = 0; i < maxDigits && top < 100000000; ++i)
        top = top * 10 + 9;
    // Below the smallest number: the empty field and the unreadable text.
    setRange(Unreadable, top);
    m_acceptedMax = top;
}

QValidator::State ExactSpinBox::validate(QString &input, int &) const
{
    const QString d = plainText(input);
    if (d.isEmpty())
        return QValidator::Acceptable;
    for (const QChar c : d)
        if (c < u'0' || c > u'9')
            return QValidator::Invalid;
    // A number longer than the field has room for is not taken at all, so
    // the field never shows one that differs from what would be used.
    bool ok = false;
    const qint64 v = d.toLongLong(&ok);
    return ok && v <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

void ExactSpinBox::fixup(QString &) const
{
    // Nothing is corrected behind the user's back.
}

int ExactSpinBox::valueFromText(const QString &text) const
{
    const QString d = plainText(text);
    return d.isEmpty() ? Blank : readAs(text, d.toInt());
}

QString ExactSpinBox::textFromValue(int value) const
{
    return shownText(value);
}
