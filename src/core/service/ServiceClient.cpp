#include "ServiceClient.h"

#include "HttpSupport.h"
#include "HttpTransport.h"
#include "JsonReader.h"
#include "ServiceCookieJar.h"
#include "SessionKeeper.h"
#include "core/hosts/HostFailover.h"
#include "core/settings/InterfaceLanguage.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QMetaEnum>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

const QString UserSuffix = QStringLiteral("@1");
const QString DefaultErrText = QStringLiteral("网络连接超时或服务器忙，请重新再试！");

ServiceClient *serviceClient = nullptr;
UserInfo currentUser;
QString serviceBaseUrl;
QString sessionCookie;

namespace {

constexpr const char *CmdNames[CodeCmdCount] = {
    "AddPubAdj",     "AddToCost",      "Add_MyProject", "Add_Pro",      "Add_Project",
    "BlackList",     "ChangeInfo",     "ChangePwd",     "CheckLogin",   "CheckName",
    "CheckPwd",      "ClearZero",      "CollePro",      "DelAdjRecord", "DelCookie",
    "DelMyAdj",      "DelMyPro",       "DelSendRecord", "DelSmsRecord", "DisposeNum",
    "EditMoney",     "GetAdjPros",     "GetAdjProsL",   "GetMobileNum", "GetMsg",
    "GetMsgRecord",  "GetMyAdj",       "GetMyPer",      "GetPros_User", "GetProsList",
    "GetSendRecord", "GetSendSmsStat", "GetUserInfo",   "GetUserTel",   "GetVip",
    "MySpend",       "MySpend_A",      "SearchProject", "SendEmail",    "SendSms",
    "SetEmail",      "StopPro",        "SumCount",      "SumPay",       "UserRegiste",
    "GetProvince",   "GetCity",        "EditAdj",       "Recharge",     "GetPayInfo",
    "Deposit",       "Add_AdjPro",     "EditAdjPro",    "Add_WithDraw", "Changesp",
    "CarPer",        "WithDraw",       "PayToUsers",
};
static_assert(std::size(CmdNames) == CodeCmdCount);

// Methods that only read; see isResendSafe.
const QSet<QString> &resendSafeMethods()
{
    static const QSet<QString> names = {
        QStringLiteral("CheckName"),      QStringLiteral("GetAdjPros"),
        QStringLiteral("GetAdjProsL"),    QStringLiteral("GetMsg"),
        QStringLiteral("GetMsgRecord"),   QStringLiteral("GetMyAdj"),
        QStringLiteral("GetMyPer"),       QStringLiteral("GetPros_User"),
        QStringLiteral("GetProsList"),    QStringLiteral("GetSendRecord"),
        QStringLiteral("GetSendSmsStat"), QStringLiteral("GetUserInfo"),
        QStringLiteral("GetUserTel"),     QStringLiteral("GetVip"),
        QStringLiteral("MySpend"),        QStringLiteral("MySpend_A"),
        QStringLiteral("SearchProject"),  QStringLiteral("SumCount"),
        QStringLiteral("SumPay"),         QStringLiteral("GetProvince"),
        QStringLiteral("GetCity"),        QStringLiteral("GetPayInfo"),
        QStringLiteral("CarPer"),         QStringLiteral("WithDraw"),
        QStringLiteral("Deposit"),
    };
    return names;
}

// The wait of a client without windows: a local event loop.
class EventLoopWait : public WaitUi {
public:
    int execWait() override { return m_preset ? m_preset : m_loop.exec(); }
    void finishWait() override { end(WaitCompleted); }
    void cancelWait() override { end(WaitCancelled); }

private:
    // An end asked for before the loop runs is kept, not lost.
    void end(int result)
    {
        if (m_loop.isRunning())
            m_loop.exit(result);
        else if (!m_preset)
            m_preset = result;
    }
    QEventLoop m_loop;
    int m_preset = 0;
};

ServiceClient::WaitUiFactory &waitUiFactory()
{
    static ServiceClient::WaitUiFactory factory;
    return factory;
}

// The captcha image is small; anything bigger is not a picture we want.
constexpr qint64 MaxImageBytes = 2 * 1024 * 1024;

} // namespace

QString serviceMethodName(CodeCmdType cmd)
{
    const int i = int(cmd);
    return i >= 0 && i < CodeCmdCount ? QString::fromLatin1(CmdNames[i]) : QString();
}

bool isResendSafe(const QString &methodName)
{
    return resendSafeMethods().contains(methodName);
}

ServiceClient::ServiceClient(QObject *parent) : QObject(parent)
{
    m_provinceList = std::make_unique<QList<AreaRecord>>();
    areaList = m_provinceList.get();
    cookieJar = new ServiceCookieJar(this);
    downloadBuffer = new QBuffer(this);
    downloadBuffer->open(QIODevice::ReadWrite);
}

ServiceClient::~ServiceClient()
{
    dropPending();
    if (serviceClient == this)
        serviceClient = nullptr;
}

void ServiceClient::setWaitUiFactory(WaitUiFactory factory)
{
    waitUiFactory() = std::move(factory);
}

void ServiceClient::cancelWait()
{
    if (m_waiting && m_waitUi)
        m_waitUi->cancelWait();
}

bool ServiceClient::request(CodeCmdType cmd, const QString &body)
{
    // A second blocking request from inside the wait of the first (a timer,
    // a handler run by the wait's event loop) would take the first one's
    // place and leave its wait without an end.
    if (m_busy)
        return false;
    m_busy = true;
    m_refusedForSession = false;
    const QString sentSession = loginCookie;
    startPost(cmd, body);
    bool done = waitForReply() == WaitCompleted;
    SessionKeeper *keeper = SessionKeeper::instance();
    if (done && cmd != CodeCmdType::CheckLogin) {
        const bool notLoggedIn = isNotLoggedInReply(serviceMethodName(cmd), replyText);
        if (notLoggedIn && keeper->canRenew()) {
            done = afterLostSession(cmd, body, sentSession);
            m_refusedForSession = !done;
        } else if (notLoggedIn && keeper->isLost()) {
            m_refusedForSession = true;
            // Lost already (a poll met it first): this request did nothing,
            // and says so rather than "the outcome is not known".
            errorMessage = SessionKeeper::lostText();
            done = false;
        } else if (!replyText.isEmpty())
            keeper->noteAnswered(sentSession);
    }
    // The request never reached the service: the user is told why rather
    // than that the service may be busy.
    if (replyText.isEmpty() && !m_proxyProblem.isEmpty())
        errorMessage = m_proxyProblem;
    m_busy = false;
    return done;
}

bool ServiceClient::afterLostSession(CodeCmdType cmd, const QString &data,
                                     const QString &sentSession)
{
    const QString lostReply = replyText;
    // The same login again as the background's (one at a time, no cookie
    // sent), waited for here. A wait given up leaves that login running.
    auto result = std::make_shared<std::optional<bool>>();
    m_renewWait = result;
    dropPending();
    m_completed = false;
    SessionKeeper *keeper = SessionKeeper::instance();
    keeper->renew(
        sentSession, this,
        [this, result](bool ok) {
            *result = ok;
            if (m_renewWait != result)
                return;
            m_completed = true;
            if (m_waiting && m_waitUi)
                m_waitUi->finishWait();
        },
        true);
    const bool waited = waitForReply() == WaitCompleted;
    m_renewWait.reset();
    replyText = lostReply;
    if (!waited || !result->has_value())
        return false;
    if (!**result) {
        // Refused: the session is lost. Otherwise no answer: the session
        // may still be had later; nothing is known.
        if (!keeper->canRenew())
            errorMessage = SessionKeeper::lostText();
        return false;
    }
    // A method that rents, releases, sends or moves money is never sent
    // again by itself: the user does it once more.
    if (!isResendSafe(serviceMethodName(cmd))) {
        errorMessage = QStringLiteral("登录已超时，已自动重新登录，请再操作一次！");
        return false;
    }
    const QString session = loginCookie;
    startPost(cmd, data);
    const bool done = waitForReply() == WaitCompleted;
    if (done && !replyText.isEmpty() && !isNotLoggedInReply(serviceMethodName(cmd), replyText))
        keeper->noteAnswered(session);
    return done;
}

void ServiceClient::endSession()
{
    for (const QNetworkCookie &c : cookieJar->cookiesForUrl(QUrl(m_host)))
        cookieJar->deleteCookie(c);
    loginCookie.clear();
    lastSetCookie.clear();
}

void ServiceClient::adoptSession(const QString &setCookie)
{
    loginCookie = setCookie;
    cookieJar->setCookiesFromUrl(QNetworkCookie::parseCookies(setCookie.toUtf8()), QUrl(m_host));
}

QBuffer *ServiceClient::request(const QString &url)
{
    if (m_busy)
        return nullptr;
    m_busy = true;
    startGet(url);
    const bool done = waitForReply() == WaitCompleted;
    m_busy = false;
    return done ? downloadBuffer : nullptr;
}

QBuffer *ServiceClient::fetchCaptcha()
{
    m_lastTicket = int(QRandomGenerator::global()->bounded(1, 1000));
    const QString url =
        m_host + QStringLiteral("ashx/imgChar.ashx?t=") + QString::number(m_lastTicket);
    QBuffer *buf = request(url);
    if (!buf || buf->data().isEmpty())
        return nullptr;
    buf->seek(0);
    return buf;
}

void ServiceClient::startPost(CodeCmdType cmd, const QString &data)
{
    replyText.clear();
    postUrl = m_host + QStringLiteral("webservice.asmx/") + serviceMethodName(cmd);
    HttpRequest req;
    req.url = QUrl(postUrl).toEncoded();
    req.post = true;
    req.body = data.toUtf8();
    req.contentType = QByteArrayLiteral("application/json;charset=utf-8");
    req.sendOnce = !isResendSafe(serviceMethodName(cmd));
    req.maxBytes = HttpSupport::MaxReplyBytes;
    startExchange(std::move(req), false);
}

void ServiceClient::startGet(const QString &url)
{
    HttpRequest req;
    req.url = QUrl(url).toEncoded();
    req.maxBytes = MaxImageBytes;
    startExchange(std::move(req), true);
}

void ServiceClient::startExchange(HttpRequest request, bool isGet)
{
    // Only one blocking exchange is current; an earlier one that is still
    // running was cancelled and must not end this wait.
    dropPending();
    m_completed = false;
    m_proxyProblem.clear();
    const QUrl url = QUrl::fromEncoded(request.url);
    request.cookie = HttpSupport::cookieHeader(cookieJar->cookiesForUrl(url));
    request.connectTimeoutMs = HttpSupport::ConnectTimeoutMs;
    // The user ends a slow exchange with the wait's cancel; none is cut short
    // unless a limit was set.
    request.transferTimeoutMs = m_requestTimeoutMs;
    m_pending = HttpTransport::instance()->start(
        request, this, [this, url, isGet](const HttpResult &reply) {
            m_pending = 0;
            QList<QNetworkCookie> received;
            for (const QByteArray &line : reply.setCookies)
                received += QNetworkCookie::parseCookies(line);
            if (!received.isEmpty())
                cookieJar->setCookiesFromUrl(received, url);
            completeExchange(reply, isGet);
        });
}

void ServiceClient::dropPending()
{
    if (m_pending) {
        HttpTransport::instance()->cancel(m_pending);
        m_pending = 0;
    }
}

void ServiceClient::completeExchange(const HttpResult &reply, bool isGet)
{
    m_proxyProblem = reply.proxyText;
    if (isGet) {
        // A new image replaces the old one whole; a failed fetch keeps the
        // earlier image.
        if (reply.status == HttpResult::Status::Ok && reply.httpStatus < 300)
            downloadBuffer->buffer() = reply.body;
        downloadBuffer->seek(0);
    } else {
        replyText = reply.text();
        lastSetCookie = reply.firstSetCookie();
        // Only reported: the request is not sent again on another host.
        HostFailover::report(postUrl, !replyText.isEmpty(),
                             reply.status == HttpResult::Status::ConnectFailed);
    }
    m_completed = true;
    if (m_waiting && m_waitUi)
        m_waitUi->finishWait();
}

int ServiceClient::waitForReply()
{
    if (m_completed)
        return WaitCompleted;
    auto &factory = waitUiFactory();
    std::unique_ptr<WaitUi> fallback;
    m_waitUi = factory ? factory() : nullptr;
    if (!m_waitUi) {
        fallback = std::make_unique<EventLoopWait>();
        m_waitUi = fallback.get();
    }
    m_waiting = true;
    emit waitStarted();
    int result = m_completed ? WaitCompleted : m_waitUi->execWait();
    m_waiting = false;
    m_waitUi = nullptr;
    if (result != WaitCompleted) {
        result = WaitCancelled;
        // Cancelled: the exchange is given up and its reply never read.
        dropPending();
    }
    return result;
}

// ---- operations ------------------------------------------------------------

QString accountCodeText(int kind, qint64 value)
{
    if (kind == 0) {
        switch (value) {
        case 0:
            return QStringLiteral("用户");
        case 1:
            return QStringLiteral("卡商");
        default:
            return {};
        }
    }
    if (kind == 1) {
        switch (value) {
        case 0:
            return QStringLiteral("冻结");
        case 1:
            return QStringLiteral("正常使用");
        case 2:
            return QStringLiteral("余额不足");
        default:
            return {};
        }
    }
    return {};
}

namespace {

// How member "d" of a status reply is compared with a status table.
enum class StatusAs { Integer, Text };

// One row of a status table; a null text marks the success status.
struct StatusRow {
    const char *status;
    const char *text;
};

// The common shape of the status operations: post, wait, read "d" and map it
// through the table. A status not in the table gets `otherText`, or keeps the
// initial text when that is null; no reply or an unreadable one keeps the
// initial text.
bool postForStatus(ServiceClient &client, CodeCmdType cmd, const QString &body, StatusAs how,
                   std::initializer_list<StatusRow> table, const char *otherText = nullptr,
                   const QString &initialText = DefaultErrText)
{
    client.errorMessage = initialText;
    if (!client.request(cmd, body) || client.replyText.isEmpty())
        return false;
    const auto d = JsonReader::replyD(client.replyText);
    if (!d || d->isUndefined())
        return false;
    const QString status =
        how == StatusAs::Integer ? QString::number(JsonReader::integer(*d)) : JsonReader::text(*d);
    for (const StatusRow &row : table) {
        if (status != QLatin1String(row.status))
            continue;
        if (!row.text)
            return true;
        client.errorMessage = QString::fromUtf8(row.text);
        return false;
    }
    if (otherText)
        client.errorMessage = QString::fromUtf8(otherText);
    return false;
}

// Posts and reads "d" as a text holding a JSON object; empty when no reply
// came or "d" is not such a text (the not-logged-in "0" included).
std::optional<QJsonObject> postForObject(ServiceClient &client, CodeCmdType cmd,
                                         const QString &body)
{
    if (!client.request(cmd, body) || client.replyText.isEmpty())
        return std::nullopt;
    const auto d = JsonReader::replyD(client.replyText);
    if (!d)
        return std::nullopt;
    return JsonReader::parseObject(JsonReader::text(*d));
}

// The common shape of the list operations: the list is emptied before the
// request, so a failed request leaves no rows of an earlier one behind.
template <class R>
ListResult<R> postForList(ServiceClient &client, CodeCmdType cmd, const QString &body,
                          QList<R> &list, ListShape shape = ListShape::TotalAndData)
{
    list.clear();
    client.errorMessage = DefaultErrText;
    if (!client.request(cmd, body) || client.replyText.isEmpty())
        return {};
    return readListReply(client.replyText, list, client.errorMessage, shape);
}

// Removes leading and trailing blanks and control characters.
QString trimControls(const QString &s)
{
    auto isTrimmed = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; };
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimmed(s.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

// The locale's long time format without its time-zone designator: the time
// shown was never converted from or to a zone, so naming one would mislead.
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

// Seconds since 1970 as a date-time without any zone conversion, in the
// interface's short date and long time format.
QString paidTimeText(qint64 secs)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    const QLocale locale = interfaceLocale();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), longTimeFormatWithoutZone(locale));
}

} // namespace

bool ServiceClient::login(const QString &userName, const QString &password)
{
    // A new login starts without the previous session: its cookie must not
    // go out with another account's login. loginCookie itself keeps its earlier
    // value until a login succeeds, as its readers expect.
    const QString earlier = loginCookie;
    endSession();
    loginCookie = earlier;
    const QString body = membersBody(
        {{"name", userName + UserSuffix}, {"pwd", password}, {"Sign", QStringLiteral("0")}});
    const bool ok = postForStatus(*this, CodeCmdType::CheckLogin, body, StatusAs::Integer,
                                  {{"1", nullptr}}, nullptr, QStringLiteral("用户登陆失败！"));
    if (ok) {
        loginCookie = lastSetCookie;
        SessionKeeper::instance()->setCredentials(userName, password, this);
    } else if (!replyText.isEmpty())
        errorMessage = QStringLiteral("用户名或密码错误！");
    return ok;
}

bool ServiceClient::isUserNameFree(const QString &name)
{
    return postForStatus(*this, CodeCmdType::CheckName,
                         membersBody({{"username", name + UserSuffix}}), StatusAs::Integer,
                         {{"1", nullptr}}, nullptr, QStringLiteral("用户已存在！"));
}

bool ServiceClient::registerUser(const RegistrationParams &info)
{
    return postForStatus(*this, CodeCmdType::UserRegiste, recordToJson(info), StatusAs::Text,
                         {{"1", nullptr}, {"-4", "验证码错误！"}}, "注册信息错误，请检查并更正！");
}

bool ServiceClient::changePassword(const QString &newPassword, const QString &oldPassword,
                                   qint32 passwordKind)
{
    errorMessage = DefaultErrText;
    if (passwordKind != 0 && passwordKind != 1)
        return false;
    const QString newPwd = trimControls(newPassword);
    const QString oldPwd = trimControls(oldPassword);
    const QString body = passwordKind == 0 ? membersBody({{"NewPwd", newPwd}, {"OldPwd", oldPwd}})
                                           : membersBody({{"NP", newPwd}, {"OP", oldPwd}});
    return postForStatus(*this, passwordKind == 0 ? CodeCmdType::ChangePwd : CodeCmdType::Changesp,
                         body, StatusAs::Text, {{"true", nullptr}, {"-1", "旧密码错误！"}},
                         "修改密码失败！");
}

bool ServiceClient::changeUserInfo(const ChangeUserInfoParams &info)
{
    return postForStatus(*this, CodeCmdType::ChangeInfo, recordToJson(info), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "修改失败！"},
                          {"-3", "安全密码不正确！"},
                          {"-4", "验证码不正确！"}});
}

UserInfo ServiceClient::fetchUserInfo()
{
    errorMessage = QStringLiteral("网络延时或服务器忙，获取用户信息失败，请重试！");
    if (!request(CodeCmdType::GetUserInfo, QString()) || replyText.isEmpty())
        return {};
    errorMessage = QStringLiteral("用户还没有登陆，请先登陆！");
    return readUserInfoReply(replyText).value_or(UserInfo());
}

std::optional<UserInfo> readUserInfoReply(const QString &reply)
{
    // In every form the service has for it ("0", {"code":-10}); read as an
    // account it would show empty figures and the state of Type 0.
    if (isNotLoggedInReply(QStringLiteral("GetUserInfo"), reply))
        return std::nullopt;
    const auto d = JsonReader::replyD(reply);
    if (!d)
        return std::nullopt;
    const auto o = JsonReader::parseObject(JsonReader::text(*d));
    if (!o || o->isEmpty())
        return std::nullopt;
    UserInfo info;
    info.money = JsonReader::text(*o, QStringLiteral("Money"));
    info.lockMoney = JsonReader::text(*o, QStringLiteral("LockMoney"));
    info.vipLevel = JsonReader::text(*o, QStringLiteral("MyLevel"));
    info.vipPoints = JsonReader::text(*o, QStringLiteral("Point"));
    info.maxNumbers = JsonReader::text(*o, QStringLiteral("PhoneNum"));
    info.qq = JsonReader::text(*o, QStringLiteral("QQ"));
    info.email = JsonReader::text(*o, QStringLiteral("EMail"));
    info.mobileNumber = JsonReader::text(*o, QStringLiteral("Phone"));
    info.commission = JsonReader::text(*o, QStringLiteral("KCredit"));
    info.userType = accountCodeText(0, JsonReader::integer(*o, QStringLiteral("UserType")));
    info.userState = accountCodeText(1, JsonReader::integer(*o, QStringLiteral("Type")));
    return info;
}

PayInfo ServiceClient::fetchPayInfo(const QString &payType)
{
    PayInfo info;
    errorMessage = DefaultErrText;
    const auto o = postForObject(*this, CodeCmdType::GetPayInfo, membersBody({{"stype", payType}}));
    if (!o)
        return info;
    info.fetched = true;
    info.alipayAccount = JsonReader::text(*o, QStringLiteral("alipay"));
    info.tenpayAccount = JsonReader::text(*o, QStringLiteral("cft"));
    return info;
}

bool ServiceClient::recharge(const RechargeParams &param)
{
    errorMessage = DefaultErrText;
    const auto o = postForObject(*this, CodeCmdType::Recharge, recordToJson(param));
    if (!o)
        return false;
    const QString credit = JsonReader::text(*o, QStringLiteral("credit"));
    switch (JsonReader::integer(*o, QStringLiteral("code"))) {
    case 1:
        errorMessage = credit;
        return true;
    case 0:
        errorMessage = QStringLiteral("没有查询到订单号，请点击充值按钮重试！");
        return false;
    case -2:
        errorMessage = QStringLiteral("该订单号已被充值过：\r\n充值金额：") + credit +
                       QStringLiteral("\r\n") + QStringLiteral("充值时间：") +
                       paidTimeText(JsonReader::integer(*o, QStringLiteral("time")));
        return false;
    default:
        errorMessage = QStringLiteral("充值失败！！");
        return false;
    }
}

bool ServiceClient::transferToUser(const TransferParams &param)
{
    return postForStatus(*this, CodeCmdType::PayToUsers, recordToJson(param), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-2", "未登录"},
                          {"-3", "不能转给自己"},
                          {"-4", "安全密码不正确"},
                          {"-5", "转出金额不能为零"},
                          {"-6", "余额不足"},
                          {"-7", "收款用户不存在"},
                          {"-8", "当前账号积分小于10，不支持余额互转！"},
                          {"-9", "收款用户不存在"},
                          {"-10", "余额不足"}});
}

bool ServiceClient::requestWithdrawal(const WithdrawalParams &param)
{
    return postForStatus(*this, CodeCmdType::Add_WithDraw, recordToJson(param), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "提交失败！"},
                          {"-2", "提交失败!非卡商...."},
                          {"-3", "提交失败!余额不足。"},
                          {"-4", "最低100起才能提现!"},
                          {"-5", "验证码不正确！"},
                          {"-6", "安全密码不正确！"},
                          {"-100", "您今天已经申请过一次提现了.."}});
}

bool ServiceClient::moveCommissionToBalance(const QString &commission)
{
    errorMessage = DefaultErrText;
    if (commission.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::AddToCost, membersBody({{"Money", commission}}),
                         StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "提交失败！"},
                          {"-2", "提交失败!非卡商...."},
                          {"-3", "提交失败!余额不足。"},
                          {"-4", "最低50起才能提现！"}});
}

ListResult<MoneyRecord> ServiceClient::fetchMoneyRecords(CodeCmdType cmd,
                                                         const PageQueryParams &param)
{
    return postForList(*this, cmd, recordToJson(param), moneyRecordList);
}

RentResult ServiceClient::rentNumbers(const RentParams &param)
{
    RentResult result;
    errorMessage = DefaultErrText;
    result.error = errorMessage;
    const auto o = postForObject(*this, CodeCmdType::GetMobileNum, recordToJson(param));
    if (!o) {
        result.error = errorMessage;
        // Refused for the session: nothing was rented, whatever else is known.
        if (refusedForSession())
            result.status = RentStatus::Refused;
        return result;
    }
    static const QHash<qint64, QString> messages = {
        {-1, QStringLiteral("获取失败！")},
        {-2, QStringLiteral("已经达到号码上限，请先释放所有号码再获取!")},
        {-3, QStringLiteral("此项目不存在或未审核!")},
        {-4, QStringLiteral("此项目系统暂时缺号，请稍后再试，系统不定时更新号码!")},
        {-5, QStringLiteral("当前号码已被其他用户占用，请5分钟后再试！")},
        {-6, QStringLiteral("指定的号码不存在，可稍后再试，系统不定时更换号码！")},
        {-7, QStringLiteral("当前号码已被您的其他任务占用，请先释放号码后再获取！")},
        {-8, QStringLiteral("当前余额不足，是否马上充值？")},
        {-9, QStringLiteral("当前号码已被占用，请稍后再试！")},
    };
    // Without a code nothing says numbers were rented.
    const auto code = JsonReader::integerIf(*o, QStringLiteral("code"));
    if (!code)
        return result;
    if (*code != 0) {
        errorMessage = messages.value(*code, errorMessage);
        result.error = errorMessage;
        result.status = *code == -8 ? RentStatus::LowBalance : RentStatus::Refused;
        return result;
    }
    // A stray ";" in the list must not make a number of nothing.
    for (const QString &n : JsonReader::text(*o, QStringLiteral("data")).split(QLatin1Char(';')))
        if (!n.trimmed().isEmpty())
            result.numbers.append(n.trimmed());
    if (result.numbers.isEmpty()) {
        result.status = RentStatus::NoNumbers;
        return result;
    }
    result.status = RentStatus::Rented;
    result.money = JsonReader::text(*o, QStringLiteral("money"));
    result.lockMoney = JsonReader::text(*o, QStringLiteral("lockmoney"));
    return result;
}

UserInfo ServiceClient::releaseNumber(const QString &number)
{
    UserInfo info;
    errorMessage = DefaultErrText;
    const auto o = postForObject(*this, CodeCmdType::DisposeNum, membersBody({{"mobile", number}}));
    if (!o)
        return info;
    // Without a code nothing says the number was released.
    if (JsonReader::integerIf(*o, QStringLiteral("code")).value_or(-1) != 0) {
        errorMessage = QStringLiteral("释放号码失败！");
        return info;
    }
    info.money = JsonReader::text(*o, QStringLiteral("money"));
    info.lockMoney = JsonReader::text(*o, QStringLiteral("lockmoney"));
    info.released = true;
    return info;
}

bool ServiceClient::blacklistNumber(const QString &id, const QString &mobileNumber)
{
    return postForStatus(*this, CodeCmdType::BlackList,
                         membersBody({{"PID", id}, {"Num", mobileNumber}}), StatusAs::Integer,
                         {{"1", nullptr}, {"0", "用户权限不够！"}, {"2", "该号码已经加入黑名单！"}},
                         "拉黑失败！");
}

ListResult<AreaRecord> ServiceClient::fetchAreas(const QString &provinceNo, qint32 kind)
{
    QList<AreaRecord> *target = areaList;
    if (kind == 0) {
        // The current list becomes the province list; when that is the list
        // of a city query, the previous province list is let go.
        if (target == m_cityList.get())
            m_provinceList = std::move(m_cityList);
    } else {
        // A fresh list, allocated before the last city list is let go, so it
        // is never the same object as a list handed out before.
        auto fresh = std::make_unique<QList<AreaRecord>>();
        target = fresh.get();
        m_cityList = std::move(fresh);
    }
    areaList = target;
    return postForList(*this, kind == 0 ? CodeCmdType::GetProvince : CodeCmdType::GetCity,
                       membersBody({{"Pno", provinceNo}}), *target, ListShape::BareArray);
}

ListResult<ProjectRecord> ServiceClient::fetchProjects(const ProjectListParams &param)
{
    return postForList(*this, CodeCmdType::GetPros_User, recordToJson(param), projectList);
}

bool ServiceClient::addFavoriteProject(const QString &id)
{
    errorMessage = DefaultErrText;
    if (id.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::CollePro, membersBody({{"PID", id}}),
                         StatusAs::Integer, {{"1", nullptr}}, "收藏项目失败！");
}

bool ServiceClient::removeFavoriteProject(const QString &id)
{
    errorMessage = DefaultErrText;
    if (id.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::DelMyPro, membersBody({{"PID", id}}),
                         StatusAs::Integer, {{"1", nullptr}}, "取消收藏失败！");
}

bool ServiceClient::applyForProject(const ProjectApplicationParams &param)
{
    return postForStatus(*this, CodeCmdType::Add_Project, recordToJson(param), StatusAs::Integer,
                         {{"1", nullptr}, {"-3", "项目已存在，可在项目管理里面搜索项目并收藏!"}},
                         "申请失败！");
}

bool ServiceClient::addIntegrationProject(const IntegrationProjectParams &param)
{
    return postForStatus(*this, CodeCmdType::Add_AdjPro, recordToJson(param), StatusAs::Text,
                         {{"1", nullptr}, {"-1", "项目ID不存在！"}, {"-3", "参数错误！"}},
                         "申请失败！");
}

bool ServiceClient::joinIntegration(const QString &id)
{
    return postForStatus(*this, CodeCmdType::AddPubAdj, membersBody({{"selid", id}}),
                         StatusAs::Integer, {{"1", nullptr}, {"-1", "不能加入自己创建的链接！"}});
}

bool ServiceClient::deleteIntegration(const QString &id)
{
    errorMessage = DefaultErrText;
    if (id.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::DelAdjRecord, membersBody({{"selid", id}}),
                         StatusAs::Integer, {{"1", nullptr}}, "删除对接失败！");
}

bool ServiceClient::editIntegration(const EditIntegrationParams &param)
{
    return postForStatus(*this, CodeCmdType::EditAdjPro, recordToJson(param), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "用户对接KEY已被占用"},
                          {"-2", "卡商对接KEY已被占用"},
                          {"-3", "卡商对接KEY或卡商对接KEY已被占用"}});
}

bool ServiceClient::leaveIntegration(const QString &id)
{
    errorMessage = DefaultErrText;
    if (id.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::DelMyAdj, membersBody({{"selid", id}}),
                         StatusAs::Integer, {{"1", nullptr}}, "退出对接失败！");
}

ListResult<IntegrationRecord> ServiceClient::fetchIntegrations(const PageQueryParams &param)
{
    return postForList(*this, CodeCmdType::GetAdjPros, recordToJson(param), integrationList);
}

ListResult<IntegrationRecord> ServiceClient::fetchMyIntegrations(const PageQueryParams &param)
{
    return postForList(*this, CodeCmdType::GetMyAdj, recordToJson(param), integrationList);
}
