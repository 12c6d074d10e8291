#include "AutoUpdate.h"

#include "UpdatePackage.h"
#include "core/Global.h"
#include "service/HttpTransport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cmath>

bool IsDownloadAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

int ProgressPercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    // nearbyint rounds halves to the even neighbour in the default mode.
    const double percent = std::nearbyint(double(received) / double(total) * 100.0);
    return int(qBound(0.0, percent, 100.0));
}

bool WriteUpLog(const QString &dir, const QString &exeName)
{
    QSaveFile f(QDir(dir).filePath(QLatin1String(UpLogName)));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(exeName.toLocal8Bit() + "\r\n");
    return f.commit();
}

TDownIdHttp::TDownIdHttp(const QString &url, const QString &savePath, Unpack mode, QObject *parent)
    : QObject(parent), _strurl(url), _SavePath(savePath), _bUnZip(mode),
      m_archiveKey(BuiltInUpdateKey())
{
}

TDownIdHttp::~TDownIdHttp()
{
    // The transfer reports its progress to this object: it must not run on
    // once the object is gone (its owner closed in the middle of a download).
    if (m_request)
        HttpTransport::instance()->cancel(m_request);
}

void TDownIdHttp::start()
{
    QMetaObject::invokeMethod(this, &TDownIdHttp::run, Qt::QueuedConnection);
}

void TDownIdHttp::terminate()
{
    m_terminated = true;
    if (m_request) {
        HttpTransport::instance()->cancel(m_request);
        m_request = 0;
    }
    end();
}

void TDownIdHttp::end()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
}

void TDownIdHttp::run()
{
    if (m_terminated || m_ended)
        return;
    // Only web addresses are fetched; the scheme may be written in any case.
    if (!IsDownloadAddress(_strurl)) {
        end();
        return;
    }
    HttpRequest req;
    req.url = QUrl(_strurl, QUrl::TolerantMode).toEncoded();
    req.followRedirects = true;
    req.maxBytes = 512LL * 1024 * 1024;
    req.transferTimeoutMs = m_timeLimitMs;
    req.progress = [this](qint64 received, qint64 total) {
        if (m_terminated)
            return;
        iallsize = total;
        const int percent = ProgressPercent(received, total);
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            emit progress(percent);
        }
    };
    m_request = HttpTransport::instance()->start(req, this, [this](const HttpResult &reply) {
        m_request = 0;
        if (m_terminated)
            return;
        if (!reply.succeeded()) {
            end();
            return;
        }
        QSaveFile out(_SavePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(reply.body) != reply.body.size() ||
            !out.commit()) {
            end();
            return;
        }
        Unpack mode = _bUnZip;
        if (mode == Unpack::ByExtension)
            mode = RightOfLast(QFileInfo(_SavePath).fileName(), QLatin1Char('.'), QString())
                               .toLower() == QLatin1String("zip")
                       ? Unpack::Unzip
                       : Unpack::Keep;
        if (mode == Unpack::Unzip) {
            // Files unpacked here replace the updater itself: only an
            // archive signed with the trusted key is unpacked.
            const PackageCheck check =
                m_archiveKey.isEmpty() ? PackageCheck{} : CheckPackage(_SavePath, m_archiveKey);
            if (!check.ok()) {
                qWarning("Corvena: %s not unpacked: %s", qPrintable(_SavePath),
                         m_archiveKey.isEmpty() ? "this build has no update key"
                                                : qPrintable(check.detail));
                QFile::remove(_SavePath);
                end();
                return;
            }
            const QDir dir = QFileInfo(_SavePath).absoluteDir();
            for (const PackageFile &pf : check.files) {
                const QString path = dir.filePath(pf.path);
                QDir().mkpath(QFileInfo(path).absolutePath());
                QSaveFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(pf.data) != pf.data.size() ||
                    !f.commit()) {
                    end();
                    return;
                }
                QFile::setPermissions(path, pf.permissions);
            }
            QFile::remove(_SavePath);
        }
        iStat = 2;
        end();
    });
}

TAutoUpdate::TAutoUpdate(const TUpDateInfo &info, const QString &dir, QObject *parent)
    : QObject(parent), _upInfo(info), appDir(AddSlash(dir)), m_archiveKey(BuiltInUpdateKey())
{
}

void TAutoUpdate::post(UpState code, int value)
{
    emit stateChanged(code, value);
}

void TAutoUpdate::StartWork()
{
    if (!_upInfo.isplayer)
        return;
    auto *down = new TDownIdHttp(_upInfo.PlayerUrl, appDir + QLatin1String(PackageFileName),
                                 TDownIdHttp::Unpack::Keep, this);
    objdown = down;
    connect(down, &TDownIdHttp::progress, this,
            [this](int percent) { post(UpState::Progress, percent); });
    connect(down, &TDownIdHttp::finished, this, [this, down] { PlayerDownDone(down); });
    down->start();
}

void TAutoUpdate::PlayerDownDone(TDownIdHttp *down)
{
    const qint8 stat = down->iStat;
    down->deleteLater();
    if (stat != 2) {
        post(UpState::NotCompleted);
        return;
    }
    const QString saved = appDir + QLatin1String(PackageFileName);
    if (!QFileInfo::exists(saved) || FileSizeOf(saved) < MinPackageSize) {
        post(UpState::Failed);
        return;
    }
    if (!_upInfo.isupdate) {
        post(UpState::HandOver);
        return;
    }
    auto *next = new TDownIdHttp(_upInfo.UpdateUrl, appDir + QLatin1String(UpdaterFilesName),
                                 TDownIdHttp::Unpack::Unzip, this);
    next->setArchiveKey(m_archiveKey);
    objdown = next;
    connect(next, &TDownIdHttp::progress, this,
            [this](int percent) { post(UpState::Progress, percent); });
    connect(next, &TDownIdHttp::finished, this, [this, next] {
        next->deleteLater();
        UpdateDownDone();
    });
    next->start();
}

void TAutoUpdate::UpdateDownDone()
{
    // The updater files are an extra: the hand-over goes on without them.
    post(UpState::HandOver);
}
