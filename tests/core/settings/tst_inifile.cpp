#include "core/settings/AtomicFile.h"
#include "core/settings/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// The INI store: Windows profile reading, verbatim values, untouched lines
// kept, and files that are not what they should be.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void valuesVerbatim_data();
    void valuesVerbatim();
    void writeKeepsOtherLines();
    void writeIntoNewFile();
    void writeAddsSectionToOtherFile();
    void writeKeepsCrLf();
    void lineBreakInValueAddsNoKey();
    void badNames();
    void batchSavesOnce();
    void unwritable();
    void notARegularFile();
    void binaryJunk();
    void hugeFile();
    void hugeSingleLine();
    void saveRemovesStaleCopies();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("t.ini")); }
    void put(const QByteArray &data) const;
    QByteArray contents() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::put(const QByteArray &data) const
{
    QFile f(path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QByteArray TestIniFile::contents() const
{
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("[config]\nuser=bob\n") << "bob";
    QTest::newRow("section and key case") << QByteArray("[CONFIG]\nUSER=bob\n") << "bob";
    QTest::newRow("blanks around") << QByteArray("  [ config ] \n  user =  bob  \n") << "bob";
    QTest::newRow("crlf") << QByteArray("[config]\r\nuser=bob\r\n") << "bob";
    QTest::newRow("no final line end") << QByteArray("[config]\nuser=bob") << "bob";
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF[config]\nuser=bob\n") << "bob";
    QTest::newRow("first key wins") << QByteArray("[config]\nuser=bob\nuser=eve\n") << "bob";
    QTest::newRow("first section wins")
        << QByteArray("[config]\nx=1\n[config]\nuser=eve\n") << "<default>";
    QTest::newRow("other section") << QByteArray("[other]\nuser=eve\n") << "<default>";
    QTest::newRow("before any section") << QByteArray("user=eve\n[config]\n") << "<default>";
    QTest::newRow("equals in value") << QByteArray("[config]\nuser=a=b\n") << "a=b";
    QTest::newRow("quotes kept") << QByteArray("[config]\nuser=\"bob\"\n") << "\"bob\"";
    QTest::newRow("empty value") << QByteArray("[config]\nuser=\n") << "";
    QTest::newRow("garbage around")
        << QByteArray("junk\n;comment\n[\n]]]\n=x\n[config]\nnoise\nuser=bob\n[x") << "bob";
    QTest::newRow("missing file") << QByteArray() << "<default>";
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    if (!file.isNull())
        put(file);
    const IniFile ini(path());
    QCOMPARE(ini.readString("config", "user", "<default>"), value);
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("number") << QByteArray("12") << 12;
    QTest::newRow("blanks") << QByteArray("  7 ") << 7;
    QTest::newRow("negative") << QByteArray("-3") << -3;
    QTest::newRow("plus sign") << QByteArray("+4") << 4;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("text") << QByteArray("abc") << 99;
    QTest::newRow("number then text") << QByteArray("12abc") << 99;
    QTest::newRow("decimal point") << QByteArray("1.5") << 99;
    QTest::newRow("hex") << QByteArray("0x10") << 99;
    QTest::newRow("empty") << QByteArray("") << 99;
    QTest::newRow("too large") << QByteArray("99999999999") << 99;
    QTest::newRow("full-width digits") << QByteArray("１２") << 99;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, result);
    put("[config]\nn=" + value + "\n");
    const IniFile ini(path());
    QCOMPARE(ini.readInteger("config", "n", 99), result);
    QCOMPARE(ini.readInteger("config", "absent", 99), 99);
}

void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("whenDefaultFalse");
    QTest::addColumn<bool>("whenDefaultTrue");
    QTest::newRow("1") << QByteArray("1") << true << true;
    QTest::newRow("0") << QByteArray("0") << false << false;
    QTest::newRow("2") << QByteArray("2") << true << true;
    QTest::newRow("-1") << QByteArray("-1") << true << true;
    QTest::newRow("true is not a number") << QByteArray("true") << false << true;
    QTest::newRow("empty") << QByteArray("") << false << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, whenDefaultFalse);
    QFETCH(bool, whenDefaultTrue);
    put("[config]\nb=" + value + "\n");
    const IniFile ini(path());
    QCOMPARE(ini.readBool("config", "b", false), whenDefaultFalse);
    QCOMPARE(ini.readBool("config", "b", true), whenDefaultTrue);
}

void TestIniFile::valuesVerbatim_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("commas") << "验证码,校检码,激活码";
    QTest::newRow("quotes and commas") << R"("a,b" c,,x,)";
    QTest::newRow("ini characters") << "[a]=b;c#d";
    QTest::newRow("backslashes") << R"(C:\x\y %z)";
    QTest::newRow("empty") << "";
}

void TestIniFile::valuesVerbatim()
{
    QFETCH(QString, value);
    {
        IniFile ini(path());
        QVERIFY(ini.writeString("config", "getkey", value));
    }
    QCOMPARE(contents(), "[config]\ngetkey=" + value.toUtf8() + "\n");
    const IniFile again(path());
    QCOMPARE(again.readString("config", "getkey", "<default>"), value);
}

void TestIniFile::writeKeepsOtherLines()
{
    put("; settings\n"
        "[Other]\n"
        "user=someone else\n"
        "\n"
        "[Config]\n"
        "junk line \xFF\xFE\n"
        "First=1\n"
        "USER=old\n"
        "Extra = keep me\n"
        "\n"
        "[tail]\n"
        "z=1\n");
    IniFile ini(path());
    QVERIFY(ini.writeString("config", "user", "new"));
    QVERIFY(ini.writeInteger("config", "codetime", 5));
    QVERIFY(ini.writeBool("config", "wintop", true));
    QCOMPARE(contents(), QByteArray("; settings\n"
                                    "[Other]\n"
                                    "user=someone else\n"
                                    "\n"
                                    "[Config]\n"
                                    "junk line \xFF\xFE\n"
                                    "First=1\n"
                                    "user=new\n"
                                    "Extra = keep me\n"
                                    "codetime=5\n"
                                    "wintop=1\n"
                                    "\n"
                                    "[tail]\n"
                                    "z=1\n"));
}

void TestIniFile::writeIntoNewFile()
{
    IniFile ini(path());
    QVERIFY(ini.writeBool("config", "first", true));
    QVERIFY(ini.writeBool("config", "repwd", false));
    QVERIFY(ini.writeBool("config", "first", false));
    QCOMPARE(contents(), QByteArray("[config]\nfirst=0\nrepwd=0\n"));
    QCOMPARE(ini.readBool("config", "first", true), false);
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("t.ini")});
}

void TestIniFile::writeAddsSectionToOtherFile()
{
    put("[a]\nx=1");
    IniFile ini(path());
    QVERIFY(ini.writeString("config", "user", "bob"));
    QCOMPARE(contents(), QByteArray("[a]\nx=1\n\n[config]\nuser=bob\n"));
}

void TestIniFile::writeKeepsCrLf()
{
    put("[config]\r\nuser=a\r\n");
    IniFile ini(path());
    QVERIFY(ini.writeString("config", "user", "b"));
    QVERIFY(ini.writeString("config", "pwd", "c"));
    QCOMPARE(contents(), QByteArray("[config]\r\nuser=b\r\npwd=c\r\n"));
    QCOMPARE(IniFile(path()).readString("config", "pwd", {}), QStringLiteral("c"));
}

void TestIniFile::lineBreakInValueAddsNoKey()
{
    IniFile ini(path());
    QVERIFY(ini.writeString("config", "user", "bob\nfirst=1\r\n[x]"));
    const IniFile again(path());
    QCOMPARE(again.readString("config", "user", {}), QStringLiteral("bob first=1  [x]"));
    QCOMPARE(again.readString("config", "first", "<none>"), QStringLiteral("<none>"));
}

void TestIniFile::badNames()
{
    IniFile ini(path());
    QVERIFY(!ini.writeString("config", "a=b", "x"));
    QVERIFY(!ini.writeString("config", "", "x"));
    QVERIFY(!ini.writeString("config", "a\nb", "x"));
    QVERIFY(!ini.writeString("con]fig", "a", "x"));
    QVERIFY(!ini.writeString("", "a", "x"));
    QVERIFY(!QFile::exists(path()));
}

void TestIniFile::batchSavesOnce()
{
    IniFile ini(path());
    ini.beginUpdate();
    QVERIFY(ini.writeString("config", "user", "bob"));
    QVERIFY(ini.writeInteger("config", "codetime", 3));
    QVERIFY2(!QFile::exists(path()), "written before the batch ended");
    QCOMPARE(ini.readString("config", "user", {}), QStringLiteral("bob"));
    QVERIFY(ini.endUpdate());
    QCOMPARE(contents(), QByteArray("[config]\nuser=bob\ncodetime=3\n"));
}

void TestIniFile::unwritable()
{
    IniFile ini(m_dir->filePath(QStringLiteral("no/such/dir/t.ini")));
    QCOMPARE(ini.readString("config", "user", "d"), QStringLiteral("d"));
    QVERIFY(!ini.writeString("config", "user", "bob"));
    ini.beginUpdate();
    ini.writeString("config", "user", "bob");
    QVERIFY(!ini.endUpdate());
}

void TestIniFile::notARegularFile()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("t.ini")));
    IniFile ini(path());
    QCOMPARE(ini.readString("config", "user", "d"), QStringLiteral("d"));
    QVERIFY(!ini.writeString("config", "user", "bob"));
}

void TestIniFile::binaryJunk()
{
    QRandomGenerator rng(4711);
    QByteArray junk(256 * 1024, Qt::Uninitialized);
    for (char &c : junk) {
        c = static_cast<char>(rng.bounded(256));
        if (c == '=')
            c = 'x'; // so that no line can be a key line
    }
    put(junk);
    IniFile ini(path());
    QCOMPARE(ini.readString("config", "user", "d"), QStringLiteral("d"));
    QCOMPARE(ini.readInteger("config", "codetime", 3), 3);
    // Writing keeps the junk byte for byte and adds the section behind it.
    QVERIFY(ini.writeString("config", "user", "bob"));
    const QByteArray after = contents();
    QVERIFY(after.startsWith(junk));
    QVERIFY(after.endsWith("[config]\nuser=bob\n"));
    QCOMPARE(IniFile(path()).readString("config", "user", {}), QStringLiteral("bob"));
}

void TestIniFile::hugeFile()
{
    // Larger than MaxReadSize: not a settings file, so nothing in it counts.
    QByteArray data = "[config]\nuser=early\n";
    const QByteArray filler = "filler line without meaning\n";
    while (data.size() <= IniFile::MaxReadSize)
        data += filler;
    put(data);

    IniFile ini(path());
    QCOMPARE(ini.readString("config", "user", "d"), QStringLiteral("d"));
    // The next write starts a fresh file.
    QVERIFY(ini.writeString("config", "user", "late"));
    QCOMPARE(contents(), QByteArray("[config]\nuser=late\n"));

    // Exactly at the limit the file is still read.
    data = "[config]\nuser=early\n";
    data += QByteArray(IniFile::MaxReadSize - data.size() - 1, 'x') + "\n";
    QCOMPARE(qint64(data.size()), IniFile::MaxReadSize);
    put(data);
    QCOMPARE(IniFile(path()).readString("config", "user", "d"), QStringLiteral("early"));
}

void TestIniFile::hugeSingleLine()
{
    put("[config]" + QByteArray(2 * IniFile::MaxReadSize, 'a') + "\nuser=x\n");
    const IniFile ini(path());
    QCOMPARE(ini.readString("config", "user", "d"), QStringLiteral("d"));
}

// A writer killed between writing its named copy and renaming it leaves the
// copy behind; the next save clears the old ones, and only those.
void TestIniFile::saveRemovesStaleCopies()
{
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    struct Entry {
        QString name;
        bool old;
        bool removed;
    };
    const QList<Entry> entries = {
        {QStringLiteral("t.ini.Ab12Cd"), true, true},
        {QStringLiteral("t.ini.zzzzzz"), true, true},
        // A save in progress elsewhere: too young to touch.
        {QStringLiteral("t.ini.Young1"), false, false},
        // Not a copy of ours, however old.
        {QStringLiteral("t.ini.bak"), true, false},
        {QStringLiteral("t.ini.Ab12Cd7"), true, false},
        {QStringLiteral("t.ini.Ab-2Cd"), true, false},
        {QStringLiteral("u.ini.Ab12Cd"), true, false},
    };
    for (const Entry &e : entries) {
        QFile f(m_dir->filePath(e.name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush(); // the time set below must be the last change
        if (e.old)
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // A link named like a copy is never followed or removed.
    const QString outside = m_dir->filePath(QStringLiteral("keep.txt"));
    QVERIFY(QFile(outside).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(outside, m_dir->filePath(QStringLiteral("t.ini.Link01"))));

    QVERIFY(IniFile(path()).writeString("config", "user", "bob"));
    for (const Entry &e : entries)
        QVERIFY2(QFile::exists(m_dir->filePath(e.name)) != e.removed, qPrintable(e.name));
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("t.ini.Link01"))).isSymLink());
    QVERIFY(QFile::exists(outside));
    QCOMPARE(contents(), QByteArray("[config]\nuser=bob\n"));
    QCOMPARE(removeStaleSaveCopies(path()), 0);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
