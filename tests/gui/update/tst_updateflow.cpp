/*
 * Exercises the client's update flow against a simulated server, with the updater start and the
 * ending of the program replaced by hooks that just record. A typical test hands UpdateFlow a
 * version reply through startUpdate(), lets the event loop run until the flow either stops
 * updating or emits handingOver, then compares the recorded starts, message boxes and opened pages
 * and the files left in the data directory. The tests near the end put an install journal into the
 * program directory and call the static start-up recovery instead. The server and data directory
 * are renewed before each test, but the program directory is shared, so a test that leaves a
 * journal or backup there has to clear it away.
 */
#include "../../core/update/UpdateFixture.h"
#include "SimServer.h"
#include "core/settings/AppPaths.h"
#include "core/update/InstallJournal.h"
#include "gui/common/MessageBox.h"
#include "gui/common/WebOpen.h"
#include "gui/update/UpdateFlow.h"
#include "gui/update/UpgradeWindow.h"

#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QtTest>

// The client's side of an update: one at a time, the upgrading window, the
// failure message, the hand-over.
class TestUpdateFlow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared here: initTestCase() once at the start,
    // init() and cleanup() around each test and each data row. A slot ending in _data supplies the
    // rows of the test it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void upgradingWindowRefusesToClose();
    void busyBarWithoutSize();
    void reportsWhileUpdatingAreIgnored();
    void failureTellsTheUser_data();
    void failureTellsTheUser();
    void handOver();
    void unsignedAsksFirst_data();
    void unsignedAsksFirst();
    void unsignedQuestionIsOnTheCheckedPackage();
    void updaterNoteIsShownOnce();
    void sourceIsOneLine_data();
    void sourceIsOneLine();
    void refusedPackageNeverEndsTheClient();
    void upLogThatCannotBeWrittenKeepsTheClient();
    void unfinishedInstallKeepsTheClient_data();
    void unfinishedInstallKeepsTheClient();
    void installedCopyIsUpdatedByItsPackage();
    void followsTheHostInUse();
    void aRecoveryRestartsTheProgramOnce_data();
    void aRecoveryRestartsTheProgramOnce();
    void aHandOverKeepsTheNewVersionThatRuns();
    void aJournalThatCannotBeRemovedRestartsNothing();
    void aFailedClientsUndoThatStopsStartsTheOldProgram_data();
    void aFailedClientsUndoThatStopsStartsTheOldProgram();

private:
    void offer(const QString &package);
    void startUpdate(UpdateFlow &update, const QString &package);

    // What the server hands out, the client's data directory (package, uplog.txt, consent, result
    // note), and the program directory (updater, journal, backup).
    QTemporaryDir packages, appDir, programDir;
    // Made anew by init(), so request logs and faults of one test do not reach the next.
    std::unique_ptr<sim::SimServer> server;
    // Filled by the hooks of startUpdate(): a start is the program and its arguments joined by
    // single spaces, a kill is the path of the executable that would have been ended.
    QStringList starts, kills;
};

// Writes the packages once for the whole run; the tests just read them or copy them.
void TestUpdateFlow::initTestCase()
{
    QVERIFY(packages.isValid() && appDir.isValid() && programDir.isValid());
    QFile small(packages.filePath("small.zip"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    // One byte short of 100 KiB (100 * 1024 = 102400), for the "too small" row.
    small.write(QByteArray(102399, 'b'));
    small.close();
    // Version 1.8 is the package the flow accepts; the 1.7 one below is the one it is expected to
    // refuse.
    QVERIFY(!writePackage(packages.path(), "big.zip", clientPackage("1.8")).isEmpty());
    QVERIFY(!writePackage(packages.path(), "same.zip", clientPackage("1.7")).isEmpty());
    // The data directory (--appdir) and the program's own are apart.
    setAppDirectory(appDir.path());
    // A setting of the whole process, not of one UpdateFlow: a test that points it elsewhere must
    // put it back.
    setUpdateInstallDir(programDir.path());
    setWebOpenHook(recordOpenedAddress);
}

void TestUpdateFlow::init()
{
    // Replacing the old server also changes the port in general, so addresses are built from
    // baseUrl() at the time of use.
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    sim::setPackageDir(*server, packages.path());
    MessageBoxHook::clearAnswers();
    MessageBoxHook::clearSeen();
    // The standing answer to a box for which no answerNext() was given, so an unexpected question
    // counts as declined.
    MessageBoxHook::setAutoAnswer(MessageAnswer::Cancel);
    openedAddresses().clear();
    starts.clear();
    kills.clear();
    // Removes what earlier tests left, including the record of refused packages: with that kept, a
    // package refused once would be dropped silently and the failure tests would see no message.
    // The directory itself goes too, hence the mkpath().
    QDir(appDir.path()).removeRecursively();
    QDir().mkpath(appDir.path());
    // The updater beside the program.
    QFile updater(programDir.filePath(UpdaterFileName));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    // The contents do not matter, as the recording starter never runs it; the file has to be there
    // and executable.
    updater.write("#!/bin/sh\n");
    updater.close();
    updater.setPermissions(updater.permissions() | QFile::ExeOwner);
}

// Qt Test calls this after a failed test as well, so the standing answer does not outlast the test
// that set it.
void TestUpdateFlow::cleanup()
{
    MessageBoxHook::setAutoAnswer(MessageAnswer::None);
}

// Gives the flow the test key and the recording hooks, then a version reply as if a check had
// brought it. A package with "://" in it is taken as a full address; otherwise it is a path below
// packages/, so "nosize/big.zip" becomes BASE/packages/nosize/big.zip. It returns before the
// download is done: tests rely on this to change the key or the starter afterwards, as long as
// they do so before the event loop runs again.
void TestUpdateFlow::startUpdate(UpdateFlow &update, const QString &package)
{
    update.setUpdateKey(testPublicKey());
    // Reports success without starting anything, so the flow goes on to the hand-over.
    update.setStarter([this](const QString &p, const QStringList &a) {
        starts.append((QStringList{p} + a).join(' '));
        return true;
    });
    // Reports success too, and the test program lives on to look at the result.
    update.setKiller([this](const QString &exe) {
        kills.append(exe);
        return true;
    });
    VersionReply info;
    info.clientPackageUrl =
        package.contains("://") ? package : server->baseUrl() + "packages/" + package;
    update.onVersionReply(info);
}

// A copy whose program directory is not the user's to write is never
// half-replaced: the user is told, once, to update it through the package.
void TestUpdateFlow::installedCopyIsUpdatedByItsPackage()
{
    UpdateFlow update(nullptr);
    // Stands in for a program directory owned by the system, without touching real permissions.
    update.setProgramDirWritable([] { return false; });
    startUpdate(update, "big.zip");
    QVERIFY(!update.isUpdating());
    QVERIFY(!update.upgradingWindow());
    const QStringList told{
        "提示|发现新版本！本程序由系统的软件包安装，请通过系统的软件包管理器升级。"};
    QCOMPARE(MessageBoxHook::seen(), told);
    // The next cycle offers it again: nothing more.
    startUpdate(update, "big.zip");
    // The list of boxes is not cleared in between, so the same single entry means the second offer
    // said nothing.
    QCOMPARE(MessageBoxHook::seen(), told);
    // The refusal comes before any download, not after it.
    QVERIFY(server->requestsFor("big.zip").isEmpty());
    QVERIFY(starts.isEmpty() && kills.isEmpty());
}

// Tries both ways out, a close request and the Escape key; close() returns false when the window
// turns the request down.
void TestUpdateFlow::upgradingWindowRefusesToClose()
{
    UpgradeWindow w;
    w.show();
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("程序正在升级..."));
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    w.setProgress(42);
    QCOMPARE(w.progress(), 42);
}

void TestUpdateFlow::busyBarWithoutSize()
{
    UpdateFlow update(nullptr);
    startUpdate(update, "nosize/big.zip");
    // A QPointer turns null when the window is deleted, so the check after the kill shows that the
    // window outlived download and hand-over.
    QPointer<UpgradeWindow> window = update.upgradingWindow();
    QVERIFY(window);
    // A recorded kill marks the end of the flow; the real one would have ended the program here.
    QTRY_VERIFY(!kills.isEmpty());
    // The window stays until the program ends, showing a busy bar.
    QVERIFY(window);
    QVERIFY(window->isBusy());
}

// The same window, one start and one download request together show that the second offer did not
// begin a second update.
void TestUpdateFlow::reportsWhileUpdatingAreIgnored()
{
    UpdateFlow update(nullptr);
    sim::Fault slow;
    // Keeps the first download under way while the second reply arrives.
    slow.delayMs = 500;
    server->setFault("big.zip", slow);
    startUpdate(update, "big.zip");
    QVERIFY(update.isUpdating());
    UpgradeWindow *first = update.upgradingWindow();
    QVERIFY(first && first->isVisible());
    // The server offers it again at the next cycle.
    VersionReply again;
    again.clientPackageUrl = server->baseUrl() + "packages/big.zip";
    update.onVersionReply(again);
    QCOMPARE(update.upgradingWindow(), first);
    QTRY_COMPARE(starts.size(), 1);
    QCOMPARE(server->requestsFor("big.zip").size(), 1);
}

void TestUpdateFlow::failureTellsTheUser_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("too small") << "small.zip";
    QTest::newRow("not found") << "missing.zip";
    QTest::newRow("connection dropped") << "drop.zip";
}

// Each row fails at another point: a package under the size limit, an address without a file, a
// connection cut during the body. The outcome must be the same: window gone, one message, the
// download page opened, no updater started.
void TestUpdateFlow::failureTellsTheUser()
{
    QFETCH(QString, package);
    sim::Fault drop;
    drop.body = sim::Fault::Body::Drop;
    server->setFault("drop.zip", drop);
    UpdateFlow update(nullptr);
    // Called for the host address, from which the download page is built. The checks are ended at
    // once, so the reply given by startUpdate() is the one that counts.
    update.startChecks(server->baseUrl(), "1.7", "client");
    update.versionCheck()->terminate();
    startUpdate(update, package);
    QPointer<UpgradeWindow> window = update.upgradingWindow();
    QVERIFY(window);
    QTRY_VERIFY(!update.isUpdating());
    // Waited for on its own, since the window may be deleted later than the flow stops updating.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(MessageBoxHook::seen(),
             QStringList{"提示|发现新版本，自动升级失败！请前往官网下载最新版本"});
    QCOMPARE(openedAddresses(), QList<QUrl>{QUrl(server->baseUrl() + "htm.aspx?id=34")});
    QVERIFY(starts.isEmpty());
    // The same package is not tried again in this run.
    startUpdate(update, package);
    // Can be checked without waiting: an accepted offer sets isUpdating() before onVersionReply()
    // returns, as reportsWhileUpdatingAreIgnored() shows.
    QVERIFY(!update.isUpdating());
}

// The good path to its end: package stored, uplog.txt written, updater started, program ended, and
// no question asked because the package is signed for the test key.
void TestUpdateFlow::handOver()
{
    UpdateFlow update(nullptr);
    QSignalSpy ending(&update, &UpdateFlow::handingOver);
    startUpdate(update, "big.zip");
    QTRY_COMPARE(ending.size(), 1);
    // One line with the executable's name in the local 8-bit encoding, ended by CR LF; the
    // comparison is exact, so a change of format shows here.
    QCOMPARE(readAll(appDir.filePath(UpLogName)), executableFileName().toLocal8Bit() + "\r\n");
    QCOMPARE(starts.size(), 1);
    // The updater beside the program, told both directories.
    const QString program = withTrailingSlash(programDir.path());
    const QString data = withTrailingSlash(appDir.path());
    // With P/ as program directory and D/ as data directory the start reads "P/UPDATER --appdir D/
    // --installdir P/". Further arguments may follow, as just the beginning is compared.
    QVERIFY2(starts[0].startsWith(program + UpdaterFileName + " --appdir " + data +
                                  " --installdir " + program),
             qPrintable(starts[0]));
    // The killer is given the running program itself, which here is the test.
    QCOMPARE(kills, QStringList{QCoreApplication::applicationFilePath()});
    QCOMPARE(fileSize(appDir.filePath(PackageFileName)), fileSize(packages.filePath("big.zip")));
    QVERIFY(MessageBoxHook::seen().isEmpty());
}

void TestUpdateFlow::unsignedAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(MessageAnswer::Cancel);
    QTest::newRow("yes") << int(MessageAnswer::Ok);
}

// Without a key the user decides. Yes leads to the hand-over and a consent file; no must leave
// neither package nor consent behind.
void TestUpdateFlow::unsignedAsksFirst()
{
    QFETCH(int, answer);
    UpdateFlow update(nullptr);
    startUpdate(update, "big.zip");
    // After startUpdate(), because that sets the test key; the package is still on its way, so the
    // empty key is the one in force when it is checked.
    update.setUpdateKey({}); // a build without a key
    MessageBoxHook::answerNext(answer);
    QSignalSpy ending(&update, &UpdateFlow::handingOver);
    // Either end will do here: a refusal stops the update, a consent emits the signal.
    QTRY_VERIFY(!update.isUpdating() || !ending.isEmpty());
    // Time for a second question or a late hand-over to show itself before counting.
    QTest::qWait(50);
    const QStringList seen = MessageBoxHook::seen();
    QCOMPARE(seen.size(), 1);
    // Scheme and host only.
    QVERIFY2(seen[0].contains("来源：" + server->baseUrl().chopped(1) + "\n"), qPrintable(seen[0]));
    QVERIFY(!seen[0].contains("packages/big.zip"));
    // The question carries the package's SHA-256 in hex, which is also what the consent file must
    // hold.
    QVERIFY(seen[0].contains(QString::fromLatin1(fileSha256Hex(packages.filePath("big.zip")))));
    if (MessageAnswer(answer) == MessageAnswer::Ok) {
        QCOMPARE(ending.size(), 1);
        QCOMPARE(readAll(appDir.filePath(UnsignedConsentName)).trimmed(),
                 fileSha256Hex(appDir.filePath(PackageFileName)));
    } else {
        QCOMPARE(ending.size(), 0);
        QVERIFY(starts.isEmpty());
        QVERIFY(!QFileInfo::exists(appDir.filePath(PackageFileName)));
        QVERIFY(!QFileInfo::exists(appDir.filePath(UnsignedConsentName)));
    }
}

// The package is checked and hashed off the GUI thread; the question and
// the consent are about that package, even when the file is changed after.
void TestUpdateFlow::unsignedQuestionIsOnTheCheckedPackage()
{
    // Set up by hand instead of through startUpdate(), because the reply also needs an address for
    // the updater files.
    UpdateFlow update(nullptr);
    update.setUpdateKey(testPublicKey());
    update.setStarter([this](const QString &p, const QStringList &a) {
        starts.append((QStringList{p} + a).join(' '));
        return true;
    });
    update.setKiller([](const QString &) { return true; });
    // The updater files take a while: the package is changed meanwhile.
    sim::Fault slow;
    // The time window in which the stored package is exchanged below; it has to be long enough for
    // the remove and the copy.
    slow.delayMs = 1500;
    server->setFault("slow-up.zip", slow);
    VersionReply info;
    info.clientPackageUrl = server->baseUrl() + "packages/big.zip";
    info.updaterFilesUrl = server->baseUrl() + "packages/slow-up.zip";
    update.onVersionReply(info);
    update.setUpdateKey({});
    MessageBoxHook::answerNext(int(MessageAnswer::Ok));
    // The updater files are asked for once the package is stored, so this request tells that
    // big.zip is in place and can be swapped.
    QTRY_VERIFY(!server->requestsFor("slow-up.zip").isEmpty());
    // QFile::copy() does not overwrite, so the old file has to go first.
    QVERIFY(QFile::remove(appDir.filePath(PackageFileName)));
    QVERIFY(QFile::copy(packages.filePath("same.zip"), appDir.filePath(PackageFileName)));
    QSignalSpy ending(&update, &UpdateFlow::handingOver);
    // Longer than the default five seconds of QTRY_VERIFY, of which the delay alone would take
    // 1.5.
    QTRY_VERIFY_WITH_TIMEOUT(!ending.isEmpty() || !update.isUpdating(), 10000);
    // Taken from the served original, since the copy in the data directory is same.zip by now.
    const QByteArray checked = fileSha256Hex(packages.filePath("big.zip"));
    QCOMPARE(MessageBoxHook::seen().size(), 1);
    QVERIFY2(MessageBoxHook::seen()[0].contains(QString::fromLatin1(checked)),
             qPrintable(MessageBoxHook::seen()[0]));
    // The consent names the checked package: the updater takes no other.
    QCOMPARE(readAll(appDir.filePath(UnsignedConsentName)).trimmed(), checked);
}

// The note is a text file left in the data directory. Its text becomes the message without the
// final line break, and showing it deletes the file, so the second call finds nothing and returns
// false.
void TestUpdateFlow::updaterNoteIsShownOnce()
{
    QFile note(appDir.filePath(UpdateResultName));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("升级包校验失败，没有安装新版本\n");
    note.close();
    UpdateFlow update(nullptr);
    QVERIFY(update.reportUpdaterResult());
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|升级包校验失败，没有安装新版本"});
    QVERIFY(!note.exists());
    QVERIFY(!update.reportUpdaterResult());
}

void TestUpdateFlow::sourceIsOneLine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    // The port stays, path and query go.
    QTest::newRow("port") << "http://h.example:8080/p/update.zip?x=1"
                          << "http://h.example:8080";
    QTest::newRow("upper-case scheme") << "HTTP://h.example/u.zip"
                                       << "http://h.example";
    // An encoded line break is part of the path and goes with it, so text from the address cannot
    // look like a line of the question's own.
    QTest::newRow("encoded line break")
        << "http://h.example/a%0A%E7%AD%BE%E5%90%8D%E5%B7%B2%E9%AA%8C%E8%AF%81.zip"
        << "http://h.example";
    // The Chinese text reads "signature verified". With a raw line break the address is not valid,
    // and a fixed text for an unrecognised address is shown in its place.
    QTest::newRow("raw line break") << "http://h.example/a\n签名已验证"
                                    << "（无法识别的地址）";
    // The part before the @ could pass for a statement about the package, so it is left out.
    QTest::newRow("user part") << "http://签名已验证@h.example/u.zip"
                               << "http://h.example";
    // Shown in its ASCII (xn--) form, not in the script it was written in.
    QTest::newRow("international host") << "http://例子.example/u.zip"
                                        << "http://xn--fsqu00a.example";
    // An address that parses but has no host gets the same fixed text as an invalid one.
    QTest::newRow("no host") << "http:///u.zip"
                             << "（无法识别的地址）";
}

void TestUpdateFlow::sourceIsOneLine()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(UpdateFlow::sourceOf(address), shown);
}

// A package the client refuses never makes it quit; refused once, an offer
// of it is dropped without a word in every later run.
void TestUpdateFlow::refusedPackageNeverEndsTheClient()
{
    // A new UpdateFlow in each round plays a new run of the program: what carries over is the data
    // directory. Round 0 reports the failure, round 1 must stay silent.
    for (int run = 0; run < 2; ++run) {
        MessageBoxHook::clearSeen();
        UpdateFlow update(nullptr);
        startUpdate(update, "same.zip");
        QTRY_VERIFY(!update.isUpdating());
        QVERIFY(starts.isEmpty() && kills.isEmpty());
        QCOMPARE(MessageBoxHook::seen(),
                 run == 0 ? QStringList{"提示|发现新版本，自动升级失败！请前往官网下载最新版本"}
                          : QStringList{});
        // Nothing is left that a later updater start could pick up.
        QVERIFY(!QFileInfo::exists(appDir.filePath(PackageFileName)));
        QVERIFY(!QFileInfo::exists(appDir.filePath(UpLogName)));
    }
    // The refusal is remembered by the hash of the contents, not by the address.
    QVERIFY(isRefusedPackage(appDir.path(), fileSha256Hex(packages.filePath("same.zip"))));
}

// uplog.txt is written before the updater is started, so when that fails the flow can still stop
// with nothing started and nothing ended. The user gets one message that names the file and says
// the program goes on running.
void TestUpdateFlow::upLogThatCannotBeWrittenKeepsTheClient()
{
    // A folder where uplog.txt goes: it cannot be written.
    QVERIFY(QDir().mkpath(appDir.filePath(UpLogName) + "/x"));
    UpdateFlow update(nullptr);
    QSignalSpy ending(&update, &UpdateFlow::handingOver);
    startUpdate(update, "big.zip");
    QTRY_VERIFY(!update.isUpdating());
    QCOMPARE(ending.size(), 0);
    QVERIFY(starts.isEmpty() && kills.isEmpty());
    const QStringList seen = MessageBoxHook::seen();
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].contains("uplog.txt") && seen[0].contains("程序继续运行"),
             qPrintable(seen[0]));
}

// A journal that cannot be understood counts as an unfinished install just like a readable open
// one.
void TestUpdateFlow::unfinishedInstallKeepsTheClient_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::newRow("damaged journal") << QByteArray("{\"state\":\"weird\"}");
    QTest::newRow("not json") << QByteArray("\x01\x02");
    QTest::newRow("open journal") << QByteArray(
        R"({"state":"prepared","files":[{"path":"corvena","hadOld":true}]})");
}

// The updater installs nothing over an install it could not finish: the
// client does not end for it.
void TestUpdateFlow::unfinishedInstallKeepsTheClient()
{
    QFETCH(QByteArray, journal);
    QFile f(programDir.filePath(JournalFileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(journal);
    f.close();
    // Checks the premise first: the journal really is seen as an unfinished install.
    QVERIFY(unfinishedInstallRemains(programDir.path()));
    UpdateFlow update(nullptr);
    QSignalSpy ending(&update, &UpdateFlow::handingOver);
    startUpdate(update, "big.zip");
    QTRY_VERIFY(!update.isUpdating());
    // Before the comparisons, because a failing one returns from the test at once and init() does
    // not clear the program directory: the journal would stop the updates of later tests.
    QVERIFY(QFile::remove(programDir.filePath(JournalFileName)));
    QCOMPARE(ending.size(), 0);
    QVERIFY(starts.isEmpty() && kills.isEmpty());
    QVERIFY(!QFileInfo::exists(appDir.filePath(PackageFileName)));
    const QStringList seen = MessageBoxHook::seen();
    QCOMPARE(seen.size(), 1);
    // The message says that the last upgrade was not completed and that the program goes on
    // running.
    QVERIFY2(seen[0].contains("上次升级没有完成") && seen[0].contains("程序继续运行"),
             qPrintable(seen[0]));
}

// After a switch to another host of the service, the version checks and the
// download page of a failed update go there, not to the host gone away.
void TestUpdateFlow::followsTheHostInUse()
{
    sim::SimServer other;
    QVERIFY(other.start());
    sim::setPackageDir(other, packages.path());
    UpdateFlow update(nullptr);
    update.startChecks(server->baseUrl(), "1.7", "client");
    // Short enough for several checks to fall into the waits below.
    update.versionCheck()->setIntervalMs(50);
    QTRY_VERIFY(!server->requestsFor("version.aspx").isEmpty());
    update.setHostUrl(other.baseUrl());
    // Two requests, so the repeated checks have moved over and not just a single one.
    QTRY_VERIFY(other.requestsFor("version.aspx").size() >= 2);
    server->clearRequests();
    // Room for about four checks at 50 ms; none of them may reach the old host.
    QTest::qWait(200);
    QCOMPARE(server->requestsFor("version.aspx").size(), 0);
    update.versionCheck()->terminate();

    // The package address still points at the old server, yet the page opened after the failure
    // must be on the new host.
    startUpdate(update, "missing.zip");
    QTRY_VERIFY(!update.isUpdating());
    QCOMPARE(openedAddresses(), QList<QUrl>{QUrl(other.baseUrl() + "htm.aspx?id=34")});
}

void TestUpdateFlow::aRecoveryRestartsTheProgramOnce_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("byRecovery");
    QTest::addColumn<bool>("restart");
    // Stopped while still "prepared": the install never got as far as "swapped".
    const QByteArray prepared =
        R"({"state":"prepared","files":[{"path":"libx.so","hadOld":true}]})";
    // Swapped in and started twice without being confirmed, which recovery takes for a new client
    // that does not work. With "starts" at 0, as in aHandOverKeepsTheNewVersionThatRuns(), it lets
    // the start go on.
    const QByteArray failed =
        R"({"state":"swapped","starts":2,"files":[{"path":"libx.so","hadOld":true}]})";
    QTest::newRow("an interrupted install") << prepared << false << true;
    QTest::newRow("an interrupted install, in the restarted program") << prepared << true << false;
    QTest::newRow("a failed new client") << failed << false << true;
    QTest::newRow("a failed new client, in the restarted program") << failed << true << false;
}

// The program a recovery restarts never restarts itself again: a journal
// that comes back at every start cannot make starts without end.
void TestUpdateFlow::aRecoveryRestartsTheProgramOnce()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, byRecovery);
    QFETCH(bool, restart);
    QFile f(programDir.filePath(JournalFileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(journal);
    f.close();
    // The variable marks a program that a recovery has restarted. With it set, the same journal
    // gives Go where it would otherwise give Restart.
    if (byRecovery)
        qputenv(UpdateFlow::RestartedAfterUndoVariable, "1");
    const UpdateFlow::StartCheck check = UpdateFlow::recoverUnfinishedInstall();
    QCOMPARE(check, restart ? UpdateFlow::StartCheck::Restart : UpdateFlow::StartCheck::Go);
    // Not passed on to what this program starts later (the updater).
    QVERIFY(!qEnvironmentVariableIsSet(UpdateFlow::RestartedAfterUndoVariable));
    // In both cases the journal is dealt with and a note is left for the user; just the restart
    // differs.
    QVERIFY(!QFileInfo::exists(programDir.filePath(JournalFileName)));
    QVERIFY(QFileInfo::exists(appDir.filePath(UpdateResultName)));
}

// A new version that runs well enough to hand over to the updater is kept:
// the updater must not take its unconfirmed start for a failed one.
void TestUpdateFlow::aHandOverKeepsTheNewVersionThatRuns()
{
    QFile f(programDir.filePath(JournalFileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first start of a freshly swapped-in version, not yet confirmed.
    f.write(R"({"state":"swapped","starts":0,"files":[{"path":"libx.so","hadOld":true}]})");
    f.close();
    QVERIFY(QDir().mkpath(programDir.filePath(BackupFolderName)));
    QCOMPARE(UpdateFlow::recoverUnfinishedInstall(), UpdateFlow::StartCheck::Go);
    QVERIFY(UpdateFlow::firstStartPending());
    UpdateFlow update(nullptr);
    QSignalSpy ending(&update, &UpdateFlow::handingOver);
    startUpdate(update, "big.zip");
    // Starts as true, so a starter that is never called fails the test too.
    bool journalAtHandOver = true;
    // Replaces the recording starter to look at the journal at the very moment the updater would
    // start. Looking after handingOver could not tell whether the journal was removed in time.
    update.setStarter([&](const QString &, const QStringList &) {
        journalAtHandOver = QFileInfo::exists(programDir.filePath(JournalFileName));
        return true;
    });
    QTRY_COMPARE(ending.size(), 1);
    QVERIFY(!journalAtHandOver);
    QVERIFY(!UpdateFlow::firstStartPending());
    // Once the new version is kept, the backup of the old one has no more use and goes with the
    // journal.
    QVERIFY(!QFileInfo::exists(programDir.filePath(BackupFolderName)));
}

// An interrupted install undone in a program directory this user cannot
// write: the journal stays, and a restart would find it again and again.
void TestUpdateFlow::aJournalThatCannotBeRemovedRestartsNothing()
{
    QTemporaryDir readOnly;
    QVERIFY(readOnly.isValid());
    // A mounted file system, because file permissions alone would not hold back a test run as
    // root, which mounting usually requires.
    if (QProcess::execute("mount", {"-t", "tmpfs", "tmpfs", readOnly.path()}) != 0)
        QSKIP("a read-only program directory needs mount rights");
    // Guards run in reverse order: the install directory is set back first, then this unmounts,
    // and last the temporary directory is removed.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {readOnly.path()}); });
    QFile f(QDir(readOnly.path()).filePath(JournalFileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"state":"prepared","files":[{"path":"libx.so","hadOld":true}]})");
    f.close();
    // The journal file is closed by now; a file still open for writing would make the remount
    // fail.
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", readOnly.path()}), 0);
    setUpdateInstallDir(readOnly.path());
    const auto back = qScopeGuard([&] { setUpdateInstallDir(programDir.path()); });
    // Go, although the same journal gives Restart in a writable directory.
    QCOMPARE(UpdateFlow::recoverUnfinishedInstall(), UpdateFlow::StartCheck::Go);
    QVERIFY(QFileInfo::exists(f.fileName()));
    // The note names the journal's full path and says it cannot be deleted, so the user can remove
    // it by hand.
    const QString note = QString::fromUtf8(readAll(appDir.filePath(UpdateResultName)));
    QVERIFY2(note.contains(f.fileName()) && note.contains("无法删除"), qPrintable(note));
}

void TestUpdateFlow::aFailedClientsUndoThatStopsStartsTheOldProgram_data()
{
    QTest::addColumn<bool>("byRecovery");
    QTest::addColumn<bool>("restart");
    QTest::newRow("in the failed new client") << false << true;
    QTest::newRow("in the restarted program") << true << false;
}

// The undo of a failed new client puts the program back but cannot put
// back a library: the old program takes over (once), the journal and the
// backup stay for the next try, and the package is refused.
void TestUpdateFlow::aFailedClientsUndoThatStopsStartsTheOldProgram()
{
    QFETCH(bool, byRecovery);
    QFETCH(bool, restart);
    const QDir program(programDir.path());
    QVERIFY(program.mkpath(QString(BackupFolderName)));
    // Both files have a backup, so the undo has something to put back for each; it will succeed
    // for just one of them.
    for (const QString &name : {executableFileName(), QStringLiteral("libx.so")}) {
        QFile saved(program.filePath(QString(BackupFolderName) + "/" + name));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write("old");
    }
    // Something in the library's way: it cannot be put back.
    QVERIFY(program.mkpath("libx.so/in-the-way"));
    // Also runs when a comparison fails, so neither the blocked library nor the journal reaches
    // the next row or test.
    const auto clean = qScopeGuard([&] {
        QDir(program.filePath("libx.so")).removeRecursively();
        QDir(program.filePath(BackupFolderName)).removeRecursively();
        QFile::remove(program.filePath(JournalFileName));
        QFile::remove(program.filePath(executableFileName()));
    });
    InstallJournal journal;
    journal.state = InstallJournal::State::Swapped;
    // The same count as in the failed-client rows above, so recovery undoes the install.
    journal.starts = 2;
    // A made-up hash of the right length (64 hex digits); it must turn up in the record of refused
    // packages.
    journal.sha256 = QByteArray(64, 'c');
    journal.files = {{executableFileName(), true}, {"libx.so", true}};
    QVERIFY(journal.write(programDir.path()));
    if (byRecovery)
        qputenv(UpdateFlow::RestartedAfterUndoVariable, "1");
    QCOMPARE(UpdateFlow::recoverUnfinishedInstall(),
             restart ? UpdateFlow::StartCheck::Restart : UpdateFlow::StartCheck::Go);
    // The program is back although the library is not, so there is an old program to restart into.
    QCOMPARE(readAll(program.filePath(executableFileName())), QByteArray("old"));
    QVERIFY(isRefusedPackage(appDir.path(), journal.sha256));
    // Still on disk and marked as being undone, so the next start can carry on from here.
    QCOMPARE(InstallJournal::read(programDir.path())->state, InstallJournal::State::Undoing);
    // The copy that could not be put back must survive, or the next try would have nothing to
    // restore.
    QVERIFY(QFileInfo::exists(program.filePath(QString(BackupFolderName) + "/libx.so")));
}

// Creates the QApplication that the windows and message boxes need, then runs the slots. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUpdateFlow)
#include "tst_updateflow.moc"
