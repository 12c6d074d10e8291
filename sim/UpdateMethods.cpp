// Self-update on the stand-in: the version query, the packages and the
// download page.
#include "SimServer.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace sim {

namespace {

// The offers and the package folder of one server, kept as its child.
class UpdateStore : public QObject {
public:
    explicit UpdateStore(QObject *parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("simUpdateStore"));
    }
    QString packageDir;
    QList<UpdateOffer> offers;
};

// Finds the server's store or makes it on first use, so the functions below work in any order. The
// class has no Q_OBJECT, so it is the object name, not the type, that tells the store from other
// direct children. The server is its parent and deletes it.
UpdateStore *storeOf(SimServer &server)
{
    auto *store = server.findChild<UpdateStore *>(QStringLiteral("simUpdateStore"),
                                                  Qt::FindDirectChildrenOnly);
    return store ? store : new UpdateStore(&server);
}

// Runs when a reply is built, not when the offer is made, so an offer may be registered before the
// server has a port. "a.zip" becomes the base URL plus "packages/a.zip"; a whole address or an
// empty path passes through unchanged.
QString addressOf(const SimServer &server, const QString &path)
{
    if (path.isEmpty() || path.contains(QLatin1String("://")))
        return path;
    return server.baseUrl() + QStringLiteral("packages/") + path;
}

// "client,1.7|update,1.1.0.0" gives "1.7".
QString clientVersionOf(const QString &sign)
{
    // Text without a comma in its first entry gives "", which matches only offers open to any
    // version.
    return sign.section(QLatin1Char('|'), 0, 0).section(QLatin1Char(','), 1, 1);
}

// Both arguments go into the page unescaped, so they must already be valid HTML in UTF-8.
GetReply htmlPage(const QByteArray &title, const QByteArray &body)
{
    GetReply page;
    page.contentType = "text/html; charset=utf-8";
    page.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                "</title></head><body style=\"font-family:sans-serif\">" + body + "</body></html>";
    return page;
}

// The first offer in list order that fits the asking version wins; when none fits, the reply stays
// "none".
std::optional<GetReply> versionReply(SimServer &server, const LoggedRequest &req)
{
    if (req.path.compare(QLatin1String("/version.aspx"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString sign =
        QUrlQuery(req.query).queryItemValue(QStringLiteral("sign"), QUrl::FullyDecoded);
    const QString version = clientVersionOf(sign);
    GetReply page;
    page.contentType = "text/plain; charset=utf-8";
    page.body = "none";
    UpdateStore *store = storeOf(server);
    for (qsizetype i = 0; i < store->offers.size(); ++i) {
        // A reference, not a copy, so that the countdown below is kept for the next request.
        UpdateOffer &offer = store->offers[i];
        if (!offer.clientVersion.isEmpty() && offer.clientVersion != version)
            continue;
        // Two entries, "client" first; without updater files the second
        // entry carries no address.
        page.body = ("client=" + addressOf(server, offer.package) +
                     "`update=" + addressOf(server, offer.updaterFiles))
                        .toUtf8();
        // With times 2, the first reply leaves 1 and the second reaches 0 and removes the offer;
        // -1 is not counted down. The removal ends the life of `offer` and shifts the list, so the
        // loop must stop right after it.
        if (offer.times > 0 && --offer.times == 0)
            store->offers.removeAt(i);
        break;
    }
    return page;
}

// Reads the file anew for each request, so a replaced package is served without a restart. A name
// that is refused or cannot be opened gives nothing, which leaves the request to the next route.
std::optional<GetReply> packageFile(SimServer &server, const LoggedRequest &req)
{
    static const QString prefix = QStringLiteral("/packages/");
    if (!req.path.startsWith(prefix))
        return std::nullopt;
    QString name = req.path.mid(prefix.size());
    bool announce = true;
    // Must be cut off before the check for slashes below, which would otherwise refuse it.
    // "/packages/nosize/a.zip" serves "a.zip" without a Content-Length.
    if (name.startsWith(QLatin1String("nosize/"))) {
        announce = false;
        name = name.mid(7);
    }
    const QString dir = storeOf(server)->packageDir;
    // Plain names only: the stand-in serves nothing outside its folder.
    if (dir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    GetReply page;
    page.contentType = "application/zip";
    page.body = f.readAll();
    page.announceSize = announce;
    return page;
}

std::optional<GetReply> downloadPage(const LoggedRequest &req)
{
    if (req.path.compare(QLatin1String("/htm.aspx"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return htmlPage("下载最新版本",
                    "<h2>下载最新版本</h2><p>自动升级失败时，请在这里下载最新的客户端"
                    "安装包，解压后覆盖原来的文件。</p>");
}

} // namespace

void registerUpdateMethods(SimServer &server)
{
    storeOf(server);
    // Capturing the server by reference is sound because the server itself holds the routes.
    server.addGetRoute([&server](const LoggedRequest &req) { return versionReply(server, req); });
    server.addGetRoute([&server](const LoggedRequest &req) { return packageFile(server, req); });
    server.addGetRoute(downloadPage);
}

void setPackageDir(SimServer &server, const QString &dir)
{
    storeOf(server)->packageDir = dir;
}

void offerUpdate(SimServer &server, const UpdateOffer &offer)
{
    storeOf(server)->offers.append(offer);
}

void clearUpdateOffers(SimServer &server)
{
    // Leaves the package folder set, so packages can still be fetched by name.
    storeOf(server)->offers.clear();
}

} // namespace sim
