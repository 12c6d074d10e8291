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
    // Runs one statement; the number of rows it changed, -1 on an SQL error.
    int execCount(const QString &sql, const QVariantList &values = {});
    // First row of a query as column -> value; empty when there is none.
    QVariantMap row(const QString &sql, const QVariantList &values = {});
    // Every row of a query.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &values = {});
    QVariant value(const QString &sql, const QVariantList &values = {});

    QSqlDatabase &database() { return db; }
    QString lastError() const { return m_lastError; }

    // Runs the statements of one method as a whole: committed when it goes
    // out of scope after commit(), rolled back otherwise.
    class Transaction {
    public:
        explicit Transaction(SimDb &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        SimDb &m_db;
        bool m_open = false;
    };

    // Seeded accounts (names as typed, without "@1"). The demo account is a
    // user with a balance and collected projects; the merchant owns numbers
    // and earns commission; the new user has no points yet and is the
    // demo account's downline; the frozen account cannot be used.
    static constexpr const char *DemoUser = "demo";
    static constexpr const char *DemoPassword = "demo123";
    static constexpr const char *DemoSafePassword = "888888";
    static constexpr const char *DemoEmail = "demo@example.com";
    static constexpr const char *MerchantUser = "kashang";
    static constexpr const char *MerchantPassword = "kashang123";
    static constexpr const char *MerchantSafePassword = "666666";
    static constexpr const char *NewUser = "xinren";
    static constexpr const char *NewUserPassword = "xinren123";
    static constexpr const char *NewUserSafePassword = "123456";
    static constexpr const char *FrozenUser = "dongjie";

private:
    void createSchema();
    void addColumnIfMissing(const QString &table, const QString &column, const QString &decl);
    // Each part of the seed runs once per database, also for a database
    // made by an older stand-in.
    void seedOnce(const QString &part, void (SimDb::*fill)());
    void seedAccounts();
    void seedPool();
    void seedProjects();
    void seedOrders();
    void seedIntegrations();
    void seedDemoHistory();
    void seedDemoIntegrations();

    QString m_connection;
    QSqlDatabase db;
    QString m_lastError;
};

} // namespace sim
