#include "VersionCheck.h"

#include "UpdateDownload.h"
#include "core/service/HttpTransport.h"
#include "core/settings/AppPaths.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

} // namespace

QStringList splitDelimited(const QString &text, QChar delimiter)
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

QString valueOfName(const QStringList &entries, const QString &name)
{
    for (const QString &e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        if (eq >= 0 && e.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return e.mid(eq + 1);
    }
    return QString();
}

bool hasWebAddress(const QString &text)
{
    return text.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("https://"), Qt::CaseInsensitive);
}

std::optional<VersionReply> parseVersionReply(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList entries = splitDelimited(trimmed, QLatin1Char('`'));
    if (entries.size() < 2)
        return std::nullopt;
    VersionReply info;
    if (hasWebAddress(entries[0]))
        info.clientPackageUrl = valueOfName(entries, QStringLiteral("client"));
    if (hasWebAddress(entries[1]))
        info.updaterFilesUrl = valueOfName(entries, QStringLiteral("update"));
    return info;
}

QString versionQueryUrl(const QString &hostUrl, const QString &kind, const QString &version,
                        const QString &updaterVersion)
{
    return QStringLiteral("%1version.aspx?sign=%2,%3").arg(hostUrl, kind, version) +
           QStringLiteral("|update,") + updaterVersion;
}

VersionCheck::VersionCheck(const QString &hostUrl, const QString &version, const QString &kind,
                           QObject *parent)
    : QObject(parent), m_version(version), m_kind(kind)
{
    setHostUrl(hostUrl);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(DefaultIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &VersionCheck::cycle);
    QMetaObject::invokeMethod(this, &VersionCheck::cycle, Qt::QueuedConnection);
}

VersionCheck::~VersionCheck()
{
    terminate();
}

void VersionCheck::setHostUrl(const QString &hostUrl)
{
    queryUrl = QStringLiteral("%1version.aspx?sign=%2,%3").arg(hostUrl, m_kind, m_version);
}

void VersionCheck::setIntervalMs(int ms)
{
    m_timer->setInterval(qMax(1, ms));
}

void VersionCheck::terminate()
{
    m_terminated = true;
    m_timer->stop();
    if (m_request) {
        HttpTransport::instance()->cancel(m_request);
        m_request = 0;
    }
}

void VersionCheck::scheduleNext()
{
    m_request = 0;
    if (!m_terminated)
        m_timer->start();
}

void VersionCheck::cycle()
{
    if (m_terminated)
        return;
    // The updater is beside the program, wherever its data is kept.
    const QString updater = updateInstallDir() + QLatin1String(UpdaterFileName);
    const QString updaterVersion = QFileInfo(updater).isFile() ? fileVersion(updater) : QString();
    HttpRequest req;
    req.url = QUrl(queryUrl + QStringLiteral("|update,") + updaterVersion).toEncoded();
    req.maxBytes = 64 * 1024;
    // A server that never answers must not end the cycles.
    req.transferTimeoutMs = 60000;
    m_request = HttpTransport::instance()->start(req, this, [this](const HttpResult &reply) {
        m_request = 0;
        if (m_terminated)
            return;
        if (reply.succeeded())
            if (const std::optional<VersionReply> info = parseVersionReply(reply.text()))
                emit replyReceived(*info);
        scheduleNext();
    });
}
