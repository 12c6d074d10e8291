#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <optional>

// What ExactSpinBox and ExactDoubleSpinBox share: the range the form accepts
// (narrower than what the field lets the user type), the empty field and
// the text that is no number the field would show (values below 0), and
// arrows that keep to the accepted range.
template <class Base, class T> class ExactNumberBox : public Base {
public:
    using Base::Base;

    void setAccepted(T minimum, T maximum)
    {
        m_acceptedMin = qMax(T(0), minimum);
        m_acceptedMax = qBound(m_acceptedMin, maximum, this->maximum());
    }
    T acceptedMinimum() const { return m_acceptedMin; }
    T acceptedMaximum() const { return m_acceptedMax; }

    // The number shown, once the text typed so far has been taken in;
    // nothing when the field is empty, holds no number as the field would
    // show it, or the number lies outside the accepted range.
    std::optional<T> acceptedValue()
    {
        this->interpretText();
        const T v = this->value();
        if (isBlank() || v < m_acceptedMin || v > m_acceptedMax)
            return std::nullopt;
        return v;
    }
    // Empty, or a text that is not read as a number (see readAs()).
    bool isBlank() const { return this->value() < 0; }

    // What the user is told when the field's number is refused, e.g.
    // "转出金额必须在1到99999之间！" for `what` "转出金额".
    QString rangeText(const QString &what) const
    {
        return QStringLiteral("%1必须在%2到%3之间！")
            .arg(what, QString::number(m_acceptedMin), QString::number(m_acceptedMax));
    }

protected:
    static constexpr T Blank = T(-1);
    // A text with group separators or blanks where the field would not put
    // them: "1,0" is neither 10 nor 1.0 for sure, so it is no number at all.
    // The text stays as typed until the user mends it.
    static constexpr T Unreadable = T(-2);

    void stepBy(int steps) override
    {
        // From an empty field or from outside the range the arrows go to
        // the range's nearest end.
        const T next =
            this->value() < 0 ? m_acceptedMin : this->value() + steps * this->singleStep();
        this->setValue(qBound(m_acceptedMin, next, m_acceptedMax));
        this->selectAll();
    }

    QAbstractSpinBox::StepEnabled stepEnabled() const override
    {
        if (this->isReadOnly())
            return QAbstractSpinBox::StepNone;
        if (this->value() < 0)
            return QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        QAbstractSpinBox::StepEnabled e = QAbstractSpinBox::StepNone;
        if (this->value() < m_acceptedMax)
            e |= QAbstractSpinBox::StepUpEnabled;
        if (this->value() > m_acceptedMin)
            e |= QAbstractSpinBox::StepDownEnabled;
        return e;
    }

    // The text without the group separators shown and blanks.
    QString plainText(const QString &text) const
    {
        QString t = text;
        t.remove(this->locale().groupSeparator());
        t.remove(QLatin1Char(' '));
        return t;
    }

    // `v`, read from the digits of `text`, when `text` is how the field
    // itself shows `v` or holds no separator or blank inside; otherwise
    // Unreadable, and the text is kept to be shown as it is.
    T readAs(const QString &text, T v) const
    {
        const QString t = text.trimmed();
        if (!t.contains(this->locale().groupSeparator()) && !t.contains(QLatin1Char(' ')))
            return v;
        if (Base::textFromValue(v) == t)
            return v;
        m_unreadableText = text;
        return Unreadable;
    }
    // What the field shows for `value`: the kept text for Unreadable.
    QString shownText(T value) const
    {
        if (value == Unreadable)
            return m_unreadableText;
        return value < 0 ? QString() : Base::textFromValue(value);
    }

    mutable QString m_unreadableText;
    T m_acceptedMin = 0;
    T m_acceptedMax = 0;
};
