#include "Installer.h"
#include "UpdateFixture.h"
#include "core/update/InstallJournal.h"
#include "core/update/UpdateDownload.h"

#include <QProcess>
#include <QtTest>

// The updater killed (SIGKILL) at each step of an install, then the updater
// or the client started again: every time the old or the new client is
// there, whole.
class TestInstallCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAtEachStep_data();
    void killedAtEachStep();
};

namespace {

const QStringList oldFiles{"corvena", "libold.so", "notes.txt"};

void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// "old", "new", or what is wrong.
QString whichClient(const QDir &dir)
{
    const QByteArray exe = readAll(dir.filePath("corvena"));
    const bool isNew = exe == "new client";
    if (!isNew && exe != "old client")
        return QStringLiteral("client is \"%1\"").arg(QString::fromUtf8(exe.left(40)));
    const QByteArray lib = readAll(dir.filePath("libold.so"));
    if (lib != (isNew ? "new lib" : "old lib"))
        return QStringLiteral("a %1 client with library \"%2\"")
            .arg(isNew ? "new" : "old", QString::fromUtf8(lib));
    if (QFileInfo::exists(dir.filePath("plugins/libnew.so")) != isNew)
        return QStringLiteral("plugins/libnew.so wrong for a %1 client").arg(isNew ? "new" : "old");
    if (readAll(dir.filePath("notes.txt")) != "untouched")
        return QStringLiteral("notes.txt changed");
    return isNew ? QStringLiteral("new") : QStringLiteral("old");
}

} // namespace

void TestInstallCrash::killedAtEachStep_data()
{
    QTest::addColumn<bool>("clientRecovers");
    QTest::newRow("the updater starts again") << false;
    QTest::newRow("the client starts first") << true;
}

void TestInstallCrash::killedAtEachStep()
{
    QFETCH(bool, clientRecovers);
    const QString key = QString::fromLatin1(testPublicKey().toHex());
    int kills = 0;
    for (int killAt = 1; killAt < 100; ++killAt) {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        write(dir.filePath("corvena"), "old client");
        write(dir.filePath("libold.so"), "old lib");
        write(dir.filePath("notes.txt"), "untouched");
        QVERIFY(writeZip(
            dir.filePath(PackageFileName),
            signedPackage({executableOf("corvena", "new client"), fileOf("libold.so", "new lib"),
                           fileOf("plugins/libnew.so", "plugin")},
                          testPrivateKey())));
        QVERIFY(writeUpLog(dir.path(), "corvena"));

        QProcess updater;
        updater.start(CRASHINSTALL_EXE, {dir.path(), key, QString::number(killAt)});
        QVERIFY(updater.waitForFinished(30000));
        const QString said = QString::fromUtf8(updater.readAllStandardOutput()).trimmed();
        if (updater.exitStatus() == QProcess::NormalExit) {
            // Past the last step: installed whole.
            QVERIFY2(said.startsWith("outcome 0"), qPrintable(said));
            QCOMPARE(whichClient(dir), QStringLiteral("new"));
            break;
        }
        ++kills;
        // At the moment of the kill the client file is always whole.
        const QByteArray exe = readAll(dir.filePath("corvena"));
        QVERIFY2(exe == "old client" || exe == "new client", qPrintable(said));
        if (clientRecovers) {
            recoverInstall(dir.path());
        } else {
            QProcess again;
            again.start(CRASHINSTALL_EXE, {dir.path(), key, "0"});
            QVERIFY(again.waitForFinished(30000));
            QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        }
        const QString state = whichClient(dir);
        QVERIFY2(state == "old" || state == "new", qPrintable(said + ", then: " + state));
        // The updater started again finishes the install it was handed.
        if (!clientRecovers)
            QVERIFY2(state == "new", qPrintable(said));
        QVERIFY2(!QFileInfo::exists(dir.filePath(StagingFolderName)), qPrintable(said));
        const std::optional<InstallJournal> journal = InstallJournal::read(dir.path());
        QVERIFY2(!journal || journal->state == InstallJournal::State::Swapped, qPrintable(said));
    }
    // Every step from the staging to the clean-up was hit.
    QVERIFY2(kills >= 9, qPrintable(QString::number(kills)));
}

QTEST_GUILESS_MAIN(TestInstallCrash)
#include "tst_installcrash.moc"
