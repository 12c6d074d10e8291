#pragma once

#include "core/tasks/NumberTask.h"

#include <QFrame>
#include <functional>

class QColor;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The frame of one task (one rented number of one project): it shows what
// its NumberTask reports — the SMS, the codes, the polling and send states —,
// offers number, SMS and code for copying and passes the user's clicks on to
// the task. The widgets carry their component names as object names.
class Tframemob : public QFrame {
    Q_OBJECT
public:
    explicit Tframemob(QWidget *owner = nullptr);
    ~Tframemob() override;

    // Adapts the frame to the project type: 0 receive, 1 send, other both.
    void HideSend(int itype);
    // The project's receiving numbers, separated by ",".
    void SetRecvMob(const QString &sMob);
    void setNumber(const QString &number);
    QString number() const;
    void setProjectName(const QString &name);
    // A task brought back after a restart: shows the SMS and codes it had;
    // `smsComplete` shows it as done, as when its SMS has just come.
    void showRestored(const QStringList &sms, const QStringList &codes, bool smsComplete);

    // What the owning page provides: removing a frame by its name.
    using DelFrameFn = std::function<void(const QString &)>;
    void setDelFrame(DelFrameFn fn) { m_delFrame = std::move(fn); }

    // The task shown (project ID, multi-SMS mode, session, closing).
    NumberTask *task() const { return m_task; }
    int protype() const { return m_task->protype(); }
    // The code labels shown so far, in order.
    QList<QLabel *> codeLabels() const;
    // The first SMS has been shown (it replaced the memo's text).
    bool smsShown() const { return m_smsShown; }

signals:
    // The account's balance or locked amount in UserInfo has changed.
    void accountFiguresChanged();
    // The account's figures on the service have changed (an SMS was
    // charged, a number blacklisted) and those in UserInfo are stale.
    void accountFiguresStale();
    // A new code label shows `code`, of this frame's project and number.
    void codeArrived(const QString &project, const QString &number, const QString &code);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private slots:
    void onGetClicked();
    void onSendClicked();
    void onReleaseClicked();
    void onBlacklistClicked();
    void onNumberClicked();
    void onSmsTextClicked();
    void onCodePanelClicked();
    void onCodeLabelClicked(QLabel *label);
    static void setCodeLabelColour(QLabel *label, const QColor &colour);

    void showPollCount(int count);
    void showSmsComplete();
    void showSms(const QString &text);
    void AddCodeLabel(const QString &code);
    void showEnded();
    void showSendState(const QString &caption, bool enabled);

private:
    void ClearCodeLabels();
    // Tab goes number, codes, SMS, the send row, 释放号码, 加入黑名单.
    void orderTabStops();
    // Grows the frame so the SMS box shows the whole text (up to a limit)
    // and puts the whole text in the box's tool tip.
    void fitSmsBox();

    NumberTask *m_task = nullptr;

    QGroupBox *groupBox = nullptr;        // "gb": border, project name as title
    QLabel *numberCaption = nullptr;      // "Label1"
    QLineEdit *edtmob = nullptr;          // the number; a click copies it
    QPushButton *releaseLink = nullptr;   // "Label3"
    QPushButton *blacklistLink = nullptr; // "Label5"
    QPushButton *lblget = nullptr;        // poll now; poll count and end state
    QLabel *codeCaption = nullptr;        // "Label2"
    QWidget *codePanel = nullptr;         // "pnlcode": the code labels
    QLabel *codeHint = nullptr;           // "lbltip": shown until a code arrives
    QHBoxLayout *codeRow = nullptr;       // lays out codePanel
    QPlainTextEdit *smsText = nullptr;    // "Memo1": the SMS received; a click copies them
    QLabel *sendTextCaption = nullptr;    // "Label4"
    QLineEdit *edtsms = nullptr;          // the SMS to send
    QLabel *recipientCaption = nullptr;   // "Label6"
    QComboBox *cborecv = nullptr;         // the number the SMS is sent to
    QPushButton *btnsend = nullptr;       // send, then the send state

    bool m_smsShown = false;
    // The frame's height for its project type, before the SMS box grows.
    int m_baseHeight = 135;
    DelFrameFn m_delFrame;
};
