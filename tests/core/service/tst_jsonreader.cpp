#include "core/service/JsonReader.h"

#include <QJsonDocument>
#include <QtTest>

// The forgiving reading of reply members, as a table.
class TestJsonReader : public QObject {
    Q_OBJECT
private slots:
    void readMember_data();
    void readMember();
    void parse_data();
    void parse();
};

void TestJsonReader::readMember_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("integer");

    QTest::newRow("string") << R"({"v":"abc"})"
                            << "abc" << qint64(0);
    QTest::newRow("numeric string") << R"({"v":"42"})"
                                    << "42" << qint64(42);
    QTest::newRow("numeric string with blanks") << R"({"v":" -7 "})"
                                                << " -7 " << qint64(-7);
    QTest::newRow("decimal string") << R"({"v":"3.9"})"
                                    << "3.9" << qint64(3);
    QTest::newRow("integer") << R"({"v":12})"
                             << "12" << qint64(12);
    QTest::newRow("negative") << R"({"v":-4})"
                              << "-4" << qint64(-4);
    QTest::newRow("milliseconds") << R"({"v":1700000000123})"
                                  << "1700000000123" << qint64(1700000000123);
    QTest::newRow("fraction") << R"({"v":12.5})"
                              << "12.5" << qint64(12);
    QTest::newRow("true") << R"({"v":true})"
                          << "true" << qint64(1);
    QTest::newRow("false") << R"({"v":false})"
                           << "false" << qint64(0);
    QTest::newRow("null") << R"({"v":null})"
                          << "" << qint64(0);
    QTest::newRow("missing") << R"({"w":1})"
                             << "" << qint64(0);
    QTest::newRow("object") << R"({"v":{"a":1,"b":"x"}})"
                            << R"({"a":1,"b":"x"})" << qint64(0);
    QTest::newRow("array") << R"({"v":[1,"2"]})"
                           << R"([1,"2"])" << qint64(0);
    QTest::newRow("non-numeric text") << R"({"v":"12abc"})"
                                      << "12abc" << qint64(0);
    QTest::newRow("chinese") << R"({"v":"余额不足"})"
                             << "余额不足" << qint64(0);
}

void TestJsonReader::readMember()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    QFETCH(qint64, integer);
    const auto o = JsonReader::parseObject(json);
    QVERIFY2(o.has_value(), qPrintable(json));
    QCOMPARE(JsonReader::text(*o, QStringLiteral("v")), text);
    QCOMPARE(JsonReader::integer(*o, QStringLiteral("v")), integer);
}

void TestJsonReader::parse_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("isObject");
    QTest::addColumn<bool>("isArray");
    QTest::addColumn<QString>("d");

    QTest::newRow("reply") << R"({"d":1})" << true << false << "1";
    QTest::newRow("nested text") << R"({"d":"{\"total\":2}"})" << true << false << R"({"total":2})";
    QTest::newRow("object in d") << R"({"d":{"total":2}})" << true << false << R"({"total":2})";
    QTest::newRow("bom and blanks") << QString(QChar(0xFEFF)) + "  {\"d\":\"x\"} \r\n"
                                    << true << false << "x";
    QTest::newRow("array") << R"([{"ID":"1"}])" << false << true << "";
    QTest::newRow("html") << "<html>Runtime Error</html>" << false << false << "";
    QTest::newRow("truncated") << R"({"d":"abc)" << false << false << "";
    QTest::newRow("empty") << "" << false << false << "";
    QTest::newRow("two values") << "1,2" << false << false << "";
    QTest::newRow("bracket trick") << "1][2" << false << false << "";
}

void TestJsonReader::parse()
{
    QFETCH(QString, input);
    QFETCH(bool, isObject);
    QFETCH(bool, isArray);
    QFETCH(QString, d);
    QCOMPARE(JsonReader::parseObject(input).has_value(), isObject);
    QCOMPARE(JsonReader::parseArray(input).has_value(), isArray);
    const auto replyD = JsonReader::replyD(input);
    QCOMPARE(replyD.has_value(), isObject);
    if (replyD)
        QCOMPARE(JsonReader::text(*replyD), d);
}

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_jsonreader.moc"
