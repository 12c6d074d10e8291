#pragma once

#include <QObject>
#include <functional>

struct SessionInfo;

// Fetches the account figures in the background, without the wait form,
// whenever something may have changed them on the service (an SMS charged, a
// number blacklisted, a money request whose reply was lost). Requests that
// come while a fetch runs are folded into one more fetch after it. A fetch
// that fails, that answers for an account no longer logged in, or whose
// figures were written anew while it ran, leaves currentUser as it was. A fetch
// answered "not logged in" has the session renewed in the background and is
// made once more.
class AccountRefresh : public QObject {
    Q_OBJECT
public:
    using SessionFn = std::function<SessionInfo()>;
    // `session`: the service and cookie to use, asked at each fetch.
    explicit AccountRefresh(SessionFn session, QObject *parent = nullptr);

    bool isRunning() const { return m_running; }

public slots:
    void request();

signals:
    // currentUser holds the figures just fetched.
    void refreshed();

private:
    // `renewed`: the session was renewed for this fetch; it is not renewed
    // for it again.
    void start(bool renewed = false);

    SessionFn m_session;
    bool m_running = false;
    bool m_again = false;
};
