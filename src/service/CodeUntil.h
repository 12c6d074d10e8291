#pragma once

#include "CodeRecords.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Every method of the web service, in the service's own order; a value's
// name is the method name in the URL.
enum class CodeCmdType {
    AddPubAdj, AddToCost, Add_MyProject, Add_Pro, Add_Project, BlackList, ChangeInfo, ChangePwd,
    CheckLogin, CheckName, CheckPwd, ClearZero, CollePro, DelAdjRecord, DelCookie, DelMyAdj,
    DelMyPro, DelSendRecord, DelSmsRecord, DisposeNum, EditMoney, GetAdjPros, GetAdjProsL,
    GetMobileNum, GetMsg, GetMsgRecord, GetMyAdj, GetMyPer, GetPros_User, GetProsList,
    GetSendRecord, GetSendSmsStat, GetUserInfo, GetUserTel, GetVip, MySpend, MySpend_A,
    SearchProject, SendEmail, SendSms, SetEmail, StopPro, SumCount, SumPay, UserRegiste,
    GetProvince, GetCity, EditAdj, Recharge, GetPayInfo, Deposit, Add_AdjPro, EditAdjPro,
    Add_WithDraw, Changesp, CarPer, WithDraw, PayToUsers,
};
constexpr int CodeCmdCount = 58;

// The method name of a command, as it stands in the URL.
QString CodeCmdName(CodeCmdType cmd);

// Appended to the user's own account name in every request that names it.
extern const QString UserSuffix;
// What an operation reports when no usable reply came back.
extern const QString DefaultErrText;

// The logged-in user's account state. Operations that return one fill only
// the fields they name; the rest stay empty.
struct tUserInfo {
    QString UserName;       // login name as typed, without UserSuffix
    QString PassWord;       // login password as typed
    bool autoLogin = false; // log in automatically at start-up
    bool rePwd = false;     // remember the password
    bool IsDispoe = false;  // set by RelaseMob: the number was released
    QString SafePwd;
    QString VipLevel;  // "MyLevel"
    QString VipJiFeng; // "Point"
    QString MaxMobNum; // "PhoneNum"
    QString RetMob;    // GetMobNum: the rented numbers, or "-1"
    QString MobNum;    // "Phone"
    QString Email;     // "EMail"
    QString QQNum;     // "QQ"
    QString UserType;  // "UserType" through GetUserText
    QString Money;     // "Money"
    QString fMoney;    // "KCredit"
    QString LockMoney; // "LockMoney"
    QString UserStatu; // "Type" through GetUserText
    QString UserAddr;
};

// The process-wide account state of the logged-in user.
extern tUserInfo UserInfo;

// Modal results of a blocking wait.
constexpr int WaitCompleted = 77;
constexpr int WaitCancelled = 11;

// What shows the user that a blocking request is under way. The window form
// lives in the UI library; without one, the client waits in a local event
// loop, which is what tests and non-window tools get.
class TWaitUi {
public:
    virtual ~TWaitUi() = default;
    // Runs modally until finishWait (77) or a cancel (11); returns that result.
    virtual int execWait() = 0;
    // Ends a running wait with 77.
    virtual void finishWait() = 0;
    // Ends a running wait with 11, as the user's cancel does.
    virtual void cancelWait() = 0;
};

// The one client of the web service. Each operation posts a JSON body,
// shows the wait while the exchange runs and reads member "d" of the reply.
class TCode : public QObject {
    Q_OBJECT
public:
    explicit TCode(QObject *aform = nullptr);
    ~TCode() override;

    QString mHost() const { return fHost; }
    void setMHost(const QString &host) { fHost = host; }

    // The blocking POST: true when the exchange completed (the reply, empty
    // on failure, is then in recvBuf).
    bool Get(CodeCmdType pGetCmd, const QString &pSendData);
    // The blocking GET: the body buffer on completion, else nullptr.
    QBuffer *Get(const QString &url);
    // The registration captcha image, or nullptr when none could be fetched.
    QBuffer *GetVaildCode();

    // Where the wait is shown. The factory is asked at every wait; it may
    // hand back the same long-lived object each time. Not owned.
    using WaitUiFactory = std::function<TWaitUi *()>;
    static void setWaitUiFactory(WaitUiFactory factory);
    // Ends the wait in progress as the user's cancel does (no-op when idle).
    void cancelWait();
    bool isWaiting() const { return m_waiting; }

    // Seam for tests: the network manager every exchange goes through.
    QNetworkAccessManager *network() const { return Myhttp; }

    // The "t" of the last captcha request (1..999).
    int lastCaptchaTicket() const { return m_lastTicket; }

    QNetworkAccessManager *Myhttp = nullptr;
    QString PostUrl;
    QString CodeErrMsg;
    QString recvBuf;
    QBuffer *GetBuf = nullptr;
    QString aCookie;
    // First Set-Cookie header of the last completed POST (login keeps it).
    QString lastSetCookie;
    QList<tProRecord> publist;
    QList<TAdjRecord> AdjList;
    QList<TAreaRecord> AreaList;
    QList<TMoneyRecord> MoneyList;

signals:
    // Emitted just before the wait runs; tests answer it ahead of time.
    void waitStarted();

private:
    void Post(CodeCmdType cmd, const QString &data);
    void _Get(const QString &url);
    int WaitReply();
    void startExchange(QNetworkReply *reply, bool isGet);
    void completeExchange(QNetworkReply *reply, bool isGet);

    QString fHost;
    QPointer<QNetworkReply> m_pending; // the exchange whose completion ends the wait
    bool m_completed = false;
    bool m_waiting = false;
    TWaitUi *m_waitUi = nullptr;
    int m_lastTicket = 0;
};

// The client of this process; the main window creates it.
extern TCode *CodeClient;
