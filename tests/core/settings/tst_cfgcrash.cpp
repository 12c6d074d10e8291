#include "CfgCrashSettings.h"
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// client.cfg when the program dies while saving it: a writer saving two sets
// of settings in turn is killed at random moments, many times over, and every
// time the file must read back as exactly one of the two.
class TestCfgCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesOldOrNew();

private:
    static int whichSettings(const QString &path);
};

// 0 or 1 for the settings the file holds, -1 for anything else.
int TestCfgCrash::whichSettings(const QString &path)
{
    UserInfo user;
    ClientSettings sys;
    const LoadResult r = loadSettings(path, user, sys, [] {});
    if (r.pwdDecodeFailed)
        return -1;
    for (int which = 0; which < 2; ++which) {
        const CfgCrashSettings want = cfgCrashSettings(which == 1);
        if (user.userName == want.user.userName && user.password == want.user.password &&
            user.rememberPassword == want.user.rememberPassword &&
            user.autoLogin == want.user.autoLogin && sys.stayOnTop == want.sys.stayOnTop &&
            sys.autoExtractCode == want.sys.autoExtractCode &&
            sys.keywordText() == want.sys.keywordText() &&
            sys.pollInterval() == want.sys.pollInterval() && sys.codeType == want.sys.codeType &&
            sys.smartExtraction == want.sys.smartExtraction &&
            sys.desktopNotification == want.sys.desktopNotification &&
            sys.notificationSound == want.sys.notificationSound &&
            sys.autoCopyCode == want.sys.autoCopyCode)
            return which;
    }
    return -1;
}

void TestCfgCrash::killedWriterLeavesOldOrNew()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(ClientCfgFileName);

    // Lines of another section the client keeps as they are: they make each
    // save long enough for the kills to land inside the writing.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray other = "[other]\n";
        for (int i = 0; i < 4000; ++i)
            other += "line" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\n";
        file.write(other);
    }
    const CfgCrashSettings first = cfgCrashSettings(false);
    QVERIFY(saveSettings(path, first.user, first.sys));
    const QByteArray otherLines =
        IniFile(path)
            .readString(QStringLiteral("other"), QStringLiteral("line3999"), {})
            .toLatin1();
    QCOMPARE(otherLines, QByteArray(40, 'x'));

    const int kills = 150;
    int seen[2] = {0, 0};
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < kills; ++i) {
        QProcess writer;
        writer.start(QStringLiteral(CFGWRITER_EXE), {path});
        QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
        QVERIFY(writer.waitForReadyRead(5000));
        // Anywhere from the first save to a few dozen saves on.
        QThread::usleep(rng->bounded(200, 40000));
        writer.kill();
        QVERIFY(writer.waitForFinished(5000));
        // A writer that stopped by itself could not save: that is a failure too.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const int which = whichSettings(path);
        if (which < 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QFAIL(qPrintable(QStringLiteral("after kill %1 the file reads as neither settings "
                                            "(%2 bytes)")
                                 .arg(i)
                                 .arg(file.size())));
        }
        ++seen[which];
        QCOMPARE(IniFile(path).readString(QStringLiteral("other"), QStringLiteral("line3999"), {}),
                 QString(40, QLatin1Char('x')));
    }
    qInfo("%d kills: %d times the first settings, %d times the second", kills, seen[0], seen[1]);
    // The writer really got to save between the kills.
    QVERIFY(seen[1] > 0);
    // Besides the file there may only be the temporary copies of writers
    // killed before they renamed theirs (where the file system has no unnamed
    // files); the next save removes them once they are a minute old. Never
    // anything else.
    const QRegularExpression tempCopy(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(ClientCfgFileName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(left.contains(ClientCfgFileName));
    for (const QString &name : left)
        QVERIFY2(name == ClientCfgFileName || tempCopy.match(name).hasMatch(), qPrintable(name));
    if (left.size() > 1)
        qInfo("%lld temporary copies left by killed writers: %s", qlonglong(left.size() - 1),
              qPrintable(left.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestCfgCrash)
#include "tst_cfgcrash.moc"
