#include "core/history/HistoryCsv.h"

#include <QRegularExpression>

QString CsvWriter::field(const QString &text)
{
    QString value = text;
    if (!value.isEmpty()) {
        const QChar lead = value.front();
        if (lead == u'=' || lead == u'+' || lead == u'-' || lead == u'@' || lead == u'\t' ||
            lead == u'\r') {
            static const QRegularExpression plainNumber(
                QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
            if (!plainNumber.match(value).hasMatch())
                value.prepend(u'\'');
        }
    }
    if (value.contains(u',') || value.contains(u'"') || value.contains(u'\n') ||
        value.contains(u'\r')) {
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + value + u'"';
    }
    return value;
}

void CsvWriter::row(const QStringList &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            line += u',';
        line += field(fields[i]);
    }
    m_out += line.toUtf8();
    m_out += "\r\n";
}
