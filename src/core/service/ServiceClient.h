#pragma once

#include "ServiceRecords.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QNetworkCookieJar;
struct HttpRequest;
struct HttpResult;

// Every method of the web service, in the service's own order; a value's
// name is the method name in the URL.
enum class CodeCmdType {
    AddPubAdj,
    AddToCost,
    Add_MyProject,
    Add_Pro,
    Add_Project,
    BlackList,
    ChangeInfo,
    ChangePwd,
    CheckLogin,
    CheckName,
    CheckPwd,
    ClearZero,
    CollePro,
    DelAdjRecord,
    DelCookie,
    DelMyAdj,
    DelMyPro,
    DelSendRecord,
    DelSmsRecord,
    DisposeNum,
    EditMoney,
    GetAdjPros,
    GetAdjProsL,
    GetMobileNum,
    GetMsg,
    GetMsgRecord,
    GetMyAdj,
    GetMyPer,
    GetPros_User,
    GetProsList,
    GetSendRecord,
    GetSendSmsStat,
    GetUserInfo,
    GetUserTel,
    GetVip,
    MySpend,
    MySpend_A,
    SearchProject,
    SendEmail,
    SendSms,
    SetEmail,
    StopPro,
    SumCount,
    SumPay,
    UserRegiste,
    GetProvince,
    GetCity,
    EditAdj,
    Recharge,
    GetPayInfo,
    Deposit,
    Add_AdjPro,
    EditAdjPro,
    Add_WithDraw,
    Changesp,
    CarPer,
    WithDraw,
    PayToUsers,
};
constexpr int CodeCmdCount = 58;

// The method name of a command, as it stands in the URL.
QString serviceMethodName(CodeCmdType cmd);

// True for the methods that only read (lists, figures, SMS polls): sending
// one twice does no harm. Every other method rents, releases, sends or
// changes something and must reach the service at most once.
bool isResendSafe(const QString &methodName);

// Appended to the user's own account name in every request that names it.
extern const QString UserSuffix;
// What an operation reports when no usable reply came back.
extern const QString DefaultErrText;

// The logged-in user's account state. Operations that return one fill only
// the fields they name; the rest stay empty.
struct UserInfo {
    QString userName;              // login name as typed, without UserSuffix
    QString password;              // login password as typed
    bool autoLogin = false;        // log in automatically at start-up
    bool rememberPassword = false; // remember the password
    // The remembered password is kept in the desktop keyring, so the settings
    // file holds none (LoginPassword.h).
    bool passwordInKeyring = false;
    bool released = false; // set by releaseNumber: the number was released
    QString safePassword;
    QString vipLevel;      // "MyLevel"
    QString vipPoints;     // "Point"
    QString maxNumbers;    // "PhoneNum"
    QString rentedNumbers; // rentNumbers: the rented numbers, or "-1"
    QString mobileNumber;  // "Phone"
    QString email;         // "EMail"
    QString qq;            // "QQ"
    QString userType;      // "UserType" through accountCodeText
    QString money;         // "Money"
    QString commission;    // "KCredit"
    QString lockMoney;     // "LockMoney"
    QString userState;     // "Type" through accountCodeText
    QString address;
};

// The process-wide account state of the logged-in user.
extern UserInfo currentUser;

// The process-wide base URL of the chosen service ("http://host/"), empty
// until the host check has ended, and the copy of the login cookie that the
// background requests send. The main window sets both.
extern QString serviceBaseUrl;
extern QString sessionCookie;

// What a rental request came to.
enum class RentStatus {
    Rented,     // the service handed out numbers
    LowBalance, // refused: the balance does not cover the rental (code -8)
    Refused,    // refused for another reason (a code other than 0 and -8)
    NoNumbers,  // the service said yes but named no number
    NoReply,    // no usable reply: network failure, empty or malformed, no code
};

struct RentResult {
    RentStatus status = RentStatus::NoReply;
    QStringList numbers; // the rented numbers in order, each trimmed; blanks dropped
    QString money;       // the balance after the rental ("money")
    QString lockMoney;   // the frozen amount after the rental ("lockmoney")
    QString error;       // what to tell the user when nothing was rented
    bool rented() const { return status == RentStatus::Rented; }
};

// Account type (kind 0: 0 "用户", 1 "卡商") or account state (kind 1:
// 0 "冻结", 1 "正常使用", 2 "余额不足") as shown to the user; "" otherwise.
QString accountCodeText(int kind, qint64 value);

// The account figures of a "GetUserInfo" reply (the members fetchUserInfo
// fills); nothing when the reply holds none: not logged in, the account
// gone, or a reply that cannot be read.
std::optional<UserInfo> readUserInfoReply(const QString &reply);

// Modal results of a blocking wait.
constexpr int WaitCompleted = 77;
constexpr int WaitCancelled = 11;

// What shows the user that a blocking request is under way. The window form
// lives in the UI library; without one, the client waits in a local event
// loop, which is what tests and non-window tools get.
class WaitUi {
public:
    virtual ~WaitUi() = default;
    // Runs modally until finishWait (77) or a cancel (11); returns that result.
    virtual int execWait() = 0;
    // Ends a running wait with 77.
    virtual void finishWait() = 0;
    // Ends a running wait with 11, as the user's cancel does.
    virtual void cancelWait() = 0;
};

// The one client of the web service. Each operation posts a JSON body,
// shows the wait while the exchange runs and reads member "d" of the reply.
class ServiceClient : public QObject {
    Q_OBJECT
public:
    explicit ServiceClient(QObject *parent = nullptr);
    ~ServiceClient() override;

    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }

    // Time limit of a blocking request; 0 (the default): none, the user ends
    // a slow one with the wait's cancel. A tool without a user sets one.
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = qMax(0, ms); }

    // The blocking POST: true when the exchange completed (the reply, empty
    // on failure, is then in replyText). One blocking request at a time: one
    // asked for while another waits is refused (false) and the waiting one
    // goes on.
    bool request(CodeCmdType cmd, const QString &body);
    // The blocking GET: the body buffer on completion, else nullptr.
    QBuffer *request(const QString &url);
    // The registration captcha image, or nullptr when none could be fetched.
    QBuffer *fetchCaptcha();

    // Where the wait is shown. The factory is asked at every wait; it may
    // hand back the same long-lived object each time. Not owned.
    using WaitUiFactory = std::function<WaitUi *()>;
    static void setWaitUiFactory(WaitUiFactory factory);
    // Ends the wait in progress as the user's cancel does (no-op when idle).
    void cancelWait();
    bool isWaiting() const { return m_waiting; }

    // A session got elsewhere (a login again in the background): its
    // "Set-Cookie" text becomes loginCookie and goes with every later request.
    void adoptSession(const QString &setCookie);
    // After a logout: nothing of the session goes out any more (cookies,
    // loginCookie).
    void endSession();

    // The "t" of the last captcha request (1..999).
    int lastCaptchaTicket() const { return m_lastTicket; }

    // ---- account and funds ----------------------------------------------
    // Each operation leaves a user-readable text in errorMessage; callers show
    // it on failure.

    // Logs in as userName + UserSuffix. On success loginCookie takes the reply's
    // first Set-Cookie header (an earlier value is kept on failure).
    bool login(const QString &userName, const QString &password);
    // True when the name (without suffix) is still free.
    bool isUserNameFree(const QString &name);
    bool registerUser(const RegistrationParams &info);
    // passwordKind 0: login password, 1: security password. Both are trimmed.
    bool changePassword(const QString &newPassword, const QString &oldPassword,
                        qint32 passwordKind);
    bool changeUserInfo(const ChangeUserInfoParams &info);
    // The account figures; the empty record when they could not be read.
    UserInfo fetchUserInfo();
    PayInfo fetchPayInfo(const QString &payType);
    // On success errorMessage holds the credited amount, not a message.
    bool recharge(const RechargeParams &param);
    bool transferToUser(const TransferParams &param);
    // Withdrawal request of commission.
    bool requestWithdrawal(const WithdrawalParams &param);
    // Moves commission to the balance; an empty amount sends nothing.
    bool moveCommissionToBalance(const QString &commission);
    // One page of a record list; cmd is GetMsgRecord, MySpend, Deposit,
    // CarPer, WithDraw or GetMyPer. Fills moneyRecordList.
    ListResult<MoneyRecord> fetchMoneyRecords(CodeCmdType cmd, const PageQueryParams &param);

    // ---- numbers and projects -------------------------------------------

    // Rents numbers. Whatever the outcome, errorMessage holds the same text as
    // the result's error (the default error text after a rental).
    RentResult rentNumbers(const RentParams &param);
    // The last blocking request was answered "not logged in" and not carried
    // out in a renewed session: the service did nothing with it.
    bool refusedForSession() const { return m_refusedForSession; }
    // Releases one number, or all of the user's numbers for "". released
    // tells success; Money and lockMoney are then filled.
    UserInfo releaseNumber(const QString &number);
    bool blacklistNumber(const QString &id, const QString &mobileNumber);
    // kind 0: the provinces, refilling the current area list; otherwise the
    // cities of province provinceNo, in a new list that becomes areaList, so the
    // province list a caller keeps stays as it was. A returned list stays
    // valid until the next province query, a city list also until the next
    // city query.
    ListResult<AreaRecord> fetchAreas(const QString &provinceNo, qint32 kind);
    // Fills projectList.
    ListResult<ProjectRecord> fetchProjects(const ProjectListParams &param);
    bool addFavoriteProject(const QString &id);
    bool removeFavoriteProject(const QString &id);
    bool applyForProject(const ProjectApplicationParams &param);
    bool addIntegrationProject(const IntegrationProjectParams &param);
    // The pid of these three is an integration ID.
    bool joinIntegration(const QString &id);
    bool deleteIntegration(const QString &id);
    bool leaveIntegration(const QString &id);
    bool editIntegration(const EditIntegrationParams &param);
    // Both fill integrationList, so each call empties the list the other returned.
    ListResult<IntegrationRecord> fetchIntegrations(const PageQueryParams &param);
    ListResult<IntegrationRecord> fetchMyIntegrations(const PageQueryParams &param);

    // The session's cookies: kept from every reply, sent with every request
    // to whichever host of the service is in use.
    QNetworkCookieJar *cookieJar = nullptr;
    QString postUrl;
    QString errorMessage;
    // Why the last blocking exchange never reached the service, when the
    // proxy is to blame (what the user is told); empty otherwise.
    const QString &proxyProblem() const { return m_proxyProblem; }
    QString replyText;
    QBuffer *downloadBuffer = nullptr;
    QString loginCookie;
    // First Set-Cookie header of the last completed POST (login keeps it).
    QString lastSetCookie;
    // The lists handed out inside a ListResult; the client owns them. A
    // returned list stays valid until the next call that fills it.
    QList<ProjectRecord> projectList;
    QList<IntegrationRecord> integrationList;
    // The current area list: provinces, or the cities of the last city query.
    // Never null.
    QList<AreaRecord> *areaList = nullptr;
    QList<MoneyRecord> moneyRecordList;

signals:
    // Emitted just before the wait runs; tests answer it ahead of time.
    void waitStarted();

private:
    void startPost(CodeCmdType cmd, const QString &data);
    void startGet(const QString &url);
    int waitForReply();
    void startExchange(HttpRequest request, bool isGet);
    void completeExchange(const HttpResult &reply, bool isGet);
    void dropPending();
    // The blocking request `cmd` was answered "not logged in": logs in again
    // once with the session's credentials and, for a method that only reads,
    // asks again. False with errorMessage set when nothing more is to be read.
    bool afterLostSession(CodeCmdType cmd, const QString &data, const QString &sentSession);

    QString m_host;
    // Storage behind areaList: the list last filled with provinces and the
    // list of the last city query.
    std::unique_ptr<QList<AreaRecord>> m_provinceList;
    std::unique_ptr<QList<AreaRecord>> m_cityList;
    quint64 m_pending = 0; // the exchange whose completion ends the wait, 0 when none
    bool m_busy = false;   // a blocking request runs; another one is refused
    bool m_refusedForSession = false;
    bool m_completed = false;
    QString m_proxyProblem; // the last exchange's proxy fault, for the user; empty without one
    bool m_waiting = false;
    WaitUi *m_waitUi = nullptr;
    int m_lastTicket = 0;
    int m_requestTimeoutMs = 0;
    // The outcome of the login again the blocking channel waits for.
    std::shared_ptr<std::optional<bool>> m_renewWait;
};

// The client of this process; the main window creates it.
extern ServiceClient *serviceClient;
