#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TGetHttp;

// One task: one rented number of one project. It polls the service for the
// SMS that reach the number, shows them, extracts the code and offers number,
// SMS and code for copying; it can also send an SMS from the number and
// follow its delivery, and release or blacklist the number.
class Tframemob : public QFrame {
    Q_OBJECT
public:
    explicit Tframemob(QWidget *owner = nullptr);
    ~Tframemob() override;

    // Adapts the frame to the project type: 0 receive, 1 send, other both.
    void HideSend(int itype);
    // The project's receiving numbers, separated by ",".
    void SetRecvMob(const QString &sMob);
    // Starts the frame once the page has filled it in (number, project).
    void setNumber(const QString &number);
    QString number() const;
    void setProjectName(const QString &name);

    // What the owning page provides: removing a frame by its name.
    using DelFrameFn = std::function<void(const QString &)>;
    void setDelFrame(DelFrameFn fn) { m_delFrame = std::move(fn); }

    // Seams for tests and the benchmark: the clock the task's age is measured
    // with (milliseconds), and a factor every timer interval is multiplied by.
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);
    static qint64 now();
    static void setIntervalScale(double scale);

    // How old a task may get before it stops polling.
    static constexpr qint64 TaskLifetimeMs = 300000;
    // Retry time of a poll whose reply never came.
    static constexpr int RetryMs = 10000;

    bool block = false;
    QString sPid;
    int closing = 0;     // 1 while the page is removing the frame
    int pollCount = 0;   // SMS polling attempts (ticks and clicks)
    int statCount = 0;   // send-status polls
    int sendSubmitted = 0; // 1 once an SMS has been submitted
    int smsShown = 0;    // 1 once the first SMS has been shown

    QGroupBox *gb = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label4 = nullptr, *Label6 = nullptr;
    QLineEdit *edtmob = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Label3 = nullptr; // "释放号码"
    QPushButton *Label5 = nullptr; // "加入黑名单"
    QPushButton *lblget = nullptr;
    QWidget *pnlcode = nullptr;
    QLabel *lbltip = nullptr;
    QLineEdit *edtsms = nullptr;
    QPushButton *btnsend = nullptr;
    QComboBox *cborecv = nullptr;
    QTimer *trmget = nullptr;
    QTimer *tmrsend = nullptr;

    // The code labels shown so far, in order.
    QList<QLabel *> codeLabels() const;
    bool requestInFlight() const { return !objhttp.isNull(); }
    int protype() const { return m_protype; }

public slots:
    void trmgetTimer();
    void tmrsendTimer();
    void lblgetClick();
    void btnsendClick();
    void Label3Click();
    void Label5Click();
    void edtmobClick();
    void Memo1Click();
    void pnlcodeClick();

signals:
    // A reply has been handled (tests and the benchmark follow the frame).
    void replyHandled(const QString &method);
    // The account's balance or locked amount in UserInfo has changed.
    void accountFiguresChanged();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    bool StartRequest(const QString &method, const QString &body);
    void OnRequestDone(const QString &method, const QString &reply);
    void PollMsg();
    void HandleMsgReply(const QString &reply);
    void PollSendStat();
    void submitSend();
    void HandleSendReply(const QString &reply);
    void HandleSendStatReply(const QString &reply);
    void AddCodeLabel(const QString &code);
    void ClearCodeLabels();
    void CodeLabelClick(QLabel *label);
    void armTimer(QTimer *t, qint64 ms);
    // In 64 bits: any number of seconds fits once it is milliseconds.
    qint64 codeTimeMs() const;

    qint64 iStartTick = 0;
    QPointer<TGetHttp> objhttp;
    int m_protype = 0;
    bool m_sendPending = false; // a send clicked while another request ran
    QHBoxLayout *m_codeRow = nullptr;
    DelFrameFn m_delFrame;
};

// Reads the reply envelope of the background methods: {"d":"{\"code\":..}"}.
// `data` receives the text of member "data" with its percent-encoding undone.
struct TaskReply {
    bool ok = false;      // the envelope could be read
    bool hasCode = false; // it carries a "code" that reads as a number
    qint64 code = 0;      // 0 without one
    QString data;
};
TaskReply ReadTaskReply(const QString &reply);

// Undoes the service's percent-encoding: "%XX" is one byte of UTF-8 text,
// "%uXXXX" one UTF-16 code unit; everything else stands for itself.
QString PercentDecode(const QString &text);
