#pragma once

#include <QByteArray>
#include <QStringList>

// Rows of CSV: UTF-8 (no byte order mark, so it pipes cleanly from
// corvena-cli), CRLF line ends and RFC 4180 quoting. A text field that a spreadsheet would run as a
// formula (starting with =, +, -, @, tab or carriage return) gets a leading apostrophe unless it is
// a plain number such as "-0.5".
class CsvWriter {
public:
    void row(const QStringList &fields);
    QByteArray bytes() const { return m_out; }
    static QString field(const QString &text);

private:
    QByteArray m_out;
};
