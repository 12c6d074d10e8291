#include "TaskStore.h"

#include "NumberTask.h"
#include "core/settings/AppPaths.h"
#include "core/settings/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

QJsonObject toJson(const StoredTask &t)
{
    return {{QStringLiteral("number"), t.number},
            {QStringLiteral("pid"), t.pid},
            {QStringLiteral("project"), t.project},
            {QStringLiteral("recvmob"), t.recipientNumbers},
            {QStringLiteral("protype"), t.projectType},
            {QStringLiteral("multi"), t.multi},
            // As text: a double would round milliseconds far in the future.
            {QStringLiteral("started"), QString::number(t.startedAt)},
            {QStringLiteral("state"), t.state},
            {QStringLiteral("sms"), QJsonArray::fromStringList(t.sms)},
            {QStringLiteral("codes"), QJsonArray::fromStringList(t.codes)}};
}

QStringList texts(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        if (e.isString())
            out << e.toString();
    return out;
}

std::optional<StoredTask> fromJson(const QJsonObject &o)
{
    StoredTask t;
    t.number = o.value(QStringLiteral("number")).toString();
    bool ok = false;
    t.startedAt = o.value(QStringLiteral("started")).toString().toLongLong(&ok);
    // Without its number or start a task cannot be shown or aged.
    if (t.number.isEmpty() || !ok)
        return std::nullopt;
    t.pid = o.value(QStringLiteral("pid")).toString();
    t.project = o.value(QStringLiteral("project")).toString();
    t.recipientNumbers = o.value(QStringLiteral("recvmob")).toString();
    t.projectType = o.value(QStringLiteral("protype")).toString();
    t.multi = o.value(QStringLiteral("multi")).toBool();
    const int state = o.value(QStringLiteral("state")).toInt(StoredTask::Ended);
    t.state =
        state >= StoredTask::Polling && state <= StoredTask::Ended ? state : StoredTask::Ended;
    t.sms = texts(o.value(QStringLiteral("sms")));
    t.codes = texts(o.value(QStringLiteral("codes")));
    return t;
}

QJsonObject readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

qint64 StoredTask::ageMs(qint64 nowMs) const
{
    return qMax<qint64>(0, nowMs - startedAt);
}

bool StoredTask::resumes(qint64 nowMs) const
{
    return state == Polling && ageMs(nowMs) < NumberTask::TaskLifetimeMs;
}

QString taskStorePath()
{
    return appDirectory() + QStringLiteral("tasks.json");
}

bool saveTasks(const QString &path, const QString &user, const QList<StoredTask> &tasks)
{
    QJsonObject all = readAll(path);
    QJsonArray list;
    for (const StoredTask &t : tasks)
        list.append(toJson(t));
    if (list.isEmpty())
        all.remove(user);
    else
        all.insert(user, list);
    return writeFileAtomically(path, QJsonDocument(all).toJson());
}

QList<StoredTask> loadTasks(const QString &path, const QString &user)
{
    QList<StoredTask> out;
    for (const QJsonValue &v : readAll(path).value(user).toArray())
        if (const auto t = fromJson(v.toObject()))
            out << *t;
    return out;
}
