#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

struct HttpResult;

// What a background request needs to know of the session.
struct TPostInfo {
    QString mHost;   // "http://host/"
    QString uName;   // account name for the re-login of mode 2
    QString uPwd;    // password for that re-login
    QString cookies; // sent as the "Cookie" header; nothing is sent when empty
};

// One request to the service that runs without blocking the window. Its
// owner is told on the main thread when it has ended, successfully or not;
// the worker deletes itself after that handler has returned.
//
// Modes: 0 or less GET `surl`; 1 POST `surl` as the JSON body to
// mHost + "WebService.asmx/" + cmd; 2 the same, logging in first when no
// cookie was given.
//
// Workers send exactly the cookies they were given (the transport keeps
// none), and a request that has not ended within the transport's transfer
// time limit ends as a failed one.
class TGetHttp : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(TGetHttp *)>;

    // Starts the request. `handler` runs once, on the owner's thread, unless
    // `owner` is destroyed or the worker is detached first.
    static TGetHttp *Create(const QString &cmd, const QString &surl, const TPostInfo *pinfo,
                            int isleep, int isPost, QObject *owner, Handler handler);

    // The owner no longer wants the completion (it is going away).
    void detach();

    QString sRtn;    // reply text; empty when the request failed
    QString Cookies; // Set-Cookie of the worker's own re-login (mode 2)
    QString APICMD;  // the service method this worker calls

private:
    TGetHttp(const QString &cmd, const QString &surl, const TPostInfo *pinfo, int isleep,
             int isPost, QObject *owner, Handler handler);
    ~TGetHttp() override;
    void run();
    void postMethod(const QByteArray &cookieHeader);
    void send(const QString &url, const QByteArray &body, const QByteArray &cookie, bool sendOnce,
              std::function<void(const HttpResult &)> done);
    void finish();

    QString _surl;
    int _isleep = 0;
    int Post = 0;
    TPostInfo myInfo;
    QPointer<QObject> m_owner;
    bool m_hadOwner = false;
    Handler m_handler;
    bool m_finished = false;
    quint64 m_request = 0; // the exchange under way, 0 when none
};
