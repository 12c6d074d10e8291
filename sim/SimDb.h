#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sim {

// The stand-in service's state in SQLite: in memory for tests, in a file
// under --data DIR for the demo.
class SimDb {
public:
    // `file` empty: a private in-memory database.
    explicit SimDb(const QString &file = {});
    ~SimDb();
    SimDb(const SimDb &) = delete;
    SimDb &operator=(const SimDb &) = delete;

    // Runs one statement with positional values; false on an SQL error.
    bool exec(const QString &sql, const QVariantList &values = {});
    // First row of a query as column -> value; empty when there is none.
    QVariantMap row(const QString &sql, const QVariantList &values = {});
    // Every row of a query.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &values = {});
    QVariant value(const QString &sql, const QVariantList &values = {});

    QSqlDatabase &database() { return db; }
    QString lastError() const { return m_lastError; }

    // Demo account, created when the database is new.
    static constexpr const char *DemoUser = "demo";
    static constexpr const char *DemoPassword = "demo123";
    static constexpr const char *DemoSafePassword = "888888";
    static constexpr const char *DemoEmail = "demo@example.com";

private:
    void createSchema();
    void seed();

    QString m_connection;
    QSqlDatabase db;
    QString m_lastError;
};

} // namespace sim
