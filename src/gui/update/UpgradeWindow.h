#pragma once

#include <QDialog>

class QProgressBar;

// The upgrading window: "程序正在升级..." with a progress bar, always on top,
// centred, without title-bar buttons. The user cannot close it; the update
// closes it when it fails or ends the program.
class UpgradeWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpgradeWindow(QWidget *owner = nullptr);

    // percent 0..100; -1 shows a busy bar (the server gave no size).
    void setProgress(int percent);
    int progress() const;
    bool isBusy() const;

    // Closes the window for good (the user's close requests stay refused).
    void dismiss();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QProgressBar *m_progressBar = nullptr;
    bool m_dismissed = false;
};
