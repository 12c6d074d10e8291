#pragma once

#include "core/history/TaskHistory.h"

#include <QList>
#include <QString>

// A made-up but plausible local history, for the demo and the benchmarks:
// the stand-in's projects with their prices, areas and operators, codes that
// come after a few seconds to a few minutes, numbers released, blacklisted
// or left to time out. The same arguments give the same tasks.
struct HistorySeed {
    int count = 1000;
    int days = 30;    // spread over the days before `endMs`
    qint64 endMs = 0; // the last rental is before this (wall clock, ms)
    QString account = QStringLiteral("demo");
    quint32 seed = 20270104;
};

QList<HistoryTask> seededHistory(const HistorySeed &seed);
// Writes the tasks into `history`, each as one rental with its whole outcome.
void writeHistory(TaskHistory &history, const QList<HistoryTask> &tasks);
