#pragma once

#include <QPushButton>

// A flat, underlined push button in the link colour (the task frame's
// 释放号码 and 加入黑名单). A flat button has no panel on which the style
// would show the keyboard focus, so it draws its own mark: a dotted frame
// in its text colour.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
};
