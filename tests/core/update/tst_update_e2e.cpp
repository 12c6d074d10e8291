#include "Installer.h"
#include "SimServer.h"
#include "core/settings/AppPaths.h"
#include "core/update/InstallJournal.h"
#include "core/update/UpdateDownload.h"
#include "core/update/UpdatePackage.h"
#include "core/update/VersionCheck.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <signal.h>
#include <unistd.h>

// The whole road with the real programs in a temporary application
// directory: the stand-in offers 1.8, the client downloads it and hands
// over, the updater installs it and starts the client again.
class TestUpdateEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installsTheNewVersion_data();
    void installsTheNewVersion();
    void aNewClientThatCrashesIsUndone();
    void anUnconfirmedNewClientIsUndoneAtItsNextStart();
    void refusedWithoutEnding_data();
    void refusedWithoutEnding();

private:
    // Starts the 1.7 client (with its data in dataDir when given).
    void startClient(QProcess &client, const QString &dataDir);
    // Starts it and waits until it has handed over and ended.
    void runClientUntilHandOver(const QString &dataDir);
    // The versions the clients have asked with, in order.
    QStringList askedVersions() const;
    QString log() const;

    sim::SimServer server;
    std::unique_ptr<QTemporaryDir> dir;
    QString exe;
};

void TestUpdateEndToEnd::initTestCase()
{
    QVERIFY(server.start());
    sim::setPackageDir(server, QStringLiteral(SIM_PACKAGE_DIR));
}

void TestUpdateEndToEnd::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    exe = dir->filePath("corvena");
    QVERIFY(QFile::copy(QStringLiteral(CLIENT_EXE), exe));
    QVERIFY(QFile::copy(QStringLiteral(UPDATER_EXE), dir->filePath(UpdaterFileName)));
    QCOMPARE(fileVersion(exe), QStringLiteral("1.7.0.0"));
    server.clearRequests();
    sim::clearUpdateOffers(server);
}

namespace {

// Our processes whose program lies in `dir` (also a program replaced on disk
// since it started, which /proc names "... (deleted)").
QList<pid_t> processesIn(const QString &dir)
{
    QList<pid_t> found;
    // /proc names the canonical path of a program.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty())
        return found;
    const QString prefix = canonical + QLatin1Char('/');
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const pid_t pid = pid_t(e.toInt(&ok));
        if (!ok || pid == ::getpid())
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(e));
        if (exe.startsWith(prefix))
            found.append(pid);
    }
    return found;
}

} // namespace

void TestUpdateEndToEnd::cleanup()
{
    // The updater and the client it started are not our children: each is
    // asked to end by its path and must go. The updater first: it answers the
    // end of a client it is waiting for by putting the old one back and
    // starting that.
    for (const QString &program : {dir->filePath(UpdaterFileName), exe}) {
        terminateProcesses(program);
        QTRY_VERIFY_WITH_TIMEOUT(!isExecutableRunning(program), 10000);
    }
    // A program of the directory started meanwhile would outlive the test
    // (and keep ctest waiting on its output): it is ended too, and said.
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    while (quiet.elapsed() < 1000 && total.elapsed() < 30000) {
        const QList<pid_t> running = processesIn(dir->path());
        for (const pid_t pid : running) {
            qWarning("a program of the test directory still ran after the test: pid %d", int(pid));
            ::kill(pid, SIGKILL);
        }
        if (!running.isEmpty())
            quiet.restart();
        QTest::qWait(50);
    }
    QVERIFY2(processesIn(dir->path()).isEmpty(), "a program of the test directory kept running");
}

QStringList TestUpdateEndToEnd::askedVersions() const
{
    QStringList versions;
    for (const sim::LoggedRequest &r : server.requestsFor("version.aspx"))
        versions << QUrlQuery(r.query)
                        .queryItemValue("sign", QUrl::FullyDecoded)
                        .section('|', 0, 0)
                        .section(',', 1);
    return versions;
}

QString TestUpdateEndToEnd::log() const
{
    QFile f(QFileInfo::exists(dir->filePath("data"))
                ? dir->filePath(QString("data/") + UpdaterLogName)
                : dir->filePath(UpdaterLogName));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TestUpdateEndToEnd::startClient(QProcess &client, const QString &dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The first start's desktop entry goes here, not on the real desktop.
    QVERIFY(QDir().mkpath(dir->filePath("home/Desktop")));
    env.insert("HOME", dir->filePath("home"));
    env.remove("CORVENA_APPDIR");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--hosts", server.host()};
    if (!dataDir.isEmpty())
        args << "--appdir" << dataDir;
    client.start(exe, args);
    QVERIFY(client.waitForStarted());
}

void TestUpdateEndToEnd::runClientUntilHandOver(const QString &dataDir)
{
    QProcess client;
    startClient(client, dataDir);
    // It asks, downloads, starts the updater and ends itself.
    bool ended = false;
    QTRY_VERIFY_WITH_TIMEOUT((ended = client.state() == QProcess::NotRunning), 60000);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(askedVersions().value(0), QStringLiteral("1.7"));
    QVERIFY(server.requestsFor("version.aspx").first().query.contains("update"));
}

void TestUpdateEndToEnd::installsTheNewVersion_data()
{
    QTest::addColumn<bool>("apart");
    QTest::newRow("data beside the program") << false;
    QTest::newRow("--appdir elsewhere") << true;
}

void TestUpdateEndToEnd::installsTheNewVersion()
{
    QFETCH(bool, apart);
    const QString data = apart ? dir->filePath("data") : dir->path();
    sim::offerUpdate(server, {"1.7", "corvena-next.zip", "updater-files.zip", -1});
    runClientUntilHandOver(apart ? data : QString());
    // The updater installs and starts the client, which reports 1.8.
    QTRY_VERIFY_WITH_TIMEOUT(askedVersions().contains("1.8"), 60000);
    QCOMPARE(fileVersion(exe), QStringLiteral("1.8.0.0"));
    QVERIFY(isExecutableRunning(exe));
    QVERIFY2(log().contains("update installed"), qPrintable(log()));
    // The updater files came with it, in their folder beside the program;
    // nothing is left over, and the new client, once up, closed the journal
    // and let the backup go.
    QVERIFY(QFileInfo::exists(dir->filePath("updater/readme.txt")));
    for (const char *left : {PackageFileName, UpLogName, UpdaterFilesName, UpdateResultName})
        QVERIFY2(!QFileInfo::exists(QDir(data).filePath(left)), left);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir->filePath(JournalFileName)), 40000);
    // The backup goes right after the journal.
    QTRY_VERIFY(!QFileInfo::exists(dir->filePath(BackupFolderName)));
    QTRY_VERIFY2(log().contains("the new client has started"), qPrintable(log()));
    // Its work done, the updater ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!isExecutableRunning(dir->filePath(UpdaterFileName)), 30000);
    if (apart)
        QVERIFY(!QFileInfo::exists(QDir(data).filePath("corvena")));
}

void TestUpdateEndToEnd::aNewClientThatCrashesIsUndone()
{
    // A genuine, signed 1.8 whose client aborts as soon as it starts.
    const QString package = "corvena-crashes.zip";
    sim::offerUpdate(server, {"", package, "", -1});
    runClientUntilHandOver(QString());
    // The updater installs it, sees the new client die before its window
    // came up, puts 1.7 back whole and starts it: it asks as 1.7 again.
    QTRY_COMPARE_WITH_TIMEOUT(askedVersions().size(), 2, 60000);
    QCOMPARE(askedVersions(), QStringList({"1.7", "1.7"}));
    QCOMPARE(fileVersion(exe), QStringLiteral("1.7.0.0"));
    QVERIFY(QFileInfo(exe).isExecutable());
    QVERIFY(!QFileInfo::exists(dir->filePath("corvena-data.bin")));
    QVERIFY(!QFileInfo::exists(dir->filePath(JournalFileName)));
    QVERIFY2(log().contains("old version restored"), qPrintable(log()));
    QVERIFY(isRefusedPackage(dir->path(), fileSha256Hex(QString(SIM_PACKAGE_DIR "/") + package)));
    // Still offered, the package is fetched once more, found refused before
    // and dropped: the old client keeps running.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsFor(package).size(), 2, 60000);
    QTest::qWait(2000);
    QVERIFY(isExecutableRunning(exe));
    QCOMPARE(fileVersion(exe), QStringLiteral("1.7.0.0"));
    QVERIFY(!QFileInfo::exists(dir->filePath(UpLogName)));
}

// The updater was gone (killed, or it gave up waiting) when the new client
// died twice before its window came up; the user starts it again.
void TestUpdateEndToEnd::anUnconfirmedNewClientIsUndoneAtItsNextStart()
{
    QVERIFY(QFile::remove(exe));
    QVERIFY(QFile::copy(QStringLiteral(NEXT_CLIENT_EXE), exe));
    QVERIFY(QDir().mkpath(dir->filePath(BackupFolderName)));
    QVERIFY(QFile::copy(QStringLiteral(CLIENT_EXE),
                        dir->filePath(QString(BackupFolderName) + "/corvena")));
    InstallJournal journal;
    journal.state = InstallJournal::State::Swapped;
    journal.files.append({"corvena", true});
    journal.sha256 = QByteArray(64, 'a');
    journal.starts = 2;
    QVERIFY(journal.write(dir->path()));
    QProcess client;
    startClient(client, QString());
    // The 1.8 program puts 1.7 back and hands over to it at once.
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(askedVersions(), QStringList{"1.7"}, 60000);
    QCOMPARE(fileVersion(exe), QStringLiteral("1.7.0.0"));
    QVERIFY(isExecutableRunning(exe));
    QVERIFY(!QFileInfo::exists(dir->filePath(JournalFileName)));
    QVERIFY(isRefusedPackage(dir->path(), journal.sha256));
}

void TestUpdateEndToEnd::refusedWithoutEnding_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("changed after signing") << "tampered.zip";
    QTest::newRow("the version that runs") << "corvena-same.zip";
    QTest::newRow("an older version") << "corvena-older.zip";
    QTest::newRow("a client package as the updater's files") << "updater-as-client";
}

void TestUpdateEndToEnd::refusedWithoutEnding()
{
    QFETCH(QString, package);
    if (package == "updater-as-client")
        sim::offerUpdate(server, {"1.7", "corvena-next.zip", "corvena-next.zip", 1});
    else
        sim::offerUpdate(server, {"1.7", package, "", 1});
    QProcess client;
    startClient(client, QString());
    const QString name = package == "updater-as-client" ? "corvena-next.zip" : package;
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor(name).isEmpty(), 60000);
    if (package == "updater-as-client") {
        // The client's package is taken; the archive of updater files is a
        // client package and is not unpacked: the hand-over goes on without it.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsFor(name).size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(askedVersions().contains("1.8"), 60000);
        QCOMPARE(fileVersion(dir->filePath(UpdaterFileName)), QStringLiteral("1.1.0.0"));
        // The updater installed 1.8 over the 1.7 client: nothing had been
        // unpacked over it (a 1.8 there would not have been replaced).
        QVERIFY2(log().contains("update installed"), qPrintable(log()));
        // The new client confirms its start and the updater ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir->filePath(JournalFileName)), 40000);
        QTRY_VERIFY_WITH_TIMEOUT(!isExecutableRunning(dir->filePath(UpdaterFileName)), 30000);
        return;
    }
    // Checked and refused by the client itself: it keeps running (its
    // message box waits for the user) and the updater never starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir->filePath(RefusedPackagesName)), 30000);
    QTest::qWait(1000);
    QCOMPARE(client.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(dir->filePath(UpdaterLogName)));
    QVERIFY(!QFileInfo::exists(dir->filePath(PackageFileName)));
    QVERIFY(isRefusedPackage(dir->path(), fileSha256Hex(QString(SIM_PACKAGE_DIR "/") + package)));
    QCOMPARE(fileVersion(exe), QStringLiteral("1.7.0.0"));
    client.kill();
    client.waitForFinished();
}
QTEST_GUILESS_MAIN(TestUpdateEndToEnd)
#include "tst_update_e2e.moc"
