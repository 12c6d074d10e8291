#include "SimServer.h"
#include "core/settings/AppPaths.h"
#include "core/update/UpdateDownload.h"
#include "core/update/VersionCheck.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(VersionReply)

// The version check: the reply's list format, the query, the cycle.
class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void split_data();
    void split();
    void reply_data();
    void reply();
    void query_data();
    void query();
    void offerIsReported();
    void failingServerTriesAgainNextCycle();
    void terminateStopsCycles();

private:
    QTemporaryDir appDir;     // the data directory (--appdir)
    QTemporaryDir programDir; // where the program and its updater are
};

void TestVersionCheck::initTestCase()
{
    qRegisterMetaType<VersionReply>();
    QVERIFY(appDir.isValid() && programDir.isValid());
    setAppDirectory(appDir.path());
    setUpdateInstallDir(programDir.path());
}

void TestVersionCheck::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("two") << "a=1`b=2" << QStringList{"a=1", "b=2"};
    QTest::newRow("blank separates") << "a=1 x`b=2" << QStringList{"a=1", "x", "b=2"};
    QTest::newRow("blanks around delimiter") << "a=1 ` b=2" << QStringList{"a=1", "b=2"};
    QTest::newRow("quoted keeps blanks") << "\"a=1 x\"`b" << QStringList{"a=1 x", "b"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"`b" << QStringList{"say \"hi\"", "b"};
    QTest::newRow("empty between") << "a``b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing delimiter") << "a`" << QStringList{"a", ""};
    QTest::newRow("one") << "client=http://x/a.zip" << QStringList{"client=http://x/a.zip"};
    QTest::newRow("leading blanks") << "  a`b" << QStringList{"a", "b"};
    // A NUL ends the text, wherever it stands.
    QTest::newRow("nul ends entry")
        << QString::fromLatin1("a=1`b=2\0`c=3", 13) << QStringList{"a=1", "b=2"};
    QTest::newRow("nul after blank") << QString::fromLatin1("a \0 b", 5) << QStringList{"a"};
    QTest::newRow("nul in quotes") << QString::fromLatin1("\"a\0b\"`c", 8) << QStringList{"a"};
}

void TestVersionCheck::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(splitDelimited(text, QLatin1Char('`')), entries);
}

void TestVersionCheck::reply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("down");
    QTest::addColumn<QString>("up");
    QTest::newRow("both") << "client=http://h/c.zip`update=http://h/u.zip" << true
                          << "http://h/c.zip"
                          << "http://h/u.zip";
    QTest::newRow("no updater files") << "client=http://h/c.zip`update=" << true << "http://h/c.zip"
                                      << "";
    QTest::newRow("first lacks address") << "client=`update=http://h/u.zip" << true << ""
                                         << "http://h/u.zip";
    QTest::newRow("client entry only") << "client=http://h/c.zip" << false << ""
                                       << "";
    QTest::newRow("empty") << "  \r\n"
                           << false << ""
                           << "";
    QTest::newRow("names without case")
        << "CLIENT=http://h/c.zip`Update=http://h/u.zip" << true << "http://h/c.zip"
        << "http://h/u.zip";
    QTest::newRow("value keeps later =")
        << "client=http://h/c.zip?a=b`update=" << true << "http://h/c.zip?a=b"
        << "";
    QTest::newRow("https") << "client=https://h/c.zip`update=" << true << "https://h/c.zip"
                           << "";
    QTest::newRow("upper-case scheme")
        << "client=HTTP://h/c.zip`update=" << true << "HTTP://h/c.zip"
        << "";
    QTest::newRow("address in first, value from named entry")
        << "update=http://h/u.zip`client=http://h/c.zip" << true << "http://h/c.zip"
        << "http://h/u.zip";
    QTest::newRow("ftp is no address") << "client=ftp://h/c.zip`update=" << true << ""
                                       << "";
}

void TestVersionCheck::reply()
{
    QFETCH(QString, body);
    QFETCH(bool, reported);
    QFETCH(QString, down);
    QFETCH(QString, up);
    const std::optional<VersionReply> info = parseVersionReply(body);
    QCOMPARE(info.has_value(), reported);
    if (info) {
        QCOMPARE(info->clientPackageUrl, down);
        QCOMPARE(info->updaterFilesUrl, up);
    }
}

void TestVersionCheck::query_data()
{
    QTest::addColumn<QByteArray>("updater"); // content; empty: no updater file
    QTest::addColumn<bool>("inDataDir");     // put there instead of beside the program
    QTest::addColumn<QString>("sign");
    const QByteArray marked("junk CORVENA-FILEVERSION:1.1.0.3\0 junk", 37);
    QTest::newRow("no updater") << QByteArray() << false << "client,1.7|update,";
    QTest::newRow("updater without version")
        << QByteArray("#!/bin/sh\n") << false << "client,1.7|update,1.0.0.0";
    QTest::newRow("updater with version") << marked << false << "client,1.7|update,1.1.0.3";
    // The data directory's files are not the program's.
    QTest::newRow("updater in the data directory") << marked << true << "client,1.7|update,";
}

void TestVersionCheck::query()
{
    QFETCH(QByteArray, updater);
    QFETCH(bool, inDataDir);
    QFETCH(QString, sign);
    const QString updaterPath = (inDataDir ? appDirectory() : updateInstallDir()) + UpdaterFileName;
    QFile::remove(updaterPath);
    if (!updater.isEmpty()) {
        QFile f(updaterPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(updater);
    }
    sim::SimServer server;
    QVERIFY(server.start());
    VersionCheck check(server.baseUrl(), "1.7", "client");
    QTRY_COMPARE(server.requestsFor("version.aspx").size(), 1);
    const sim::LoggedRequest req = server.requestsFor("version.aspx").first();
    QCOMPARE(req.verb, QByteArray("GET"));
    QCOMPARE(QUrlQuery(req.query).queryItemValue("sign", QUrl::FullyDecoded), sign);
    QFile::remove(updaterPath);
}

void TestVersionCheck::offerIsReported()
{
    sim::SimServer server;
    QVERIFY(server.start());
    sim::offerUpdate(server, {"1.7", "corvena-next.zip", "updater-files.zip", -1});
    sim::offerUpdate(server, {"1.6", "old.zip", "", -1});
    VersionCheck check(server.baseUrl(), "1.7", "client");
    QSignalSpy spy(&check, &VersionCheck::replyReceived);
    QVERIFY(spy.wait(5000));
    const auto info = spy.first().first().value<VersionReply>();
    QCOMPARE(info.clientPackageUrl, server.baseUrl() + "packages/corvena-next.zip");
    QCOMPARE(info.updaterFilesUrl, server.baseUrl() + "packages/updater-files.zip");

    // A version the server has nothing for: "none" reports nothing.
    VersionCheck other(server.baseUrl(), "1.9", "client");
    QSignalSpy otherSpy(&other, &VersionCheck::replyReceived);
    QTRY_COMPARE(server.requestsFor("version.aspx").size(), 2);
    QVERIFY(!otherSpy.wait(300));
}

void TestVersionCheck::failingServerTriesAgainNextCycle()
{
    sim::SimServer server;
    QVERIFY(server.start());
    sim::Fault broken;
    broken.status = 500;
    broken.times = 1;
    server.setFault("version.aspx", broken);
    sim::offerUpdate(server, {"", "p.zip", "", -1});
    VersionCheck check(server.baseUrl(), "1.7", "client");
    check.setIntervalMs(200);
    QSignalSpy spy(&check, &VersionCheck::replyReceived);
    QVERIFY(spy.wait(5000));
    // The failed cycle reported nothing; the next one, an interval later, did.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(server.requestsFor("version.aspx").size(), 2);
}

void TestVersionCheck::terminateStopsCycles()
{
    sim::SimServer server;
    QVERIFY(server.start());
    VersionCheck check(server.baseUrl(), "1.7", "client");
    check.setIntervalMs(50);
    QTRY_COMPARE(server.requestsFor("version.aspx").size(), 1);
    check.terminate();
    const qsizetype seen = server.requestsFor("version.aspx").size();
    QTest::qWait(300);
    QCOMPARE(server.requestsFor("version.aspx").size(), seen);
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
