#pragma once

#include <QObject>

// Enter on a focused button presses it. Qt presses a focused push button on
// Enter only inside a dialog (auto-default); the main window's navigation
// items and the pages' buttons would take only the space bar. Installed on
// the application by the main window.
class ReturnKeyClicks : public QObject {
public:
    explicit ReturnKeyClicks(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
};
