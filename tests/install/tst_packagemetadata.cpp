// What the installed tree tells the desktop about the programs: the AppStream
// entry and the desktop entry as their validators see them, the manual pages
// as man sees them, and corvena-cli's bash completion as bash runs it. The
// manual and the completion must know every command and option the programs
// themselves list in their --help.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

class TestPackageMetadata : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void appStreamEntryValidates();
    void appStreamEntryDescribesThisBuild();
    void desktopEntryValidates();
    void manPagesLint_data();
    void manPagesLint();
    void cliManualHasEveryCommandAndOption();
    void clientManualHasEveryOption();
    void completion_data();
    void completion();
    void completionHasEveryOption();

private:
    struct Run {
        bool finished = false;
        int exitCode = -1;
        QString out, err;
    };
    static Run run(const QString &program, const QStringList &args,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    // The page as man shows it, plain text.
    Run renderManual(const QString &page) const;
    // COMPREPLY, one a line, for the command line `words` (the last is the
    // word being completed).
    QStringList complete(const QStringList &words) const;
    // The commands corvena-cli --help lists, and each one's options.
    static QStringList cliCommands();
    static QStringList optionsIn(const QString &helpText);
    // Whether the shown manual describes `option`: a line of its own that
    // starts with it (a paragraph's tag).
    static bool describes(const QString &manual, const QString &option);

    QTemporaryDir m_tmp;
    QString m_prefix;
    QString m_programDir;
};

namespace {

const QString AppId = QStringLiteral(CORVENA_APP_ID);

QString find(const char *program)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(program));
}

QProcessEnvironment manEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    // man's own roff settings would change what it warns about.
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    env.remove(QStringLiteral("MANPAGER"));
    env.remove(QStringLiteral("PAGER"));
    return env;
}

} // namespace

TestPackageMetadata::Run TestPackageMetadata::run(const QString &program, const QStringList &args,
                                                  const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted())
        return r;
    p.closeWriteChannel();
    r.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TestPackageMetadata::initTestCase()
{
    // Every tool this test uses comes from scripts/setup-deps.
    for (const char *tool : {"appstreamcli", "desktop-file-validate", "man", "bash"})
        QVERIFY2(!find(tool).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: scripts/setup-deps installs it")
                                .arg(QLatin1String(tool))));
    QVERIFY(m_tmp.isValid());
    m_prefix = m_tmp.filePath(QStringLiteral("prefix"));
    m_programDir = m_prefix + QStringLiteral("/lib/corvena");
    // A build trusting the published test key installs only on purpose; this
    // tree is thrown away after the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVENA_INSTALL_TEST_KEY"), QStringLiteral("1"));
    const Run installed = run(QStringLiteral(CMAKE_COMMAND),
                              {QStringLiteral("--install"), QStringLiteral(CORVENA_BINARY_DIR),
                               QStringLiteral("--prefix"), m_prefix},
                              env);
    QVERIFY2(installed.finished && installed.exitCode == 0,
             qPrintable(installed.out + installed.err));
}

void TestPackageMetadata::appStreamEntryValidates()
{
    // The tree as a software centre reads it: the entry, and the desktop
    // entry its launchable names. The only hint let through: the project's
    // domain is under .example, a top-level domain the validator does not know.
    const Run r =
        run(QStringLiteral("appstreamcli"),
            {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
             QStringLiteral("--pedantic"), QStringLiteral("--strict"), QStringLiteral("--explain"),
             QStringLiteral("--override=cid-maybe-not-rdns=pedantic"), m_prefix});
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(AppId + QStringLiteral(".metainfo.xml")), qPrintable(r.out));
}

void TestPackageMetadata::appStreamEntryDescribesThisBuild()
{
    QFile file(m_prefix + QStringLiteral("/share/metainfo/") + AppId +
               QStringLiteral(".metainfo.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id, launchable, release;
    QStringList images;
    QSet<QString> nameLanguages, summaryLanguages;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        if (name == u"release")
            release = xml.attributes().value(QStringLiteral("version")).toString();
        else if (name == u"id")
            id = xml.readElementText();
        else if (name == u"launchable")
            launchable = xml.readElementText();
        else if (name == u"image")
            images << xml.readElementText();
        else if (name == u"name")
            nameLanguages << lang;
        else if (name == u"summary")
            summaryLanguages << lang;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, AppId);
    // Software centres start the application through the desktop entry.
    QCOMPARE(launchable, AppId + QStringLiteral(".desktop"));
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/share/applications/") + launchable).isFile());
    QCOMPARE(release, QStringLiteral(CORVENA_PROJECT_VERSION));
    // In English and in Chinese.
    QCOMPARE(nameLanguages, (QSet<QString>{QString(), QStringLiteral("zh_CN")}));
    QCOMPARE(summaryLanguages, (QSet<QString>{QString(), QStringLiteral("zh_CN")}));
    // Each screenshot is one of the project's own, published under its homepage.
    QVERIFY(!images.isEmpty());
    for (const QString &image : images) {
        QVERIFY2(image.startsWith(QStringLiteral(CORVENA_HOMEPAGE "screenshots/")),
                 qPrintable(image));
        QVERIFY2(QFileInfo(QStringLiteral(CORVENA_SOURCE_DIR "/docs/screenshots/") +
                           QFileInfo(image).fileName())
                     .isFile(),
                 qPrintable(image));
    }
}

void TestPackageMetadata::desktopEntryValidates()
{
    const QString entry =
        m_prefix + QStringLiteral("/share/applications/") + AppId + QStringLiteral(".desktop");
    const Run r = run(QStringLiteral("desktop-file-validate"), {entry});
    // Hints count too: the entry is clean.
    QVERIFY2(r.finished && r.exitCode == 0 && r.out.isEmpty() && r.err.isEmpty(),
             qPrintable(r.out + r.err));

    // What it starts and shows is installed.
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("^Exec=(\\S+)$"), QRegularExpression::MultilineOption)
            .match(text);
    const QRegularExpressionMatch icon =
        QRegularExpression(QStringLiteral("^Icon=(\\S+)$"), QRegularExpression::MultilineOption)
            .match(text);
    QVERIFY(exec.hasMatch() && icon.hasMatch());
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/") + exec.captured(1)).isExecutable());
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") +
                      icon.captured(1) + QStringLiteral(".svg"))
                .isFile());
}

TestPackageMetadata::Run TestPackageMetadata::renderManual(const QString &page) const
{
    return run(QStringLiteral("man"),
               {QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                m_prefix + QStringLiteral("/share/man/man1/") + page},
               manEnvironment());
}

void TestPackageMetadata::manPagesLint_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("corvena") << "corvena.1.gz"
                             << "corvena - desktop client";
    QTest::newRow("corvena-cli") << "corvena-cli.1.gz"
                                 << "corvena-cli - SMS verification codes";
}

void TestPackageMetadata::manPagesLint()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    const QString file = m_prefix + QStringLiteral("/share/man/man1/") + page;
    // As lintian checks a manual: every warning groff has, on the UTF-8 device.
    const Run lint =
        run(QStringLiteral("man"),
            {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
             QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"), file},
            manEnvironment());
    QVERIFY2(lint.finished && lint.exitCode == 0, qPrintable(lint.err));
    QVERIFY2(lint.err.isEmpty(), qPrintable(lint.err));

    const Run shown = renderManual(page);
    QVERIFY2(shown.finished && shown.exitCode == 0, qPrintable(shown.err));
    QVERIFY2(shown.out.contains(name), qPrintable(shown.out.left(400)));
    QVERIFY2(shown.out.contains(QStringLiteral("Corvena " CORVENA_PROJECT_VERSION)),
             qPrintable(shown.out.right(200)));
    for (const char *section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES"})
        QVERIFY2(shown.out.contains(QLatin1String(section)) ||
                     shown.out.contains(QStringLiteral("GLOBAL ") + QLatin1String(section)),
                 section);
    // The Chinese words of the interface come through as they are.
    QVERIFY(shown.out.contains(QStringLiteral("智能提取")) ||
            shown.out.contains(QStringLiteral("恢复上次的任务")));
}

QStringList TestPackageMetadata::cliCommands()
{
    const Run usage = run(QStringLiteral(CORVENA_CLI), {QStringLiteral("--help")});
    QStringList commands;
    // "  rent --pid P ...": the commands; their summaries are indented further.
    const QRegularExpression line(QStringLiteral("^  ([a-z][a-z-]*)(?: |$)"),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(usage.out); it.hasNext();)
        commands << it.next().captured(1);
    return commands;
}

QStringList TestPackageMetadata::optionsIn(const QString &helpText)
{
    QStringList options;
    const QRegularExpression option(QStringLiteral("(?:^|[ ,])(--[a-z][a-z-]*)"),
                                    QRegularExpression::MultilineOption);
    for (auto it = option.globalMatch(helpText); it.hasNext();) {
        const QString o = it.next().captured(1);
        if (!options.contains(o))
            options << o;
    }
    return options;
}

bool TestPackageMetadata::describes(const QString &manual, const QString &option)
{
    return QRegularExpression(QStringLiteral("^ +(?:-[a-z], )?") +
                                  QRegularExpression::escape(option) + QStringLiteral("(?:[ ,]|$)"),
                              QRegularExpression::MultilineOption)
        .match(manual)
        .hasMatch();
}

void TestPackageMetadata::cliManualHasEveryCommandAndOption()
{
    const QStringList commands = cliCommands();
    QVERIFY2(commands.size() >= 9, qPrintable(commands.join(u' ')));
    const Run shown = renderManual(QStringLiteral("corvena-cli.1.gz"));
    QVERIFY(shown.finished && shown.exitCode == 0);
    const QString manual = shown.out;
    for (const QString &command : commands) {
        // Each command has a heading of its own, and every option it takes
        // is described.
        QVERIFY2(QRegularExpression(QStringLiteral("^   ") + QRegularExpression::escape(command) +
                                        QStringLiteral("( |$)"),
                                    QRegularExpression::MultilineOption)
                     .match(manual)
                     .hasMatch(),
                 qPrintable(command));
        const Run help = run(QStringLiteral(CORVENA_CLI), {command, QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        const QStringList options = optionsIn(help.out);
        QVERIFY2(options.contains(QStringLiteral("--help")), qPrintable(help.out));
        for (const QString &option : options)
            QVERIFY2(describes(manual, option), qPrintable(command + u' ' + option));
    }
    // Every exit code the commands keep to (CliExit), each with its meaning.
    const qsizetype from = manual.indexOf(QStringLiteral("\nEXIT STATUS\n"));
    const qsizetype to = manual.indexOf(QStringLiteral("\nENVIRONMENT\n"));
    QVERIFY(from > 0 && to > from);
    const QString exitStatus = manual.mid(from, to - from);
    for (int code = 0; code <= 5; ++code)
        QVERIFY2(QRegularExpression(QStringLiteral("^       %1 +\\S").arg(code),
                                    QRegularExpression::MultilineOption)
                     .match(exitStatus)
                     .hasMatch(),
                 qPrintable(QString::number(code)));
}

void TestPackageMetadata::clientManualHasEveryOption()
{
    const Run help = run(QStringLiteral(CORVENA_EXE), {QStringLiteral("--help")});
    QVERIFY2(help.finished && help.exitCode == 0, qPrintable(help.err));
    const QStringList options = optionsIn(help.out);
    QVERIFY2(options.contains(QStringLiteral("--hosts")), qPrintable(help.out));
    const Run shown = renderManual(QStringLiteral("corvena.1.gz"));
    QVERIFY(shown.finished && shown.exitCode == 0);
    for (const QString &option : options)
        QVERIFY2(describes(shown.out, option), qPrintable(option));
}

QStringList TestPackageMetadata::complete(const QStringList &words) const
{
    // As bash calls a completion function: the words, the index of the one
    // being completed, the line.
    const QString script =
        QStringLiteral("source \"$1\" || exit 9\n"
                       "[[ $(complete -p corvena-cli) == *' -F _corvena_cli '* ]] || exit 8\n"
                       "shift\n"
                       "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; "
                       "COMP_POINT=${#COMP_LINE}\n"
                       "_corvena_cli corvena-cli \"${COMP_WORDS[COMP_CWORD]}\" "
                       "\"${COMP_WORDS[COMP_CWORD - 1]}\" || exit 7\n"
                       "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    const Run r = run(QStringLiteral("bash"),
                      QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                                  QStringLiteral("-c"), script, QStringLiteral("bash"),
                                  m_prefix + QStringLiteral("/share/bash-completion/completions/"
                                                            "corvena-cli")} +
                          words);
    if (!r.finished || r.exitCode != 0 || !r.err.isEmpty()) {
        qWarning("completion of \"%s\" failed (%d): %s", qPrintable(words.join(u' ')), r.exitCode,
                 qPrintable(r.err));
        return {QStringLiteral("<failed>")};
    }
    QStringList reply = r.out.split(u'\n');
    reply.removeAll(QString());
    return reply;
}

void TestPackageMetadata::completion_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("reply");

    QTest::newRow("command") << QStringList{"corvena-cli", "re"} << QStringList{"rent", "release"};
    QTest::newRow("the new command") << QStringList{"corvena-cli", "hi"} << QStringList{"history"};
    QTest::newRow("command after global options")
        << QStringList{"corvena-cli", "--hosts", "h1|h2", "--json", "wa"}
        << QStringList{"wait-code"};
    QTest::newRow("global options before the command")
        << QStringList{"corvena-cli", "--"}
        << QStringList{"--hosts", "--appdir", "--proxy", "--json", "--help"};
    QTest::newRow("a command's own and the global options")
        << QStringList{"corvena-cli", "rent", "--p"}
        << QStringList{"--pid", "--province", "--proxy"};
    QTest::newRow("options after an option's value")
        << QStringList{"corvena-cli", "send-sms", "--pid", "1001", "--t"}
        << QStringList{"--to", "--timeout"};
    QTest::newRow("extract has no service options")
        << QStringList{"corvena-cli", "extract", "--"}
        << QStringList{"--smart", "--type", "--keys", "--help"};
    // history takes the global options too (its parser is every command's).
    QTest::newRow("history") << QStringList{"corvena-cli", "history", "--"}
                             << QStringList{"--since",  "--pid",   "--csv",  "--hosts",
                                            "--appdir", "--proxy", "--json", "--help"};
    QTest::newRow("code type") << QStringList{"corvena-cli", "extract", "--type", "a"}
                               << QStringList{"alnum"};
    QTest::newRow("code type after =") << QStringList{"corvena-cli", "extract", "--type", "=", ""}
                                       << QStringList{"digits", "alnum"};
    QTest::newRow("operator") << QStringList{"corvena-cli", "rent", "--operator", ""}
                              << QStringList{"0", "1", "2", "3", "4"};
    QTest::newRow("proxy schemes")
        << QStringList{"corvena-cli", "--proxy", "so"} << QStringList{"socks5://", "socks5h://"};
    QTest::newRow("a value of its own: nothing offered")
        << QStringList{"corvena-cli", "rent", "--pid", ""} << QStringList{};
    QTest::newRow("a value is no command")
        << QStringList{"corvena-cli", "--hosts", "rent", ""}
        << QStringList{"extract", "login",     "balance",  "projects", "rent", "wait-code",
                       "release", "blacklist", "send-sms", "history",  "help"};
    QTest::newRow("standard input for extract")
        << QStringList{"corvena-cli", "extract", "--smart", ""} << QStringList{"-"};
    QTest::newRow("unknown command") << QStringList{"corvena-cli", "fly", "--"} << QStringList{};
}

void TestPackageMetadata::completion()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, reply);
    QCOMPARE(complete(words), reply);
}

void TestPackageMetadata::completionHasEveryOption()
{
    // The data directory is completed with directories.
    QDir(m_tmp.path()).mkpath(QStringLiteral("data dir/inner"));
    QCOMPARE(complete({QStringLiteral("corvena-cli"), QStringLiteral("--appdir"),
                       m_tmp.filePath(QStringLiteral("data"))}),
             QStringList{m_tmp.filePath(QStringLiteral("data dir"))});

    const QStringList commands = cliCommands();
    QVERIFY(!commands.isEmpty());
    const QStringList offered = complete({QStringLiteral("corvena-cli"), QString()});
    for (const QString &command : commands) {
        QVERIFY2(offered.contains(command), qPrintable(command));
        const Run help = run(QStringLiteral(CORVENA_CLI), {command, QStringLiteral("--help")});
        const QStringList options =
            complete({QStringLiteral("corvena-cli"), command, QStringLiteral("--")});
        for (const QString &option : optionsIn(help.out))
            QVERIFY2(options.contains(option), qPrintable(command + u' ' + option));
    }
}

QTEST_GUILESS_MAIN(TestPackageMetadata)
#include "tst_packagemetadata.moc"
