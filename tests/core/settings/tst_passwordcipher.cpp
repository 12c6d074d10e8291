/*
 * Pins down the stored form of the remembered password: desEncryptHex turns text into hex made of
 * 8-byte cipher blocks, and desDecryptHex turns it back. Both report trouble through an optional
 * error string, which a success empties. Fixed vectors hold the output to known values, round
 * trips add other lengths and characters, and further tests settle which odd hex is tolerated,
 * which is refused and how keys of other lengths are treated. The last test uses the key from
 * passwordKey() instead of a key written here.
 */
#include "core/settings/PasswordCipher.h"

#include <QtTest>

// Protection of the remembered password: known vectors, the hex reading and
// the two failures.
class TestPasswordCipher : public QObject {
    Q_OBJECT
private slots:
    void vectors_data();
    void vectors();
    void roundTrip_data();
    void roundTrip();
    void decodeForms_data();
    void decodeForms();
    void notHex_data();
    void notHex();
    void trailingNul();
    void keyForms();
    void weakKeys_data();
    void weakKeys();
    void wrongKeyIsUndetected();
    void buildKey();
};

// Exactly 8 bytes, so it is neither padded nor cut. The hex literals in these tests belong to this
// key; changing it means working all of them out again.
static const QByteArray Key = QByteArrayLiteral("kmzt8173");

void TestPasswordCipher::vectors_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("hex");
    QTest::newRow("8 bytes: one block") << "password"
                                        << "62AE973E3F0924C6";
    // Nine bytes fill two blocks, giving 32 digits. The first 16 equal the row above, so a block
    // does not depend on what follows it.
    QTest::newRow("9 bytes: two blocks") << "password1"
                                         << "62AE973E3F0924C6A375E93BC6891024";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPasswordCipher::vectors()
{
    QFETCH(QString, plain);
    QFETCH(QString, hex);
    // Starting from a leftover text shows that success clears the slot and does not merely leave
    // it alone.
    QString error = QStringLiteral("stale");
    QCOMPARE(desEncryptHex(plain, Key, &error), hex);
    QCOMPARE(error, QString());
    error = QStringLiteral("stale");
    QCOMPARE(desDecryptHex(hex, Key, &error), plain);
    QCOMPARE(error, QString());
}

void TestPasswordCipher::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("one char") << "x";
    QTest::newRow("seven") << "abc1234";
    QTest::newRow("sixteen") << "0123456789abcdef";
    QTest::newRow("chinese") << "密码123";
    // The blanks at both ends are part of the password, so trimming anywhere on the way would fail
    // this row.
    QTest::newRow("punctuation") << R"( p@ss w0rd,"=;[] )";
    // A NUL in the middle survives the trip, whereas trailingNul() expects one at the end to be
    // refused.
    QTest::newRow("nul inside") << QString("a") + QChar(0) + QString("b");
    QTest::newRow("long") << QString(200, QChar(u'z'));
}

void TestPasswordCipher::roundTrip()
{
    QFETCH(QString, plain);
    QString error;
    const QString hex = desEncryptHex(plain, Key, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The length follows from bytes in the local encoding, not from characters. In UTF-8, "密码123"
    // is 3+3+3 = 9 bytes, so (9+7)/8 = 2 blocks and 32 digits; the 200 z's give 25 blocks and 400
    // digits.
    const qsizetype bytes = plain.toLocal8Bit().size();
    QCOMPARE(hex.size(), ((bytes + 7) / 8) * 16);
    QCOMPARE(hex, hex.toUpper());
    QCOMPARE(desDecryptHex(hex, Key, &error), plain);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPasswordCipher::decodeForms_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("plain");
    QTest::newRow("lower case") << "62ae973e3f0924c6"
                                << "password";
    QTest::newRow("mixed case") << "62Ae973E3f0924C6"
                                << "password";
    QTest::newRow("odd length: last digit ignored") << "62AE973E3F0924C6A"
                                                    << "password";
    // Z is no hex digit, yet it passes: the 17th character has no partner and is dropped unread.
    QTest::newRow("odd last character is not checked") << "62AE973E3F0924C6Z"
                                                       << "password";
    // 22 digits make 11 bytes: the first 8 are decrypted and the other 3 dropped without an error.
    QTest::newRow("bytes short of a block ignored") << "62AE973E3F0924C6A375E9"
                                                    << "password";
    QTest::newRow("less than a block") << "62AE973E"
                                       << "";
    QTest::newRow("single character") << "6"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPasswordCipher::decodeForms()
{
    QFETCH(QString, hex);
    QFETCH(QString, plain);
    QString error;
    QCOMPARE(desDecryptHex(hex, Key, &error), plain);
    QCOMPARE(error, QString());
}

void TestPasswordCipher::notHex_data()
{
    QTest::addColumn<QString>("hex");
    QTest::newRow("letter beyond F") << "62AE973E3F0924CG";
    QTest::newRow("leading blank") << " 62AE973E3F0924C6";
    QTest::newRow("0x prefix") << "0x62AE973E3F0924C6";
    // The two dashes would be a ninth byte, too short for a block, but complete pairs are checked
    // even where their bytes would be dropped.
    QTest::newRow("bad pair in a short tail") << "62AE973E3F0924C6--";
    // Unicode counts these as digits, so a check built on QChar::isDigit would let them through;
    // only the ASCII forms are accepted.
    QTest::newRow("full-width digits") << "６２AE973E3F0924C6";
    QTest::newRow("plain text") << "password";
}

void TestPasswordCipher::notHex()
{
    QFETCH(QString, hex);
    QString error;
    QCOMPARE(desDecryptHex(hex, Key, &error), QString());
    // The literal pins the wording itself; comparing with the constant alone would still pass if
    // both changed together.
    QCOMPARE(error, QStringLiteral("Error: not a Hex String"));
    QCOMPARE(error, DesErrNotHex);
    // Without an error slot the failure is still just an empty result.
    QCOMPARE(desDecryptHex(hex, Key), QString());
}

void TestPasswordCipher::trailingNul()
{
    QString error;
    const QString plain = QStringLiteral("secret") + QChar(0);
    QCOMPARE(desEncryptHex(plain, Key, &error), QString());
    QCOMPARE(error, QStringLiteral("Error: the last char is NULL char."));
    QCOMPARE(error, DesErrLastCharNull);
    // A lone NUL is an error, unlike the empty string, which vectors() encrypts to an empty result
    // with no error.
    QCOMPARE(desEncryptHex(QString(QChar(0)), Key, &error), QString());
    QCOMPARE(error, DesErrLastCharNull);
    // A later success clears the error.
    QCOMPARE(desEncryptHex(QStringLiteral("password"), Key, &error),
             QStringLiteral("62AE973E3F0924C6"));
    QCOMPARE(error, QString());
}

void TestPasswordCipher::keyForms()
{
    const QString plain = QStringLiteral("password");
    // Short keys are zero-padded, long ones cut to 8 bytes.
    QCOMPARE(desEncryptHex(plain, "abc"), desEncryptHex(plain, QByteArray("abc\0\0\0\0\0", 8)));
    QCOMPARE(desEncryptHex(plain, "kmzt8173-extra"), QStringLiteral("62AE973E3F0924C6"));
    // The lowest bit of each key byte is a parity bit and does not count.
    QByteArray flipped = Key;
    // Flips the lowest bit of each byte, for example 'k' (0x6B) to 'j' (0x6A). DES uses only the
    // other 56 bits of the key.
    for (char &c : flipped)
        c = static_cast<char>(c ^ 1);
    QCOMPARE(desEncryptHex(plain, flipped), QStringLiteral("62AE973E3F0924C6"));
}

void TestPasswordCipher::weakKeys_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("all zero") << QByteArray(8, '\0');
    QTest::newRow("all one") << QByteArray(8, '\x01');
}

void TestPasswordCipher::weakKeys()
{
    // Weak and empty keys still work.
    QFETCH(QByteArray, key);
    const QString plain = QStringLiteral("password");
    QString error;
    const QString hex = desEncryptHex(plain, key, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(hex.size(), 16);
    // Getting the vector of Key here would mean that the key passed in had no effect.
    QVERIFY(hex != QStringLiteral("62AE973E3F0924C6"));
    QCOMPARE(desDecryptHex(hex, key), plain);
}

// Decryption has no means of noticing a wrong key: it returns some other text and leaves the error
// empty. Callers therefore cannot take an empty error as proof that the password is right.
void TestPasswordCipher::wrongKeyIsUndetected()
{
    QString error;
    const QString other = desDecryptHex(QStringLiteral("62AE973E3F0924C6"), "otherkey", &error);
    QCOMPARE(error, QString());
    QVERIFY(other != QStringLiteral("password"));
}

void TestPasswordCipher::buildKey()
{
    // The key set at build time round-trips.
    const QByteArray key = passwordKey();
    // Checked separately because an empty key round-trips too, as weakKeys() shows, so the
    // comparison below would not notice it.
    QVERIFY(!key.isEmpty());
    const QString hex = desEncryptHex(QStringLiteral("密码 pass"), key);
    QCOMPARE(desDecryptHex(hex, key), QStringLiteral("密码 pass"));
}

QTEST_GUILESS_MAIN(TestPasswordCipher)
#include "tst_passwordcipher.moc"
