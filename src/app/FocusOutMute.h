#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While it lives, no widget inside `page` hears that it lost the keyboard
// focus. A page that goes away takes the focus from its fields; that is no
// leaving of a field, and the checks that run on leaving one would speak
// (or ask, modally) for a form the user is closing.
class FocusOutMute : public QObject {
public:
    explicit FocusOutMute(QWidget *page);
    ~FocusOutMute() override;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    QPointer<QWidget> m_page;
};
