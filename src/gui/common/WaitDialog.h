#pragma once

#include "core/service/ServiceClient.h"

#include <QDialog>

class QLabel;
class QFrame;
class QTimer;

// The small busy window shown while a blocking request runs: borderless,
// on top, translucent, with a turning wheel and a "[取消]" link.
class WaitDialog : public QDialog, public WaitUi {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget *parent = nullptr);
    ~WaitDialog() override;

    int execWait() override;
    void finishWait() override;
    void cancelWait() override;

    // The same window as a plain busy indicator, shown without a modal loop
    // (the main window covers the login window with it during the host check).
    void showIndicator();
    void hideIndicator();

public slots:
    // The "[取消]" link: cancels the request that waits, if one does.
    void onCancelClicked();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    // Escape lands here; only the "[取消]" link cancels a request.
    void reject() override;

private:
    void centreOnDesktop();

    QFrame *m_panel = nullptr;
    QWidget *m_busyWheel = nullptr;
    QLabel *m_cancelLink = nullptr; // [取消]
    int m_preset = 0;
    bool m_modal = false;
    bool m_indicator = false;
};

// The single wait form; created on first use, cleared when destroyed.
extern WaitDialog *waitDialog;
WaitDialog *ensureWaitDialog();
// Makes every blocking request of the client wait in waitDialog.
void installWaitDialog();
