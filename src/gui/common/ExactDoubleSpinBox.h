#pragma once

#include "ExactNumberBox.h"

#include <QDoubleSpinBox>

// The decimal counterpart of ExactSpinBox: the field keeps what the user
// typed (an empty field stays empty), and acceptedValue() refuses a number
// outside the range the form accepts instead of moving it to a bound.
class ExactDoubleSpinBox : public ExactNumberBox<QDoubleSpinBox, double> {
public:
    // `typedMaximum`: the largest number the field lets the user type.
    ExactDoubleSpinBox(int decimals, double typedMaximum, QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
};
