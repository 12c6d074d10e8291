#include "PasswordCipher.h"

#include <nettle/des.h>

#ifndef CORVENA_PWD_KEY
#error "CORVENA_PWD_KEY must be defined by the build"
#endif

const QString DesErrLastCharNull = QStringLiteral("Error: the last char is NULL char.");
const QString DesErrNotHex = QStringLiteral("Error: not a Hex String");

QByteArray passwordKey()
{
    return QByteArrayLiteral(CORVENA_PWD_KEY);
}

namespace {

constexpr qsizetype Block = DES_BLOCK_SIZE;

// The key cut or zero-padded to 8 bytes. Parity bits are not checked, and
// a weak key is still used as it is.
void setKey(des_ctx *ctx, const QByteArray &key)
{
    uint8_t k[DES_KEY_SIZE] = {};
    for (qsizetype i = 0; i < DES_KEY_SIZE && i < key.size(); ++i)
        k[i] = static_cast<uint8_t>(key[i]);
    des_fix_parity(DES_KEY_SIZE, k, k);
    des_set_key(ctx, k);
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString desEncryptHex(const QString &plain, const QByteArray &key, QString *error)
{
    setError(error, QString());
    QByteArray data = plain.toLocal8Bit();
    if (!data.isEmpty() && data.back() == '\0') {
        setError(error, DesErrLastCharNull);
        return {};
    }
    if (data.isEmpty())
        return {};
    if (data.size() % Block)
        data.append(Block - data.size() % Block, '\0');

    des_ctx ctx;
    setKey(&ctx, key);
    QByteArray out(data.size(), Qt::Uninitialized);
    des_encrypt(&ctx, static_cast<size_t>(data.size()), reinterpret_cast<uint8_t *>(out.data()),
                reinterpret_cast<const uint8_t *>(data.constData()));
    return QString::fromLatin1(out.toHex().toUpper());
}

QString desDecryptHex(const QString &hex, const QByteArray &key, QString *error)
{
    setError(error, QString());
    QByteArray data;
    data.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexValue(hex[i].unicode());
        const int lo = hexValue(hex[i + 1].unicode());
        if (hi < 0 || lo < 0) {
            setError(error, DesErrNotHex);
            return {};
        }
        data.append(static_cast<char>(hi << 4 | lo));
    }
    data.truncate(data.size() - data.size() % Block);
    if (data.isEmpty())
        return {};

    des_ctx ctx;
    setKey(&ctx, key);
    auto *bytes = reinterpret_cast<uint8_t *>(data.data());
    des_decrypt(&ctx, static_cast<size_t>(data.size()), bytes, bytes); // in place
    while (!data.isEmpty() && data.back() == '\0')
        data.chop(1);
    return QString::fromLocal8Bit(data);
}
