/*
 * Checks the package code on local archives, without any download. Most cases start from
 * signedPackage(), which returns the content followed by its manifest and signature; the test
 * spoils one thing, has the list zipped and compares the verdict. An accepted PackageCheck carries
 * the manifest, and unpackPackage() then follows that rather than the archive's own attributes.
 * Archives that a normal writer would not produce, with false sizes or huge names, are put
 * together by the helpers in the unnamed namespace. Their tests also watch the memory of the
 * process.
 */
#include "UpdateFixture.h"

#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <sys/resource.h>
#include <zlib.h>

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
    void manifest_data();
    void manifest();
    void versions_data();
    void versions();
    void modesAreTheSignedOnes();
    void bombsAreRefusedBeforeUnpacking_data();
    void bombsAreRefusedBeforeUnpacking();
    void signatureRoundTrip();
};

// The rule works on whole path parts: a part that is exactly ".." refuses the name wherever it
// stands, while dots within a longer part are ordinary characters.
void TestUpdatePackage::entryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "corvena" << true;
    QTest::newRow("in a folder") << "sub/dir/file.txt" << true;
    QTest::newRow("dots in a name") << "a..b/..c" << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("parent inside") << "a/../../x" << false;
    // This path would not even leave the folder, but it is refused all the same: the name is
    // judged by its parts and not by where it ends up.
    QTest::newRow("parent at end") << "a/.." << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // Windows takes a backslash as a separator and "C:" as a drive, so both are refused on this
    // platform too.
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("drive letter") << "C:x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdatePackage::entryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeEntryName(name), safe);
}

// The good entry comes before the bad one, so the empty list shows that what was already read is
// dropped. The message must name the entry at fault.
void TestUpdatePackage::oneBadEntryRefusesTheArchive()
{
    QTemporaryDir dir;
    const QString zip = writePackage(dir.path(), "a.zip",
                                     {fileOf("good.txt", "fine"), fileOf("../bad.txt", "evil")});
    QList<PackageFile> files;
    QString error;
    QVERIFY(!readZip(zip, files, &error));
    QVERIFY(files.isEmpty());
    QVERIFY2(error.contains("../bad.txt"), qPrintable(error));
}

void TestUpdatePackage::unpackKeepsFoldersAndWritesNothingOnRefusal()
{
    QTemporaryDir dir;
    PackageFile tool = fileOf("bin/tool", "#!/bin/sh\n");
    // unpackZip() has no manifest to go by, so the executable bit has to survive in the archive's
    // own attributes. With unpackPackage() it is the other way round, see modesAreTheSignedOnes().
    tool.permissions |= QFile::ExeOwner;
    const QString good = writePackage(dir.path(), "good.zip", {tool, fileOf("top.txt", "t")});
    // The folder does not exist yet, and neither does bin below it: unpacking has to create both.
    const QString target = dir.filePath("target");
    QVERIFY(unpackZip(good, target));
    QCOMPARE(readAll(target + "/bin/tool"), QByteArray("#!/bin/sh\n"));
    QVERIFY(QFileInfo(target + "/bin/tool").isExecutable());
    QCOMPARE(readAll(target + "/top.txt"), QByteArray("t"));

    // From target2 this name leads up one level to out.txt beside it, which is where the last
    // check looks. first.txt is harmless and comes first, so its absence shows that names are
    // judged before anything is written.
    const QString bad = writePackage(dir.path(), "bad.zip",
                                     {fileOf("first.txt", "1"), fileOf("x/../../out.txt", "o")});
    const QString target2 = dir.filePath("target2");
    QVERIFY(!unpackZip(bad, target2));
    QVERIFY(!QFileInfo::exists(target2 + "/first.txt"));
    QVERIFY(!QFileInfo::exists(dir.filePath("out.txt")));
}

// "kind" picks the change that check() makes to a good package. Results travel as int, which
// QFETCH can handle without registering the enum.
void TestUpdatePackage::check_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<int>("result");
    using R = PackageCheck::Result;
    QTest::newRow("signed, key") << "good" << true << int(R::Ok);
    // An empty key leaves out the signature check and nothing else: a changed file still fails by
    // its hash, as two rows further down.
    QTest::newRow("signed, no key: hashes only") << "good" << false << int(R::Ok);
    QTest::newRow("file changed after signing") << "tampered" << true << int(R::BadHash);
    QTest::newRow("file changed, no key") << "tampered" << false << int(R::BadHash);
    QTest::newRow("file longer than signed") << "longer" << true << int(R::BadHash);
    // The altered manifest also names a file the archive does not have, yet the answer is
    // BadSignature: the signature is judged before the list of files.
    QTest::newRow("manifest changed") << "manifest" << true << int(R::BadSignature);
    QTest::newRow("signed with another key") << "otherkey" << true << int(R::BadSignature);
    QTest::newRow("unsigned, key") << "unsigned" << true << int(R::BadSignature);
    QTest::newRow("unsigned, no key") << "unsigned" << false << int(R::Ok);
    QTest::newRow("file added") << "extra" << true << int(R::FileMismatch);
    QTest::newRow("file left out") << "missing" << true << int(R::FileMismatch);
    QTest::newRow("no manifest") << "nomanifest" << true << int(R::NoManifest);
    QTest::newRow("entry outside") << "outside" << true << int(R::Unreadable);
    QTest::newRow("not a zip") << "garbage" << true << int(R::Unreadable);
    // Signature and hashes are in order here and in the rows for product and version. A package
    // can be genuine and still not be for this client.
    QTest::newRow("updater package for the client") << "updaterrole" << true << int(R::NotForUs);
    QTest::newRow("another product") << "product" << true << int(R::NotForUs);
    QTest::newRow("the version that runs") << "same" << true << int(R::NotNewer);
    QTest::newRow("an older version") << "older" << true << int(R::NotNewer);
    // Signed with the right key, but a signature does not make an old format readable.
    QTest::newRow("old manifest format") << "v1" << true << int(R::NoManifest);
}

void TestUpdatePackage::check()
{
    QFETCH(QString, kind);
    QFETCH(bool, withKey);
    QFETCH(int, result);
    // Order matters: with these two files in front, index 2 is the manifest and index 3 its
    // signature, which resign() and the changes below rely on.
    const QList<PackageFile> content{executableOf("corvena", QByteArray(5000, 'c')),
                                     fileOf("lib/libx.so", "library")};
    const QByteArray key = testPrivateKey();
    QList<PackageFile> files = signedPackage(content, key);
    // Puts in another manifest with a fitting signature, so that the check gets past the signature
    // and has to judge the text itself.
    auto resign = [&](const QByteArray &manifest) {
        files[2].data = manifest;
        files[3].data = signData(manifest, key).toHex();
    };
    // Turns "library" into "libXary": the length stays at 7, so only the hash differs. "longer"
    // covers the other case, where the size is wrong as well. The updater package uses paths
    // allowed for that role, so it is the role that refuses it and not an unreadable manifest.
    if (kind == "tampered")
        files[1].data[3] = 'X';
    else if (kind == "longer")
        files[1].data += "more";
    else if (kind == "manifest")
        files[2].data.replace("lib/libx.so", "lib/liby.so");
    else if (kind == "otherkey")
        files = signedPackage(content, otherPrivateKey());
    else if (kind == "unsigned")
        files = signedPackage(content, {});
    else if (kind == "extra")
        files.append(fileOf("extra.txt", "e"));
    else if (kind == "missing")
        files.removeAt(1);
    else if (kind == "nomanifest")
        files = content;
    else if (kind == "outside")
        files = signedPackage({fileOf("../corvena", "c")}, key);
    else if (kind == "updaterrole")
        files = signedPackage(
            {executableOf("update", QByteArray(5000, 'u')), fileOf("updater/libx.so", "library")},
            key, PackageRole::Updater, "1.8");
    else if (kind == "product")
        resign(QByteArray(files[2].data).replace("product corvena", "product other"));
    else if (kind == "same")
        files = signedPackage(content, key, PackageRole::Client, "1.7");
    else if (kind == "older")
        files = signedPackage(content, key, PackageRole::Client, "1.6.9");
    else if (kind == "v1") // the format before: "hash  path" lines only
        resign(sha256Hex(content[0].data) + "  corvena\n" + sha256Hex(content[1].data) +
               "  lib/libx.so\n");
    QTemporaryDir dir;
    QString zip = writePackage(dir.path(), "p.zip", files);
    // Opening with WriteOnly empties the archive first, so nothing of the zip structure remains.
    if (kind == "garbage") {
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000, 'z'));
    }
    // The client runs 1.7 in this test. The good package is 1.8, "same" is 1.7 and "older" is
    // 1.6.9.
    const PackageWanted wanted{PackageRole::Client, "1.7", {}};
    const PackageCheck c = verifyPackage(zip, withKey ? testPublicKey() : QByteArray(), wanted);
    QVERIFY2(int(c.result) == result, qPrintable(c.detail));
    if (c.ok()) {
        // The manifest lists the content alone; the entries for the manifest and its signature are
        // not among the files.
        QCOMPARE(c.manifest.files.size(), 2);
        QCOMPARE(c.manifest.files[0].path, QStringLiteral("corvena"));
        QVERIFY(c.manifest.files[0].executable);
        QVERIFY(!c.manifest.files[1].executable);
        QCOMPARE(c.manifest.version, QStringLiteral("1.8"));
    } else {
        // A refused package must hand out no file list, so that a caller cannot go on to unpack by
        // it. It must also say why it was refused.
        QVERIFY(c.manifest.files.isEmpty());
        QVERIFY(!c.detail.isEmpty());
    }
}

void TestUpdatePackage::manifest_data()
{
    // The four fixed lines in front of the files. A file line is "file", mode, size, SHA-256 in
    // lower-case hex and path. The path comes last and runs to the end of the line, so it may
    // contain blanks, as "a b/c d" does in the first row.
    const QByteArray head =
        "corvena-update-manifest 2\nproduct corvena\nrole client\nversion 1.8\n";
    const QByteArray sha = sha256Hex("x");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::newRow("good") << head + "file 755 1 " + sha + " a b/c d\n" << true;
    // Works on a copy, because replace() changes the array it is called on.
    const QByteArray updaterHead = QByteArray(head).replace("role client", "role updater");
    QTest::newRow("updater role") << updaterHead + "file 755 1 " + sha + " update\nfile 644 1 " +
                                         sha + " updater/notes/a.txt\n"
                                  << true;
    // The updater's files are its program and its folder; nothing else.
    for (const char *path : {"corvena", "x", "updater", "update2", "plugins/libx.so", "lib/update"})
        QTest::addRow("updater role, %s", path)
            << updaterHead + "file 644 1 " + sha + " " + path + "\n"
            << false;
    // Only 755 and 644 are accepted. The next row would set the set-user-ID bit.
    QTest::newRow("mode 777") << head + "file 777 1 " + sha + " a\n" << false;
    QTest::newRow("mode 4755") << head + "file 4755 1 " + sha + " a\n" << false;
    QTest::newRow("upper-case hash") << head + "file 644 1 " + sha.toUpper() + " a\n" << false;
    // A SHA-256 has 64 hex digits, and this one lacks the last.
    QTest::newRow("short hash") << head + "file 644 1 " + sha.left(63) + " a\n" << false;
    QTest::newRow("negative size") << head + "file 644 -1 " + sha + " a\n" << false;
    // Sixteen digits still fit into 64 bits, so the size is refused for being too large and not
    // because the number cannot be read.
    QTest::newRow("huge size") << head + "file 644 9999999999999999 " + sha + " a\n" << false;
    // Paths must be in ascending order, and the same path twice, as in the next row, breaks that
    // as well.
    QTest::newRow("unsorted") << head + "file 644 1 " + sha + " b\nfile 644 1 " + sha + " a\n"
                              << false;
    QTest::newRow("twice") << head + "file 644 1 " + sha + " a\nfile 644 1 " + sha + " a\n"
                           << false;
    QTest::newRow("parent path") << head + "file 644 1 " + sha + " ../a\n" << false;
    QTest::newRow("the manifest itself") << head + "file 644 1 " + sha + " MANIFEST\n" << false;
    QTest::newRow("no files") << head << false;
    // The updater's own files beside the program, in either role.
    for (const char *path : {"update-journal.json", "update-backup/corvena", ".update-staging/x",
                             ".update-staging-up/update", "update.lock", "uplog.txt", "update.zip",
                             "up.zip", "upconsent.txt", "uprefused.txt", "upresult.txt"}) {
        // "/" in a row's path means a file inside a reserved folder. Such files would collide with
        // what the update itself keeps beside the program.
        QTest::addRow("reserved %s", path) << head + "file 644 1 " + sha + " " + path + "\n"
                                           << false;
        QTest::addRow("reserved %s, updater role", path)
            << QByteArray(head).replace("role client", "role updater") + "file 644 1 " + sha + " " +
                   path + "\n"
            << false;
    }
    // Reserved names are compared as whole path parts. A plain prefix test for "update-backup"
    // would wrongly refuse this file.
    QTest::newRow("a name that only begins like one")
        << head + "file 644 1 " + sha + " update-backup.txt\n"
        << true;
    QTest::newRow("no version") << QByteArray(head).replace("version 1.8\n", "") + "file 644 1 " +
                                       sha + " a\n"
                                << false;
    // A version consists of numbers and dots; a suffix is not ignored but makes the manifest
    // unreadable.
    QTest::newRow("version text") << QByteArray(head).replace("version 1.8", "version 1.8-beta") +
                                         "file 644 1 " + sha + " a\n"
                                  << false;
    QTest::newRow("unknown role") << QByteArray(head).replace("role client", "role plugin") +
                                         "file 644 1 " + sha + " a\n"
                                  << false;
    // The last line must be closed too, so a text cut off at its end does not pass as complete.
    QTest::newRow("no final line break") << head + "file 644 1 " + sha + " a" << false;
    QTest::newRow("version 1") << sha + "  a\n" << false;
}

void TestUpdatePackage::manifest()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QString error;
    const std::optional<Manifest> m = parseManifest(text, &error);
    QVERIFY2(m.has_value() == readable, qPrintable(error));
    // The remaining readable rows are checked for acceptance only, as these values belong to this
    // one row.
    if (m && QByteArray(QTest::currentDataTag()) == "good") {
        QCOMPARE(m->files.size(), 1);
        QCOMPARE(m->files[0].path, QStringLiteral("a b/c d"));
        QCOMPARE(m->files[0].size, 1);
        QVERIFY(m->files[0].executable);
    }
}

void TestUpdatePackage::versions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("newer minor") << "1.8"
                                 << "1.7" << 1;
    QTest::newRow("padded equal") << "1.7"
                                  << "1.7.0.0" << 0;
    // The parts are compared as numbers: 10 is above 9, although as text "1.10" would sort before
    // "1.9".
    QTest::newRow("numeric, not text") << "1.10"
                                       << "1.9" << 1;
    QTest::newRow("older") << "1.6.9"
                           << "1.7" << -1;
    QTest::newRow("updater version") << "1.1.1"
                                     << "1.1.0.0" << 1;
    // No version at all ranks even below "0", and text that is not a version is treated likewise.
    // Any real version therefore counts as newer than either.
    QTest::newRow("no version is oldest") << ""
                                          << "0" << -1;
    QTest::newRow("text is oldest") << "x"
                                    << "0.0.1" << -1;
}

void TestUpdatePackage::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // Only the sign of the result matters, so it is brought into the range -1 to 1 first. The
    // swapped call must give the opposite sign, or two versions could each count as newer than the
    // other.
    QCOMPARE(qBound(-1, compareVersions(a, b), 1), order);
    QCOMPARE(qBound(-1, compareVersions(b, a), 1), -order);
}

void TestUpdatePackage::modesAreTheSignedOnes()
{
    // The archive's attributes are changed after signing: what is written
    // follows the manifest, 0755 or 0644 and nothing else.
    QTemporaryDir dir;
    QList<PackageFile> files = signedPackage(
        {executableOf("bin/tool", "#!/bin/sh\n"), fileOf("notes.txt", "n")}, testPrivateKey());
    // The signed mode of this file is 755, but the archive now says it may not be executed. The
    // next line goes the other way and gives notes.txt every read, write and execute bit.
    files[0].permissions = QFile::ReadOwner | QFile::WriteOwner;
    files[1].permissions = QFile::Permissions(0x7777);
    const QString zip = writePackage(dir.path(), "p.zip", files);
    PackageCheck check = checkPackage(zip, testPublicKey(), {});
    QVERIFY2(check.ok(), qPrintable(check.detail));
    const QString target = dir.filePath("out");
    // The caller decides where each entry goes: unpackPackage() asks this function for the full
    // target path.
    QVERIFY(
        unpackPackage(zip, check, [&](const ManifestEntry &e) { return target + '/' + e.path; }));
    QCOMPARE(fileMode(target + "/bin/tool"), 0755);
    QCOMPARE(fileMode(target + "/notes.txt"), 0644);
    QCOMPARE(readAll(target + "/bin/tool"), QByteArray("#!/bin/sh\n"));
}

namespace {

// The highest resident size of the process so far, in kilobytes on Linux. It does not fall when
// memory is freed, so the difference between two calls shows even a short peak in between.
long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An archive whose one file inflates to `size` zero bytes, written in pieces.
bool writeInflatingZip(const QString &path, qint64 size, const QByteArray &manifest,
                       const QByteArray &signature)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // Writes one compressed entry. The QuaZipFile is closed when the lambda returns, which has to
    // happen before the next entry is opened, as an archive takes one at a time.
    auto add = [&](const QString &name, const std::function<bool(QuaZipFile &)> &fill) {
        QuaZipFile f(&zip);
        return f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED,
                      Z_BEST_SPEED) &&
               fill(f);
    };
    // One piece of 1 MiB is reused for the whole content, so writing 200 MiB does not raise the
    // memory peak the test measures.
    const QByteArray zeros(1 << 20, '\0');
    const bool ok =
        add("big.bin",
            [&](QuaZipFile &f) {
                // Goes in whole pieces, so a size that is no multiple of 1 MiB is rounded up.
                for (qint64 done = 0; done < size; done += zeros.size())
                    if (f.write(zeros) != zeros.size())
                        return false;
                return true;
            }) &&
        add(ManifestName, [&](QuaZipFile &f) { return f.write(manifest) == manifest.size(); }) &&
        add(SignatureName, [&](QuaZipFile &f) { return f.write(signature) == signature.size(); });
    // close() writes the central directory, so the error can only be asked for afterwards.
    zip.close();
    return ok && zip.getZipError() == ZIP_OK;
}

// Makes the archive say that `name` is `size` bytes once inflated, in its
// local header and its central directory, whatever it really holds.
bool claimSize(const QString &path, const QByteArray &name, quint32 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray zip = f.readAll();
    // Stores the size in four bytes, lowest first, as zip does: 1000 is 0x3E8 and becomes E8 03 00
    // 00.
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    int patched = 0;
    // In a local header the inflated size is at offset 22 and the name at 30. The marker can also
    // turn up by chance in compressed data, so the name is compared before anything is changed.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (zip.mid(at + 30, name.size()) == name) {
            put(at + 22);
            ++patched;
        }
    // The same for the central directory, where the size is at offset 24 and the name at 46.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (zip.mid(at + 46, name.size()) == name) {
            put(at + 24);
            ++patched;
        }
    // Exactly one header of each kind must have been changed. seek(0) is needed because readAll()
    // left the position at the end; the length is unchanged, so the file is overwritten in place.
    return patched == 2 && f.seek(0) && f.write(zip) == zip.size();
}

// An archive of `count` empty entries with names `length` bytes long, of
// which only the central directory is real (there is no manifest at all).
bool writeLongNamesZip(const QString &path, int count, int length)
{
    // The zip fields for name length and entry count have 16 bits, so both arguments may be at
    // most 65535. The length must also leave room for the six digits that end each name.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    // The four marker bytes and 26 zeros make up the 30 fixed bytes of a local header, so the
    // central directory starts at 30. The entries all point to this header at offset 0.
    out.writeRawData("PK\x03\x04", 4);
    out.writeRawData(QByteArray(26, '\0').constData(), 26);
    const quint32 start = quint32(f.pos());
    for (int i = 0; i < count; ++i) {
        // The running number keeps the names distinct: for a length of 65535 it follows 65529
        // times 'a'.
        const QByteArray name =
            QByteArray(length - 6, 'a') + QByteArray::number(i).rightJustified(6, '0');
        out.writeRawData("PK\x01\x02", 4);
        // Together with the marker these fields are the 46 fixed bytes of a central directory
        // entry. 0x800 marks the name as UTF-8, and the sizes are zero because the entries are
        // empty.
        out << quint16(20) << quint16(20) << quint16(0x800) << quint16(0) << quint16(0)
            << quint16(0) << quint32(0) << quint32(0) << quint32(0) << quint16(name.size())
            << quint16(0) << quint16(0) << quint16(0) << quint16(0) << quint32(0) << quint32(0);
        out.writeRawData(name.constData(), int(name.size()));
    }
    const quint32 size = quint32(f.pos()) - start;
    out.writeRawData("PK\x05\x06", 4);
    out << quint16(0) << quint16(0) << quint16(count) << quint16(count) << size << start
        << quint16(0);
    // flush() brings a failed write to light here instead of in the destructor, where nobody would
    // see it.
    return out.status() == QDataStream::Ok && f.flush();
}

} // namespace

void TestUpdatePackage::bombsAreRefusedBeforeUnpacking_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    using R = PackageCheck::Result;
    QTest::newRow("10000 entries") << "entries" << int(R::TooLarge);
    // The manifest claims 1 GiB while the archive holds 1 MiB, so the claim alone has to be enough
    // for a refusal.
    QTest::newRow("1 GB declared") << "declared" << int(R::TooLarge);
    QTest::newRow("inflates beyond its signed size") << "inflates" << int(R::BadHash);
    QTest::newRow("says it is small, inflates beyond") << "lies" << int(R::BadHash);
    // The entries are empty, but the names alone come to 2002 * 65535 bytes, about 125 MiB. The
    // archive has no manifest either, so TooLarge also shows that this is judged before a manifest
    // is looked for.
    QTest::newRow("2002 names of 64 KB") << "names" << int(R::TooLarge);
}

void TestUpdatePackage::bombsAreRefusedBeforeUnpacking()
{
    QFETCH(QString, kind);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QByteArray key = testPrivateKey();
    const QString zip = dir.filePath("bomb.zip");
    if (kind == "entries") {
        QList<PackageFile> files;
        // Padding to five digits keeps the names in sorted order, from f/00000 to f/09999.
        for (int i = 0; i < 10000; ++i)
            files.append(fileOf(QString("f/%1").arg(i, 5, 10, QChar('0')), "x"));
        QVERIFY(writeZip(zip, signedPackage(files, key)));
    } else if (kind == "names") {
        QVERIFY(writeLongNamesZip(zip, 2002, 65535));
    } else {
        // Signed: the manifest passes; its sizes must still be believed only
        // up to the caps, and the content only up to them.
        const qint64 declared = kind == "declared" ? 1LL << 30 : 1000;
        // The manifest's hash is of what the entry claims to be: 1000 zeros.
        const QByteArray manifest =
            QByteArray(ManifestHeader) + "\nproduct corvena\nrole client\nversion 1.8\nfile 755 " +
            QByteArray::number(declared) + " " + sha256Hex(QByteArray(1000, '\0')) + " big.bin\n";
        // 200 MiB of zeros compress to a small file, so the size of the archive on disk gives no
        // hint of what is inside.
        QVERIFY(writeInflatingZip(zip, kind == "declared" ? 1 << 20 : 200LL << 20, manifest,
                                  signData(manifest, key).toHex()));
        // Makes the headers agree with the signed 1000 bytes. The comparison of sizes then passes,
        // and the excess shows only while the entry is being inflated.
        if (kind == "lies")
            QVERIFY(claimSize(zip, "big.bin", 1000));
    }
    // Taken after the archive is built, so the memory used for building it is already part of the
    // starting value.
    const long before = peakMemoryKb();
    int written = 0;
    PackageCheck check = checkPackage(zip, testPublicKey(), {});
    // Only "lies" gets this far. Its check is good at first, and unpackPackage() then records the
    // failure in the same object, which is why the result is compared after this call.
    if (check.ok())
        unpackPackage(zip, check, [&](const ManifestEntry &e) {
            ++written;
            return dir.filePath("out/" + e.path);
        });
    // The archive's sizes are held against the signed ones before anything
    // is read; one that lies about its size is stopped while it streams.
    QVERIFY2(int(check.result) == result ||
                 (kind == "lies" && check.result == PackageCheck::Result::Unreadable),
             qPrintable(check.detail));
    // The target path was asked for once in the "lies" case, so writing had begun. The next line
    // makes sure that the partial file is gone again.
    QCOMPARE(written, kind == "lies" ? 1 : 0);
    QVERIFY(!QFileInfo::exists(dir.filePath("out/big.bin")));
    // Kilobytes to megabytes. The bound of 64 is well below both the 200 MiB of content and the
    // 125 MiB of names, so holding either in memory as a whole would fail the test.
    const long grownMb = (peakMemoryKb() - before) / 1024;
    QVERIFY2(grownMb < 64, qPrintable(QString("peak memory grew by %1 MB").arg(grownMb)));
}

void TestUpdatePackage::signatureRoundTrip()
{
    const QByteArray pub = testPublicKey();
    QCOMPARE(pub.size(), SigningKeySize);
    const QByteArray sig = signData("manifest", testPrivateKey());
    QVERIFY(verifyData("manifest", sig, pub));
    // 't' and 'T' differ in a single bit, and that has to be enough to break the signature.
    QVERIFY(!verifyData("manifesT", sig, pub));
    // A signature that has been cut short must give a plain false, like one that does not match.
    QVERIFY(!verifyData("manifest", sig.left(63), pub));
    QVERIFY(!verifyData("manifest", sig, publicKeyOf(otherPrivateKey())));
}

QTEST_GUILESS_MAIN(TestUpdatePackage)
#include "tst_updatepackage.moc"
