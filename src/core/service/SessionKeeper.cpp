#include "SessionKeeper.h"

#include "HttpSupport.h"
#include "HttpTransport.h"
#include "JsonReader.h"
#include "ServiceClient.h"
#include "ServiceRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

// The methods whose "d" holds JSON text (or "0" when nobody is logged in).
const QSet<QString> &nestedReplyMethods()
{
    static const QSet<QString> names = {
        QStringLiteral("GetUserInfo"),    QStringLiteral("GetPayInfo"),
        QStringLiteral("Recharge"),       QStringLiteral("GetMobileNum"),
        QStringLiteral("DisposeNum"),     QStringLiteral("GetMsgRecord"),
        QStringLiteral("MySpend"),        QStringLiteral("Deposit"),
        QStringLiteral("CarPer"),         QStringLiteral("WithDraw"),
        QStringLiteral("GetMyPer"),       QStringLiteral("GetProvince"),
        QStringLiteral("GetCity"),        QStringLiteral("GetPros_User"),
        QStringLiteral("GetAdjPros"),     QStringLiteral("GetMyAdj"),
        QStringLiteral("GetMsg"),         QStringLiteral("SendSms"),
        QStringLiteral("GetSendSmsStat"),
    };
    return names;
}

constexpr qint64 NotLoggedInCode = -10;

// Methods answering a bare status, with the status that says "not logged in".
const QHash<QString, qint64> &bareStatusNotLoggedIn()
{
    static const QHash<QString, qint64> statuses = {{QStringLiteral("PayToUsers"), -2}};
    return statuses;
}

} // namespace

bool isNotLoggedInReply(const QString &method, const QString &reply)
{
    const auto bare = bareStatusNotLoggedIn().constFind(method);
    if (bare == bareStatusNotLoggedIn().cend() && !nestedReplyMethods().contains(method))
        return false;
    const auto d = JsonReader::replyD(reply);
    if (!d)
        return false;
    if (bare != bareStatusNotLoggedIn().cend())
        return JsonReader::integerIf(*d) == *bare;
    const QString text = JsonReader::text(*d);
    if (text == QLatin1String("0"))
        return true;
    const auto o = JsonReader::parseObject(text);
    return o && JsonReader::integerIf(*o, QStringLiteral("code")) == NotLoggedInCode;
}

SessionKeeper *SessionKeeper::instance()
{
    static QPointer<SessionKeeper> keeper;
    if (!keeper)
        keeper = new SessionKeeper(QCoreApplication::instance());
    return keeper;
}

void SessionKeeper::setCredentials(const QString &name, const QString &password, QObject *client)
{
    m_client = client;
    m_name = name;
    m_password = password;
    m_lost = false;
    m_lossNoticed = false;
    m_renewedCookie.clear();
}

void SessionKeeper::clear()
{
    m_client = nullptr;
    m_name.clear();
    m_password.clear();
    m_lost = false;
    m_lossNoticed = false;
    if (m_request)
        HttpTransport::instance()->cancel(m_request);
    m_request = 0;
    m_loginDue = false;
    m_renewedCookie.clear();
    finish(false);
}

QString SessionKeeper::loginBody() const
{
    return membersBody(
        {{"name", m_name + UserSuffix}, {"pwd", m_password}, {"Sign", QStringLiteral("0")}});
}

void SessionKeeper::renew(const QString &sentCookie, QObject *context,
                          std::function<void(bool)> done, bool reports)
{
    if (!canRenew()) {
        done(false);
        return;
    }
    // A request that went out before the last renewal.
    if (sentCookie != sessionCookie && !sessionCookie.isEmpty()) {
        done(true);
        return;
    }
    // Refused again right after a renewal: logging in once more would only
    // loop.
    if (!m_renewedCookie.isEmpty() && sentCookie == m_renewedCookie) {
        noteRefused(reports);
        done(false);
        return;
    }
    m_waiters.append({context, context != nullptr, reports, std::move(done)});
    if (m_request || m_loginDue)
        return;
    const qint64 wait =
        m_lastLoginMs ? m_lastLoginMs + m_minLoginIntervalMs - QDateTime::currentMSecsSinceEpoch()
                      : 0;
    if (wait > 0) {
        m_loginDue = true;
        QTimer::singleShot(wait, this, [this] {
            if (!std::exchange(m_loginDue, false))
                return;
            if (canRenew())
                startLogin();
            else
                finish(false);
        });
        return;
    }
    startLogin();
}

void SessionKeeper::startLogin()
{
    m_lastLoginMs = QDateTime::currentMSecsSinceEpoch();
    const QString base =
        serviceBaseUrl.isEmpty() && serviceClient ? serviceClient->host() : serviceBaseUrl;
    HttpRequest req;
    req.url =
        QUrl(base + QStringLiteral("WebService.asmx/") + serviceMethodName(CodeCmdType::CheckLogin))
            .toEncoded();
    req.post = true;
    req.body = loginBody().toUtf8();
    req.contentType = QByteArrayLiteral("application/json;charset=utf-8");
    req.sendOnce = true;
    req.maxBytes = HttpSupport::MaxReplyBytes;
    req.connectTimeoutMs = HttpSupport::ConnectTimeoutMs;
    m_request = HttpTransport::instance()->start(req, this, [this](const HttpResult &reply) {
        m_request = 0;
        if (!reply.succeeded() || reply.body.isEmpty()) {
            finish(false); // no answer: the session may still be there later
            return;
        }
        const auto d = JsonReader::replyD(reply.text());
        if (d && JsonReader::integer(*d) == 1) {
            // Logged in. A service that keeps the session it had may send
            // no new cookie: the current one goes on.
            noteRenewed(reply.firstSetCookie().isEmpty() ? sessionCookie : reply.firstSetCookie());
            finish(true);
        } else {
            noteRefused(waiterReports());
            finish(false);
        }
    });
}

bool SessionKeeper::waiterReports() const
{
    return std::any_of(m_waiters.cbegin(), m_waiters.cend(),
                       [](const Waiter &w) { return w.reports && (!w.hadContext || w.context); });
}

void SessionKeeper::noteAnswered(const QString &sentCookie)
{
    if (!m_renewedCookie.isEmpty() && sentCookie == m_renewedCookie)
        m_renewedCookie.clear();
}

void SessionKeeper::noteRenewed(const QString &setCookie)
{
    sessionCookie = setCookie;
    m_renewedCookie = setCookie;
    if (serviceClient)
        serviceClient->adoptSession(setCookie);
    emit sessionRenewed();
}

bool SessionKeeper::noticeLoss()
{
    if (m_lost && m_lossNoticed)
        return false;
    m_lossNoticed = m_lost;
    return true;
}

void SessionKeeper::noteRefused(bool reported)
{
    if (m_lost)
        return;
    m_lost = true;
    emit sessionLost(reported);
}

void SessionKeeper::finish(bool ok)
{
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    for (const Waiter &w : waiters)
        if (w.done && (!w.hadContext || w.context))
            w.done(ok);
}
