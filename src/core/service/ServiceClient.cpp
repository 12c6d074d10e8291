#include "ServiceClient.h"

#include "HttpSupport.h"
#include "HttpTransport.h"
#include "JsonReader.h"
#include "ServiceCookieJar.h"
#include "SessionKeeper.h"
#include "core/settings/InterfaceLanguage.h"
#include "core/hosts/HostFailover.h"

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

TCode *CodeClient = nullptr;
tUserInfo UserInfo;
QString HostUrl;
QString SessionCookie;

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

// Methods that only read; see CodeCmdResendSafe.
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
class EventLoopWait : public TWaitUi {
public:
    int execWait() override { return preset ? preset : loop.exec(); }
    void finishWait() override { end(WaitCompleted); }
    void cancelWait() override { end(WaitCancelled); }

private:
    // An end asked for before the loop runs is kept, not lost.
    void end(int result)
    {
        if (loop.isRunning())
            loop.exit(result);
        else if (!preset)
            preset = result;
    }
    QEventLoop loop;
    int preset = 0;
};

TCode::WaitUiFactory &waitUiFactory()
{
    static TCode::WaitUiFactory factory;
    return factory;
}

// The captcha image is small; anything bigger is not a picture we want.
constexpr qint64 MaxImageBytes = 2 * 1024 * 1024;

} // namespace

QString CodeCmdName(CodeCmdType cmd)
{
    const int i = int(cmd);
    return i >= 0 && i < CodeCmdCount ? QString::fromLatin1(CmdNames[i]) : QString();
}

bool CodeCmdResendSafe(const QString &methodName)
{
    return resendSafeMethods().contains(methodName);
}

TCode::TCode(QObject *aform) : QObject(aform)
{
    m_provinceList = std::make_unique<QList<TAreaRecord>>();
    AreaList = m_provinceList.get();
    cookieJar = new ServiceCookieJar(this);
    GetBuf = new QBuffer(this);
    GetBuf->open(QIODevice::ReadWrite);
}

TCode::~TCode()
{
    dropPending();
    if (CodeClient == this)
        CodeClient = nullptr;
}

void TCode::setWaitUiFactory(WaitUiFactory factory)
{
    waitUiFactory() = std::move(factory);
}

void TCode::cancelWait()
{
    if (m_waiting && m_waitUi)
        m_waitUi->cancelWait();
}

bool TCode::Get(CodeCmdType pGetCmd, const QString &pSendData)
{
    // A second blocking request from inside the wait of the first (a timer,
    // a handler run by the wait's event loop) would take the first one's
    // place and leave its wait without an end.
    if (m_busy)
        return false;
    m_busy = true;
    m_refusedForSession = false;
    const QString sentSession = aCookie;
    Post(pGetCmd, pSendData);
    bool done = WaitReply() == WaitCompleted;
    SessionKeeper *keeper = SessionKeeper::instance();
    if (done && pGetCmd != CodeCmdType::CheckLogin) {
        const bool notLoggedIn = IsNotLoggedInReply(CodeCmdName(pGetCmd), recvBuf);
        if (notLoggedIn && keeper->canRenew()) {
            done = afterLostSession(pGetCmd, pSendData, sentSession);
            m_refusedForSession = !done;
        } else if (notLoggedIn && keeper->isLost()) {
            m_refusedForSession = true;
            // Lost already (a poll met it first): this request did nothing,
            // and says so rather than "the outcome is not known".
            CodeErrMsg = SessionKeeper::lostText();
            done = false;
        } else if (!recvBuf.isEmpty())
            keeper->noteAnswered(sentSession);
    }
    m_busy = false;
    return done;
}

bool TCode::afterLostSession(CodeCmdType cmd, const QString &data, const QString &sentSession)
{
    const QString lostReply = recvBuf;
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
    const bool waited = WaitReply() == WaitCompleted;
    m_renewWait.reset();
    recvBuf = lostReply;
    if (!waited || !result->has_value())
        return false;
    if (!**result) {
        // Refused: the session is lost. Otherwise no answer: the session
        // may still be had later; nothing is known.
        if (!keeper->canRenew())
            CodeErrMsg = SessionKeeper::lostText();
        return false;
    }
    // A method that rents, releases, sends or moves money is never sent
    // again by itself: the user does it once more.
    if (!CodeCmdResendSafe(CodeCmdName(cmd))) {
        CodeErrMsg = QStringLiteral("登录已超时，已自动重新登录，请再操作一次！");
        return false;
    }
    const QString session = aCookie;
    Post(cmd, data);
    const bool done = WaitReply() == WaitCompleted;
    if (done && !recvBuf.isEmpty() && !IsNotLoggedInReply(CodeCmdName(cmd), recvBuf))
        keeper->noteAnswered(session);
    return done;
}

void TCode::endSession()
{
    for (const QNetworkCookie &c : cookieJar->cookiesForUrl(QUrl(fHost)))
        cookieJar->deleteCookie(c);
    aCookie.clear();
    lastSetCookie.clear();
}

void TCode::adoptSession(const QString &setCookie)
{
    aCookie = setCookie;
    cookieJar->setCookiesFromUrl(QNetworkCookie::parseCookies(setCookie.toUtf8()), QUrl(fHost));
}

QBuffer *TCode::Get(const QString &url)
{
    if (m_busy)
        return nullptr;
    m_busy = true;
    _Get(url);
    const bool done = WaitReply() == WaitCompleted;
    m_busy = false;
    return done ? GetBuf : nullptr;
}

QBuffer *TCode::GetVaildCode()
{
    m_lastTicket = int(QRandomGenerator::global()->bounded(1, 1000));
    const QString url =
        fHost + QStringLiteral("ashx/imgChar.ashx?t=") + QString::number(m_lastTicket);
    QBuffer *buf = Get(url);
    if (!buf || buf->data().isEmpty())
        return nullptr;
    buf->seek(0);
    return buf;
}

void TCode::Post(CodeCmdType cmd, const QString &data)
{
    recvBuf.clear();
    PostUrl = fHost + QStringLiteral("webservice.asmx/") + CodeCmdName(cmd);
    HttpRequest req;
    req.url = QUrl(PostUrl).toEncoded();
    req.post = true;
    req.body = data.toUtf8();
    req.contentType = QByteArrayLiteral("application/json;charset=utf-8");
    req.sendOnce = !CodeCmdResendSafe(CodeCmdName(cmd));
    req.maxBytes = HttpSupport::MaxReplyBytes;
    startExchange(std::move(req), false);
}

void TCode::_Get(const QString &url)
{
    HttpRequest req;
    req.url = QUrl(url).toEncoded();
    req.maxBytes = MaxImageBytes;
    startExchange(std::move(req), true);
}

void TCode::startExchange(HttpRequest request, bool isGet)
{
    // Only one blocking exchange is current; an earlier one that is still
    // running was cancelled and must not end this wait.
    dropPending();
    m_completed = false;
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

void TCode::dropPending()
{
    if (m_pending) {
        HttpTransport::instance()->cancel(m_pending);
        m_pending = 0;
    }
}

void TCode::completeExchange(const HttpResult &reply, bool isGet)
{
    if (isGet) {
        // A new image replaces the old one whole; a failed fetch keeps the
        // earlier image.
        if (reply.status == HttpResult::Status::Ok && reply.httpStatus < 300)
            GetBuf->buffer() = reply.body;
        GetBuf->seek(0);
    } else {
        recvBuf = reply.text();
        lastSetCookie = reply.firstSetCookie();
        // Only reported: the request is not sent again on another host.
        HostFailover::report(PostUrl, !recvBuf.isEmpty(),
                             reply.status == HttpResult::Status::ConnectFailed);
    }
    m_completed = true;
    if (m_waiting && m_waitUi)
        m_waitUi->finishWait();
}

int TCode::WaitReply()
{
    if (m_completed)
        return WaitCompleted;
    auto &factory = waitUiFactory();
    std::unique_ptr<TWaitUi> fallback;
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

QString GetUserText(int kind, qint64 value)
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
bool postForStatus(TCode &client, CodeCmdType cmd, const QString &body, StatusAs how,
                   std::initializer_list<StatusRow> table, const char *otherText = nullptr,
                   const QString &initialText = DefaultErrText)
{
    client.CodeErrMsg = initialText;
    if (!client.Get(cmd, body) || client.recvBuf.isEmpty())
        return false;
    const auto d = JsonRead::replyD(client.recvBuf);
    if (!d || d->isUndefined())
        return false;
    const QString status =
        how == StatusAs::Integer ? QString::number(JsonRead::integer(*d)) : JsonRead::text(*d);
    for (const StatusRow &row : table) {
        if (status != QLatin1String(row.status))
            continue;
        if (!row.text)
            return true;
        client.CodeErrMsg = QString::fromUtf8(row.text);
        return false;
    }
    if (otherText)
        client.CodeErrMsg = QString::fromUtf8(otherText);
    return false;
}

// Posts and reads "d" as a text holding a JSON object; empty when no reply
// came or "d" is not such a text (the not-logged-in "0" included).
std::optional<QJsonObject> postForObject(TCode &client, CodeCmdType cmd, const QString &body)
{
    if (!client.Get(cmd, body) || client.recvBuf.isEmpty())
        return std::nullopt;
    const auto d = JsonRead::replyD(client.recvBuf);
    if (!d)
        return std::nullopt;
    return JsonRead::parseObject(JsonRead::text(*d));
}

// The common shape of the list operations: the list is emptied before the
// request, so a failed request leaves no rows of an earlier one behind.
template <class R>
tListRecord<R> postForList(TCode &client, CodeCmdType cmd, const QString &body, QList<R> &list,
                           ListShape shape = ListShape::TotalAndData)
{
    list.clear();
    client.CodeErrMsg = DefaultErrText;
    if (!client.Get(cmd, body) || client.recvBuf.isEmpty())
        return {};
    return ReadListReply(client.recvBuf, list, client.CodeErrMsg, shape);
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

bool TCode::Login(const QString &Uname, const QString &pwd)
{
    // A new login starts without the previous session: its cookie must not
    // go out with another account's login. aCookie itself keeps its earlier
    // value until a login succeeds, as its readers expect.
    const QString earlier = aCookie;
    endSession();
    aCookie = earlier;
    const QString body =
        MembersBody({{"name", Uname + UserSuffix}, {"pwd", pwd}, {"Sign", QStringLiteral("0")}});
    const bool ok = postForStatus(*this, CodeCmdType::CheckLogin, body, StatusAs::Integer,
                                  {{"1", nullptr}}, nullptr, QStringLiteral("用户登陆失败！"));
    if (ok) {
        aCookie = lastSetCookie;
        SessionKeeper::instance()->setCredentials(Uname, pwd, this);
    } else if (!recvBuf.isEmpty())
        CodeErrMsg = QStringLiteral("用户名或密码错误！");
    return ok;
}

bool TCode::CheckNames(const QString &aName)
{
    return postForStatus(*this, CodeCmdType::CheckName,
                         MembersBody({{"username", aName + UserSuffix}}), StatusAs::Integer,
                         {{"1", nullptr}}, nullptr, QStringLiteral("用户已存在！"));
}

bool TCode::RegUser(const tRegInfo &pinfo)
{
    return postForStatus(*this, CodeCmdType::UserRegiste, RecordToJson(pinfo), StatusAs::Text,
                         {{"1", nullptr}, {"-4", "验证码错误！"}}, "注册信息错误，请检查并更正！");
}

bool TCode::ChangePwds(const QString &aNewPwd, const QString &aOldPwd, qint32 pwdtype)
{
    CodeErrMsg = DefaultErrText;
    if (pwdtype != 0 && pwdtype != 1)
        return false;
    const QString newPwd = trimControls(aNewPwd);
    const QString oldPwd = trimControls(aOldPwd);
    const QString body = pwdtype == 0 ? MembersBody({{"NewPwd", newPwd}, {"OldPwd", oldPwd}})
                                      : MembersBody({{"NP", newPwd}, {"OP", oldPwd}});
    return postForStatus(*this, pwdtype == 0 ? CodeCmdType::ChangePwd : CodeCmdType::Changesp, body,
                         StatusAs::Text, {{"true", nullptr}, {"-1", "旧密码错误！"}},
                         "修改密码失败！");
}

bool TCode::ChangeUserInfo(const tChangeInfo &aInfo)
{
    return postForStatus(*this, CodeCmdType::ChangeInfo, RecordToJson(aInfo), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "修改失败！"},
                          {"-3", "安全密码不正确！"},
                          {"-4", "验证码不正确！"}});
}

tUserInfo TCode::GetUserInfos()
{
    CodeErrMsg = QStringLiteral("网络延时或服务器忙，获取用户信息失败，请重试！");
    if (!Get(CodeCmdType::GetUserInfo, QString()) || recvBuf.isEmpty())
        return {};
    CodeErrMsg = QStringLiteral("用户还没有登陆，请先登陆！");
    return ReadUserInfoReply(recvBuf).value_or(tUserInfo());
}

std::optional<tUserInfo> ReadUserInfoReply(const QString &reply)
{
    // In every form the service has for it ("0", {"code":-10}); read as an
    // account it would show empty figures and the state of Type 0.
    if (IsNotLoggedInReply(QStringLiteral("GetUserInfo"), reply))
        return std::nullopt;
    const auto d = JsonRead::replyD(reply);
    if (!d)
        return std::nullopt;
    const auto o = JsonRead::parseObject(JsonRead::text(*d));
    if (!o || o->isEmpty())
        return std::nullopt;
    tUserInfo info;
    info.Money = JsonRead::text(*o, QStringLiteral("Money"));
    info.LockMoney = JsonRead::text(*o, QStringLiteral("LockMoney"));
    info.VipLevel = JsonRead::text(*o, QStringLiteral("MyLevel"));
    info.VipJiFeng = JsonRead::text(*o, QStringLiteral("Point"));
    info.MaxMobNum = JsonRead::text(*o, QStringLiteral("PhoneNum"));
    info.QQNum = JsonRead::text(*o, QStringLiteral("QQ"));
    info.Email = JsonRead::text(*o, QStringLiteral("EMail"));
    info.MobNum = JsonRead::text(*o, QStringLiteral("Phone"));
    info.fMoney = JsonRead::text(*o, QStringLiteral("KCredit"));
    info.UserType = GetUserText(0, JsonRead::integer(*o, QStringLiteral("UserType")));
    info.UserStatu = GetUserText(1, JsonRead::integer(*o, QStringLiteral("Type")));
    return info;
}

tPayInfo TCode::GetPays(const QString &stype)
{
    tPayInfo info;
    CodeErrMsg = DefaultErrText;
    const auto o = postForObject(*this, CodeCmdType::GetPayInfo, MembersBody({{"stype", stype}}));
    if (!o)
        return info;
    info.isGet = true;
    info.PayAli = JsonRead::text(*o, QStringLiteral("alipay"));
    info.PayQQ = JsonRead::text(*o, QStringLiteral("cft"));
    return info;
}

bool TCode::OnLinePay(const tPayParam &aParam)
{
    CodeErrMsg = DefaultErrText;
    const auto o = postForObject(*this, CodeCmdType::Recharge, RecordToJson(aParam));
    if (!o)
        return false;
    const QString credit = JsonRead::text(*o, QStringLiteral("credit"));
    switch (JsonRead::integer(*o, QStringLiteral("code"))) {
    case 1:
        CodeErrMsg = credit;
        return true;
    case 0:
        CodeErrMsg = QStringLiteral("没有查询到订单号，请点击充值按钮重试！");
        return false;
    case -2:
        CodeErrMsg = QStringLiteral("该订单号已被充值过：\r\n充值金额：") + credit +
                     QStringLiteral("\r\n") + QStringLiteral("充值时间：") +
                     paidTimeText(JsonRead::integer(*o, QStringLiteral("time")));
        return false;
    default:
        CodeErrMsg = QStringLiteral("充值失败！！");
        return false;
    }
}

bool TCode::PayToUser(const tPayUserParam &aParam)
{
    return postForStatus(*this, CodeCmdType::PayToUsers, RecordToJson(aParam), StatusAs::Integer,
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

bool TCode::GetMyMoney(const tGetMoneyInfo &aParam)
{
    return postForStatus(*this, CodeCmdType::Add_WithDraw, RecordToJson(aParam), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "提交失败！"},
                          {"-2", "提交失败!非卡商...."},
                          {"-3", "提交失败!余额不足。"},
                          {"-4", "最低100起才能提现!"},
                          {"-5", "验证码不正确！"},
                          {"-6", "安全密码不正确！"},
                          {"-100", "您今天已经申请过一次提现了.."}});
}

bool TCode::fMoneytoCost(const QString &fMoney)
{
    CodeErrMsg = DefaultErrText;
    if (fMoney.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::AddToCost, MembersBody({{"Money", fMoney}}),
                         StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "提交失败！"},
                          {"-2", "提交失败!非卡商...."},
                          {"-3", "提交失败!余额不足。"},
                          {"-4", "最低50起才能提现！"}});
}

tListRecord<TMoneyRecord> TCode::GetAddMoney(CodeCmdType aCmd, const TGetAdjParam &aParam)
{
    return postForList(*this, aCmd, RecordToJson(aParam), MoneyList);
}

tRentResult TCode::GetMobNum(const tGetMobParam &aParam)
{
    tRentResult result;
    CodeErrMsg = DefaultErrText;
    result.error = CodeErrMsg;
    const auto o = postForObject(*this, CodeCmdType::GetMobileNum, RecordToJson(aParam));
    if (!o) {
        result.error = CodeErrMsg;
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
    const auto code = JsonRead::integerIf(*o, QStringLiteral("code"));
    if (!code)
        return result;
    if (*code != 0) {
        CodeErrMsg = messages.value(*code, CodeErrMsg);
        result.error = CodeErrMsg;
        result.status = *code == -8 ? RentStatus::LowBalance : RentStatus::Refused;
        return result;
    }
    // A stray ";" in the list must not make a number of nothing.
    for (const QString &n : JsonRead::text(*o, QStringLiteral("data")).split(QLatin1Char(';')))
        if (!n.trimmed().isEmpty())
            result.numbers.append(n.trimmed());
    if (result.numbers.isEmpty()) {
        result.status = RentStatus::NoNumbers;
        return result;
    }
    result.status = RentStatus::Rented;
    result.money = JsonRead::text(*o, QStringLiteral("money"));
    result.lockMoney = JsonRead::text(*o, QStringLiteral("lockmoney"));
    return result;
}

tUserInfo TCode::RelaseMob(const QString &aMobil)
{
    tUserInfo info;
    CodeErrMsg = DefaultErrText;
    const auto o = postForObject(*this, CodeCmdType::DisposeNum, MembersBody({{"mobile", aMobil}}));
    if (!o)
        return info;
    // Without a code nothing says the number was released.
    if (JsonRead::integerIf(*o, QStringLiteral("code")).value_or(-1) != 0) {
        CodeErrMsg = QStringLiteral("释放号码失败！");
        return info;
    }
    info.Money = JsonRead::text(*o, QStringLiteral("money"));
    info.LockMoney = JsonRead::text(*o, QStringLiteral("lockmoney"));
    info.IsDispoe = true;
    return info;
}

bool TCode::AddBlack(const QString &pid, const QString &MobNum)
{
    return postForStatus(*this, CodeCmdType::BlackList,
                         MembersBody({{"PID", pid}, {"Num", MobNum}}), StatusAs::Integer,
                         {{"1", nullptr}, {"0", "用户权限不够！"}, {"2", "该号码已经加入黑名单！"}},
                         "拉黑失败！");
}

tListRecord<TAreaRecord> TCode::GetArea(const QString &aPno, qint32 itype)
{
    QList<TAreaRecord> *target = AreaList;
    if (itype == 0) {
        // The current list becomes the province list; when that is the list
        // of a city query, the previous province list is let go.
        if (target == m_cityList.get())
            m_provinceList = std::move(m_cityList);
    } else {
        // A fresh list, allocated before the last city list is let go, so it
        // is never the same object as a list handed out before.
        auto fresh = std::make_unique<QList<TAreaRecord>>();
        target = fresh.get();
        m_cityList = std::move(fresh);
    }
    AreaList = target;
    return postForList(*this, itype == 0 ? CodeCmdType::GetProvince : CodeCmdType::GetCity,
                       MembersBody({{"Pno", aPno}}), *target, ListShape::BareArray);
}

tListRecord<tProRecord> TCode::GetFavList(const tFavParam &pparam)
{
    return postForList(*this, CodeCmdType::GetPros_User, RecordToJson(pparam), publist);
}

bool TCode::FavPro(const QString &pid)
{
    CodeErrMsg = DefaultErrText;
    if (pid.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::CollePro, MembersBody({{"PID", pid}}),
                         StatusAs::Integer, {{"1", nullptr}}, "收藏项目失败！");
}

bool TCode::DelPro(const QString &pid)
{
    CodeErrMsg = DefaultErrText;
    if (pid.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::DelMyPro, MembersBody({{"PID", pid}}),
                         StatusAs::Integer, {{"1", nullptr}}, "取消收藏失败！");
}

bool TCode::AddPJ(const TAddProParam &ProParam)
{
    return postForStatus(*this, CodeCmdType::Add_Project, RecordToJson(ProParam), StatusAs::Integer,
                         {{"1", nullptr}, {"-3", "项目已存在，可在项目管理里面搜索项目并收藏!"}},
                         "申请失败！");
}

bool TCode::AddMyPj(const TAddMyProParam &proParam)
{
    return postForStatus(*this, CodeCmdType::Add_AdjPro, RecordToJson(proParam), StatusAs::Text,
                         {{"1", nullptr}, {"-1", "项目ID不存在！"}, {"-3", "参数错误！"}},
                         "申请失败！");
}

bool TCode::AddAdj(const QString &pid)
{
    return postForStatus(*this, CodeCmdType::AddPubAdj, MembersBody({{"selid", pid}}),
                         StatusAs::Integer, {{"1", nullptr}, {"-1", "不能加入自己创建的链接！"}});
}

bool TCode::DelAdj(const QString &pid)
{
    CodeErrMsg = DefaultErrText;
    if (pid.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::DelAdjRecord, MembersBody({{"selid", pid}}),
                         StatusAs::Integer, {{"1", nullptr}}, "删除对接失败！");
}

bool TCode::EditMyAdj(const tEditParam &aParam)
{
    return postForStatus(*this, CodeCmdType::EditAdjPro, RecordToJson(aParam), StatusAs::Integer,
                         {{"1", nullptr},
                          {"-1", "用户对接KEY已被占用"},
                          {"-2", "卡商对接KEY已被占用"},
                          {"-3", "卡商对接KEY或卡商对接KEY已被占用"}});
}

bool TCode::ExitMyAdj(const QString &pid)
{
    CodeErrMsg = DefaultErrText;
    if (pid.isEmpty())
        return false;
    return postForStatus(*this, CodeCmdType::DelMyAdj, MembersBody({{"selid", pid}}),
                         StatusAs::Integer, {{"1", nullptr}}, "退出对接失败！");
}

tListRecord<TAdjRecord> TCode::GetAdjList(const TGetAdjParam &aParam)
{
    return postForList(*this, CodeCmdType::GetAdjPros, RecordToJson(aParam), AdjList);
}

tListRecord<TAdjRecord> TCode::GetMyAdjList(const TGetAdjParam &aParam)
{
    return postForList(*this, CodeCmdType::GetMyAdj, RecordToJson(aParam), AdjList);
}
