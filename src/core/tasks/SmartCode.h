#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Finds the verification code in an SMS the way a phone's SMS app does, with
// or without a keyword: Chinese (simplified and traditional), English and
// mixed texts. A code is 4 to 8 code characters (`codeType` 0: digits only;
// otherwise digits and letters with at least one digit), also when written in
// two groups with a space or a dash ("123 456", "123-456"); a letter prefix
// such as "G-" is not part of it. Numbers that are phone numbers, amounts,
// dates, times, card tails, order or tracking numbers, or sit in a URL or in
// the sender's bracket are never taken. `extraKeys` (the user's keywords) count
// as keywords beside the built-in ones. Returns "" when nothing qualifies.
QString smartCodeOf(const QString &sms, qint8 codeType, const QStringList &extraKeys = {});
