// The installed client: `cmake --install` into a temporary prefix, the
// program directory read-only, the installed client started against the
// stand-in service. It must log in (its remembered account, auto-login) and
// keep client.cfg in the user's configuration directory, never beside itself;
// the installed corvena-cli must find the same file. The package carries the
// same files at the same places.

#include "SimServer.h"
#include "core/settings/PasswordCipher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The two tests share only the helpers below and can run in either order: one installs from the
// build tree and starts the result, the other packs the same tree and reads what the package
// declares. The paths of cmake, cpack and the build tree come in as compile-time macros.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void installedClientKeepsItsFilesInTheConfigDirectory();
    void packageNamesItsDependencies();
};

namespace {

// What goes to share/, as cmake --install and the package put it.
constexpr const char *SharedFiles[] = {
    "share/applications/" CORVENA_APP_ID ".desktop",
    "share/metainfo/" CORVENA_APP_ID ".metainfo.xml",
    "share/icons/hicolor/48x48/apps/corvena.png",
    "share/icons/hicolor/scalable/apps/corvena.svg",
    "share/man/man1/corvena.1.gz",
    "share/man/man1/corvena-cli.1.gz",
    "share/bash-completion/completions/corvena-cli",
};

// Returns true only for a normal exit with code 0. `out` is filled before the exit code is looked
// at, so a caller that expects a failure can still read what the program said; after a timeout it
// stays untouched.
bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    // Error output goes into the same stream as standard output, so the warning below and `out`
    // hold both.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The limit is 600000 ms, ten minutes, as whole installs and package builds pass through here.
    // A program that could not be started ends in this branch too.
    if (!p.waitForFinished(600000)) {
        qWarning("%s did not finish", qPrintable(program));
        return false;
    }
    const QByteArray text = p.readAll();
    if (out)
        *out = text;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed:\n%s", qPrintable(program), qPrintable(args.join(u' ')),
                 text.constData());
        return false;
    }
    return true;
}

// A short write counts as a failure, since the number of bytes taken must equal the size of the
// data. The file is closed when `f` goes out of scope.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A file that is absent or cannot be opened counts as not containing the text, so this can be
// polled while another process is still writing the file.
bool fileContains(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

} // namespace

void TestInstall::installedClientKeepsItsFilesInTheConfigDirectory()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString prefix = tmp.filePath(QStringLiteral("prefix"));
    if (QByteArray(BUILD_UPDATE_KEY) == QByteArray(TEST_UPDATE_KEY)) {
        // A build that trusts the published test key (scripts/demo's) is
        // installed only on purpose.
        QByteArray said;
        QVERIFY(!run(QStringLiteral(CMAKE_COMMAND),
                     {QStringLiteral("--install"), QStringLiteral(CORVENA_BINARY_DIR),
                      QStringLiteral("--prefix"), prefix},
                     &said));
        QVERIFY2(said.contains("trusts the published test update key"), said.constData());
        QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("/lib/corvena/corvena")));
        qputenv("CORVENA_INSTALL_TEST_KEY", "1");
    }
    QVERIFY(run(QStringLiteral(CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(CORVENA_BINARY_DIR),
                 QStringLiteral("--prefix"), prefix}));
    const QString programDir = prefix + QStringLiteral("/lib/corvena");
    for (const char *file :
         {"corvena", "update", "libMsgDlg.so", "libMsgDlgWeb.so", "libWinPopWeb.so"})
        QVERIFY2(QFileInfo(programDir + u'/' + QLatin1String(file)).isFile(), file);
    QVERIFY(QFileInfo(prefix + QStringLiteral("/bin/corvena")).isSymLink());
    const QStringList installedFiles =
        QDir(programDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const char *file : SharedFiles)
        QVERIFY2(QFileInfo(prefix + u'/' + QLatin1String(file)).isFile(), file);
    const QString cli = prefix + QStringLiteral("/bin/corvena-cli");
    QVERIFY(QFileInfo(cli).isExecutable() && !QFileInfo(cli).isSymLink());

    // Program directories the user cannot write into. Root can write
    // anywhere, so as root the programs run as "nobody".
    const bool asRoot = ::geteuid() == 0;
    const QString binDir = prefix + QStringLiteral("/bin");
    for (const QString &dir : {programDir, binDir})
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther));
    const auto traversable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                             QFile::ExeOther;
    QVERIFY(QFile::setPermissions(tmp.path(), traversable));

    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString configDir = home + QStringLiteral("/.config/Corvena");
    QVERIFY(QDir().mkpath(configDir));
    // The remembered account logs in by itself once the host is chosen; no
    // "first" flag, so the first start also looks for a desktop (there is none).
    const QString pwd = desEncryptHex(QStringLiteral("demo123"), passwordKey());
    QVERIFY(!pwd.isEmpty());
    QVERIFY(writeFile(configDir + QStringLiteral("/client.cfg"),
                      "[config]\r\nuser=demo\r\npwd=" + pwd.toLatin1() +
                          "\r\nrepwd=1\r\nautologin=1\r\n"));
    if (asRoot) {
        for (const QString &dir : {home, home + QStringLiteral("/.config"), configDir,
                                   configDir + QStringLiteral("/client.cfg")})
            QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
    }

    sim::SimServer server;
    QVERIFY(server.start());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.remove(QStringLiteral("CORVENA_APPDIR"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("CORVENA_PASSWORD"));
    // Run as the user of the files above.
    const auto startAsUser = [asRoot, &env](QProcess &p, const QString &program,
                                            const QStringList &args) {
        p.setProcessEnvironment(env);
        if (asRoot)
            p.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), program} +
                        args);
        else
            p.start(program, args);
    };
    const QStringList hostArgs{QStringLiteral("--hosts"), server.host()};

    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    startAsUser(client, prefix + QStringLiteral("/bin/corvena"), hostArgs);
    QVERIFY(client.waitForStarted());

    // Logged in: the main window asks for the account's figures.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor(QStringLiteral("GetUserInfo")).isEmpty(), 60000);
    // The first start wrote its flag into the file in the configuration directory.
    QTRY_VERIFY_WITH_TIMEOUT(fileContains(configDir + QStringLiteral("/client.cfg"), "first=1"),
                             10000);
    client.terminate();
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished();
    }

    // corvena-cli in bin/ logs in with the account the client's file remembers.
    {
        QProcess balance;
        startAsUser(balance, cli, QStringList{QStringLiteral("balance")} + hostArgs);
        // The stand-in answers from this thread's event loop.
        QVERIFY(balance.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(balance.state() == QProcess::NotRunning, 60000);
        const QByteArray said = balance.readAll() + balance.readAllStandardError();
        QVERIFY2(balance.exitStatus() == QProcess::NormalExit && balance.exitCode() == 0,
                 said.constData());
        QVERIFY2(said.contains("余额"), said.constData());
    }

    QVERIFY(!QFileInfo::exists(programDir + QStringLiteral("/client.cfg")));
    QVERIFY(!QFileInfo::exists(binDir + QStringLiteral("/client.cfg")));
    QCOMPARE(QDir(programDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), installedFiles);
    // No desktop folder: none is made for a shortcut.
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Desktop")));
    QFile::setPermissions(programDir, traversable);
    QFile::setPermissions(binDir, traversable);
}

void TestInstall::packageNamesItsDependencies()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        QSKIP("no dpkg-deb / dpkg-shlibdeps here");
    QTemporaryDir out;
    QVERIFY(run(QStringLiteral(CPACK_COMMAND),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(CORVENA_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                 out.path()}));
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = out.filePath(debs.first());

    QByteArray depends;
    QVERIFY(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")},
                &depends));
    // What the programs link, and what they open at run time (the history's
    // SQLite driver is a Qt plug-in).
    for (const char *package :
         {"libqt6widgets6", "libqt6webenginewidgets6", "libnettle8", "libcurl4",
          "libqt6webenginecore6-bin", "libqt6keychain1", "libsecret-1-0", "libqt6sql6-sqlite",
          "libsqlite3-0", "libqt6charts6"})
        QVERIFY2(depends.contains(package), depends.constData());
    // Build-only packages never.
    for (const char *package : {"-dev", "qt6-httpserver", "libqt6test6"})
        QVERIFY2(!depends.contains(package), depends.constData());

    QByteArray files;
    QVERIFY(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, &files));
    for (const char *file :
         {"./usr/lib/corvena/corvena", "./usr/lib/corvena/libMsgDlg.so",
          "./usr/bin/corvena -> ../lib/corvena/corvena", "./usr/bin/corvena-cli\n"})
        QVERIFY2(files.contains(file), file);
    for (const char *file : SharedFiles)
        QVERIFY2(files.contains("./usr/" + QByteArray(file) + '\n'), file);
    QVERIFY(!files.contains("corvena-sim"));
}

// This process needs an event loop for the in-process service but no window; the client under test
// is a process of its own.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
