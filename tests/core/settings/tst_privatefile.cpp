#include "core/settings/AppPaths.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ClientSettings.h"
#include "core/settings/PrivateFile.h"
#include "core/tasks/TaskStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The permission bits of path as the system has them (QFileInfo adds the
// owner's bits to the user's, which hides what others may do).
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray octal(int mode)
{
    return QByteArray::number(mode, 8);
}

} // namespace

// Files with account data are owner-only; the directory the client makes for
// them too.
class TestPrivateFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void atomicWriteIsOwnerOnly_data();
    void atomicWriteIsOwnerOnly();
    void settingsAndTasksFiles();
    void makeFileOwnerOnly();
    void privateDirectory();
    void appDirectoryCreatedPrivate();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    mode_t m_umask = 0;
};

void TestPrivateFile::init()
{
    // The usual desktop umask: without the fix, new files come out 0644.
    m_umask = ::umask(022);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPrivateFile::cleanup()
{
    ::umask(m_umask);
}

void TestPrivateFile::atomicWriteIsOwnerOnly_data()
{
    QTest::addColumn<int>("before"); // mode of the file already there, -1 none
    QTest::newRow("new file") << -1;
    QTest::newRow("world-readable file") << 0644;
    QTest::newRow("group-writable file") << 0664;
    QTest::newRow("already private") << 0600;
}

void TestPrivateFile::atomicWriteIsOwnerOnly()
{
    QFETCH(int, before);
    const QString path = m_dir->filePath(QStringLiteral("data.txt"));
    if (before >= 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
    }
    QVERIFY(writeFileAtomically(path, "new"));
    QCOMPARE(octal(modeOf(path)), octal(0600));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
}

// The two files the client writes with the account's data.
void TestPrivateFile::settingsAndTasksFiles()
{
    const QString cfg = m_dir->filePath(ClientCfgFileName);
    {
        QFile f(cfg);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[config]\nuser=old@1\n");
    }
    QCOMPARE(octal(modeOf(cfg)), octal(0644));
    UserInfo user;
    user.userName = QStringLiteral("alice@1");
    ClientSettings sys;
    sys.setPollInterval(3);
    QVERIFY(saveSettings(cfg, user, sys));
    QCOMPARE(octal(modeOf(cfg)), octal(0600));

    const QString tasks = m_dir->filePath(QStringLiteral("tasks.json"));
    QVERIFY(saveTasks(tasks, QStringLiteral("alice@1"), {}));
    QCOMPARE(octal(modeOf(tasks)), octal(0600));
}

void TestPrivateFile::makeFileOwnerOnly()
{
    const QString path = m_dir->filePath(QStringLiteral("history.db"));
    QVERIFY(!::makeFileOwnerOnly(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    QVERIFY(::makeFileOwnerOnly(path));
    QCOMPARE(octal(modeOf(path)), octal(0600));
    QVERIFY(!::makeFileOwnerOnly(m_dir->path()));
}

void TestPrivateFile::privateDirectory()
{
    const QString made = m_dir->filePath(QStringLiteral("a/b/Corvena"));
    QVERIFY(makePrivateDirectory(made));
    QCOMPARE(octal(modeOf(made)), octal(0700));
    QVERIFY(makePrivateDirectory(made));

    // A folder the user already has (a portable copy's) keeps its mode.
    const QString existing = m_dir->filePath(QStringLiteral("portable"));
    QVERIFY(QDir().mkdir(existing));
    QCOMPARE(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
    QVERIFY(makePrivateDirectory(existing));
    QCOMPARE(octal(modeOf(existing)), octal(0755));

    // A file in the way is not a directory.
    const QString file = m_dir->filePath(QStringLiteral("file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!makePrivateDirectory(file));
}

void TestPrivateFile::appDirectoryCreatedPrivate()
{
    const QString dir = m_dir->filePath(QStringLiteral("config/Corvena"));
    useAppDirectory(dir);
    QCOMPARE(octal(modeOf(dir)), octal(0700));
    QCOMPARE(appDirectory(), dir + u'/');
    setAppDirectory(QString());
}

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
