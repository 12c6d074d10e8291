#include "IniFile.h"

#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    load();
}

void IniFile::load()
{
    // Only a regular file is read: a FIFO or device at this path must not
    // block or feed us forever.
    const QFileInfo info(m_fileName);
    if (!info.exists() || !info.isFile())
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A settings file is a few hundred bytes; anything beyond the limit is
    // not one, so it reads as empty and the next write starts afresh. The
    // size is asked first so that reading a small file does not set aside a
    // buffer of the whole limit.
    if (file.size() > MaxReadSize)
        return;
    const QByteArray data = file.readAll();
    file.close();
    if (data.isEmpty() || data.size() > MaxReadSize)
        return;

    QList<QByteArray> raws = data.split('\n');
    if (data.endsWith('\n'))
        raws.removeLast(); // the empty piece behind the final line end
    m_crlf = !raws.isEmpty() && raws.first().endsWith('\r');
    m_lines.reserve(raws.size());
    for (qsizetype i = 0; i < raws.size(); ++i)
        m_lines.append(parseLine(raws[i], i == 0));
}

IniFile::Line IniFile::parseLine(const QByteArray &raw, bool first)
{
    Line line;
    line.raw = raw;
    QByteArray bytes = raw;
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (first && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes).trimmed();
    if (text.startsWith(u'[')) {
        qsizetype close = text.indexOf(u']');
        if (close < 0)
            close = text.size();
        line.kind = LineKind::Section;
        line.name = text.mid(1, close - 1).trimmed().toCaseFolded();
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return line; // a comment, a blank line or junk: kept, never read
    line.kind = LineKind::Key;
    line.name = text.left(eq).trimmed().toCaseFolded();
    line.value = text.mid(eq + 1).trimmed();
    return line;
}

qsizetype IniFile::findSection(const QString &folded) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section && m_lines[i].name == folded)
            return i;
    }
    return -1;
}

qsizetype IniFile::findKey(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section.trimmed().toCaseFolded());
    if (header < 0)
        return -1;
    const QString folded = key.trimmed().toCaseFolded();
    for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == LineKind::Section)
            break;
        if (line.kind == LineKind::Key && line.name == folded)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const qsizetype i = findKey(section, key);
    return i < 0 ? defaultValue : m_lines[i].value;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return defaultValue;
    bool ok = false;
    const int v = m_lines[i].value.toInt(&ok, 10);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sec = section.trimmed();
    const QString k = key.trimmed();
    const auto breaksLine = [](const QString &s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (sec.isEmpty() || sec.contains(u']') || breaksLine(sec))
        return false;
    if (k.isEmpty() || k.contains(u'=') || k.startsWith(u'[') || breaksLine(k))
        return false;

    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    QByteArray raw = k.toUtf8() + '=' + v.toUtf8();
    if (m_crlf)
        raw += '\r';
    const Line line = parseLine(raw, false);

    const qsizetype existing = findKey(sec, k);
    if (existing >= 0) {
        m_lines[existing] = line;
    } else {
        const qsizetype header = findSection(sec.toCaseFolded());
        if (header >= 0) {
            // Behind the section's last non-blank line, so blank lines that
            // separate it from the next section stay where they are.
            qsizetype at = header + 1;
            for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
                if (m_lines[i].kind == LineKind::Section)
                    break;
                if (!m_lines[i].raw.trimmed().isEmpty())
                    at = i + 1;
            }
            m_lines.insert(at, line);
        } else {
            if (!m_lines.isEmpty() && !m_lines.last().raw.trimmed().isEmpty())
                m_lines.append(parseLine(m_crlf ? "\r" : "", false));
            QByteArray head = '[' + sec.toUtf8() + ']';
            if (m_crlf)
                head += '\r';
            m_lines.append(parseLine(head, false));
            m_lines.append(line);
        }
    }
    m_dirty = true;
    return m_updateDepth > 0 ? true : save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::beginUpdate()
{
    ++m_updateDepth;
}

bool IniFile::endUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth > 0)
        return true;
    return m_dirty ? save() : true;
}

bool IniFile::save()
{
    QByteArray data;
    qsizetype size = 0;
    for (const Line &line : std::as_const(m_lines))
        size += line.raw.size() + 1;
    data.reserve(size);
    for (const Line &line : std::as_const(m_lines)) {
        data += line.raw;
        data += '\n';
    }
    if (!writeFileAtomically(m_fileName, data))
        return false;
    m_dirty = false;
    return true;
}
