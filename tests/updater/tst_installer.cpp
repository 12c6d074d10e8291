#include "../core/update/UpdateFixture.h"
#include "Installer.h"
#include "core/update/InstallLock.h"
#include "core/update/UpdateDownload.h"

#include <QElapsedTimer>
#include <QtTest>

// The updater's work: checking, replacing with a backup, rolling back.
class TestInstaller : public QObject {
    Q_OBJECT
private slots:
    void init();
    void installsAndKeepsBackup();
    void refused_data();
    void refused();
    void rollsBackWhenAFileCannotBePlaced();
    void aRestoreThatFailsSaysWhere();
    void unfinishedInstallStillRestartsTheClient_data();
    void unfinishedInstallStillRestartsTheClient();
    void aLocalWriteErrorIsNotARefusal();
    void anOldBackupThatStaysStopsTheInstall();
    void aClientStartedMeanwhileLeavesTheInstallAlone_data();
    void aClientStartedMeanwhileLeavesTheInstallAlone();
    void theNewClientsFirstStart_data();
    void theNewClientsFirstStart();
    void anUnconfirmedStartIsUndoneAtTheNext_data();
    void anUnconfirmedStartIsUndoneAtTheNext();
    void anUndoCutShortIsFinishedByTheNextStart_data();
    void anUndoCutShortIsFinishedByTheNextStart();
    void onlyTheInstalledVersionConfirms_data();
    void onlyTheInstalledVersionConfirms();
    void aFailedUndoKeepsItsBackupAndJournal();
    void theClientsRecoveryHoldsTheLock_data();
    void theClientsRecoveryHoldsTheLock();
    void aFailureWithoutHashRefusesTheVersion_data();
    void aFailureWithoutHashRefusesTheVersion();
    void modesAreTheSignedOnes();
    void programAndDataDirectoriesApart();
    void unsignedNeedsTheUsersConsent_data();
    void unsignedNeedsTheUsersConsent();
    void waitsForTheClientToEnd();
    void thisBuildRefusesTheTestKey();
    void nothingWithoutHandOverFile();

private:
    InstallOptions options(const QByteArray &key);
    void handOver(const QList<PackageFile> &files);
    // The same package (the same bytes) handed over again.
    void againHandOver(const QByteArray &package);
    QString log() const { return QString::fromUtf8(readAll(dir->filePath(UpdaterLogName))); }

    std::unique_ptr<QTemporaryDir> dir;
    QStringList started; // "exe args..." of every client start
};

void TestInstaller::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    started.clear();
    // The installed client: an executable and a library beside it.
    QFile exe(dir->filePath("corvena"));
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.write("old client");
    exe.close();
    exe.setPermissions(exe.permissions() | QFile::ExeOwner);
    QFile lib(dir->filePath("libold.so"));
    QVERIFY(lib.open(QIODevice::WriteOnly));
    lib.write("old lib");
}

InstallOptions TestInstaller::options(const QByteArray &key)
{
    InstallOptions o;
    o.appDir = dir->path();
    o.installDir = dir->path();
    o.publicKey = key;
    o.clientArgs = {"--hosts", "127.0.0.1:1"};
    o.isRunning = [](const QString &) { return false; };
    o.startClient = [this](const QString &exe, const QStringList &args) {
        started.append((QStringList{exe} + args).join(' '));
        return true;
    };
    return o;
}

void TestInstaller::handOver(const QList<PackageFile> &files)
{
    QVERIFY(!writePackage(dir->path(), PackageFileName, files).isEmpty());
    QVERIFY(writeUpLog(dir->path(), "corvena"));
}

void TestInstaller::againHandOver(const QByteArray &package)
{
    QFile f(dir->filePath(PackageFileName));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(package) == package.size());
    f.close();
    QVERIFY(writeUpLog(dir->path(), "corvena"));
}

void TestInstaller::installsAndKeepsBackup()
{
    PackageFile exe = fileOf("corvena", "new client");
    exe.permissions |= QFile::ExeOwner;
    handOver(signedPackage({exe, fileOf("plugins/libnew.so", "new lib")}, testPrivateKey()));
    const InstallResult r = runInstall(options(testPublicKey()));
    QCOMPARE(r.outcome, InstallResult::Outcome::Installed);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
    QVERIFY(QFileInfo(dir->filePath("corvena")).isExecutable());
    QCOMPARE(readAll(dir->filePath("plugins/libnew.so")), QByteArray("new lib"));
    QCOMPARE(readAll(dir->filePath("libold.so")), QByteArray("old lib"));
    QCOMPARE(readAll(dir->filePath(QString(BackupFolderName) + "/corvena")),
             QByteArray("old client"));
    // The hand-over files are gone; the client came back with its arguments.
    QVERIFY(!QFileInfo::exists(dir->filePath(PackageFileName)));
    QVERIFY(!QFileInfo::exists(dir->filePath(UpLogName)));
    QVERIFY(!QFileInfo::exists(dir->filePath(UpdateResultName)));
    QCOMPARE(started, QStringList{dir->filePath("corvena") + " --hosts 127.0.0.1:1"});
    QVERIFY2(log().contains("installed corvena") && log().contains("signature good"),
             qPrintable(log()));
    QVERIFY(!QFileInfo::exists(dir->filePath(StagingFolderName)));
    // Closed, and removed by the new client when it starts.
    QVERIFY(InstallJournal::read(dir->path())->state == InstallJournal::State::Swapped);
}

void TestInstaller::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file changed after signing") << "tampered";
    QTest::newRow("another key") << "otherkey";
    QTest::newRow("entry outside") << "outside";
    QTest::newRow("unsigned") << "unsigned";
    QTest::newRow("the version installed") << "same";
    QTest::newRow("an older version") << "older";
    QTest::newRow("an updater package") << "updater";
    QTest::newRow("refused before") << "known";
}

void TestInstaller::refused()
{
    QFETCH(QString, kind);
    QList<PackageFile> files = signedPackage({fileOf("corvena", "new client")}, testPrivateKey());
    if (kind == "tampered")
        files[0].data = "evil client";
    else if (kind == "otherkey")
        files = signedPackage({fileOf("corvena", "new client")}, otherPrivateKey());
    else if (kind == "outside")
        files = signedPackage({fileOf("../corvena", "new client")}, testPrivateKey());
    else if (kind == "unsigned")
        files = signedPackage({fileOf("corvena", "new client")}, {});
    else if (kind == "same") // the old client has no version mark: 1.0.0.0
        files = signedPackage({fileOf("corvena", "new client")}, testPrivateKey(),
                              PackageRole::Client, "1.0");
    else if (kind == "older")
        files = signedPackage({fileOf("corvena", "new client")}, testPrivateKey(),
                              PackageRole::Client, "0.9");
    else if (kind == "updater")
        files = signedPackage({fileOf("corvena", "new client")}, testPrivateKey(),
                              PackageRole::Updater, "1.8");
    handOver(files);
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    if (kind == "known")
        QVERIFY(rememberRefusedPackage(dir->path(), sha));
    const InstallResult r = runInstall(options(testPublicKey()));
    QCOMPARE(r.outcome, InstallResult::Outcome::Refused);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QVERIFY(!QFileInfo::exists(dir->filePath("../corvena")) ||
            readAll(dir->filePath("../corvena")) != "new client");
    // The old client runs again and will tell the user.
    QCOMPARE(started.size(), 1);
    const QString note = QString::fromUtf8(readAll(dir->filePath(UpdateResultName)));
    QVERIFY2(note.contains("升级包校验失败"), qPrintable(note));
    QVERIFY2(log().contains("package refused"), qPrintable(log()));
    QVERIFY(!QFileInfo::exists(dir->filePath(PackageFileName)));
    // Remembered: the client never hands it over again.
    QVERIFY(isRefusedPackage(dir->path(), sha));
    QVERIFY(!QFileInfo::exists(dir->filePath(JournalFileName)));
}

void TestInstaller::rollsBackWhenAFileCannotBePlaced()
{
    // "zz" is a file, so "zz/b" cannot be written, after "corvena" was.
    QFile blocker(dir->filePath("zz"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    handOver(signedPackage(
        {fileOf("corvena", "new client"), fileOf("new.txt", "n"), fileOf("zz/b", "b")},
        testPrivateKey()));
    const InstallResult r = runInstall(options(testPublicKey()));
    QCOMPARE(r.outcome, InstallResult::Outcome::RolledBack);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QVERIFY(!QFileInfo::exists(dir->filePath("new.txt")));
    QVERIFY(QFileInfo(dir->filePath("zz")).isFile());
    QCOMPARE(started.size(), 1);
    QVERIFY(QString::fromUtf8(readAll(dir->filePath(UpdateResultName))).contains("已恢复原版本"));
    QVERIFY2(log().contains("rolling back"), qPrintable(log()));
}

void TestInstaller::aRestoreThatFailsSaysWhere()
{
    QFile blocker(dir->filePath("zz"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    handOver(
        signedPackage({fileOf("corvena", "new client"), fileOf("zz/b", "b")}, testPrivateKey()));
    InstallOptions o = options(testPublicKey());
    const QString saved = dir->filePath(QString(BackupFolderName) + "/corvena");
    // The kept old client cannot be renamed back: a folder is in its place.
    o.step = [&](const QString &step) {
        if (step == "replaced corvena") {
            QFile::remove(saved);
            QDir().mkpath(saved + "/in-the-way");
        }
    };
    const InstallResult r = runInstall(o);
    QCOMPARE(r.outcome, InstallResult::Outcome::RolledBack);
    const QString note = QString::fromUtf8(readAll(dir->filePath(UpdateResultName)));
    QVERIFY2(!note.contains("已恢复原版本") && note.contains("恢复原版本时出错") &&
                 note.contains(dir->filePath(BackupFolderName)),
             qPrintable(note));
    QVERIFY2(log().contains("rollback incomplete"), qPrintable(log()));
    // The journal stays, so the next start tries again.
    QVERIFY(QFileInfo::exists(dir->filePath(JournalFileName)));
}

void TestInstaller::unfinishedInstallStillRestartsTheClient_data()
{
    QTest::addColumn<bool>("damaged"); // else an open journal whose undo fails
    QTest::addColumn<QString>("note");
    QTest::newRow("damaged journal") << true << "无法读取";
    QTest::newRow("undo fails") << false << "恢复原版本时出错";
}

// Whatever an earlier install left, the client that handed over comes
// back, and nothing is installed on top of it.
void TestInstaller::unfinishedInstallStillRestartsTheClient()
{
    QFETCH(bool, damaged);
    QFETCH(QString, note);
    QFile journal(dir->filePath(JournalFileName));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    if (damaged) {
        journal.write(R"({"state":"weird"})");
    } else {
        journal.write(R"({"state":"prepared","files":[{"path":"corvena","hadOld":true}]})");
        // The kept file cannot be renamed back: a folder is in its place.
        QVERIFY(QDir().mkpath(dir->filePath(QString(BackupFolderName) + "/corvena/in-the-way")));
    }
    journal.close();
    handOver(signedPackage({fileOf("corvena", "new client")}, testPrivateKey()));
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    const InstallResult r = runInstall(options(testPublicKey()));
    QCOMPARE(r.outcome, InstallResult::Outcome::NotPossible);
    QCOMPARE(started, QStringList{dir->filePath("corvena") + " --hosts 127.0.0.1:1"});
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QVERIFY(!QFileInfo::exists(dir->filePath(PackageFileName)));
    QVERIFY(!QFileInfo::exists(dir->filePath(UpLogName)));
    const QString text = QString::fromUtf8(readAll(dir->filePath(UpdateResultName)));
    QVERIFY2(text.contains(note) && text.contains("本次没有安装新版本"), qPrintable(text));
    // The package was never looked at, so it is not taken for a bad one.
    QVERIFY(!isRefusedPackage(dir->path(), sha));
    // Left for the user (or a later start) to deal with.
    QVERIFY(QFileInfo::exists(dir->filePath(JournalFileName)));
}

void TestInstaller::aLocalWriteErrorIsNotARefusal()
{
    // A plain file where the staging folder goes: nothing can be staged,
    // though the package is good.
    QFile blocker(dir->filePath(StagingFolderName));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    handOver(signedPackage({fileOf("corvena", "new client")}, testPrivateKey()));
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    const InstallResult r = runInstall(options(testPublicKey()));
    QCOMPARE(r.outcome, InstallResult::Outcome::NotPossible);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QCOMPARE(started.size(), 1);
    const QString note = QString::fromUtf8(readAll(dir->filePath(UpdateResultName)));
    QVERIFY2(note.contains("无法写入") && !note.contains("校验失败"), qPrintable(note));
    // The next offer of the same package is tried again.
    QVERIFY(!isRefusedPackage(dir->path(), sha));
    QVERIFY(!QFileInfo::exists(dir->filePath(JournalFileName)));
}

void TestInstaller::aClientStartedMeanwhileLeavesTheInstallAlone_data()
{
    QTest::addColumn<QString>("at");
    QTest::newRow("staged") << "staged";
    QTest::newRow("old client kept") << "kept corvena";
    QTest::newRow("last file replaced") << "replaced libold.so";
}

// What a client does first at its start, while the updater is at work:
// it must not undo the install under the updater.
void TestInstaller::aClientStartedMeanwhileLeavesTheInstallAlone()
{
    QFETCH(QString, at);
    handOver(signedPackage({executableOf("corvena", "new client"), fileOf("libold.so", "new lib")},
                           testPrivateKey()));
    InstallOptions o = options(testPublicKey());
    std::optional<InstallRecovery> meanwhile;
    o.step = [&](const QString &step) {
        if (step == at)
            meanwhile = recoverInstallUnlessBusy(dir->path());
    };
    QCOMPARE(runInstall(o).outcome, InstallResult::Outcome::Installed);
    QVERIFY(meanwhile);
    QCOMPARE(meanwhile->outcome, InstallRecovery::Outcome::Busy);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
    QCOMPARE(readAll(dir->filePath("libold.so")), QByteArray("new lib"));
    // Once the updater is done, the client's start goes on: it is the new
    // client's first.
    QCOMPARE(recoverInstallUnlessBusy(dir->path()).outcome, InstallRecovery::Outcome::FirstStart);
}

// The package of the tests below: the client and its library replaced, a
// new file added; what an undo must take back whole.
static QList<PackageFile> packageWithNewFile()
{
    return signedPackage({executableOf("corvena", "new client"), fileOf("libold.so", "new lib"),
                          fileOf("plugins/libnew.so", "new plug-in")},
                         testPrivateKey());
}

static void checkOldClientBack(const QString &dir)
{
    QCOMPARE(readAll(QDir(dir).filePath("corvena")), QByteArray("old client"));
    QVERIFY(QFileInfo(QDir(dir).filePath("corvena")).isExecutable());
    QCOMPARE(readAll(QDir(dir).filePath("libold.so")), QByteArray("old lib"));
    QVERIFY(!QFileInfo::exists(QDir(dir).filePath("plugins/libnew.so")));
    QVERIFY(!QFileInfo::exists(QDir(dir).filePath(JournalFileName)));
}

void TestInstaller::theNewClientsFirstStart_data()
{
    // What the started client does before the updater looks again.
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ends at once") << "ends" << false;
    QTest::newRow("cannot be executed") << "cannot start" << false;
    QTest::newRow("crashes after counting its start") << "crashes" << false;
    QTest::newRow("starts and confirms") << "confirms" << true;
}

void TestInstaller::theNewClientsFirstStart()
{
    QFETCH(QString, client);
    QFETCH(bool, kept);
    handOver(packageWithNewFile());
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    const QByteArray package = readAll(dir->filePath(PackageFileName));
    InstallOptions o = options(testPublicKey());
    o.confirmWaitMs = 10000;
    bool running = false;
    const auto startClient = o.startClient;
    o.startClient = [&](const QString &exe, const QStringList &args) {
        startClient(exe, args);
        if (started.size() > 1)
            return true; // the old client again
        if (client == "ends")
            return true;
        if (client == "cannot start")
            return false; // junk bytes, another architecture: exec fails
        // The client's own start, in this process: a lock of its own.
        InstallLock lock;
        if (recoverInstallUnlessBusy(dir->path(), {}, &lock).outcome !=
            InstallRecovery::Outcome::FirstStart)
            return false;
        if (client == "confirms") {
            confirmInstall(dir->path());
            running = true;
        }
        return true;
    };
    o.isRunning = [&](const QString &) { return running; };
    const InstallResult r = runInstall(o);
    if (kept) {
        QCOMPARE(r.outcome, InstallResult::Outcome::Installed);
        QCOMPARE(started.size(), 1);
        QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
        QCOMPARE(readAll(dir->filePath("plugins/libnew.so")), QByteArray("new plug-in"));
        // Confirmed: no journal, and the backup has gone with it.
        QVERIFY(!QFileInfo::exists(dir->filePath(JournalFileName)));
        QVERIFY(!QFileInfo::exists(dir->filePath(BackupFolderName)));
        QVERIFY(!isRefusedPackage(dir->path(), sha));
        return;
    }
    QCOMPARE(r.outcome, InstallResult::Outcome::RolledBack);
    checkOldClientBack(dir->path());
    // The old client was started again, as the new one had been.
    QCOMPARE(started.size(), 2);
    QCOMPARE(started.at(1), started.at(0));
    QVERIFY(isRefusedPackage(dir->path(), sha));
    QVERIFY2(log().contains("old version restored"), qPrintable(log()));
    QCOMPARE(QString::fromUtf8(readAll(dir->filePath(UpdateResultName))).trimmed(),
             QStringLiteral("新版本无法启动，已恢复原版本。请前往官网下载最新版本。"));
    // Offered again, it is not installed.
    againHandOver(package);
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Refused);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
}

void TestInstaller::anUnconfirmedStartIsUndoneAtTheNext_data()
{
    // The updater did not watch (killed, or it gave up waiting); the new
    // client counted its start and died before its window came up.
    QTest::addColumn<QString>("next");
    QTest::newRow("the client's next start") << "client";
    QTest::newRow("the updater's next start") << "updater";
}

void TestInstaller::anUnconfirmedStartIsUndoneAtTheNext()
{
    QFETCH(QString, next);
    handOver(packageWithNewFile());
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    const QByteArray package = readAll(dir->filePath(PackageFileName));
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Installed);
    {
        InstallLock lock;
        QCOMPARE(recoverInstallUnlessBusy(dir->path(), {}, &lock).outcome,
                 InstallRecovery::Outcome::FirstStart);
        // While that start runs, a second instance waits for it.
        QCOMPARE(recoverInstallUnlessBusy(dir->path()).outcome, InstallRecovery::Outcome::Busy);
        QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
    } // gone without confirming
    if (next == "client") {
        {
            // One start cut short (a power cut, a logout) gets another try.
            InstallLock lock;
            QCOMPARE(recoverInstallUnlessBusy(dir->path(), {}, &lock).outcome,
                     InstallRecovery::Outcome::FirstStart);
            QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
            QVERIFY(!isRefusedPackage(dir->path(), sha));
        } // the second one fails as well
        const InstallRecovery r = recoverInstallUnlessBusy(dir->path());
        QCOMPARE(r.outcome, InstallRecovery::Outcome::StartFailed);
        QCOMPARE(r.refusedSha256, sha);
    } else {
        againHandOver(package);
        QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Refused);
        QVERIFY(isRefusedPackage(dir->path(), sha));
    }
    checkOldClientBack(dir->path());
    // A start after that is an ordinary one.
    QCOMPARE(recoverInstallUnlessBusy(dir->path()).outcome, InstallRecovery::Outcome::Nothing);
}

// Stands for a kill: the undo stops at this step, nothing after it runs.
struct CutShort {};

void TestInstaller::anUndoCutShortIsFinishedByTheNextStart_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("stepsDone");
    QTest::newRow("client, after the new file went") << "client" << 1;
    QTest::newRow("client, after the library came back") << "client" << 2;
    QTest::newRow("updater, after the new file went") << "updater" << 1;
    QTest::newRow("updater, after the library came back") << "updater" << 2;
}

// The undo of a new client that ended before counting its start is killed
// part-way: the next start finishes it, whatever program it runs, and
// never keeps the mix of old and new files.
void TestInstaller::anUndoCutShortIsFinishedByTheNextStart()
{
    QFETCH(QString, next);
    QFETCH(int, stepsDone);
    handOver(packageWithNewFile());
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    const QByteArray package = readAll(dir->filePath(PackageFileName));
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Installed);
    int steps = 0;
    try {
        undoFailedStart(dir->path(), *InstallJournal::read(dir->path()), [&](const QString &) {
            if (++steps == stepsDone)
                throw CutShort();
        });
        QFAIL("the undo was not cut short");
    } catch (const CutShort &) {
    }
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
    if (next == "client") {
        InstallLock lock;
        const InstallRecovery r = recoverInstallUnlessBusy(dir->path(), {}, &lock, "1.8");
        QCOMPARE(r.outcome, InstallRecovery::Outcome::StartFailed);
        QCOMPARE(r.refusedSha256, sha);
        QVERIFY(!lock.isHeld());
        QVERIFY(!confirmInstall(dir->path(), "1.8"));
    } else {
        againHandOver(package);
        QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Refused);
        QVERIFY(isRefusedPackage(dir->path(), sha));
    }
    checkOldClientBack(dir->path());
    QVERIFY(!QFileInfo::exists(dir->filePath(QString(BackupFolderName) + "/corvena")));
}

void TestInstaller::onlyTheInstalledVersionConfirms_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the installed version") << "1.8" << true;
    QTest::newRow("the old version") << "1.7" << false;
    QTest::newRow("another version") << "1.9" << false;
}

// Whatever stands in the program's place after a swap, only a start of the
// version the journal installed counts as the new client's.
void TestInstaller::onlyTheInstalledVersionConfirms()
{
    QFETCH(QString, running);
    QFETCH(bool, kept);
    handOver(packageWithNewFile());
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Installed);
    InstallLock lock;
    const InstallRecovery r = recoverInstallUnlessBusy(dir->path(), {}, &lock, running);
    if (kept) {
        QCOMPARE(r.outcome, InstallRecovery::Outcome::FirstStart);
        QVERIFY(!confirmInstall(dir->path(), "1.7"));
        QVERIFY(confirmInstall(dir->path(), running));
        QVERIFY(!QFileInfo::exists(dir->filePath(BackupFolderName)));
        return;
    }
    QCOMPARE(r.outcome, InstallRecovery::Outcome::StartFailed);
    QCOMPARE(r.refusedSha256, sha);
    checkOldClientBack(dir->path());
}

// The undo after a failed first start cannot put everything back: nothing
// is confirmed later, the backup the note names stays, the package is
// refused and the old client, whole again, is started.
void TestInstaller::aFailedUndoKeepsItsBackupAndJournal()
{
    handOver(packageWithNewFile());
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    InstallOptions o = options(testPublicKey());
    o.confirmWaitMs = 10000;
    const auto startClient = o.startClient;
    o.startClient = [&](const QString &exe, const QStringList &args) {
        startClient(exe, args);
        if (started.size() == 1) {
            // Ends before counting its start, leaving a folder where its
            // plug-in was: that new file cannot be removed.
            QFile::remove(dir->filePath("plugins/libnew.so"));
            QDir().mkpath(dir->filePath("plugins/libnew.so/x"));
        }
        return true;
    };
    const InstallResult r = runInstall(o);
    QCOMPARE(r.outcome, InstallResult::Outcome::RolledBack);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QCOMPARE(readAll(dir->filePath("libold.so")), QByteArray("old lib"));
    QCOMPARE(started.size(), 2);
    QVERIFY(isRefusedPackage(dir->path(), sha));
    QVERIFY(QString::fromUtf8(readAll(dir->filePath(UpdateResultName)))
                .contains(dir->filePath(BackupFolderName)));
    for (int start = 0; start < 3; ++start) {
        InstallLock lock;
        const InstallRecovery next = recoverInstallUnlessBusy(dir->path(), {}, &lock, "1.8");
        QCOMPARE(next.outcome, InstallRecovery::Outcome::UndoFailed);
        QVERIFY(!confirmInstall(dir->path(), "1.8"));
        QVERIFY(QFileInfo::exists(dir->filePath(BackupFolderName)));
        QVERIFY(QFileInfo::exists(dir->filePath(JournalFileName)));
    }
    // Once the way is clear, the next start finishes the undo.
    QVERIFY(QDir(dir->filePath("plugins/libnew.so")).removeRecursively());
    QCOMPARE(recoverInstallUnlessBusy(dir->path(), {}, nullptr, "1.7").outcome,
             InstallRecovery::Outcome::StartFailed);
    checkOldClientBack(dir->path());
}

void TestInstaller::theClientsRecoveryHoldsTheLock_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("starts");
    QTest::newRow("an interrupted install") << int(InstallJournal::State::Prepared) << 0;
    QTest::newRow("an interrupted undo") << int(InstallJournal::State::Undoing) << 1;
    QTest::newRow("an unconfirmed install") << int(InstallJournal::State::Swapped) << 2;
}

// While a starting client undoes an install, an updater starting meanwhile
// cannot take the install lock.
void TestInstaller::theClientsRecoveryHoldsTheLock()
{
    QFETCH(int, state);
    QFETCH(int, starts);
    handOver(packageWithNewFile());
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Installed);
    InstallJournal journal = *InstallJournal::read(dir->path());
    journal.state = InstallJournal::State(state);
    journal.starts = starts;
    QVERIFY(journal.write(dir->path()));
    QStringList takenMeanwhile;
    const InstallRecovery r = recoverInstallUnlessBusy(
        dir->path(),
        [&](const QString &line) {
            InstallLock other;
            if (other.lock(dir->path(), false) != InstallLock::Result::Busy)
                takenMeanwhile << line;
        },
        nullptr, "1.8");
    QVERIFY(r.outcome != InstallRecovery::Outcome::FirstStart);
    checkOldClientBack(dir->path());
    QVERIFY2(takenMeanwhile.isEmpty(), qPrintable(takenMeanwhile.join('\n')));
    // Released afterwards.
    InstallLock after;
    QCOMPARE(after.lock(dir->path(), false), InstallLock::Result::Held);
}

void TestInstaller::aFailureWithoutHashRefusesTheVersion_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("the client's next start") << "client";
    QTest::newRow("the updater's next start") << "updater";
}

// A journal that names no package hash (an older updater wrote it): the
// failed version is refused instead, so the same package is not installed
// again and again.
void TestInstaller::aFailureWithoutHashRefusesTheVersion()
{
    QFETCH(QString, next);
    handOver(packageWithNewFile());
    const QByteArray package = readAll(dir->filePath(PackageFileName));
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Installed);
    InstallJournal journal = *InstallJournal::read(dir->path());
    journal.sha256.clear();
    journal.version.clear();
    journal.starts = 2;
    QVERIFY(journal.write(dir->path()));
    if (next == "client") {
        const InstallRecovery r = recoverInstallUnlessBusy(dir->path(), {}, nullptr, "1.8");
        QCOMPARE(r.outcome, InstallRecovery::Outcome::StartFailed);
        QVERIFY(r.refusedSha256.isEmpty());
        QCOMPARE(r.refusedVersion, QStringLiteral("1.8"));
        QVERIFY(rememberFailedInstall(dir->path(), r.refusedSha256, r.refusedVersion));
    } else {
        // The updater does not know what runs; it knows what it installs.
        journal.version = QStringLiteral("1.8");
        QVERIFY(journal.write(dir->path()));
        QVERIFY(writeUpLog(dir->path(), "corvena"));
        QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::NothingToDo);
    }
    checkOldClientBack(dir->path());
    QVERIFY(isRefusedPackage(dir->path(), QByteArray(), "1.8"));
    QVERIFY(!isRefusedPackage(dir->path(), QByteArray(), "1.9"));
    // The same package (or any other of that version) offered again.
    againHandOver(package);
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Refused);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
}

void TestInstaller::anOldBackupThatStaysStopsTheInstall()
{
    // A file where the backup folder goes cannot be removed as a folder;
    // an undo would take what is in the way for the old client.
    QFile stale(dir->filePath(BackupFolderName));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    handOver(signedPackage({fileOf("corvena", "new client")}, testPrivateKey()));
    const QByteArray sha = fileSha256Hex(dir->filePath(PackageFileName));
    const InstallResult r = runInstall(options(testPublicKey()));
    QCOMPARE(r.outcome, InstallResult::Outcome::NotPossible);
    QVERIFY2(r.detail.contains("backup"), qPrintable(r.detail));
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QVERIFY(!QFileInfo::exists(dir->filePath(StagingFolderName)));
    QVERIFY(!QFileInfo::exists(dir->filePath(JournalFileName)));
    QVERIFY(!isRefusedPackage(dir->path(), sha));
    QCOMPARE(started.size(), 1);
}

void TestInstaller::modesAreTheSignedOnes()
{
    // Attributes changed in the archive after signing do not count.
    QList<PackageFile> files = signedPackage(
        {executableOf("corvena", "new client"), fileOf("libold.so", "new lib")}, testPrivateKey());
    files[0].permissions = QFile::ReadOwner | QFile::WriteOwner;
    files[1].permissions = QFile::Permissions(0x7777);
    handOver(files);
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::Installed);
    QCOMPARE(fileMode(dir->filePath("corvena")), 0755);
    QCOMPARE(fileMode(dir->filePath("libold.so")), 0644);
}

void TestInstaller::programAndDataDirectoriesApart()
{
    // --appdir: the package and the log are in the data directory, the
    // client's files are replaced in the program directory.
    const QString data = dir->filePath("data");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(writeZip(data + "/" + PackageFileName,
                     signedPackage({executableOf("corvena", "new client")}, testPrivateKey())));
    QVERIFY(writeUpLog(data, "corvena"));
    InstallOptions o = options(testPublicKey());
    o.appDir = data;
    QCOMPARE(runInstall(o).outcome, InstallResult::Outcome::Installed);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("new client"));
    QVERIFY(!QFileInfo::exists(data + "/corvena"));
    QVERIFY(QFileInfo::exists(data + "/" + UpdaterLogName));
    QVERIFY(!QFileInfo::exists(data + "/" + PackageFileName));
}

void TestInstaller::unsignedNeedsTheUsersConsent_data()
{
    QTest::addColumn<QString>("consent"); // "match", "other", "none"
    QTest::addColumn<bool>("installed");
    QTest::newRow("agreed to this package") << "match" << true;
    QTest::newRow("agreed to another") << "other" << false;
    QTest::newRow("not asked") << "none" << false;
}

void TestInstaller::unsignedNeedsTheUsersConsent()
{
    QFETCH(QString, consent);
    QFETCH(bool, installed);
    handOver(signedPackage({fileOf("corvena", "new client")}, {}));
    if (consent != "none") {
        QFile f(dir->filePath(UnsignedConsentName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(consent == "match" ? fileSha256Hex(dir->filePath(PackageFileName)) + "\n"
                                   : sha256Hex("other") + "\n");
    }
    const InstallResult r = runInstall(options({}));
    QCOMPARE(r.outcome == InstallResult::Outcome::Installed, installed);
    QCOMPARE(readAll(dir->filePath("corvena")),
             installed ? QByteArray("new client") : QByteArray("old client"));
    QVERIFY(!QFileInfo::exists(dir->filePath(UnsignedConsentName)));
}

void TestInstaller::waitsForTheClientToEnd()
{
    handOver(signedPackage({fileOf("corvena", "new client")}, testPrivateKey()));
    InstallOptions o = options(testPublicKey());
    QElapsedTimer t;
    t.start();
    int looks = 0;
    o.isRunning = [&](const QString &exe) {
        // Nothing may be replaced while it runs.
        if (readAll(exe) != "old client")
            qFatal("replaced while running");
        return ++looks < 5;
    };
    QCOMPARE(runInstall(o).outcome, InstallResult::Outcome::Installed);
    QCOMPARE(looks, 5);

    // One that never ends: nothing is installed, and nothing started twice.
    init();
    handOver(signedPackage({fileOf("corvena", "new client")}, testPrivateKey()));
    o = options(testPublicKey());
    o.waitMs = 200;
    o.isRunning = [](const QString &) { return true; };
    QCOMPARE(runInstall(o).outcome, InstallResult::Outcome::Refused);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    QVERIFY(started.isEmpty());
}

// The updater as built here, with the key this build was configured with: a
// package signed with the published test key is not installed (without the
// user's agreement) unless this is a test build.
void TestInstaller::thisBuildRefusesTheTestKey()
{
    if (builtInUpdateKey() == testPublicKey()) {
        // Only a build that says it is one may trust the published key.
        if (CORVENA_TEST_KEY_BUILD)
            QSKIP("a test build: configured with the stand-in's test key");
        QFAIL("this build trusts the published test key but is not configured as a test build "
              "(CORVENA_TEST_KEY_BUILD)");
    }
    handOver(signedPackage({fileOf("corvena", "new client")}, testPrivateKey()));
    QCOMPARE(runInstall(options(builtInUpdateKey())).outcome, InstallResult::Outcome::Refused);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
}

void TestInstaller::nothingWithoutHandOverFile()
{
    QVERIFY(!writePackage(dir->path(), PackageFileName,
                          signedPackage({fileOf("corvena", "new")}, testPrivateKey()))
                 .isEmpty());
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::NothingToDo);
    QCOMPARE(readAll(dir->filePath("corvena")), QByteArray("old client"));
    // A name with a folder in it is no hand-over file either.
    QVERIFY(writeUpLog(dir->path(), "../corvena"));
    QCOMPARE(runInstall(options(testPublicKey())).outcome, InstallResult::Outcome::NothingToDo);
    QVERIFY(started.isEmpty());
}

QTEST_GUILESS_MAIN(TestInstaller)
#include "tst_installer.moc"
