#include "AccountRefresh.h"

#include "FundsRules.h"
#include "core/service/ServiceClient.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/SessionKeeper.h"

AccountRefresh::AccountRefresh(SessionFn session, QObject *parent)
    : QObject(parent), m_session(std::move(session))
{
}

void AccountRefresh::request()
{
    if (m_running) {
        m_again = true;
        return;
    }
    start();
}

void AccountRefresh::start(bool renewed)
{
    m_running = true;
    m_again = false;
    const TPostInfo info = m_session ? m_session() : TPostInfo{};
    const QString account = UserInfo.UserName;
    const quint64 sentAt = funds::figuresGeneration();
    TGetHttp::Create(
        QStringLiteral("GetUserInfo"), QString(), &info, 0, TGetHttp::Mode::Post, this,
        [this, account, sentAt, renewed, cookie = info.cookies](TGetHttp *reply) {
            SessionKeeper *keeper = SessionKeeper::instance();
            const bool answered = reply->succeeded() && !reply->sRtn.isEmpty();
            if (answered && IsNotLoggedInReply(reply->APICMD, reply->sRtn)) {
                // A read: once the session is back it is asked again, once.
                // Requests that came meanwhile are folded into that fetch.
                keeper->renew(cookie, this, [this, renewed](bool ok) {
                    if (ok && !renewed) {
                        start(true);
                        return;
                    }
                    m_running = false;
                    if (m_again)
                        start();
                });
                return;
            }
            m_running = false;
            if (answered)
                keeper->noteAnswered(cookie);
            const auto figures = answered ? ReadUserInfoReply(reply->sRtn) : std::nullopt;
            // The session may have changed hands meanwhile: the
            // figures are only this account's when it is still
            // the one logged in. Figures written since this
            // fetch was sent (a rental, a money reply) are
            // newer than its answer.
            if (figures && UserInfo.UserName == account && funds::figuresGeneration() == sentAt) {
                funds::copyAccountFigures(*figures, UserInfo);
                emit refreshed();
            }
            if (m_again)
                start();
        });
}
