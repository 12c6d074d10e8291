#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// One SMS of the corpus in tests/data: TYPE<TAB>EXPECTED<TAB>TEXT per line,
// TYPE "d" digits only or "a" digits or letters, EXPECTED "-" for no code,
// "\n" in TEXT a line break, "#" lines comments.
struct CorpusSms {
    int line = 0;
    qint8 codeType = 0;
    QString expected;
    QString text;
};

inline QList<CorpusSms> readCorpus(const QString &path, QString *error)
{
    QList<CorpusSms> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return out;
    }
    int line = 0;
    while (!f.atEnd()) {
        ++line;
        QString raw = QString::fromUtf8(f.readLine());
        if (raw.endsWith(u'\n'))
            raw.chop(1);
        if (raw.isEmpty() || raw.startsWith(u'#'))
            continue;
        const QStringList parts = raw.split(u'\t');
        if (parts.size() != 3 || (parts[0] != u"d" && parts[0] != u"a") || parts[2].isEmpty()) {
            *error = QStringLiteral("%1:%2: not TYPE<TAB>EXPECTED<TAB>TEXT").arg(path).arg(line);
            return {};
        }
        CorpusSms s;
        s.line = line;
        s.codeType = parts[0] == u"d" ? 0 : 1;
        s.expected = parts[1] == u"-" ? QString() : parts[1];
        s.text = QString(parts[2]).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        out.append(s);
    }
    return out;
}
