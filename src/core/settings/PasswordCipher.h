#pragma once

#include <QByteArray>
#include <QString>

// Protection of the remembered password in client.cfg: DES in electronic
// codebook mode over the password's 8-bit bytes, zero-padded to whole
// blocks, written as upper-case hex.

// The failures, with the texts the user may be shown.
extern const QString DesErrLastCharNull; // "Error: the last char is NULL char."
extern const QString DesErrNotHex;       // "Error: not a Hex String"

// The protection key, set at build time (CMake CORVENA_PWD_KEY). Writing and
// reading must use the same key, or remembered passwords no longer decode.
QByteArray passwordKey();

// The protected form of plain under key ("" for an empty password). On
// failure returns "" and puts the error text in *error; on success *error is
// cleared. Never throws.
QString desEncryptHex(const QString &plain, const QByteArray &key, QString *error = nullptr);

// The password back from its protected form. Pairs of hex digits are read
// from the start (an odd last digit is ignored, as are bytes short of a
// whole block) and trailing zero bytes are dropped. On failure returns "" and
// puts the error text in *error; on success *error is cleared. A text
// protected under another key decodes to some other text, undetected.
QString desDecryptHex(const QString &hex, const QByteArray &key, QString *error = nullptr);
