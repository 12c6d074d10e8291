#include "AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

bool replaceFileOwnerOnly(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    auto failed = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // The files written here hold account data: owner-only, also when an
    // older file was open to others (QSaveFile would copy its mode). Set on
    // the new copy before it takes the name, so no reader ever sees it open.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(data) != data.size())
        return failed();
    if (!file.commit())
        return failed();
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    if (!replaceFileOwnerOnly(path, data))
        return false;
    // Copies are left only by writers killed in earlier runs (a failed save
    // here removes its own), so one look per file and run is enough; the
    // task store is saved on every task event.
    static QMutex mutex;
    static QSet<QString> cleaned;
    {
        const QMutexLocker lock(&mutex);
        if (cleaned.contains(path))
            return true;
        cleaned.insert(path);
    }
    removeStaleSaveCopies(path);
    return true;
}

int removeStaleSaveCopies(const QString &path, int minAgeSecs)
{
    const QFileInfo target(path);
    const QDir dir = target.absoluteDir();
    // The same pattern QSaveFile gives its named copies: six letters or digits.
    const QRegularExpression copyName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAgeSecs);
    int removed = 0;
    const QFileInfoList candidates =
        dir.entryInfoList({target.fileName() + QStringLiteral(".??????")},
                          QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &copy : candidates) {
        if (!copyName.match(copy.fileName()).hasMatch() || copy.lastModified().toUTC() > before)
            continue;
        if (QFile::remove(copy.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
