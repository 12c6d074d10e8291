/*
 * Tests the update package code from the bottom up: which entry names are accepted, how an archive
 * is read and unpacked, and how a whole package is judged by its manifest, hashes and signature.
 * The archives are built with the fixture's helpers in a temporary directory of the test that
 * needs them, so the tests share no state and may run in any order. Two tests are table-driven:
 * their rows give the input and the expected verdict.
 */
#include "UpdateFixture.h"

#include <QtTest>

// Package names, manifests and signatures.
class TestUpdatePackage : public QObject {
    Q_OBJECT
private slots:
    void entryNames_data();
    void entryNames();
    void oneBadEntryRefusesTheArchive();
    void unpackKeepsFoldersAndWritesNothingOnRefusal();
    void check_data();
    void check();
    void signatureRoundTrip();
};

// The rule is on the parts of the name, not on where the path ends up: "a/.." stays inside the
// target yet is refused, while "a..b/..c" passes because no part is exactly "..". Backslashes and
// drive letters are refused on every platform.
void TestUpdatePackage::entryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "corvena" << true;
    QTest::newRow("in a folder") << "sub/dir/file.txt" << true;
    QTest::newRow("dots in a name") << "a..b/..c" << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("parent inside") << "a/../../x" << false;
    QTest::newRow("parent at end") << "a/.." << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("drive letter") << "C:x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdatePackage::entryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(IsSafeEntryName(name), safe);
}

void TestUpdatePackage::oneBadEntryRefusesTheArchive()
{
    QTemporaryDir dir;
    // The good entry comes first, so the empty list below shows that entries read before the bad
    // one are not handed out either.
    const QString zip = writePackage(dir.path(), "a.zip",
                                     {fileOf("good.txt", "fine"), fileOf("../bad.txt", "evil")});
    QList<PackageFile> files;
    QString error;
    QVERIFY(!ReadZip(zip, files, &error));
    QVERIFY(files.isEmpty());
    // Also proves that the refusal came from the name and not from an archive that could not be
    // written.
    QVERIFY2(error.contains("../bad.txt"), qPrintable(error));
}

void TestUpdatePackage::unpackKeepsFoldersAndWritesNothingOnRefusal()
{
    QTemporaryDir dir;
    PackageFile tool = fileOf("bin/tool", "#!/bin/sh\n");
    tool.permissions |= QFile::ExeOwner;
    const QString good = writePackage(dir.path(), "good.zip", {tool, fileOf("top.txt", "t")});
    const QString target = dir.filePath("target");
    QVERIFY(UnpackZip(good, target));
    QCOMPARE(readAll(target + "/bin/tool"), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(target + "/bin/tool").isExecutable());
    QCOMPARE(readAll(target + "/top.txt"), QByteArray("t"));

    // Seen from target2, "x/../../out.txt" leads to out.txt beside it, which is the path checked
    // last. "first.txt" precedes it, so a refusal noticed only while writing would leave that file
    // behind.
    const QString bad = writePackage(dir.path(), "bad.zip",
                                     {fileOf("first.txt", "1"), fileOf("x/../../out.txt", "o")});
    const QString target2 = dir.filePath("target2");
    QVERIFY(!UnpackZip(bad, target2));
    QVERIFY(!QFileInfo::exists(target2 + "/first.txt"));
    QVERIFY(!QFileInfo::exists(dir.filePath("out.txt")));
}

void TestUpdatePackage::check_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<int>("result");
    using R = PackageCheck::Result;
    QTest::newRow("signed, key") << "good" << true << int(R::Ok);
    QTest::newRow("signed, no key: hashes only") << "good" << false << int(R::Ok);
    QTest::newRow("file changed after signing") << "tampered" << true << int(R::BadHash);
    QTest::newRow("file changed, no key") << "tampered" << false << int(R::BadHash);
    // The changed manifest no longer matches the files either, so this row also fixes the
    // precedence: the signature verdict wins over FileMismatch.
    QTest::newRow("manifest changed") << "manifest" << true << int(R::BadSignature);
    QTest::newRow("signed with another key") << "otherkey" << true << int(R::BadSignature);
    QTest::newRow("unsigned, key") << "unsigned" << true << int(R::BadSignature);
    QTest::newRow("unsigned, no key") << "unsigned" << false << int(R::Ok);
    QTest::newRow("file added") << "extra" << true << int(R::FileMismatch);
    QTest::newRow("file left out") << "missing" << true << int(R::FileMismatch);
    QTest::newRow("no manifest") << "nomanifest" << true << int(R::NoManifest);
    // Signed with the right key and still Unreadable: a valid signature does not excuse a bad
    // entry name.
    QTest::newRow("entry outside") << "outside" << true << int(R::Unreadable);
    QTest::newRow("not a zip") << "garbage" << true << int(R::Unreadable);
}

void TestUpdatePackage::check()
{
    QFETCH(QString, kind);
    QFETCH(bool, withKey);
    QFETCH(int, result);
    const QList<PackageFile> content{fileOf("corvena", QByteArray(5000, 'c')),
                                     fileOf("lib/libx.so", "library")};
    // The content keeps its order and the manifest follows it, so index 1 is the library and index
    // 2 the manifest. The branches below rely on that.
    QList<PackageFile> files = SignedPackage(content, testPrivateKey());
    if (kind == "tampered")
        files[1].data[3] = 'X';
    else if (kind == "manifest")
        files[2].data.replace("lib/libx.so", "lib/liby.so");
    else if (kind == "otherkey")
        files = SignedPackage(content, otherPrivateKey());
    else if (kind == "unsigned")
        files = SignedPackage(content, {});
    else if (kind == "extra")
        files.append(fileOf("extra.txt", "e"));
    else if (kind == "missing")
        files.removeAt(1);
    else if (kind == "nomanifest")
        files = content;
    else if (kind == "outside")
        files = SignedPackage({fileOf("../corvena", "c")}, testPrivateKey());
    QTemporaryDir dir;
    QString zip = writePackage(dir.path(), "p.zip", files);
    if (kind == "garbage") {
        // Opening for writing truncates the package, and the end of this block closes the file, so
        // the bytes are on disk before the check.
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'z'));
    }
    const PackageCheck c = CheckPackage(zip, withKey ? testPublicKey() : QByteArray());
    QVERIFY2(int(c.result) == result, qPrintable(c.detail));
    if (c.ok()) {
        // Only the two content files are returned, without the manifest or signature.
        QCOMPARE(c.files.size(), 2);
        QCOMPARE(c.files[0].path, QStringLiteral("corvena"));
    } else {
        QVERIFY(c.files.isEmpty());
        QVERIFY(!c.detail.isEmpty());
    }
}

void TestUpdatePackage::signatureRoundTrip()
{
    const QByteArray pub = testPublicKey();
    QCOMPARE(pub.size(), SigningKeySize);
    const QByteArray sig = SignData("manifest", testPrivateKey());
    QVERIFY(VerifyData("manifest", sig, pub));
    QVERIFY(!VerifyData("manifesT", sig, pub));
    // A shortened signature must fail as well, not just a wrong one.
    QVERIFY(!VerifyData("manifest", sig.left(63), pub));
    QVERIFY(!VerifyData("manifest", sig, PublicKeyOf(otherPrivateKey())));
}

QTEST_GUILESS_MAIN(TestUpdatePackage)
#include "tst_updatepackage.moc"
