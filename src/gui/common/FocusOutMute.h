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

// True when the keyboard focus, just taken from a field of `page`, went to
// another widget of that page (or to none): the user moves on within the
// form, and the field's checks apply. Focus that goes to 注销, the navigation or another
// page is no leaving of the field; the checks wait for the submission.
bool focusStaysIn(const QWidget *page);
