#include "UpdateDownload.h"
#include "InstallJournal.h"
#include "InstallLock.h"

#include "UpdatePackage.h"
#include "VersionCheck.h"
#include "core/service/HttpTransport.h"
#include "core/settings/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QMutex installDirLock;
QString installDirOverride;

QString refusedListPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QLatin1String(RefusedPackagesName));
}

QList<QByteArray> refusedList(const QString &dataDir)
{
    QFile f(refusedListPath(dataDir));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> list;
    // Bounded: the list only ever holds a few lines of 64 digits.
    for (const QByteArray &line : f.read(256 * 1024).split('\n'))
        if (!line.trimmed().isEmpty())
            list.append(line.trimmed().toLower());
    return list;
}

// Checks an archive of updater files and installs it into dir the way the
// updater installs the client: staged, then swapped in under the install
// lock and a journal with a backup, so a refusal, a failure or a crash
// part-way leaves the old files (the next start undoes an open journal).
// Runs off the GUI thread. Empty when done, else why not.
QString unpackUpdaterFiles(const QString &zipPath, const QByteArray &key,
                           const PackageWanted &wanted, const QString &dir)
{
    if (key.isEmpty())
        return QStringLiteral("this build has no update key");
    PackageCheck check = checkPackage(zipPath, key, wanted);
    if (!check.ok())
        return check.detail;
    InstallLock lock;
    if (lock.lock(dir, false) == InstallLock::Result::Busy)
        return QStringLiteral("an update is being installed");
    bool damaged = false;
    // Its backup is still needed: installing here would remove it.
    if (InstallJournal::read(dir, &damaged) || damaged)
        return QStringLiteral("an earlier install is still open");
    const QDir target(dir);
    const QString staging = target.filePath(QLatin1String(UpdaterStagingFolderName));
    QDir(staging).removeRecursively();
    unpackPackage(zipPath, check,
                  [&](const ManifestEntry &e) { return QDir(staging).filePath(e.path); });
    QString failure = check.ok() ? QString() : check.detail;
    const QString backup = target.filePath(QLatin1String(BackupFolderName));
    if (failure.isEmpty()) {
        QDir(backup).removeRecursively();
        // What stayed of it would be "restored" by an undo.
        if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
            failure = QStringLiteral("the old backup %1 cannot be removed").arg(backup);
    }
    InstallJournal journal;
    for (const ManifestEntry &e : std::as_const(check.manifest.files)) {
        const QFileInfo to(target.filePath(e.path));
        journal.files.append({e.path, to.exists() || to.isSymLink()});
    }
    if (failure.isEmpty() && !journal.write(dir))
        failure = QStringLiteral("the journal cannot be written");
    else if (failure.isEmpty()) {
        failure = swapStagedFiles(dir, staging, journal);
        // Taken back whole; a journal that could not be undone stays for
        // the next start.
        if (failure.isEmpty() ||
            undoInstall(dir, journal, {}).outcome != InstallRecovery::Outcome::UndoFailed)
            InstallJournal::remove(dir);
    }
    QDir(staging).removeRecursively();
    return failure;
}

// A line of the list that refuses every package of a version; never a hash.
QByteArray refusedVersionEntry(const QString &version)
{
    return "version " + version.trimmed().toLower().toUtf8();
}

bool rememberRefused(const QString &dataDir, const QByteArray &entry)
{
    QList<QByteArray> list = refusedList(dataDir);
    if (list.contains(entry))
        return true;
    list.append(entry);
    // The latest hundred are plenty: a server offers one package at a time.
    while (list.size() > 100)
        list.removeFirst();
    QSaveFile f(refusedListPath(dataDir));
    return f.open(QIODevice::WriteOnly) && f.write(list.join('\n') + '\n') > 0 && f.commit();
}

} // namespace

QString updateInstallDir()
{
    {
        QMutexLocker lock(&installDirLock);
        if (!installDirOverride.isEmpty())
            return installDirOverride;
    }
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

void setUpdateInstallDir(const QString &dir)
{
    QMutexLocker lock(&installDirLock);
    installDirOverride = dir.isEmpty() ? QString() : withTrailingSlash(QDir(dir).absolutePath());
}

bool isRefusedPackage(const QString &dataDir, const QByteArray &sha256, const QString &version)
{
    const QList<QByteArray> list = refusedList(dataDir);
    return (!sha256.isEmpty() && list.contains(sha256.toLower())) ||
           (!version.isEmpty() && list.contains(refusedVersionEntry(version)));
}

bool rememberRefusedPackage(const QString &dataDir, const QByteArray &sha256)
{
    return sha256.isEmpty() ? false : rememberRefused(dataDir, sha256.toLower());
}

bool rememberRefusedVersion(const QString &dataDir, const QString &version)
{
    return version.isEmpty() ? false : rememberRefused(dataDir, refusedVersionEntry(version));
}

bool rememberFailedInstall(const QString &dataDir, const QByteArray &sha256, const QString &version)
{
    return sha256.isEmpty() ? rememberRefusedVersion(dataDir, version)
                            : rememberRefusedPackage(dataDir, sha256);
}

bool isDownloadAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

int progressPercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    // nearbyint rounds halves to the even neighbour in the default mode.
    const double percent = std::nearbyint(double(received) / double(total) * 100.0);
    return int(qBound(0.0, percent, 100.0));
}

bool writeUpLog(const QString &dir, const QString &exeName, QString *error)
{
    QSaveFile f(QDir(dir).filePath(QLatin1String(UpLogName)));
    const QByteArray line = exeName.toLocal8Bit() + "\r\n";
    if (f.open(QIODevice::WriteOnly) && f.write(line) == line.size() && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

FileDownload::FileDownload(const QString &url, const QString &savePath, Unpack mode,
                           QObject *parent)
    : QObject(parent), url(url), savePath(savePath), unpackMode(mode),
      m_archiveKey(builtInUpdateKey())
{
}

FileDownload::~FileDownload()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    // The transfer reports its progress to this object: it must not run on
    // once the object is gone (its owner closed in the middle of a download).
    if (m_request)
        HttpTransport::instance()->cancel(m_request);
}

void FileDownload::start()
{
    QMetaObject::invokeMethod(this, &FileDownload::run, Qt::QueuedConnection);
}

void FileDownload::terminate()
{
    m_terminated = true;
    if (m_request) {
        HttpTransport::instance()->cancel(m_request);
        m_request = 0;
    }
    end();
}

void FileDownload::end()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
}

void FileDownload::run()
{
    if (m_terminated || m_ended)
        return;
    // Only web addresses are fetched; the scheme may be written in any case.
    if (!isDownloadAddress(url)) {
        end();
        return;
    }
    HttpRequest req;
    req.url = QUrl(url, QUrl::TolerantMode).toEncoded();
    req.followRedirects = true;
    req.maxBytes = 512LL * 1024 * 1024;
    req.transferTimeoutMs = m_timeLimitMs;
    req.progress = [this](qint64 received, qint64 total) {
        if (m_terminated)
            return;
        totalSize = total;
        const int percent = progressPercent(received, total);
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
        QSaveFile out(savePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(reply.body) != reply.body.size() ||
            !out.commit()) {
            end();
            return;
        }
        Unpack mode = unpackMode;
        if (mode == Unpack::ByExtension)
            mode = textAfterLast(QFileInfo(savePath).fileName(), QLatin1Char('.'), QString())
                               .toLower() == QLatin1String("zip")
                       ? Unpack::Unzip
                       : Unpack::Keep;
        if (mode == Unpack::Unzip) {
            unpack();
            return;
        }
        status = 2;
        end();
    });
}

void FileDownload::unpack()
{
    // Checking and unpacking read the whole archive: not on the GUI thread.
    auto failure = std::make_shared<QString>();
    const QString zipPath = savePath;
    const QByteArray key = m_archiveKey;
    const PackageWanted wanted = m_wanted;
    const QString dir = m_unpackDir.isEmpty() ? QFileInfo(savePath).absolutePath() : m_unpackDir;
    m_worker = QThread::create([=] { *failure = unpackUpdaterFiles(zipPath, key, wanted, dir); });
    connect(m_worker, &QThread::finished, this, [this, failure] {
        m_worker->deleteLater();
        m_worker = nullptr;
        QFile::remove(savePath);
        if (m_terminated)
            return;
        if (!failure->isEmpty()) {
            // Files unpacked here replace the updater itself: only an archive
            // signed with the trusted key, for the updater and newer.
            qWarning("Corvena: %s not unpacked: %s", qPrintable(savePath), qPrintable(*failure));
            end();
            return;
        }
        status = 2;
        end();
    });
    m_worker->start();
}

UpdateDownload::UpdateDownload(const UpdateSources &info, const QString &dir, QObject *parent)
    : QObject(parent), sources(info), appDir(withTrailingSlash(dir)),
      m_archiveKey(builtInUpdateKey())
{
}

UpdateDownload::~UpdateDownload()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void UpdateDownload::post(UpdateState code, int value)
{
    emit stateChanged(code, value);
}

void UpdateDownload::start()
{
    if (!sources.hasClientPackage)
        return;
    auto *download =
        new FileDownload(sources.clientPackageUrl, appDir + QLatin1String(PackageFileName),
                         FileDownload::Unpack::Keep, this);
    currentDownload = download;
    connect(download, &FileDownload::progress, this,
            [this](int percent) { post(UpdateState::Progress, percent); });
    connect(download, &FileDownload::finished, this,
            [this, download] { onPackageDownloaded(download); });
    download->start();
}

void UpdateDownload::onPackageDownloaded(FileDownload *download)
{
    const qint8 status = download->status;
    download->deleteLater();
    if (status != 2) {
        post(UpdateState::NotCompleted);
        return;
    }
    const QString saved = appDir + QLatin1String(PackageFileName);
    if (!QFileInfo::exists(saved) || fileSize(saved) < MinPackageSize) {
        post(UpdateState::Failed);
        return;
    }
    // The package is checked here before the client ends for it: one that
    // is not signed, not for this client or not newer never makes it quit.
    struct Outcome {
        QByteArray sha;
        PackageCheck check;
    };
    auto outcome = std::make_shared<Outcome>();
    const QByteArray key = m_archiveKey;
    const PackageWanted wanted{PackageRole::Client, m_clientVersion, {}};
    m_worker = QThread::create([=] {
        outcome->sha = fileSha256Hex(saved);
        outcome->check = verifyPackage(saved, key, wanted);
    });
    connect(m_worker, &QThread::finished, this, [this, outcome, saved] {
        m_worker->deleteLater();
        m_worker = nullptr;
        m_packageSha256 = outcome->sha;
        m_refusedBefore = isRefusedPackage(appDir, outcome->sha, outcome->check.manifest.version);
        if (m_refusedBefore || !outcome->check.ok()) {
            m_refusal = m_refusedBefore ? QStringLiteral("refused before") : outcome->check.detail;
            if (!m_refusedBefore && outcome->check.refused())
                rememberRefusedPackage(appDir, outcome->sha);
            QFile::remove(saved);
            post(UpdateState::Refused);
            return;
        }
        if (!sources.hasUpdaterFiles) {
            post(UpdateState::HandOver);
            return;
        }
        downloadUpdaterFiles();
    });
    m_worker->start();
}

void UpdateDownload::downloadUpdaterFiles()
{
    auto *next = new FileDownload(sources.updaterFilesUrl, appDir + QLatin1String(UpdaterFilesName),
                                  FileDownload::Unpack::Unzip, this);
    next->setArchiveKey(m_archiveKey);
    // The updater files go beside the updater, which is beside the program,
    // and must be newer than the updater there.
    const QString installDir = updateInstallDir();
    const QString updater = installDir + QLatin1String(UpdaterFileName);
    next->setArchiveWanted(
        {PackageRole::Updater, QFileInfo(updater).isFile() ? fileVersion(updater) : QString(), {}});
    next->setUnpackDir(installDir);
    currentDownload = next;
    connect(next, &FileDownload::progress, this,
            [this](int percent) { post(UpdateState::Progress, percent); });
    connect(next, &FileDownload::finished, this, [this, next] {
        next->deleteLater();
        onUpdaterFilesDownloaded();
    });
    next->start();
}

void UpdateDownload::onUpdaterFilesDownloaded()
{
    // The updater files are an extra: the hand-over goes on without them.
    post(UpdateState::HandOver);
}
