#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One open task as it is kept across a restart of the client: enough to show
// its frame again and, while it is young enough, to go on polling.
struct StoredTask {
    enum State { Polling = 0, SmsComplete = 1, Ended = 2 };
    QString number;
    QString pid, project, recipientNumbers; // the project's ID, name, receiving numbers
    QString projectType;                    // the project's type as the service gave it
    bool multi = false;                     // multi-SMS mode
    qint64 startedAt = 0;                   // wall clock, milliseconds since 1970 (UTC)
    int state = Polling;
    QStringList sms, codes; // in the order they came

    // Still within its lifetime and waiting for SMS at `nowMs`: it resumes
    // polling after a restart; any other task is only shown.
    bool resumes(qint64 nowMs) const;
    // How long it has been running at `nowMs` (0 for a clock set back).
    qint64 ageMs(qint64 nowMs) const;
    bool operator==(const StoredTask &) const = default;
};

// tasks.json in the application directory.
QString taskStorePath();

// Writes the tasks of `user`, replacing the file as a whole: a crash while
// writing leaves the previous file. Tasks of other accounts in the file are
// kept. False when the file could not be written.
bool saveTasks(const QString &path, const QString &user, const QList<StoredTask> &tasks);
// The tasks of `user`; none for a missing or unreadable file.
QList<StoredTask> loadTasks(const QString &path, const QString &user);
