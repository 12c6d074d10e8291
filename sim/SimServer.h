#pragma once

#include "SimDb.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace sim {

// A fault the stand-in produces on demand, for one method or path.
struct Fault {
    enum class Body {
        Normal,    // the real reply
        Empty,     // 200 with an empty body
        Truncated, // the header promises more bytes than are sent, then the connection closes
        NonJson,   // 200 with an HTML page
        Oversized, // 200 with a valid reply of ~12 MiB
        Drop,      // the connection is closed without a reply
        Hang,      // no reply at all, the connection stays open
        // The real reply on a connection kept alive, but the next request
        // that comes on that connection is carried out and then the
        // connection is closed without its reply, as when a server or a
        // proxy on the way loses a kept-alive connection.
        DropNextOnConnection,
        // A complete reply whose JSON stops halfway.
        TruncatedJson,
        // The real reply with every member of "d" (or of the object "d"
        // holds as text) turned into a value of another JSON type.
        WrongTypes,
    };
    int delayMs = 0; // wait before answering
    // Answer with this HTTP status and an error page; a 3xx points back to
    // the same address ("Location").
    int status = 0;
    Body body = Body::Normal;
    int times = -1; // how many requests it applies to; -1 for all
};

// One request as the stand-in received it.
struct LoggedRequest {
    QByteArray verb; // "GET", "POST"
    QString path;    // as sent, without the query
    QString query;   // the query text, without "?"
    QString method;  // service method or last path segment
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Where the connection came from: a proxy's outgoing address and port
    // when the request came through one.
    QHostAddress peerAddress;
    quint16 peerPort = 0;
    // A header's value (name matched without case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

class SimServer;

// What a service method gets to work with.
struct Call {
    SimServer &server;
    const LoggedRequest &request;
    QJsonObject args;             // the JSON body (empty when none or not an object)
    bool argsOk = false;          // the body was a JSON object
    QString sessionId;            // the caller's session ("" when none)
    QString user;                 // the logged-in account of that session, with "@1"
    QList<QByteArray> setCookies; // added to the reply
    SimDb &db() const;
};

// A method returns member "d" of its reply.
using Method = std::function<QJsonValue(Call &)>;

// A page for a GET that no built-in route answers.
struct GetReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    bool announceSize = true; // false: no Content-Length, the connection closes at the end
};
// Answers a GET, or nothing to let the next route try.
using GetRoute = std::function<std::optional<GetReply>(const LoggedRequest &)>;

// The stand-in web service: the methods under "webservice.asmx/" and
// "WebService.asmx/" (any case when not strict),
// "/check.txt", the captcha image; state in SQLite; faults on demand and a
// log of every request.
class SimServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // `dataDir` empty: state in memory. Otherwise DIR/sim.db.
    explicit SimServer(const QString &dataDir = {}, QObject *parent = nullptr);
    ~SimServer() override;

    // Listens on loopback; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }
    QString host() const;    // "127.0.0.1:port"
    QString baseUrl() const; // "http://127.0.0.1:port/"

    void addMethod(const QString &name, Method method);
    void addGetRoute(GetRoute route) { m_getRoutes.append(std::move(route)); }
    bool hasMethod(const QString &name) const;
    QStringList methodNames() const { return m_methods.keys(); }

    // Key: a method name ("GetUserInfo") or a path's last segment
    // ("check.txt", "imgChar.ashx").
    void setFault(const QString &key, const Fault &fault);
    void clearFaults();

    QList<LoggedRequest> requests() const { return m_log; }
    QList<LoggedRequest> requestsFor(const QString &method) const;
    void clearRequests() { m_log.clear(); }

    // Every reply goes out this many milliseconds late, as from a service
    // that far away; other connections are served meanwhile.
    void setLatencyMs(int ms) { m_latencyMs = qMax(0, ms); }
    int latencyMs() const { return m_latencyMs; }

    // Strict (the default): every request must keep the protocol to the
    // letter: the path's exact case, and for a service method a body of
    // exactly the members the protocol gives it, each a JSON string (see
    // MethodContract). Anything else is answered with HTTP 500 and logged
    // (one line naming the method and the member), so a drift of the client
    // fails its test. Off: the stand-in reads what it can, as a forgiving
    // service would.
    void setStrict(bool on) { m_strict = on; }
    bool strict() const { return m_strict; }
    // The requests refused by the strict mode, one line each, oldest first.
    QStringList strictViolations() const { return m_strictViolations; }
    void clearStrictViolations() { m_strictViolations.clear(); }

    // How a method tells a caller without a session that nobody is logged
    // in. Usual: "0" in "d" where it otherwise holds JSON text, {"code":-10}
    // from the task frames' methods. CodeMinus10: the methods that answer
    // JSON text answer {"code":-10} too. BareZero: the task frames' methods
    // answer a bare "0" too.
    enum class NotLoggedInForm { Usual, CodeMinus10, BareZero };
    void setNotLoggedInForm(NotLoggedInForm form) { m_notLoggedInForm = form; }
    NotLoggedInForm notLoggedInForm() const { return m_notLoggedInForm; }

    // Freezes an account (`name` as typed, without "@1") or thaws it, at
    // once and for its sessions too: its account info shows "Type" 0 and it
    // can rent no number. False when there is no such account.
    bool setAccountFrozen(const QString &name, bool frozen);

    // The first line(s) "/check.txt" answers; "OK" by default.
    void setCheckText(const QByteArray &text) { m_checkText = text; }

    SimDb &db() { return *m_db; }

    // How long after a rental its SMS arrives (and, in multi-SMS mode, the
    // gap to each further one), and how long a sent SMS stays "sending".
    static constexpr int DefaultSmsDelayMs = 5000;
    void setSmsDelayMs(int ms) { m_smsDelayMs = qMax(1, ms); }
    int smsDelayMs() const { return m_smsDelayMs; }

    // Project applications leave review `ms` after they were made, into
    // `outcome` (1 normal, 2 stopped); 0 keeps them under review.
    void setReview(qint64 ms, int outcome = 1)
    {
        m_reviewAfterMs = qMax<qint64>(0, ms);
        m_reviewOutcome = outcome == 2 ? 2 : 1;
    }
    qint64 reviewAfterMs() const { return m_reviewAfterMs; }
    int reviewOutcome() const { return m_reviewOutcome; }

    // The service's clock, milliseconds since 1970 (UTC). Tests may replace it.
    qint64 nowMs() const;
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Runs before every method called by a logged-in session, so that state
    // that moves on with time (SMS arriving, rentals running out) is brought
    // up to date before the method reads it.
    void addBeforeCall(std::function<void(Call &)> hook) { m_beforeCall.append(std::move(hook)); }

    // Sessions: a cookie value per visitor, the account it logged in as and
    // the captcha it was shown.
    QString newSession();
    void setSessionUser(const QString &sessionId, const QString &user);
    QString sessionUser(const QString &sessionId) const;
    void setSessionCaptcha(const QString &sessionId, const QString &code);
    QString sessionCaptcha(const QString &sessionId) const;
    static QByteArray sessionCookie(const QString &sessionId);
    static constexpr const char *SessionCookieName = "ASP.NET_SessionId";
    // From now on this stand-in keeps its sessions where `other` keeps them,
    // as the hosts of one service behind a shared session store do: a
    // visitor logged in on one is logged in on the other. Give both the same
    // data directory to share the accounts and numbers too.
    void shareSessionsWith(const SimServer &other) { m_sessions = other.m_sessions; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Response {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QByteArray> setCookies;
        QList<QByteArray> headers; // further "Name: value" lines
        bool announceSize = true;
    };
    Response dispatch(const LoggedRequest &req, const QString &sessionId);
    // The answer to a request the strict mode refuses; logs `problem`.
    Response refuse(const QString &method, const QString &problem);
    // What the strict mode finds wrong with the case of a path whose
    // segments match `expected` without case; empty when nothing.
    QString pathCaseProblem(const LoggedRequest &req, const QStringList &expected) const;
    void send(QTcpSocket *socket, const Response &resp, Fault::Body body);
    std::optional<Fault> takeFault(const QString &key);

    std::unique_ptr<SimDb> m_db;
    QHash<QString, Method> m_methods;
    QList<GetRoute> m_getRoutes;
    QHash<QString, Fault> m_faults;
    QList<LoggedRequest> m_log;
    struct Sessions {
        QHash<QString, QString> user;
        QHash<QString, QString> captcha;
    };
    std::shared_ptr<Sessions> m_sessions = std::make_shared<Sessions>();
    QByteArray m_checkText = "OK\r\n";
    quint16 m_port = 0;
    bool m_strict = true;
    QStringList m_strictViolations;
    NotLoggedInForm m_notLoggedInForm = NotLoggedInForm::Usual;
    int m_smsDelayMs = DefaultSmsDelayMs;
    int m_latencyMs = 0;
    qint64 m_reviewAfterMs = 0;
    int m_reviewOutcome = 1;
    std::function<qint64()> m_clock;
    QList<std::function<void(Call &)>> m_beforeCall;
};

// Registers the account methods (login, user info, names, registration,
// password recovery, contact data and password changes).
void registerAccountMethods(SimServer &server);
// Registers the funds methods (payment accounts, recharge, transfer,
// withdrawal, commission to balance, the record lists).
void registerFundsMethods(SimServer &server);
// Registers the number and project methods (areas, projects, collections,
// rentals, SMS, blacklist, integrations).
void registerNumberMethods(SimServer &server);

// Self-update: the version query "version.aspx", update packages under
// "/packages/NAME" (and "/packages/nosize/NAME" without a size), the
// download page "htm.aspx". Offers are made with offerUpdate.
void registerUpdateMethods(SimServer &server);
// Where the packages served under "/packages/" are kept.
void setPackageDir(SimServer &server, const QString &dir);
struct UpdateOffer {
    QString clientVersion; // the version asking ("1.7"); empty: any
    QString package;       // path under "/packages/" (or a whole address)
    QString updaterFiles;  // likewise, for "up.zip"; empty: none
    int times = -1;        // how many replies carry it; -1 for all
};
void offerUpdate(SimServer &server, const UpdateOffer &offer);
void clearUpdateOffers(SimServer &server);

} // namespace sim
