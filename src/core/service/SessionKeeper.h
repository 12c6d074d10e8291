#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Keeps the logged-in user's session with the service. The service drops
// its sessions without notice (a restart, an expiry); a request answered
// "not logged in" then logs in again once, in the background, with the
// credentials of this session, which are kept in memory only. When that
// login is refused the session is lost for good: the user logs in again.
class SessionKeeper : public QObject {
    Q_OBJECT
public:
    static SessionKeeper *instance();
    explicit SessionKeeper(QObject *parent = nullptr) : QObject(parent) {}

    // After a login by the user: `name` as typed (without the suffix). The
    // session is `client`'s and ends with it.
    void setCredentials(const QString &name, const QString &password, QObject *client);
    // After a logout: nothing is renewed any more.
    void clear();
    // A session is kept and may be renewed.
    bool canRenew() const { return m_client && !m_name.isEmpty() && !m_lost; }
    bool isLost() const { return m_lost; }
    // The user is told once that the session is lost, by whichever box comes
    // first: the one of the request that met the refusal, or the main
    // window's. False only when the loss has been told already.
    bool noticeLoss();
    static QString lostText() { return QStringLiteral("登录已失效"); }
    qint64 minLoginInterval() const { return m_minLoginIntervalMs; }
    void setMinLoginInterval(qint64 ms) { m_minLoginIntervalMs = ms; }
    QString userName() const { return m_name; }
    // The body of the login again ("CheckLogin").
    QString loginBody() const;

    // Logs in again in the background, without the wait form. `done(true)`
    // once a new session is in place, `done(false)` when none could be had.
    // Several asks while one login runs share it; `sentCookie` is the cookie
    // the failed request carried: when the session has been renewed since,
    // `done(true)` follows at once. A session is renewed once: a request
    // refused with the cookie of a renewal means the service will not take
    // this session, which is then lost. Logins in the background are at
    // least `minLoginInterval()` apart. `reports`: the caller tells the user
    // when the session is lost (the blocking channel does).
    void renew(const QString &sentCookie, QObject *context, std::function<void(bool)> done,
               bool reports = false);
    // A request sent with `sentCookie` was answered as usual: once the
    // session of a renewal has served a request, a later "not logged in"
    // (the service dropped it again, hours later) is renewed again.
    void noteAnswered(const QString &sentCookie);

    void noteRenewed(const QString &setCookie);
    void noteRefused(bool reported);

signals:
    // A new session is in place (sessionCookie and the client's cookies
    // already carry it).
    void sessionRenewed();
    // The login again was refused: the user has to log in. `reported`: the
    // operation that found it tells the user itself.
    void sessionLost(bool reported);

private:
    using SessionKeeperDone = std::function<void(bool)>;
    struct Waiter {
        QPointer<QObject> context;
        bool hadContext = false;
        bool reports = false;
        SessionKeeperDone done;
    };
    void finish(bool ok);
    void startLogin();
    bool waiterReports() const;

    QString m_name, m_password;
    QPointer<QObject> m_client;
    bool m_lost = false;
    bool m_lossNoticed = false;
    quint64 m_request = 0;   // the login under way, 0 when none
    bool m_loginDue = false; // a login waits for the minimum interval
    qint64 m_lastLoginMs = 0;
    qint64 m_minLoginIntervalMs = 5000;
    QString m_renewedCookie; // the session a renewal gave, refused again means lost
    QList<Waiter> m_waiters;
};

// True when `reply` to the service method `method` says that nobody is
// logged in: "d" is "0" where the reply otherwise holds JSON, or holds an
// object whose "code" is -10, or is the status a method answers with a bare
// status has for it (PayToUsers: -2).
bool isNotLoggedInReply(const QString &method, const QString &reply);
