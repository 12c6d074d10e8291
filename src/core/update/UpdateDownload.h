#pragma once

#include "UpdatePackage.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QThread;

// One update: what is to be fetched.
struct UpdateSources {
    bool hasClientPackage = false; // a client package is to be fetched
    QString clientPackageUrl;      // its address
    bool hasUpdaterFiles = false;  // updater files are to be fetched as well
    QString updaterFilesUrl;       // their address
};

// The state codes an update reports to the main window.
enum class UpdateState {
    NotCompleted = 0, // the package download did not complete
    Started = 1,      // an update starts: the upgrading window appears
    Progress = 2,     // value: percent 0..100, or -1 when the size is not known
    Failed = 4,       // the package is missing or too small
    HandOver = 5,     // hand over to the updater
    Refused = 6,      // the package downloaded but did not pass the client's check
};

// A package must be at least this large to be installed.
inline constexpr qint64 MinPackageSize = 102400;
inline constexpr char PackageFileName[] = "update.zip";
inline constexpr char UpdaterFilesName[] = "up.zip";
inline constexpr char UpLogName[] = "uplog.txt";
// Written beside the package when the user agreed to install it unsigned:
// the SHA-256 (hex) of the package agreed to.
inline constexpr char UnsignedConsentName[] = "upconsent.txt";
// SHA-256 (hex) of every package the client or the updater refused, one a
// line: such a package is never handed over again, across restarts.
inline constexpr char RefusedPackagesName[] = "uprefused.txt";
// Left by the updater when it did not install a package: the message for
// the user (UTF-8). The client shows it at its next start and removes it.
inline constexpr char UpdateResultName[] = "upresult.txt";

// The directory the updates install into: where the running program is,
// whatever --appdir says (the data directory is appDirectory()).
QString updateInstallDir();
// Seam for tests: another program directory; empty: the real one.
void setUpdateInstallDir(const QString &dir);

// Whether the package with this SHA-256 (hex), or any package of this
// version, was refused before, by the list in dataDir.
bool isRefusedPackage(const QString &dataDir, const QByteArray &sha256,
                      const QString &version = QString());
// Adds it to that list.
bool rememberRefusedPackage(const QString &dataDir, const QByteArray &sha256);
// Adds a whole version to that list: for a failed install whose package
// hash is not known (an older updater's journal).
bool rememberRefusedVersion(const QString &dataDir, const QString &version);
// Remembers the package of an install whose new client failed: by its hash,
// else by its version. False when neither is known.
bool rememberFailedInstall(const QString &dataDir, const QByteArray &sha256,
                           const QString &version);

// Whether the download would fetch address: http or https, the scheme in
// any case.
bool isDownloadAddress(const QString &address);
// received / total as a whole percent (halves to the even one), 0..100;
// -1 when the total is not known.
int progressPercent(qint64 received, qint64 total);
// "uplog.txt" in dir: one line holding exeName, in the locale's 8-bit
// encoding, ended by CR LF, replacing any earlier one. `error` says why not.
bool writeUpLog(const QString &dir, const QString &exeName, QString *error = nullptr);

// One download: GET an address (redirects followed), write the body to a
// file once the transfer has ended, unpack it when asked.
class FileDownload : public QObject {
    Q_OBJECT
public:
    enum class Unpack : qint8 { ByExtension = 0, Keep = 1, Unzip = 2 };
    FileDownload(const QString &url, const QString &savePath, Unpack mode,
                 QObject *parent = nullptr);
    ~FileDownload() override;
    // Starts the transfer from the event loop.
    void start();
    // Stops the transfer; nothing more is written.
    void terminate();

    // The key an archive to unpack must be signed with; unpacking refuses
    // archives that do not verify, and everything when the key is empty.
    void setArchiveKey(const QByteArray &key) { m_archiveKey = key; }
    // What an archive to unpack must be (role, newer than), and where its
    // files go (default: beside the saved archive).
    void setArchiveWanted(const PackageWanted &wanted) { m_wanted = wanted; }
    void setUnpackDir(const QString &dir) { m_unpackDir = dir; }
    // Longest time the whole transfer may take.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    QString url;
    QString savePath;
    Unpack unpackMode;
    qint64 totalSize = -1; // size announced by the server; -1 when none
    qint8 status = 0;      // 0 nothing completed, 2 completed

signals:
    // percent 0..100, or -1 while the size is not known.
    void progress(int percent);
    // The download has ended; status tells how.
    void finished();

private:
    void run();
    void end();
    void unpack();

    QByteArray m_archiveKey;
    PackageWanted m_wanted{PackageRole::Updater, {}, {}};
    QString m_unpackDir;
    QThread *m_worker = nullptr;
    int m_timeLimitMs = 30 * 60 * 1000;
    quint64 m_request = 0;
    bool m_terminated = false;
    bool m_ended = false;
    int m_lastPercent = -2;
};

// The update driver: package download, size check, updater files, then the
// hand-over code. Reports every state by stateChanged.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    UpdateDownload(const UpdateSources &info, const QString &appDir, QObject *parent = nullptr);
    ~UpdateDownload() override;
    void start();
    void setArchiveKey(const QByteArray &key) { m_archiveKey = key; }
    // The version of the running client: a package must be newer.
    void setClientVersion(const QString &version) { m_clientVersion = version; }
    // Why the last package was refused (UpdateState::Refused), and whether it
    // had been refused before (then nothing more is said).
    QString refusal() const { return m_refusal; }
    bool refusedBefore() const { return m_refusedBefore; }
    // SHA-256 (hex) of the package as it was checked.
    QByteArray packageSha256() const { return m_packageSha256; }

    UpdateSources sources;
    QString appDir; // with a trailing "/"
    QPointer<FileDownload> currentDownload;

signals:
    void stateChanged(UpdateState code, int value);

private:
    void onPackageDownloaded(FileDownload *download);
    void onUpdaterFilesDownloaded();
    void downloadUpdaterFiles();
    void post(UpdateState code, int value = 0);

    QByteArray m_archiveKey;
    QString m_clientVersion;
    QString m_refusal;
    bool m_refusedBefore = false;
    QByteArray m_packageSha256;
    QThread *m_worker = nullptr;
};
