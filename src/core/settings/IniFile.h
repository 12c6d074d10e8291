#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A small INI store with the semantics of the Windows profile functions:
// sections and keys are matched without regard to case, the first matching
// section and key win, values are trimmed when read, a non-number read as an
// integer gives the default, and Booleans are integers (non-zero is true).
//
// Values are stored verbatim in a UTF-8 file: no quoting, no escaping, so
// "a,b,c" and Chinese text come back as they were written. Lines the store
// does not touch stay byte for byte as they were, and every write replaces
// the file atomically.
//
// The file is read once, when the store is made; make one, use it, drop it.
class IniFile {
public:
    // A file larger than this reads as empty, and the next write replaces it
    // by a fresh file holding only what was written.
    static constexpr qint64 MaxReadSize = 1024 * 1024;

    explicit IniFile(const QString &fileName);

    QString fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Each write saves the file at once, unless inside beginUpdate/endUpdate.
    // False when the file could not be written, or the section or key name
    // cannot stand in an INI line. A line break in a value becomes a space, so
    // a value can never add lines of its own.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

    // Groups writes into one save: the writes in between change only the
    // store, and endUpdate saves (if anything changed) and reports whether
    // that worked.
    void beginUpdate();
    bool endUpdate();

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        QByteArray raw; // the line as in the file, without its '\n'
        LineKind kind = LineKind::Other;
        QString name;  // section or key name, case-folded
        QString value; // a key's value, trimmed
    };

    void load();
    static Line parseLine(const QByteArray &raw, bool first);
    qsizetype findSection(const QString &folded) const;
    qsizetype findKey(const QString &section, const QString &key) const;
    bool save();

    QString m_fileName;
    QList<Line> m_lines;
    bool m_crlf = false; // new lines follow the file's own line ends
    int m_updateDepth = 0;
    bool m_dirty = false;
};
