#pragma once

#include "ExactNumberBox.h"

#include <QSpinBox>

// A whole-number field that keeps what the user typed. Qt's own spin box puts
// its previous value (or the nearest bound) back when the text is empty or
// out of range, so a value the user never typed would be sent. Here the text
// may hold any number the field has room for, an empty field stays empty, and
// the form asks acceptedValue(), which refuses what lies outside the range
// the form accepts; the arrows keep to that range.
class ExactSpinBox : public ExactNumberBox<QSpinBox, int> {
public:
    // `maxDigits`: how many digits the field takes.
    explicit ExactSpinBox(int maxDigits, QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;
};
