#include "SimDb.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sim {

namespace {
QAtomicInt connectionCounter;
}

SimDb::SimDb(const QString &file)
    : m_connection(QStringLiteral("corvena-sim-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file.isEmpty() ? QStringLiteral(":memory:") : file);
    if (!db.open())
        qFatal("corvena-sim: cannot open database %s: %s", qPrintable(file),
               qPrintable(db.lastError().text()));
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    createSchema();
    if (value(QStringLiteral("SELECT COUNT(*) FROM users")).toInt() == 0)
        seed();
}

SimDb::~SimDb()
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

static bool prepareAndRun(QSqlQuery &q, const QString &sql, const QVariantList &values,
                          QString &error)
{
    if (!q.prepare(sql)) {
        error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

bool SimDb::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    return prepareAndRun(q, sql, values, m_lastError);
}

QList<QVariantMap> SimDb::rows(const QString &sql, const QVariantList &values)
{
    QList<QVariantMap> out;
    QSqlQuery q(db);
    if (!prepareAndRun(q, sql, values, m_lastError))
        return out;
    while (q.next()) {
        QVariantMap m;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            m.insert(rec.fieldName(i), q.value(i));
        out.append(m);
    }
    return out;
}

QVariantMap SimDb::row(const QString &sql, const QVariantList &values)
{
    const auto all = rows(sql, values);
    return all.isEmpty() ? QVariantMap() : all.first();
}

QVariant SimDb::value(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!prepareAndRun(q, sql, values, m_lastError) || !q.next())
        return {};
    return q.value(0);
}

void SimDb::createSchema()
{
    // Names are stored as the client sends them, with the "@1" suffix.
    exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS users ("
        " name TEXT PRIMARY KEY, pwd TEXT NOT NULL, safepwd TEXT NOT NULL DEFAULT '',"
        " email TEXT NOT NULL DEFAULT '', qq TEXT NOT NULL DEFAULT '',"
        " phone TEXT NOT NULL DEFAULT '', usertype INTEGER NOT NULL DEFAULT 0,"
        " state INTEGER NOT NULL DEFAULT 1, money REAL NOT NULL DEFAULT 0,"
        " lockmoney REAL NOT NULL DEFAULT 0, kcredit REAL NOT NULL DEFAULT 0,"
        " level TEXT NOT NULL DEFAULT '1', point INTEGER NOT NULL DEFAULT 0,"
        " phonenum INTEGER NOT NULL DEFAULT 20)"));
}

void SimDb::seed()
{
    exec(QStringLiteral("INSERT INTO users (name, pwd, safepwd, email, qq, phone, usertype,"
                        " state, money, lockmoney, kcredit, level, point, phonenum)"
                        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
         {QString::fromLatin1(DemoUser) + QStringLiteral("@1"), QString::fromLatin1(DemoPassword),
          QString::fromLatin1(DemoSafePassword), QString::fromLatin1(DemoEmail),
          QStringLiteral("10001"), QStringLiteral("13800000000"), 0, 1, 100.0, 0.0, 0.0,
          QStringLiteral("3"), 120, 20});
}

} // namespace sim
