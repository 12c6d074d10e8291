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
class NumberTaskFrame : public QFrame {
    Q_OBJECT
public:
    explicit NumberTaskFrame(QWidget *owner = nullptr);
    ~NumberTaskFrame() override;

    // Adapts the frame to the project type: 0 receive, 1 send, other both.
    void setProjectType(int type);
    // The project's receiving numbers, separated by ",".
    void setRecipientNumbers(const QString &numbers);
    void setNumber(const QString &number);
    QString number() const;
    void setProjectName(const QString &name);
    // A task brought back after a restart: shows the SMS and codes it had;
    // `smsComplete` shows it as done, as when its SMS has just come.
    void showRestored(const QStringList &sms, const QStringList &codes, bool smsComplete);

    // What the owning page provides: removing a frame by its name.
    using RemoveFrameFn = std::function<void(const QString &)>;
    void setRemoveFrame(RemoveFrameFn fn) { m_removeFrame = std::move(fn); }

    // The task shown (project ID, multi-SMS mode, session, closing).
    NumberTask *task() const { return m_task; }
    int projectType() const { return m_task->projectType(); }
    // The code labels shown so far, in order.
    QList<QLabel *> codeLabels() const;
    // The first SMS has been shown (it replaced the memo's text).
    bool smsShown() const { return m_smsShown; }

signals:
    // The account's balance or locked amount in currentUser has changed.
    void accountFiguresChanged();
    // The account's figures on the service have changed (an SMS was
    // charged, a number blacklisted) and those in currentUser are stale.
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
    void addCodeLabel(const QString &code);
    void showEnded();
    void showSendState(const QString &caption, bool enabled);

private:
    void clearCodeLabels();
    // Tab goes number, codes, SMS, the send row, 释放号码, 加入黑名单.
    void orderTabStops();
    // Grows the frame so the SMS box shows the whole text (up to a limit)
    // and puts the whole text in the box's tool tip.
    void fitSmsBox();

    NumberTask *m_task = nullptr;

    QGroupBox *m_groupBox = nullptr; // border, project name as title
    QLabel *m_numberCaption = nullptr;
    QLineEdit *m_numberEdit = nullptr; // the number; a click copies it
    QPushButton *m_releaseLink = nullptr;
    QPushButton *m_blacklistLink = nullptr;
    QPushButton *m_pollLink = nullptr; // poll now; poll count and end state
    QLabel *m_codeCaption = nullptr;
    QWidget *m_codePanel = nullptr;      // the code labels
    QLabel *m_codeHint = nullptr;        // shown until a code arrives
    QHBoxLayout *m_codeRow = nullptr;    // lays out m_codePanel
    QPlainTextEdit *m_smsText = nullptr; // the SMS received; a click copies them
    QLabel *m_sendTextCaption = nullptr;
    QLineEdit *m_sendTextEdit = nullptr; // the SMS to send
    QLabel *m_recipientCaption = nullptr;
    QComboBox *m_recipientCombo = nullptr; // the number the SMS is sent to
    QPushButton *m_sendButton = nullptr;   // send, then the send state

    bool m_smsShown = false;
    // The frame's height for its project type, before the SMS box grows.
    int m_baseHeight = 135;
    RemoveFrameFn m_removeFrame;
};
