#include "CodeUntil.h"

#include "HttpSupport.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

const QString UserSuffix = QStringLiteral("@1");
const QString DefaultErrText = QStringLiteral("网络连接超时或服务器忙，请重新再试！");

TCode *CodeClient = nullptr;
tUserInfo UserInfo;

namespace {

constexpr const char *CmdNames[CodeCmdCount] = {
    "AddPubAdj", "AddToCost", "Add_MyProject", "Add_Pro", "Add_Project", "BlackList",
    "ChangeInfo", "ChangePwd", "CheckLogin", "CheckName", "CheckPwd", "ClearZero", "CollePro",
    "DelAdjRecord", "DelCookie", "DelMyAdj", "DelMyPro", "DelSendRecord", "DelSmsRecord",
    "DisposeNum", "EditMoney", "GetAdjPros", "GetAdjProsL", "GetMobileNum", "GetMsg",
    "GetMsgRecord", "GetMyAdj", "GetMyPer", "GetPros_User", "GetProsList", "GetSendRecord",
    "GetSendSmsStat", "GetUserInfo", "GetUserTel", "GetVip", "MySpend", "MySpend_A",
    "SearchProject", "SendEmail", "SendSms", "SetEmail", "StopPro", "SumCount", "SumPay",
    "UserRegiste", "GetProvince", "GetCity", "EditAdj", "Recharge", "GetPayInfo", "Deposit",
    "Add_AdjPro", "EditAdjPro", "Add_WithDraw", "Changesp", "CarPer", "WithDraw", "PayToUsers",
};
static_assert(std::size(CmdNames) == CodeCmdCount);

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

TCode::TCode(QObject *aform) : QObject(aform)
{
    Myhttp = new QNetworkAccessManager(this);
    Myhttp->setCookieJar(new QNetworkCookieJar(Myhttp));
    Myhttp->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    GetBuf = new QBuffer(this);
    GetBuf->open(QIODevice::ReadWrite);
}

TCode::~TCode()
{
    if (m_pending)
        m_pending->abort();
    if (CodeClient == this)
        CodeClient = nullptr;
}

void TCode::setWaitUiFactory(WaitUiFactory factory) { waitUiFactory() = std::move(factory); }

void TCode::cancelWait()
{
    if (m_waiting && m_waitUi)
        m_waitUi->cancelWait();
}

bool TCode::Get(CodeCmdType pGetCmd, const QString &pSendData)
{
    Post(pGetCmd, pSendData);
    return WaitReply() == WaitCompleted;
}

QBuffer *TCode::Get(const QString &url)
{
    _Get(url);
    return WaitReply() == WaitCompleted ? GetBuf : nullptr;
}

QBuffer *TCode::GetVaildCode()
{
    m_lastTicket = int(QRandomGenerator::global()->bounded(1, 1000));
    const QString url = fHost + QStringLiteral("ashx/imgChar.ashx?t=") + QString::number(m_lastTicket);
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
    QNetworkRequest req{QUrl(PostUrl)};
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QByteArrayLiteral("application/json;charset=utf-8"));
    startExchange(Myhttp->post(req, data.toUtf8()), false);
}

void TCode::_Get(const QString &url)
{
    startExchange(Myhttp->get(QNetworkRequest{QUrl(url)}), true);
}

void TCode::startExchange(QNetworkReply *reply, bool isGet)
{
    // Only one blocking exchange is current; an earlier one that is still
    // running was cancelled and must not end this wait.
    if (m_pending) {
        m_pending->disconnect(this);
        m_pending->abort();
        m_pending->deleteLater();
    }
    m_pending = reply;
    m_completed = false;
    HttpSupport::armConnectTimeout(reply);
    HttpSupport::limitReplySize(reply, isGet ? MaxImageBytes : HttpSupport::MaxReplyBytes);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, isGet] { completeExchange(reply, isGet); });
}

void TCode::completeExchange(QNetworkReply *reply, bool isGet)
{
    reply->deleteLater();
    if (reply != m_pending)
        return;
    m_pending = nullptr;
    if (isGet) {
        // A new image replaces the old one whole; a failed fetch keeps the
        // earlier image.
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 300;
        if (ok) {
            GetBuf->buffer() = reply->readAll();
        }
        GetBuf->seek(0);
    } else {
        recvBuf = HttpSupport::replyText(reply);
        lastSetCookie = HttpSupport::firstSetCookie(reply);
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
        if (m_pending) {
            QNetworkReply *r = m_pending;
            m_pending = nullptr;
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
    }
    return result;
}
