#include "AccountRefresh.h"

#include "FundsRules.h"
#include "core/service/BackgroundRequest.h"
#include "core/service/ServiceClient.h"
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
    const SessionInfo info = m_session ? m_session() : SessionInfo{};
    const QString account = currentUser.userName;
    const quint64 sentAt = funds::figuresGeneration();
    BackgroundRequest::create(
        QStringLiteral("GetUserInfo"), QString(), &info, 0, BackgroundRequest::Mode::Post, this,
        [this, account, sentAt, renewed, cookie = info.cookies](BackgroundRequest *reply) {
            SessionKeeper *keeper = SessionKeeper::instance();
            const bool answered = reply->succeeded() && !reply->replyText.isEmpty();
            if (answered && isNotLoggedInReply(reply->method, reply->replyText)) {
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
            const auto figures = answered ? readUserInfoReply(reply->replyText) : std::nullopt;
            // The session may have changed hands meanwhile: the
            // figures are only this account's when it is still
            // the one logged in. Figures written since this
            // fetch was sent (a rental, a money reply) are
            // newer than its answer.
            if (figures && currentUser.userName == account &&
                funds::figuresGeneration() == sentAt) {
                funds::copyAccountFigures(*figures, currentUser);
                emit refreshed();
            }
            if (m_again)
                start();
        });
}
