/*
 * Drives UpdateDownload against a simulated server and checks the state it ends in, the requests
 * it makes and the files it leaves. Test packages are built once into a shared folder. Before each
 * data row, init() then starts a new server and empties the data and program directories, so what
 * one row leaves there cannot help the next. Most download tests go through run(), which turns the
 * stateChanged signal into a list of final codes. The test of remembered refusals builds its own
 * UpdateDownload objects because it has to ask them a question afterwards.
 */
#include "SimServer.h"
#include "UpdateFixture.h"
#include "core/settings/AppPaths.h"
#include "core/update/InstallJournal.h"
#include "core/update/UpdateDownload.h"
#include "core/update/VersionCheck.h"

#include <QtTest>

// Lets a state travel inside a QVariant, which is how QSignalSpy hands back signal arguments in
// refusedPackageIsRemembered().
Q_DECLARE_METATYPE(UpdateState)

// The update driver and its downloads against the stand-in.
class TestUpdateDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void percent_data();
    void percent();
    void addresses_data();
    void addresses();
    void upLogIsOneLine();
    void packageDownload_data();
    void packageDownload();
    void updaterFiles_data();
    void updaterFiles();
    void refusedPackageIsRemembered();
    void updaterFilesAllOrNothing_data();
    void updaterFilesAllOrNothing();

private:
    // Runs one update to its last state; the codes in order.
    QList<UpdateState> run(const UpdateSources &info, QList<int> *progress = nullptr);
    QString url(const QString &path) const { return server->baseUrl() + path; }

    // Filled by initTestCase() and served by the server of each row. It is not emptied between
    // rows, so packages added here need names of their own.
    QTemporaryDir packages;
    QTemporaryDir appDir;     // the data directory
    QTemporaryDir programDir; // where the program and its updater are
    // Replaced in init(), so requests() counts from zero for each data row.
    std::unique_ptr<sim::SimServer> server;
};

void TestUpdateDownload::initTestCase()
{
    qRegisterMetaType<UpdateState>();
    QVERIFY(packages.isValid() && appDir.isValid());
    // Writes plain 'p' bytes, which are no zip archive: such a file can pass a check of its size
    // but not a check of its content.
    auto raw = [this](const QString &name, qsizetype size) {
        QFile f(packages.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'p'));
    };
    // 100 * 1024 is 102400, so this file is one byte short of the limit and the next one sits
    // exactly on it.
    raw("p102399.zip", 102399);
    raw("p102400.zip", 102400);
    raw("p300000.zip", 300000);
    const QByteArray key = testPrivateKey();
    const PackageRole up = PackageRole::Updater;
    // writePackage() returns the path of the archive, and an empty one means that it was not
    // written.
    QVERIFY(!writePackage(packages.path(), "up-folder.zip",
                          signedPackage({fileOf("updater/readme.txt", "notes"),
                                         fileOf("updater/update.cfg", "cfg")},
                                        key, up, "1.2"))
                 .isEmpty());
    // The good entry comes first, so a reader that wrote entries as it met them would leave ok.txt
    // behind before it reached the bad one.
    QVERIFY(
        !writePackage(packages.path(), "up-outside.zip",
                      signedPackage({fileOf("updater/ok.txt", "ok"), fileOf("../escaped.txt", "x")},
                                    key, up, "1.2"))
             .isEmpty());
    // Signed for the updater, but naming the client's program beside it.
    QVERIFY(!writePackage(packages.path(), "up-client-files.zip",
                          signedPackage({executableOf("corvena", "not the updater"),
                                         fileOf("updater/readme.txt", "notes")},
                                        key, up, "1.2"))
                 .isEmpty());
    // signedPackage() returns the content files in their given order, followed by manifest and
    // signature, so index 1 is update.cfg.
    QList<PackageFile> tampered =
        signedPackage({fileOf("updater/readme.txt", "notes"), fileOf("updater/update.cfg", "cfg")},
                      key, up, "1.2");
    // Same length as the signed "cfg", so the size still agrees and the hash has to catch the
    // change.
    tampered[1].data = "CFG";
    QVERIFY(!writePackage(packages.path(), "up-tampered.zip", tampered).isEmpty());
    // The signature is valid in itself, but belongs to a key other than the one run() hands to the
    // driver.
    QVERIFY(!writePackage(
                 packages.path(), "up-otherkey.zip",
                 signedPackage({fileOf("updater/update.cfg", "cfg")}, otherPrivateKey(), up, "1.2"))
                 .isEmpty());
    // A client package offered as the updater's files, and updater files
    // no newer than the updater there (1.0.0.0: it has no version mark).
    QVERIFY(!writePackage(packages.path(), "up-client.zip",
                          signedPackage({fileOf("updater/update.cfg", "cfg")}, key,
                                        PackageRole::Client, "1.8"))
                 .isEmpty());
    QVERIFY(!writePackage(packages.path(), "up-old.zip",
                          signedPackage({fileOf("updater/update.cfg", "cfg")}, key, up, "1.0"))
                 .isEmpty());
    // Client packages: newer, the same version, older, and the updater's.
    QVERIFY(!writePackage(packages.path(), "client-1.8.zip", clientPackage("1.8")).isEmpty());
    // Equal to the client version set in run(), and an equal version does not count as newer.
    QVERIFY(!writePackage(packages.path(), "client-1.7.zip", clientPackage("1.7")).isEmpty());
    QVERIFY(!writePackage(packages.path(), "client-1.6.zip", clientPackage("1.6")).isEmpty());
    QVERIFY(!writePackage(packages.path(), "client-as-updater.zip",
                          clientPackage("1.8", PackageRole::Updater))
                 .isEmpty());
    QVERIFY(programDir.isValid());
    // Both directories are set once for the whole run. init() deletes and recreates the folders
    // under the same paths, so these settings stay valid.
    setUpdateInstallDir(programDir.path());
    setAppDirectory(appDir.path());
}

// QtTest calls this before each data row, not only before each test function. A test that needs
// state to last over two updates must therefore run both within one row.
void TestUpdateDownload::init()
{
    server = std::make_unique<sim::SimServer>();
    QVERIFY(server->start());
    sim::setPackageDir(*server, packages.path());
    // removeRecursively() also deletes the directory itself, so mkpath() has to bring it back
    // before anything can be written there.
    QDir(appDir.path()).removeRecursively();
    QDir().mkpath(appDir.path());
    QDir(programDir.path()).removeRecursively();
    QDir().mkpath(programDir.path());
    // An updater without a version mark: 1.0.0.0.
    QFile updater(programDir.filePath(UpdaterFileName));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    // updaterFilesAllOrNothing() compares with exactly these bytes to see that the old updater is
    // still there, so the two places must change together.
    updater.write("#!/bin/sh\n");
}

void TestUpdateDownload::percent_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("none yet") << 0LL << 1000LL << 0;
    QTest::newRow("all") << 1000LL << 1000LL << 100;
    // 5 * 100 / 1000 is 0.5 and goes to the even 0. Rounding halves up would give 1.
    QTest::newRow("half to even, down") << 5LL << 1000LL << 0; // 0.5
    QTest::newRow("half to even, up") << 15LL << 1000LL << 2;  // 1.5
    // This row tells the two roundings apart once more: 2.5 goes down to the even 2, while 1.5
    // above goes up to 2.
    QTest::newRow("half to even, 2.5") << 25LL << 1000LL << 2; // 2.5
    QTest::newRow("above half") << 126LL << 1000LL << 13;      // 12.6
    // Without a positive total there is nothing to divide by, and -1 stands for "no percentage".
    // Qt itself reports a total of -1 when the server announces no length.
    QTest::newRow("no size") << 500LL << 0LL << -1;
    QTest::newRow("size unknown") << 500LL << -1LL << -1;
}

void TestUpdateDownload::percent()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(progressPercent(received, total), percent);
}

void TestUpdateDownload::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("http") << "http://h/p.zip" << true;
    // The scheme is compared without regard to case, here and in the mixed-case row below.
    QTest::newRow("HTTP") << "HTTP://h/p.zip" << true;
    QTest::newRow("https") << "https://h/p.zip" << true;
    QTest::newRow("HttpS") << "HttpS://h/p.zip" << true;
    QTest::newRow("ftp") << "ftp://h/p.zip" << false;
    QTest::newRow("file") << "file:///tmp/p.zip" << false;
    // The address is not trimmed first: a blank in front makes it one that is not fetched.
    QTest::newRow("leading blank") << " http://h/p.zip" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateDownload::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    QCOMPARE(isDownloadAddress(address), fetched);
}

// The second call must replace what the first wrote, not append to it. The line ends in CR LF on
// this platform too.
void TestUpdateDownload::upLogIsOneLine()
{
    QVERIFY(writeUpLog(appDir.path(), "corvena"));
    QVERIFY(writeUpLog(appDir.path(), "corvena2"));
    QCOMPARE(readAll(appDir.filePath(UpLogName)), QByteArray("corvena2\r\n"));
}

// Returns the codes other than Progress, so a normal run gives a list of one. If no end comes
// within ten seconds, Started is put in the list, which matches no expected result and makes the
// caller's comparison fail. Percentages go to the optional list in the order they arrive.
QList<UpdateState> TestUpdateDownload::run(const UpdateSources &info, QList<int> *progress)
{
    UpdateDownload update(info, appDirectory());
    update.setArchiveKey(testPublicKey());
    // The version a client package has to exceed: 1.8 is handed over, 1.7 and 1.6 are refused.
    update.setClientVersion("1.7");
    QList<UpdateState> codes;
    bool done = false;
    connect(&update, &UpdateDownload::stateChanged, this, [&](UpdateState code, int value) {
        // Progress codes are kept out of the result because their number depends on how the data
        // arrives.
        if (code == UpdateState::Progress) {
            if (progress)
                progress->append(value);
            return;
        }
        codes.append(code);
        done = true;
    });
    update.start();
    // qWaitFor() keeps the event loop turning, without which neither the driver nor its network
    // replies would get any further.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        codes.append(UpdateState::Started); // marks "never ended"
    // Leaves time for a second final code. It would be appended as well, and the comparison with a
    // list of one would then fail.
    QTest::qWait(50);
    return codes;
}

void TestUpdateDownload::packageDownload_data()
{
    QTest::addColumn<QString>("address"); // %1: the stand-in's base address
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("fetched");
    // The three bad ends differ: Failed is a file that came but is too small, Refused one that did
    // not pass the package check, NotCompleted a download that did not take place or did not
    // succeed.
    QTest::newRow("102399 bytes fail")
        << "%1packages/p102399.zip" << int(UpdateState::Failed) << true;
    // Past the size check to the package check, which bytes do not pass.
    QTest::newRow("102400 bytes go on")
        << "%1packages/p102400.zip" << int(UpdateState::Refused) << true;
    QTest::newRow("signed, newer")
        << "%1packages/client-1.8.zip" << int(UpdateState::HandOver) << true;
    QTest::newRow("upper-case HTTP")
        << "%1packages/client-1.8.zip" << int(UpdateState::HandOver) << true;
    QTest::newRow("no size announced")
        << "%1packages/nosize/client-1.8.zip" << int(UpdateState::HandOver) << true;
    QTest::newRow("the version that runs")
        << "%1packages/client-1.7.zip" << int(UpdateState::Refused) << true;
    QTest::newRow("an older version")
        << "%1packages/client-1.6.zip" << int(UpdateState::Refused) << true;
    QTest::newRow("the updater's package")
        << "%1packages/client-as-updater.zip" << int(UpdateState::Refused) << true;
    // The server is still asked once here, unlike in the two rows below, whose addresses are
    // turned down before a request is made.
    QTest::newRow("not found") << "%1packages/missing.zip" << int(UpdateState::NotCompleted)
                               << true;
    QTest::newRow("ftp address") << "ftp://127.0.0.1/p.zip" << int(UpdateState::NotCompleted)
                                 << false;
    QTest::newRow("empty address") << "" << int(UpdateState::NotCompleted) << false;
}

void TestUpdateDownload::packageDownload()
{
    QFETCH(QString, address);
    QFETCH(int, code);
    QFETCH(bool, fetched);
    // arg() prints a warning when the text has no %1, so the fixed addresses go through untouched.
    QString full = address.contains("%1") ? address.arg(server->baseUrl()) : address;
    // The row is found by its tag, because its address equals that of "signed, newer". If the tag
    // is renamed, this line has to follow, or the row tests the lower-case address again.
    if (QByteArray(QTest::currentDataTag()) == "upper-case HTTP")
        full.replace("http://", "HTTP://");
    UpdateSources info;
    info.hasClientPackage = true;
    info.clientPackageUrl = full;
    QList<int> progress;
    const QList<UpdateState> codes = run(info, &progress);
    // Comparing the whole list also proves that there was exactly one final code.
    QCOMPARE(codes, QList<UpdateState>{UpdateState(code)});
    QCOMPARE(server->requests().size(), fetched ? 1 : 0);
    // No updater files address: nothing more is fetched after the package.
    if (UpdateState(code) == UpdateState::HandOver) {
        QVERIFY(!progress.isEmpty());
        if (address.contains("nosize")) {
            QVERIFY2(!progress.contains(100), "no size: no percentage can be known");
            QCOMPARE(progress.last(), -1);
        } else {
            QCOMPARE(progress.last(), 100);
            // Percentages may repeat but must not fall.
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        }
        // After the hand-over the package has to stay in the data directory for the updater to
        // pick up.
        QVERIFY(fileSize(appDir.filePath(PackageFileName)) >= MinPackageSize);
    }
    // A refused package is not left for the updater.
    if (UpdateState(code) == UpdateState::Refused)
        QVERIFY(!QFileInfo::exists(appDir.filePath(PackageFileName)));
}

// Offers the same refused package twice. Each pass builds a new UpdateDownload, so the second can
// know of the refusal only through what the first left outside the object. refusedBefore() must be
// false, then true.
void TestUpdateDownload::refusedPackageIsRemembered()
{
    UpdateSources info;
    info.hasClientPackage = true;
    info.clientPackageUrl = url("packages/client-1.7.zip");
    for (bool before : {false, true}) {
        UpdateDownload update(info, appDirectory());
        update.setArchiveKey(testPublicKey());
        update.setClientVersion("1.7");
        // The spy has to exist before start(), or an early signal would be missed.
        QSignalSpy states(&update, &UpdateDownload::stateChanged);
        update.start();
        // isEmpty() is asked first because last() on an empty list is not allowed. The wait ends
        // at the first code that is not Progress.
        QTRY_VERIFY(!states.isEmpty() &&
                    states.last().at(0).value<UpdateState>() != UpdateState::Progress);
        QCOMPARE(states.last().at(0).value<UpdateState>(), UpdateState::Refused);
        QCOMPARE(update.refusedBefore(), before);
    }
    // The refusal is filed under the SHA-256 of the archive. It is taken from the served file,
    // since the downloaded copy has been removed.
    QVERIFY(isRefusedPackage(appDir.path(), fileSha256Hex(packages.filePath("client-1.7.zip"))));
}

void TestUpdateDownload::updaterFiles_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("written"); // files that must exist afterwards
    QTest::addColumn<QStringList>("absent");  // files that must not
    QTest::newRow("folder") << "up-folder.zip"
                            << QStringList{"updater/readme.txt", "updater/update.cfg"}
                            << QStringList{};
    // The archive is signed with the right key and role, yet one name outside the updater's own
    // files makes the whole package fall, readme.txt included.
    QTest::newRow("the client's program in the updater's files")
        << "up-client-files.zip" << QStringList{} << QStringList{"corvena", "updater/readme.txt"};
    QTest::newRow("a client package")
        << "up-client.zip" << QStringList{} << QStringList{"updater/update.cfg"};
    QTest::newRow("not newer than the updater")
        << "up-old.zip" << QStringList{} << QStringList{"updater/update.cfg"};
    // "../escaped.txt" is looked up relative to both directories, so the test checks the folder
    // above each of them.
    QTest::newRow("entry outside")
        << "up-outside.zip" << QStringList{} << QStringList{"updater/ok.txt", "../escaped.txt"};
    // The first file is good: nothing of the archive may stay all the same.
    QTest::newRow("tampered") << "up-tampered.zip" << QStringList{}
                              << QStringList{"updater/update.cfg", "updater/readme.txt"};
    QTest::newRow("other key") << "up-otherkey.zip" << QStringList{}
                               << QStringList{"updater/update.cfg"};
    QTest::newRow("missing") << "nothere.zip" << QStringList{} << QStringList{};
}

void TestUpdateDownload::updaterFiles()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, written);
    QFETCH(QStringList, absent);
    UpdateSources info;
    info.hasClientPackage = true;
    // A good, newer client package in each row, so the updater files are the one thing that
    // varies.
    info.clientPackageUrl = url("packages/client-1.8.zip");
    info.hasUpdaterFiles = true;
    info.updaterFilesUrl = url("packages/" + archive);
    // Whatever became of the updater files, the hand-over follows.
    QCOMPARE(run(info), QList<UpdateState>{UpdateState::HandOver});
    // One request for the package and one for the updater files, which are asked for even when the
    // server does not have them.
    QCOMPARE(server->requests().size(), 2);
    // Beside the updater in the program directory, never in the data directory.
    for (const QString &f : written) {
        QVERIFY2(QFileInfo::exists(programDir.filePath(f)), qPrintable(f));
        QVERIFY2(!QFileInfo::exists(appDir.filePath(f)), qPrintable(f));
    }
    for (const QString &f : absent)
        QVERIFY2(!QFileInfo::exists(programDir.filePath(f)) &&
                     !QFileInfo::exists(appDir.filePath(f)),
                 qPrintable(f));
    QVERIFY(!QFileInfo::exists(programDir.filePath(".update-staging-up")));
    // The archive itself never stays.
    QVERIFY(!QFileInfo::exists(appDir.filePath(UpdaterFilesName)));
    QVERIFY(QFileInfo::exists(appDir.filePath(PackageFileName)));
}

void TestUpdateDownload::updaterFilesAllOrNothing_data()
{
    // What is in the program directory when the updater's files come.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("installed");
    QTest::newRow("a folder where the last file goes") << "folder" << false;
    QTest::newRow("an earlier install still open") << "journal" << false;
    QTest::newRow("nothing in the way") << "" << true;
}

// The updater's files are replaced together or not at all. Both obstacles leave the old program in
// place, and neither stops the hand-over of the client package.
void TestUpdateDownload::updaterFilesAllOrNothing()
{
    QFETCH(QString, before);
    QFETCH(bool, installed);
    // The updater program first, then a file that may not be placed.
    QVERIFY(!writePackage(packages.path(), "up-two.zip",
                          signedPackage({executableOf(UpdaterFileName, "new updater"),
                                         fileOf("updater/update.cfg", "new cfg")},
                                        testPrivateKey(), PackageRole::Updater, "1.2"))
                 .isEmpty());
    // Makes update.cfg a folder with something in it, which a file cannot simply replace. The
    // updater program comes earlier in the package, so a swap that has already happened must be
    // undone.
    if (before == "folder")
        QVERIFY(QDir().mkpath(programDir.filePath("updater/update.cfg/in-the-way")));
    // Built in each row but written only in the "journal" row. There it stands for an install that
    // was begun and not finished, and new updater files must not be put over it.
    InstallJournal open;
    open.state = InstallJournal::State::Swapped;
    open.files.append({"corvena", true});
    if (before == "journal")
        QVERIFY(open.write(programDir.path()));
    UpdateSources info;
    info.hasClientPackage = true;
    info.clientPackageUrl = url("packages/client-1.8.zip");
    info.hasUpdaterFiles = true;
    info.updaterFilesUrl = url("packages/up-two.zip");
    QCOMPARE(run(info), QList<UpdateState>{UpdateState::HandOver});
    QCOMPARE(readAll(programDir.filePath(UpdaterFileName)),
             installed ? QByteArray("new updater") : QByteArray("#!/bin/sh\n"));
    // In the rows that do not install, the path is a folder or does not exist, and either way the
    // read has to come back empty.
    QCOMPARE(readAll(programDir.filePath("updater/update.cfg")),
             installed ? QByteArray("new cfg") : QByteArray());
    QVERIFY(!QFileInfo::exists(programDir.filePath(UpdaterStagingFolderName)));
    // Done or taken back, no journal of it stays; an earlier one is kept.
    QCOMPARE(QFileInfo::exists(programDir.filePath(JournalFileName)), before == "journal");
}

// Starts a QCoreApplication: the downloads need an event loop, but no display.
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
