#include "SimServer.h"

#include "GifWriter.h"
#include "MethodContract.h"
#include "SimSupport.h"

#include <QDateTime>
#include <QDir>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace sim {

namespace {

// The log keeps the most recent requests only, so a long demo run stays small.
constexpr int MaxLogged = 10000;

// An unlisted status still gets a phrase, so 418 gives the status line "HTTP/1.1 418 Status".
QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray errorPage(int status)
{
    return "<html><head><title>" + QByteArray::number(status) + " " + statusText(status) +
           "</title></head><body><h1>Server Error in '/' Application.</h1></body></html>";
}

// The service's notice pages: the pop-up after login and the page shown in
// the empty task area of the get-code page.
QByteArray noticePage(const QString &name)
{
    const char *style =
        "<style>body{font-family:'WenQuanYi Micro Hei',sans-serif;margin:16px;color:#333}"
        "h2{color:#2f6db5;font-size:18px}li{margin:6px 0}</style>";
    // The comparison is exact, so dispatch passes the name in lower case.
    if (name == QLatin1String("info.html"))
        return QByteArray(
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>使用说明</title>") +
               style +
               "</head><body><h2>获取验证码使用说明</h2><ol>"
               "<li>在上方选择已收藏的项目、地区和运营商。</li>"
               "<li>点击“获取号码”，每个号码会显示为一个任务。</li>"
               "<li>收到短信后点击蓝色验证码即可复制。</li>"
               "<li>用完请及时“释放号码”，未收到短信不扣费。</li></ol></body></html>";
    if (name == QLatin1String("client.html"))
        return QByteArray(
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>公告</title>") +
               style +
               "</head><body><h2>平台公告</h2><p>欢迎使用短信验证码平台（演示服务）。</p>"
               "<p>演示账户的余额与号码均为模拟数据。</p></body></html>";
    // An empty page makes dispatch go on to its later routes instead of answering here.
    return {};
}

QByteArray replyBody(const QJsonValue &d)
{
    QJsonObject o;
    o.insert(QStringLiteral("d"), d);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A value of another JSON type than `v`, keeping its content in sight.
QJsonValue otherType(const QJsonValue &v)
{
    // Simple values stay readable: "a" becomes ["a"], 5 becomes {"value":5}, true becomes "yes".
    // An array turns into the text "[]", an object into the number 7, and null or a missing value
    // into an empty array.
    switch (v.type()) {
    case QJsonValue::String:
        return QJsonArray{v};
    case QJsonValue::Double:
        return QJsonObject{{QStringLiteral("value"), v}};
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QJsonValue::Array:
        return QStringLiteral("[]");
    case QJsonValue::Object:
        return 7;
    default:
        return QJsonArray();
    }
}

// Works on its own copy and one level deep: a nested object is replaced whole by 7, not walked.
QJsonObject membersOfOtherType(QJsonObject o)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        *it = otherType(*it);
    return o;
}

// The reply with the members of "d" of other types: an object written as
// text keeps being text, with its members changed; any other "d" changes.
QByteArray withWrongTypes(const QByteArray &body)
{
    // A body that is not JSON, such as an error page, has no "d" and ends up as {"d":[]}.
    const QJsonValue d = QJsonDocument::fromJson(body).object().value(QStringLiteral("d"));
    if (d.isObject())
        return replyBody(membersOfOtherType(d.toObject()));
    // For a "d" that is not a string toString() is empty, so nothing parses. The text {"code":1}
    // becomes the text {"code":{"value":1}}.
    const QJsonDocument inner = QJsonDocument::fromJson(d.toString().toUtf8());
    if (d.isString() && inner.isObject())
        return replyBody(QString::fromUtf8(
            QJsonDocument(membersOfOtherType(inner.object())).toJson(QJsonDocument::Compact)));
    return replyBody(otherType(d));
}

QString cookieValue(const QByteArray &cookieHeader, const QByteArray &name)
{
    // The first part with exactly this name wins. Only the first "=" separates, so "a=1; b=x=y"
    // gives "x=y" for b; a part without a name or without "=" is skipped.
    for (const QByteArray &part : cookieHeader.split(';')) {
        const QByteArray p = part.trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq > 0 && p.left(eq).trimmed() == name)
            return QString::fromLatin1(p.mid(eq + 1).trimmed());
    }
    return {};
}

} // namespace

// The first header of that name wins. An absent header and an empty one both give an empty value;
// hasHeader tells them apart.
QByteArray LoggedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool LoggedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SimDb &Call::db() const
{
    return server.db();
}

SimServer::SimServer(const QString &dataDir, QObject *parent) : QAbstractHttpServer(parent)
{
    // SQLite creates a missing database file but not its directory, so the directory has to exist
    // before SimDb opens the file.
    if (!dataDir.isEmpty())
        QDir().mkpath(dataDir);
    m_db = std::make_unique<SimDb>(
        dataDir.isEmpty() ? QString() : QDir(dataDir).filePath(QStringLiteral("sim.db")));
    registerAccountMethods(*this);
    registerFundsMethods(*this);
    registerNumberMethods(*this);
    registerUpdateMethods(*this);
}

// A clock set in m_clock replaces the system time, so code that asks here can run on simulated
// time, in milliseconds since the epoch.
qint64 SimServer::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

SimServer::~SimServer() = default;

// Returns the port really in use, which matters when 0 is passed and the system picks one; the
// result is 0 when listening fails.
quint16 SimServer::start(quint16 port, const QHostAddress &address)
{
    m_port = listen(address, port);
    return m_port;
}

// Names the loopback address whatever address start() was given, and is of use only once start()
// has stored the port.
QString SimServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString SimServer::baseUrl() const
{
    return QStringLiteral("http://%1/").arg(host());
}

void SimServer::addMethod(const QString &name, Method method)
{
    m_methods.insert(name, std::move(method));
}

bool SimServer::hasMethod(const QString &name) const
{
    return m_methods.contains(name);
}

// The key is compared with the last path segment of a request, so a fault can hit a page such as
// check.txt as well as a web method.
void SimServer::setFault(const QString &key, const Fault &fault)
{
    m_faults.insert(key, fault);
}

void SimServer::clearFaults()
{
    m_faults.clear();
}

// Copies the matches, oldest first, from what the bounded log still holds.
QList<LoggedRequest> SimServer::requestsFor(const QString &method) const
{
    QList<LoggedRequest> out;
    for (const auto &r : m_log)
        if (r.method == method)
            out.append(r);
    return out;
}

QString SimServer::newSession()
{
    // The alphabet has 32 characters, 26 letters and the digits 0 to 5, to match bounded(32);
    // change both together.
    QString id;
    for (int i = 0; i < 24; ++i)
        id += QChar(QLatin1Char(
            "abcdefghijklmnopqrstuvwxyz012345"[QRandomGenerator::global()->bounded(32)]));
    return id;
}

void SimServer::setSessionUser(const QString &sessionId, const QString &user)
{
    m_sessions->user.insert(sessionId, user);
}

QString SimServer::sessionUser(const QString &sessionId) const
{
    // An unknown session gives an empty name, which dispatch takes as not logged in.
    return m_sessions->user.value(sessionId);
}

void SimServer::setSessionCaptcha(const QString &sessionId, const QString &code)
{
    m_sessions->captcha.insert(sessionId, code);
}

QString SimServer::sessionCaptcha(const QString &sessionId) const
{
    // Reading does not use up the code; it stays until a new image for the session replaces it.
    return m_sessions->captcha.value(sessionId);
}

// The path "/" makes a cookie set by the image under /ashx also come back with the calls under
// /webservice.asmx.
QByteArray SimServer::sessionCookie(const QString &sessionId)
{
    return QByteArray(SessionCookieName) + "=" + sessionId.toLatin1() + "; path=/; HttpOnly";
}

std::optional<Fault> SimServer::takeFault(const QString &key)
{
    auto it = m_faults.find(key);
    if (it == m_faults.end())
        return std::nullopt;
    // The copy is taken first because erase() invalidates the iterator. With times 2, the first
    // request leaves 1 and the second removes the fault; with 0 or less it stays until
    // clearFaults().
    Fault f = *it;
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    return f;
}

bool SimServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    LoggedRequest req;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        req.verb = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        req.verb = "POST";
        break;
    case QHttpServerRequest::Method::Head:
        req.verb = "HEAD";
        break;
    default:
        req.verb = "OTHER";
        break;
    }
    req.path = request.url().path();
    req.query = request.url().query();
    req.method = req.path.section(QLatin1Char('/'), -1);
    req.headers = request.headers();
    req.body = request.body();
    req.peerAddress = socket->peerAddress();
    req.peerPort = socket->peerPort();
    m_log.append(req);
    if (m_log.size() > MaxLogged)
        m_log.removeFirst();

    const QString sessionId = cookieValue(req.header("Cookie"), SessionCookieName);
    Fault fault = takeFault(req.method).value_or(Fault{});
    // A connection marked by DropNextOnConnection loses this request's reply.
    static const char *const dropMark = "corvenaSimDropNext";
    if (socket->property(dropMark).toBool()) {
        socket->setProperty(dropMark, false);
        fault.status = 0;
        fault.body = Fault::Body::Drop;
    } else if (fault.body == Fault::Body::DropNextOnConnection) {
        socket->setProperty(dropMark, true);
        fault.body = Fault::Body::Normal;
    }
    Response resp;
    if (fault.status > 0) {
        resp.status = fault.status;
        resp.contentType = "text/html; charset=utf-8";
        resp.body = errorPage(fault.status);
        if (fault.status >= 300 && fault.status < 400)
            resp.headers.append("Location: " + request.url().toEncoded());
    } else {
        resp = dispatch(req, sessionId);
    }

    const int delay = fault.delayMs + m_latencyMs;
    if (delay > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, guard, resp, fault] {
            if (guard)
                send(guard, resp, fault.body);
        });
    } else {
        send(socket, resp, fault.body);
    }
    return true;
}

void SimServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    Response resp;
    resp.status = 404;
    resp.contentType = "text/html; charset=utf-8";
    resp.body = errorPage(404);
    send(socket, resp, Fault::Body::Normal);
}

SimServer::Response SimServer::dispatch(const LoggedRequest &req, const QString &sessionId)
{
    Response resp;
    const QStringList segments = req.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    if (req.verb == "GET" && segments == QStringList{QStringLiteral("check.txt")}) {
        resp.contentType = "text/plain";
        resp.body = m_checkText;
        return resp;
    }

    // Case is ignored here so that a wrongly cased path is recognised and can be refused in strict
    // mode, rather than passing as an unknown page.
    if (req.verb == "GET" && segments.size() == 2 &&
        segments[0].compare(QLatin1String("info"), Qt::CaseInsensitive) == 0) {
        const QByteArray page = noticePage(segments[1].toLower());
        if (!page.isEmpty()) {
            const QString wrong =
                pathCaseProblem(req, {QStringLiteral("info"), segments[1].toLower()});
            if (!wrong.isEmpty())
                return refuse(segments[1], wrong);
            resp.contentType = "text/html; charset=utf-8";
            resp.body = page;
            return resp;
        }
    }

    if (req.verb == "GET" && segments.size() == 2 &&
        segments[0].compare(QLatin1String("ashx"), Qt::CaseInsensitive) == 0 &&
        segments[1].compare(QLatin1String("imgChar.ashx"), Qt::CaseInsensitive) == 0) {
        const QString wrong =
            pathCaseProblem(req, {QStringLiteral("ashx"), QStringLiteral("imgChar.ashx")});
        if (!wrong.isEmpty())
            return refuse(segments[1], wrong);
        // The first image request opens a session and sends its cookie, so that the code can be
        // looked up when a later call brings the cookie back.
        QString sid = sessionId;
        if (sid.isEmpty()) {
            sid = newSession();
            resp.setCookies.append(sessionCookie(sid));
        }
        // The upper bound is excluded: 1000 to 9999, so the code has four digits.
        const QString code = QString::number(QRandomGenerator::global()->bounded(1000, 10000));
        setSessionCaptcha(sid, code);
        resp.contentType = "image/gif";
        resp.body = captchaGif(code, QRandomGenerator::global()->generate());
        return resp;
    }

    if (req.verb == "POST" && segments.size() == 2 &&
        segments[0].compare(QLatin1String("webservice.asmx"), Qt::CaseInsensitive) == 0) {
        // May be null for a name without a contract: strict mode refuses that, otherwise the call
        // goes on without one.
        const MethodContract *contract = MethodContract::find(segments[1]);
        if (m_strict) {
            const QString wrong = contract ? contract->violation(req.path, req.body)
                                           : QStringLiteral("the protocol has no such method");
            if (!wrong.isEmpty())
                return refuse(segments[1], wrong);
        }
        auto it = m_methods.constFind(segments[1]);
        if (it == m_methods.constEnd()) {
            resp.status = 500;
            resp.contentType = "text/plain; charset=utf-8";
            resp.body = "Unknown web method " + segments[1].toUtf8() + ".";
            return resp;
        }
        Call call{*this, req, {}, false, sessionId, sessionUser(sessionId), {}};
        // An empty body counts as valid arguments with no members. Broken JSON or a non-object
        // such as [1] leaves argsOk false, and the method is still called and can see that.
        if (!req.body.trimmed().isEmpty()) {
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
            if (err.error == QJsonParseError::NoError && doc.isObject()) {
                call.args = doc.object();
                call.argsOk = true;
            }
        } else {
            call.argsOk = true;
        }
        if (!call.user.isEmpty())
            for (const auto &hook : m_beforeCall)
                hook(call);
        QJsonValue d;
        // Any form but Usual implies a contract, which the reads of contract->reply below rely on.
        // Where a special form fits the reply kind, the method itself is not run.
        const auto form =
            contract && call.user.isEmpty() ? m_notLoggedInForm : NotLoggedInForm::Usual;
        if (form == NotLoggedInForm::CodeMinus10 &&
            contract->reply == MethodContract::Reply::Nested)
            d = jsonText(QJsonObject{{QStringLiteral("code"), -10}});
        else if (form == NotLoggedInForm::BareZero &&
                 contract->reply == MethodContract::Reply::Task)
            d = notLoggedIn();
        else
            d = (*it)(call);
        resp.contentType = "application/json; charset=utf-8";
        resp.body = replyBody(d);
        // The method fills these cookies while it runs, so they are copied after the call.
        resp.setCookies = call.setCookies;
        return resp;
    }

    // Routes are asked in order and the first to return a reply wins; an empty optional passes the
    // request on.
    if (req.verb == "GET")
        for (const GetRoute &route : std::as_const(m_getRoutes))
            if (const std::optional<GetReply> page = route(req)) {
                resp.status = page->status;
                resp.contentType = page->contentType;
                resp.body = page->body;
                resp.announceSize = page->announceSize;
                return resp;
            }

    resp.status = 404;
    resp.contentType = "text/html; charset=utf-8";
    resp.body = errorPage(404);
    return resp;
}

QString SimServer::pathCaseProblem(const LoggedRequest &req, const QStringList &expected) const
{
    // dispatch drops empty segments when it splits, so comparing the full path also catches
    // "/info//info.html", not only a wrong case.
    const QString exact = QLatin1Char('/') + expected.join(QLatin1Char('/'));
    if (!m_strict || req.path == exact)
        return {};
    return QStringLiteral("path \"") + req.path + QStringLiteral("\" is not ") + exact;
}

SimServer::Response SimServer::refuse(const QString &method, const QString &problem)
{
    const QString line = QStringLiteral("strict: %1: %2").arg(method, problem);
    qWarning("corvena-sim %s", qUtf8Printable(line));
    m_strictViolations.append(line);
    if (m_strictViolations.size() > MaxLogged)
        m_strictViolations.removeFirst();
    Response resp;
    resp.status = 500;
    resp.contentType = "text/html; charset=utf-8";
    resp.body = errorPage(500);
    return resp;
}

bool SimServer::setAccountFrozen(const QString &name, bool frozen)
{
    // State 0 is frozen and 1 usable. An unknown name changes 0 rows and an SQL error gives -1, so
    // both return false.
    return m_db->execCount(QStringLiteral("UPDATE users SET state = ? WHERE name = ?"),
                           {frozen ? 0 : 1, accountName(name)}) > 0;
}

void SimServer::send(QTcpSocket *socket, const Response &resp, Fault::Body body)
{
    using B = Fault::Body;
    // Nothing is written and the connection stays open, so the client waits until its own timeout.
    if (body == B::Hang)
        return;
    if (body == B::Drop) {
        socket->abort();
        return;
    }
    QByteArray content = resp.body;
    QByteArray type = resp.contentType;
    switch (body) {
    case B::Empty:
        content.clear();
        break;
    case B::NonJson:
        content = "<html><body>Runtime Error</body></html>";
        type = "text/html; charset=utf-8";
        break;
    case B::Oversized:
        // Still well-formed JSON, but with a string of 12 MiB, 12,582,912 characters, as "d".
        content = replyBody(QString(12 * 1024 * 1024, QLatin1Char('x')));
        break;
    case B::TruncatedJson:
        // Cut before the length is computed, so the HTTP reply is complete and only the JSON is
        // broken: {"d":true} becomes {"d": with a length of 5.
        content.truncate(content.size() / 2);
        break;
    case B::WrongTypes:
        content = withWrongTypes(content);
        break;
    default:
        break;
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(resp.status) + " " + statusText(resp.status) + "\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    head += "Cache-Control: private\r\n";
    for (const QByteArray &c : resp.setCookies)
        head += "Set-Cookie: " + c + "\r\n";
    for (const QByteArray &h : resp.headers)
        head += h + "\r\n";
    if (!resp.announceSize) {
        // The end of the body is the end of the connection.
        socket->write(head + "Connection: close\r\n\r\n" + content);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    // Counted after the body was changed above, so the length matches the altered content.
    head += "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n";
    socket->write(head);
    // Announces the full length but sends half and closes, for example 5 of 10 bytes, so the
    // client sees the transfer itself break off.
    if (body == B::Truncated) {
        socket->write(content.left(content.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    // The connection stays open for further requests, which DropNextOnConnection needs to meet a
    // second one on it.
    socket->write(content);
}

} // namespace sim
