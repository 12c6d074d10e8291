#include "Installer.h"
#include "SimServer.h"
#include "core/Global.h"
#include "update/AutoUpdate.h"
#include "update/UpdatePackage.h"
#include "update/VersionCheck.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The whole road with the real programs in a temporary application
// directory: the stand-in offers 1.8, the client downloads it and hands
// over, the updater installs it and starts the client again.
class TestUpdateEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installsTheNewVersion();
    void tamperedPackageIsRefused();

private:
    // Starts the 1.7 client and waits until it has handed over and ended.
    void runClientUntilHandOver();
    // The versions the clients have asked with, in order.
    QStringList askedVersions() const;
    QString log() const;

    sim::SimServer server;
    std::unique_ptr<QTemporaryDir> dir;
    QString exe;
};

void TestUpdateEndToEnd::initTestCase()
{
    if (BuiltInUpdateKey().toHex() != QByteArray(SIM_TEST_PUBKEY))
        QSKIP("this build does not trust the stand-in's test key");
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
    QCOMPARE(GetFileVer(exe), QStringLiteral("1.7.0.0"));
    server.clearRequests();
    sim::clearUpdateOffers(server);
}

void TestUpdateEndToEnd::cleanup()
{
    // The client the updater started is not our child: end it by its path.
    KillProcess(exe);
    QTRY_VERIFY_WITH_TIMEOUT(!IsExecutableRunning(exe), 10000);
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
    QFile f(dir->filePath(UpdaterLogName));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TestUpdateEndToEnd::runClientUntilHandOver()
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The first start's desktop entry goes here, not on the real desktop.
    QVERIFY(QDir().mkpath(dir->filePath("home/Desktop")));
    env.insert("HOME", dir->filePath("home"));
    env.remove("CORVENA_APPDIR");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(exe, {"--hosts", server.host()});
    QVERIFY(client.waitForStarted());
    // It asks, downloads, starts the updater and ends itself.
    bool ended = false;
    QTRY_VERIFY_WITH_TIMEOUT((ended = client.state() == QProcess::NotRunning), 60000);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(askedVersions().value(0), QStringLiteral("1.7"));
    QVERIFY(server.requestsFor("version.aspx").first().query.contains("update"));
}

void TestUpdateEndToEnd::installsTheNewVersion()
{
    sim::offerUpdate(server, {"1.7", "corvena-next.zip", "updater-files.zip", -1});
    runClientUntilHandOver();
    // The updater installs and starts the client, which reports 1.8.
    QTRY_VERIFY_WITH_TIMEOUT(askedVersions().contains("1.8"), 60000);
    QCOMPARE(GetFileVer(exe), QStringLiteral("1.8.0.0"));
    QVERIFY(IsExecutableRunning(exe));
    const QString backup = dir->filePath(QString(BackupFolderName) + "/corvena");
    QCOMPARE(GetFileVer(backup), QStringLiteral("1.7.0.0"));
    QVERIFY2(log().contains("update installed"), qPrintable(log()));
    // The updater files came with it, in their folder; nothing is left over.
    QVERIFY(QFileInfo::exists(dir->filePath("updater-notes/readme.txt")));
    for (const char *left : {PackageFileName, UpLogName, UpdaterFilesName, UpdateResultName})
        QVERIFY2(!QFileInfo::exists(dir->filePath(left)), left);
}

void TestUpdateEndToEnd::tamperedPackageIsRefused()
{
    sim::offerUpdate(server, {"1.7", "tampered.zip", "", 1});
    runClientUntilHandOver();
    // The old client comes back, tells the user (and takes the note away).
    QTRY_VERIFY_WITH_TIMEOUT(askedVersions().size() >= 2, 60000);
    QCOMPARE(askedVersions(), (QStringList{"1.7", "1.7"}));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir->filePath(UpdateResultName)), 20000);
    QCOMPARE(GetFileVer(exe), QStringLiteral("1.7.0.0"));
    QVERIFY(IsExecutableRunning(exe));
    QVERIFY2(log().contains("package refused"), qPrintable(log()));
    QVERIFY(!QFileInfo::exists(dir->filePath(PackageFileName)));
}

QTEST_GUILESS_MAIN(TestUpdateEndToEnd)
#include "tst_update_e2e.moc"
