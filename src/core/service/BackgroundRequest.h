#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

struct HttpResult;

// What a background request needs to know of the session.
struct SessionInfo {
    QString host;     // "http://host/"
    QString userName; // account name for the re-login of mode 2
    QString password; // password for that re-login
    QString cookies;  // sent as the "Cookie" header; nothing is sent when empty
};

// One request to the service that runs without blocking the window. Its
// owner is told on the main thread when it has ended, successfully or not;
// the worker deletes itself after that handler has returned.
//
// Workers send exactly the cookies they were given (the transport keeps
// none), and a request that has not ended within the transport's transfer
// time limit ends as a failed one.
class BackgroundRequest : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(BackgroundRequest *)>;

    enum class Mode {
        Get = 0,           // GET `urlOrBody`
        Post = 1,          // POST `urlOrBody` as the JSON body to host + "WebService.asmx/" + cmd
        PostWithLogin = 2, // the same, logging in first when no cookie was given
    };
    Q_ENUM(Mode)

    // How the request ended.
    enum class Status {
        Ok,             // a reply with a 2xx status; replyText holds its text
        HttpError,      // the service answered with another HTTP status
        ConnectFailed,  // refused, unreachable, name not resolved
        ConnectTimeout, // no connection within the connect timeout
        TimedOut,       // the transfer time limit ran out
        TooLarge,       // the reply grew past the size limit
        NetworkError,   // the connection broke, a malformed reply...
        LoginRefused,   // PostWithLogin: the re-login was refused; replyText holds its reply
    };
    Q_ENUM(Status)

    // Starts the request. `handler` runs once, on the owner's thread, unless
    // `owner` is destroyed or the worker is detached first.
    static BackgroundRequest *create(const QString &cmd, const QString &urlOrBody,
                                     const SessionInfo *session, int delayMs, Mode mode,
                                     QObject *owner, Handler handler);

    // The owner no longer wants the completion (it is going away).
    void detach();

    bool succeeded() const { return status == Status::Ok; }

    Status status = Status::NetworkError;
    int httpStatus = 0;  // of the last exchange; 0 when no reply came
    QString replyText;   // reply text; empty unless a reply came (Ok or LoginRefused)
    QString loginCookie; // Set-Cookie of the worker's own re-login (PostWithLogin)
    QString method;      // the service method this worker calls
    // The request went out twice (see HttpResult::resent): the service may
    // have carried out the first, whose reply was lost.
    bool resent = false;
    // The proxy ended the request before it went on (see HttpResult::proxyText).
    QString proxyText;

private:
    BackgroundRequest(const QString &cmd, const QString &urlOrBody, const SessionInfo *session,
                      int delayMs, Mode mode, QObject *owner, Handler handler);
    ~BackgroundRequest() override;
    void run();
    void postMethod(const QByteArray &cookieHeader);
    void send(const QString &url, const QByteArray &body, const QByteArray &cookie, bool sendOnce,
              std::function<void(const HttpResult &)> done);
    // Takes over how an exchange ended: status, HTTP status and reply text.
    void take(const HttpResult &reply);
    void finish();

    QString m_urlOrBody;
    int m_delayMs = 0;
    Mode m_mode = Mode::Get;
    SessionInfo m_session;
    QPointer<QObject> m_owner;
    bool m_hadOwner = false;
    Handler m_handler;
    bool m_finished = false;
    quint64 m_request = 0; // the exchange under way, 0 when none
};
