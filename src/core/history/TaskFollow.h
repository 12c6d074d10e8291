#pragma once

#include <QString>

class NumberTask;
class TaskHistory;

// Writes what happens to a running task into the history: its first SMS, its
// first code, and how it ended (released, blacklisted, or its time run out).
// The task is known by account, number and rentedAt; its row is written when
// it is rented (a task brought back after a restart has its row already).
void followInHistory(TaskHistory *history, NumberTask *task, const QString &account,
                     qint64 rentedAt);
