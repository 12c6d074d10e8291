#include "core/history/TaskFollow.h"

#include "core/history/TaskHistory.h"
#include "core/tasks/NumberTask.h"

#include <QDateTime>

void followInHistory(TaskHistory *history, NumberTask *task, const QString &account,
                     qint64 rentedAt)
{
    if (!history || !task)
        return;
    // The connections end with either object.
    TaskHistory *to = history;
    const QString number = task->number();
    auto now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    QObject::connect(task, &NumberTask::smsReceived, history,
                     [=](const QString &) { to->smsArrived(account, number, rentedAt, now()); });
    QObject::connect(task, &NumberTask::codeFound, history, [=](const QString &code) {
        to->codeShown(account, number, rentedAt, code, now());
    });
    auto endAs = [=](HistoryTask::Outcome outcome) {
        return [=] { to->taskEnded(account, number, rentedAt, outcome, now()); };
    };
    QObject::connect(task, &NumberTask::ended, history, endAs(HistoryTask::Outcome::TimedOut));
    QObject::connect(task, &NumberTask::released, history, endAs(HistoryTask::Outcome::Released));
    QObject::connect(task, &NumberTask::blacklisted, history,
                     endAs(HistoryTask::Outcome::Blacklisted));
}
