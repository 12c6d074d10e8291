#include "core/settings/AppPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads one key of a desktop entry back the way a desktop does: string
// escapes first.
QString unescapeValue(const QString &v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += n == u's'   ? QChar(u' ')
                   : n == u'n' ? QChar(u'\n')
                   : n == u't' ? QChar(u'\t')
                   : n == u'r' ? QChar(u'\r')
                               : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits an Exec value into arguments by the desktop entry quoting rules;
// an unbalanced quote or a lone % makes the line invalid (empty result).
QStringList splitExec(const QString &exec)
{
    QStringList args;
    QString cur;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'%') {
            if (i + 1 >= exec.size() || exec[i + 1] != u'%')
                return {};
            cur += u'%';
            ++i;
            inArg = true;
        } else if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u' ') {
            if (inArg)
                args.append(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (quoted)
        return {};
    if (inArg)
        args.append(cur);
    return args;
}

QMap<QString, QString> readEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (lines.value(0) != QLatin1String("[Desktop Entry]"))
        return keys;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            keys.insert(line.left(eq), unescapeValue(line.mid(eq + 1)));
    }
    return keys;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestAppPaths : public QObject {
    Q_OBJECT
private slots:
    void leftOfLast_data();
    void leftOfLast();
    void rightOfLast_data();
    void rightOfLast();
    void addSlash_data();
    void addSlash();
    void appPathAndOverride();
    void proTypeName_data();
    void proTypeName();

    void fileVerOfClient();
    void fileVer_data();
    void fileVer();
    void fileSizeOf();

    void shellFolder();
    void createLinkRoundTrip_data();
    void createLinkRoundTrip();
    void createLinkRefusesOtherExtensions_data();
    void createLinkRefusesOtherExtensions();
    void createDesktopLink();
    void desktopShortcut_data();
    void desktopShortcut();
    void chooseAppDir_data();
    void chooseAppDir();

    void killProcess_data();
    void killProcess();
    void killProcessSparesSelfAndUnknown();
    void killProcessSparesOtherUsers();

private:
    QTemporaryDir tmp;
};

void TestAppPaths::leftOfLast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The application name is the executable's name before its last dot.
    QTest::newRow("a.b.exe") << "a.b.exe"
                             << "a.b";
    QTest::newRow("nothing before the dot") << ".exe"
                                            << "";
    QTest::newRow("no dot") << "corvena"
                            << "corvena";
    QTest::newRow("trailing dot") << "corvena."
                                  << "corvena";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAppPaths::leftOfLast()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(textBeforeLast(text, u'.'), expected);
}

void TestAppPaths::rightOfLast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last of several") << "a.b.zip"
                                     << "zip";
    QTest::newRow("absent gives default") << "update"
                                          << "<none>";
    QTest::newRow("ends with it") << "update."
                                  << "";
    QTest::newRow("empty gives default") << ""
                                         << "<none>";
}

void TestAppPaths::rightOfLast()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(textAfterLast(text, u'.', QStringLiteral("<none>")), expected);
}

void TestAppPaths::addSlash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "   ";
    QTest::newRow("plain") << "/home/u/Desktop"
                           << "/home/u/Desktop/";
    QTest::newRow("already") << "/home/u/Desktop/"
                             << "/home/u/Desktop/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("relative") << "abc"
                              << "abc/";
    QTest::newRow("backslash is a name character") << "a\\"
                                                   << "a\\/";
}

void TestAppPaths::addSlash()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(withTrailingSlash(path), expected);
}

void TestAppPaths::appPathAndOverride()
{
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + u'/';
    QCOMPARE(appDirectory(), own);
    QCOMPARE(executableFileName(), QStringLiteral("tst_apppaths"));

    setAppDirectory(tmp.path());
    QCOMPARE(appDirectory(), tmp.path() + u'/');
    setAppDirectory(tmp.path() + u'/');
    QCOMPARE(appDirectory(), tmp.path() + u'/');
    setAppDirectory(QString());
    QCOMPARE(appDirectory(), own);
}

void TestAppPaths::proTypeName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << "0"
                       << "收短信";
    QTest::newRow("1") << "1"
                       << "发短信";
    QTest::newRow("2") << "2"
                       << "收发短信";
    QTest::newRow("3") << "3"
                       << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("padded") << " 1"
                            << "";
}

void TestAppPaths::proTypeName()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(projectTypeName(code), name);
}

void TestAppPaths::fileVerOfClient()
{
    QCOMPARE(fileVersion(QStringLiteral(CORVENA_EXE)), QStringLiteral(CORVENA_EXPECTED_FILEVER));
}

void TestAppPaths::fileVer_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    const QByteArray junk("\x7f"
                          "ELF\0\0\x01garbage",
                          15);
    QTest::newRow("no marker") << junk << "1.0.0.0";
    QTest::newRow("empty file") << QByteArray() << "1.0.0.0";
    QTest::newRow("marker") << junk + QByteArray("CORVENA-FILEVERSION:2.3.40.65535\0", 33) + junk
                            << "2.3.40.65535";
    QTest::newRow("bare prefix before the marker")
        << QByteArray("CORVENA-FILEVERSION:\0", 21) + junk +
               QByteArray("CORVENA-FILEVERSION:1.7.0.0\0", 28)
        << "1.7.0.0";
    QTest::newRow("marker at end of file") << junk + "CORVENA-FILEVERSION:9.8.7.6"
                                           << "9.8.7.6";
    QTest::newRow("three parts") << QByteArray("CORVENA-FILEVERSION:1.7.0\0", 26) << "1.0.0.0";
    QTest::newRow("five parts") << QByteArray("CORVENA-FILEVERSION:1.7.0.0.1\0", 30) << "1.0.0.0";
    QTest::newRow("part above 16 bits")
        << QByteArray("CORVENA-FILEVERSION:1.65536.0.0\0", 32) << "1.0.0.0";
    QTest::newRow("prefix in other case")
        << QByteArray("corvena-fileversion:3.3.3.3\0", 28) << "1.0.0.0";
}

void TestAppPaths::fileVer()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = tmp.filePath(QStringLiteral("ver.bin"));
    QVERIFY(writeFile(path, content));
    QCOMPARE(fileVersion(path), expected);
}

void TestAppPaths::fileSizeOf()
{
    const QString path = tmp.filePath(QStringLiteral("size.bin"));
    QVERIFY(writeFile(path, QByteArray(12345, 'x')));
    QCOMPARE(fileSize(path), qint64(12345));
    QVERIFY(writeFile(path, QByteArray()));
    QCOMPARE(fileSize(path), qint64(0));
    QCOMPARE(fileSize(tmp.filePath(QStringLiteral("missing"))), qint64(0));
    QCOMPARE(fileSize(tmp.path()), qint64(0));
    QCOMPARE(fileVersion(tmp.filePath(QStringLiteral("missing"))), QStringLiteral("1.0.0.0"));
    QCOMPARE(fileVersion(tmp.path()), QStringLiteral("1.0.0.0"));
}

void TestAppPaths::shellFolder()
{
    QCOMPARE(userFolder(QStringLiteral("Desktop")),
             QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QVERIFY(!userFolder(QStringLiteral("Desktop")).isEmpty());
    QCOMPARE(userFolder(QStringLiteral("NoSuchFolder")), QString());
    QCOMPARE(userFolder(QString()), QString());
}

void TestAppPaths::createLinkRoundTrip_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("argv");
    QTest::newRow("plain") << "/opt/corvena/corvena"
                           << "" << QStringList{"/opt/corvena/corvena"};
    QTest::newRow("blank in path") << "/home/u/my apps/corvena"
                                   << "" << QStringList{"/home/u/my apps/corvena"};
    QTest::newRow("shell characters") << "/x/a\"b$c`d\\e;f&g|h'i"
                                      << "" << QStringList{"/x/a\"b$c`d\\e;f&g|h'i"};
    QTest::newRow("percent") << "/x/100%/corvena"
                             << "" << QStringList{"/x/100%/corvena"};
    QTest::newRow("chinese") << "/home/用户/桌面 程序/corvena"
                             << "" << QStringList{"/home/用户/桌面 程序/corvena"};
    QTest::newRow("arguments") << "/opt/c"
                               << "--appdir \"/tmp/a b\" -v"
                               << QStringList{"/opt/c", "--appdir", "/tmp/a b", "-v"};
}

void TestAppPaths::createLinkRoundTrip()
{
    QFETCH(QString, target);
    QFETCH(QString, args);
    QFETCH(QStringList, argv);
    const QString link = tmp.filePath(QStringLiteral("Corvena.desktop"));
    QFile::remove(link);
    QVERIFY(writeDesktopEntry(target, args, link, QStringLiteral("Cor vena")));

    const QMap<QString, QString> keys = readEntry(link);
    QCOMPARE(keys.value("Type"), QStringLiteral("Application"));
    QCOMPARE(keys.value("Name"), QStringLiteral("Cor vena"));
    QCOMPARE(keys.value("Path"), QFileInfo(target).absolutePath());
    QCOMPARE(splitExec(keys.value("Exec")), argv);
    QVERIFY(QFileInfo(link).permissions() & QFile::ExeOwner);
}

void TestAppPaths::createLinkRefusesOtherExtensions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::newRow(".desktop") << "a.desktop" << true;
    QTest::newRow("upper case") << "a.DESKTOP" << true;
    QTest::newRow(".lnk") << "a.lnk" << false;
    QTest::newRow("no extension") << "desktop" << false;
    QTest::newRow("extension not last") << "a.desktop.bak" << false;
    QTest::newRow("dot in directory only") << "d.desktop/entry" << false;
}

void TestAppPaths::createLinkRefusesOtherExtensions()
{
    QFETCH(QString, name);
    QFETCH(bool, written);
    QDir(tmp.path()).mkpath(QStringLiteral("d.desktop"));
    const QString link = tmp.filePath(name);
    QFile::remove(link);
    QCOMPARE(writeDesktopEntry(QStringLiteral("/opt/c"), QString(), link, QStringLiteral("C")),
             written);
    QCOMPARE(QFileInfo(link).isFile(), written);
}

void TestAppPaths::createDesktopLink()
{
    // Point the desktop at a folder of our own through the XDG user dirs.
    const QString desk = tmp.filePath(QStringLiteral("Desk top"));
    const QString config = tmp.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(desk));
    QVERIFY(QDir().mkpath(config));
    QVERIFY(writeFile(config + QStringLiteral("/user-dirs.dirs"),
                      "XDG_DESKTOP_DIR=\"" + desk.toUtf8() + "\"\n"));
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    const QString folder = userFolder(QStringLiteral("Desktop"));
    const DesktopLink written = createDesktopShortcut(QStringLiteral("a.b"));
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(folder, desk);
    QCOMPARE(written, DesktopLink::Made);

    const QMap<QString, QString> keys = readEntry(desk + QStringLiteral("/a.b.desktop"));
    QCOMPARE(keys.value("Name"), QStringLiteral("a.b"));
    QCOMPARE(splitExec(keys.value("Exec")), QStringList{QCoreApplication::applicationFilePath()});
    QCOMPARE(keys.value("Path"), QCoreApplication::applicationDirPath());
}

// An installed copy's shortcut is its installed entry; a portable copy's
// starts the executable; without a desktop folder nothing is made at all.
void TestAppPaths::desktopShortcut_data()
{
    QTest::addColumn<bool>("desktopExists");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<DesktopLink>("result");
    QTest::newRow("installed copy") << true << true << DesktopLink::Made;
    QTest::newRow("portable copy") << true << false << DesktopLink::Made;
    QTest::newRow("no desktop folder") << false << true << DesktopLink::NoDesktop;
}

void TestAppPaths::desktopShortcut()
{
    QFETCH(bool, desktopExists);
    QFETCH(bool, installed);
    QFETCH(DesktopLink, result);
    QTemporaryDir dir;
    const QString desk = dir.filePath(QStringLiteral("Desktop"));
    if (desktopExists)
        QVERIFY(QDir().mkpath(desk));
    const QString entry =
        dir.filePath(QStringLiteral("share/applications/example.corvena.corvena.desktop"));
    const QByteArray installedText = "[Desktop Entry]\nType=Application\nName=Corvena\n"
                                     "Exec=corvena\nIcon=corvena\n";
    if (installed) {
        QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));
        QVERIFY(writeFile(entry, installedText));
    }

    QCOMPARE(makeDesktopShortcut(desk, QStringLiteral("corvena"), QStringLiteral("/opt/c/corvena"),
                                 entry),
             result);
    const QString link = desk + QStringLiteral("/corvena.desktop");
    if (result == DesktopLink::NoDesktop) {
        QVERIFY(!QFileInfo::exists(desk));
        return;
    }
    QVERIFY(QFileInfo(link).isExecutable());
    QFile made(link);
    QVERIFY(made.open(QIODevice::ReadOnly));
    if (installed)
        QCOMPARE(made.readAll(), installedText);
    else
        QCOMPARE(splitExec(readEntry(link).value("Exec")), QStringList{"/opt/c/corvena"});
}

void TestAppPaths::chooseAppDir_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("writable program directory") << "writable";
    QTest::newRow("read-only program directory") << "read-only";
    QTest::newRow("missing program directory") << "missing";
}

void TestAppPaths::chooseAppDir()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString config = dir.filePath(QStringLiteral("config"));
    if (kind != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(program));
    if (kind == QLatin1String("read-only")) {
        if (::geteuid() == 0)
            QSKIP("root may write into any directory");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString chosen = chooseAppDirectory(program, config);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(chosen, kind == QLatin1String("writable") ? program + u'/' : config + u'/');
}

void TestAppPaths::killProcess_data()
{
    QTest::addColumn<bool>("byFullPath");
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("file name") << false << false;
    QTest::newRow("file name, other case") << false << true;
    QTest::newRow("full path") << true << false;
    QTest::newRow("full path, other case") << true << true;
}

void TestAppPaths::killProcess()
{
    QFETCH(bool, byFullPath);
    QFETCH(bool, upperCase);
    // A copy of sleep under a name no other process has.
    const QString name = QStringLiteral("corvena-kt-%1").arg(::getpid());
    const QString exe = tmp.filePath(name);
    QFile::remove(exe);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), exe));
    QProcess child;
    child.start(exe, {QStringLiteral("60")});
    QVERIFY(child.waitForStarted());

    QString given = byFullPath ? exe : name;
    if (upperCase)
        given = given.toUpper();
    QVERIFY(terminateProcesses(given));
    QVERIFY2(child.waitForFinished(5000), "the matching process was not terminated");
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), SIGTERM);
    QVERIFY2(!terminateProcesses(name), "nothing should match once it has ended");
}

void TestAppPaths::killProcessSparesSelfAndUnknown()
{
    QVERIFY(!terminateProcesses(QString()));
    QVERIFY(!terminateProcesses(QStringLiteral("no-such-program-corvena")));
    // Our own executable matches, but the caller is never terminated.
    QVERIFY(!terminateProcesses(executableFileName()));
    QVERIFY(!terminateProcesses(QCoreApplication::applicationFilePath()));
}

void TestAppPaths::killProcessSparesOtherUsers()
{
    if (::geteuid() != 0)
        QSKIP("needs root to start a process as another user");
    const QString dir = tmp.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(dir));
    QFile::setPermissions(tmp.path(),
                          QFile::permissions(tmp.path()) | QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ExeOther | QFile::ReadOther);
    const QString name = QStringLiteral("corvena-ku-%1").arg(::getpid());
    const QString exe = dir + u'/' + name;
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOther | QFile::ReadOther);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            ::execl(exe.toLocal8Bit().constData(), name.toLocal8Bit().constData(), "60", nullptr);
        ::_exit(127);
    }
    QVERIFY(pid > 0);
    // Wait until the child runs the copy, then ask for it by name.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), exe,
                              5000);
    const bool killed = terminateProcesses(name);
    int status = 0;
    const bool stillRunning = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    QVERIFY2(!killed, "a process of another user was terminated");
    QVERIFY(stillRunning);
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
