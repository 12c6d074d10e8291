#include "VersionCheck.h"

#include "UpdateDownload.h"
#include "core/settings/AppPaths.h"
#include "core/service/HttpTransport.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

} // namespace

QStringList SplitDelimited(const QString &text, QChar delimiter)
{
    QStringList out;
    // The reply is read as a C string: a NUL ends it. Read on past it, the
    // loop below would stop on the NUL without moving and never end.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString entry;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        entry += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != delimiter)
                ++i;
            entry = text.mid(start, i - start);
        }
        out.append(entry);
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            // A delimiter at the very end leaves one empty entry.
            if (i + 1 == n)
                out.append(QString());
            do
                ++i;
            while (i < n && isBlank(text[i]));
        }
    }
    return out;
}

QString ValueOfName(const QStringList &entries, const QString &name)
{
    for (const QString &e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        if (eq >= 0 && e.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return e.mid(eq + 1);
    }
    return QString();
}

bool HasWebAddress(const QString &text)
{
    return text.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("https://"), Qt::CaseInsensitive);
}

std::optional<TGetUpInfo> ParseUpReply(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList entries = SplitDelimited(trimmed, QLatin1Char('`'));
    if (entries.size() < 2)
        return std::nullopt;
    TGetUpInfo info;
    if (HasWebAddress(entries[0]))
        info.DownUrl = ValueOfName(entries, QStringLiteral("client"));
    if (HasWebAddress(entries[1]))
        info.UpUrl = ValueOfName(entries, QStringLiteral("update"));
    return info;
}

QString VersionQueryUrl(const QString &hostUrl, const QString &kind, const QString &version,
                        const QString &updaterVersion)
{
    return QStringLiteral("%1version.aspx?sign=%2,%3").arg(hostUrl, kind, version) +
           QStringLiteral("|update,") + updaterVersion;
}

TUpdateThread::TUpdateThread(const QString &hostUrl, const QString &version, const QString &kind,
                             QObject *parent)
    : QObject(parent), m_version(version), m_kind(kind)
{
    setHostUrl(hostUrl);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(DefaultIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TUpdateThread::cycle);
    QMetaObject::invokeMethod(this, &TUpdateThread::cycle, Qt::QueuedConnection);
}

TUpdateThread::~TUpdateThread()
{
    terminate();
}

void TUpdateThread::setHostUrl(const QString &hostUrl)
{
    _host = QStringLiteral("%1version.aspx?sign=%2,%3").arg(hostUrl, m_kind, m_version);
}

void TUpdateThread::setIntervalMs(int ms)
{
    m_timer->setInterval(qMax(1, ms));
}

void TUpdateThread::terminate()
{
    m_terminated = true;
    m_timer->stop();
    if (m_request) {
        HttpTransport::instance()->cancel(m_request);
        m_request = 0;
    }
}

void TUpdateThread::scheduleNext()
{
    m_request = 0;
    if (!m_terminated)
        m_timer->start();
}

void TUpdateThread::cycle()
{
    if (m_terminated)
        return;
    // The updater is beside the program, wherever its data is kept.
    const QString updater = UpdateInstallDir() + QLatin1String(UpdaterFileName);
    const QString updaterVersion = QFileInfo(updater).isFile() ? GetFileVer(updater) : QString();
    HttpRequest req;
    req.url = QUrl(_host + QStringLiteral("|update,") + updaterVersion).toEncoded();
    req.maxBytes = 64 * 1024;
    // A server that never answers must not end the cycles.
    req.transferTimeoutMs = 60000;
    m_request = HttpTransport::instance()->start(req, this, [this](const HttpResult &reply) {
        m_request = 0;
        if (m_terminated)
            return;
        if (reply.succeeded())
            if (const std::optional<TGetUpInfo> info = ParseUpReply(reply.text()))
                emit upInfo(*info);
        scheduleNext();
    });
}
