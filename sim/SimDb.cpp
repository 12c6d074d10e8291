/*
 * Keeps the simulated service's state in one SQLite database per SimDb object: accounts, phone
 * numbers, projects, rentals, messages and money records. The constructor opens the connection,
 * creates the tables that are absent and runs the seed functions, so the object holds demo data as
 * soon as it exists. Statements go through one helper that prepares, binds and runs them and puts
 * the text of a failure in m_lastError; the public calls differ in what they hand back. Seeding is
 * guarded by markers in the meta table, so a database file can be reopened without gaining
 * duplicate rows.
 */
#include "SimDb.h"

#include "SimSupport.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sim {

namespace {
// Gives connections distinct names: the first object gets "corvena-sim-0", the next
// "corvena-sim-1". Qt replaces a connection when its name is added again, so a shared name would
// break the older object. Relaxed ordering is enough, as nothing but the number itself has to be
// consistent between threads.
QAtomicInt connectionCounter;
}

// An empty file name selects a private in-memory database, which is seeded afresh for this object
// and vanishes with it. With a real path the data and the seed markers survive until the next
// start.
SimDb::SimDb(const QString &file)
    : m_connection(QStringLiteral("corvena-sim-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file.isEmpty() ? QStringLiteral(":memory:") : file);
    // A database that cannot be opened ends the process here, so the other methods can assume an
    // open connection.
    if (!db.open())
        qFatal("corvena-sim: cannot open database %s: %s", qPrintable(file),
               qPrintable(db.lastError().text()));
    // Write-ahead logging lets other connections read a database file while one writes. An
    // in-memory database keeps its own journal mode, so there the request has no effect.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Has to run before any seedOnce call, which reads the meta table even to find out that
    // nothing has been seeded yet.
    createSchema();
    seedOnce(QStringLiteral("accounts"), &SimDb::seedAccounts);
    seedOnce(QStringLiteral("pool"), &SimDb::seedPool);
    seedOnce(QStringLiteral("projects"), &SimDb::seedProjects);
    seedOnce(QStringLiteral("orders"), &SimDb::seedOrders);
    seedOnce(QStringLiteral("integrations"), &SimDb::seedIntegrations);
    seedOnce(QStringLiteral("demo-history"), &SimDb::seedDemoHistory);
    // Must stay after "integrations": it looks up the merchant's row in adj and joins the demo
    // account to it. In the other order the lookup finds nothing and the membership is left out.
    // The tables declare no foreign keys, so the database would not report the mistake.
    seedOnce(QStringLiteral("demo-integrations"), &SimDb::seedDemoIntegrations);
}

SimDb::~SimDb()
{
    db.close();
    // removeDatabase expects that no QSqlDatabase copy still refers to the connection; Qt warns
    // and leaves such copies unusable. Assigning an empty object drops the member's reference
    // first, since the member itself is destroyed only after this body ends.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// Shared by the calls that run SQL. Values are bound by position, so their order must follow the
// question marks. The error text is written on failure and left alone on success, so it may still
// describe an earlier statement; callers should go by the return value first.
static bool prepareAndRun(QSqlQuery &q, const QString &sql, const QVariantList &values,
                          QString &error)
{
    if (!q.prepare(sql)) {
        error = q.lastError().text();
        return false;
    }
    // A null text binds as '' rather than NULL: every text column is NOT NULL,
    // and a member missing from a request reads as a null text.
    for (const QVariant &v : values)
        q.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull()
                           ? QVariant(QStringLiteral(""))
                           : v);
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

// Suits statements whose result rows do not matter. True means that the statement ran, not that it
// changed anything: an UPDATE that matches no row also succeeds.
bool SimDb::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    return prepareAndRun(q, sql, values, m_lastError);
}

// Separates failure from "nothing matched": -1 means that the statement did not run, 0 that it ran
// and changed no row. A caller can therefore make a conditional UPDATE and learn from the count
// whether its condition held.
int SimDb::execCount(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!prepareAndRun(q, sql, values, m_lastError))
        return -1;
    return q.numRowsAffected();
}

// SQLite does not nest plain transactions. If one is already open on this connection, starting
// another fails, m_open stays false and this object does nothing further, which leaves the outcome
// to the outer Transaction.
SimDb::Transaction::Transaction(SimDb &db) : m_db(db)
{
    m_open = m_db.db.transaction();
}

// Leaving the scope without commit undoes the work, so an early return needs no clean-up of its
// own.
SimDb::Transaction::~Transaction()
{
    if (m_open)
        m_db.db.rollback();
}

void SimDb::Transaction::commit()
{
    if (m_open)
        m_db.db.commit();
    // Cleared so that the destructor does not attempt a rollback after the commit, and so that a
    // second commit call has no effect.
    m_open = false;
}

// Turns each result row into a map from column name to value. An empty list can mean either no
// match or a failed statement. Two columns with the same name, as a join can give, share one key
// and the later one wins, so such columns need aliases in the SQL.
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

// Fetches the complete result through rows and keeps the first entry, so a query that may match
// many rows is better given a LIMIT. No match and failure both give an empty map.
QVariantMap SimDb::row(const QString &sql, const QVariantList &values)
{
    const auto all = rows(sql, values);
    return all.isEmpty() ? QVariantMap() : all.first();
}

// Steps to the first row and reads its first column without fetching the rest. An invalid QVariant
// stands for both no row and failure; toInt on it gives 0, so a count that could not be read looks
// like zero.
QVariant SimDb::value(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!prepareAndRun(q, sql, values, m_lastError) || !q.next())
        return {};
    return q.value(0);
}

// Runs at each start, so the statements must be harmless on a database that already has the
// tables. IF NOT EXISTS skips an existing table whole, without comparing columns: editing a column
// list here reaches new databases but not existing files. A column added to an existing table
// therefore goes through addColumnIfMissing, as puid does.
void SimDb::createSchema()
{
    // Times are milliseconds since 1970 (UTC); amounts are yuan. Account
    // names are stored as the client sends them, with the "@1" suffix.
    const char *const tables[] = {
        "CREATE TABLE IF NOT EXISTS users ("
        " name TEXT PRIMARY KEY, pwd TEXT NOT NULL, safepwd TEXT NOT NULL DEFAULT '',"
        " email TEXT NOT NULL DEFAULT '', qq TEXT NOT NULL DEFAULT '',"
        " phone TEXT NOT NULL DEFAULT '', usertype INTEGER NOT NULL DEFAULT 0,"
        " state INTEGER NOT NULL DEFAULT 1, money REAL NOT NULL DEFAULT 0,"
        " lockmoney REAL NOT NULL DEFAULT 0, kcredit REAL NOT NULL DEFAULT 0,"
        " level TEXT NOT NULL DEFAULT '1', point INTEGER NOT NULL DEFAULT 0,"
        " phonenum INTEGER NOT NULL DEFAULT 20)",
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
        "CREATE TABLE IF NOT EXISTS provinces (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS cities (id INTEGER PRIMARY KEY, province INTEGER NOT NULL,"
        " name TEXT NOT NULL)",
        // operator: 1 电信, 2 移动, 3 联通, 4 170; busy: held by the service itself.
        "CREATE TABLE IF NOT EXISTS numbers (mob TEXT PRIMARY KEY, province INTEGER NOT NULL,"
        " city INTEGER NOT NULL, operator INTEGER NOT NULL, owner TEXT NOT NULL DEFAULT '',"
        " busy INTEGER NOT NULL DEFAULT 0)",
        // type: 0 receive, 1 send, 2 both; state: 0 under review, 1 normal, 2 stopped;
        // usecount: how many registrations one number allows.
        "CREATE TABLE IF NOT EXISTS projects (pid INTEGER PRIMARY KEY AUTOINCREMENT,"
        " name TEXT NOT NULL UNIQUE COLLATE NOCASE, url TEXT NOT NULL DEFAULT '',"
        " type INTEGER NOT NULL DEFAULT 0, cost REAL NOT NULL DEFAULT 1,"
        " state INTEGER NOT NULL DEFAULT 0, recvmob TEXT NOT NULL DEFAULT '',"
        " info TEXT NOT NULL DEFAULT '', template TEXT NOT NULL DEFAULT '',"
        " codelen INTEGER NOT NULL DEFAULT 6, usecount INTEGER NOT NULL DEFAULT 1,"
        " creator TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS collections (user TEXT NOT NULL, pid INTEGER NOT NULL,"
        " PRIMARY KEY (user, pid))",
        // state: 0 active, 1 released, 2 blacklisted, 3 ran out; locked: the part of
        // the price still frozen; arrived/delivered: SMS that came / were handed out.
        "CREATE TABLE IF NOT EXISTS rentals (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user TEXT NOT NULL, pid INTEGER NOT NULL, mob TEXT NOT NULL,"
        " block INTEGER NOT NULL DEFAULT 0, cost REAL NOT NULL, locked REAL NOT NULL,"
        " rented_at INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0,"
        " arrived INTEGER NOT NULL DEFAULT 0, delivered INTEGER NOT NULL DEFAULT 0,"
        " ended_at INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX IF NOT EXISTS rentals_active ON rentals (state, user)",
        "CREATE TABLE IF NOT EXISTS number_use (pid INTEGER NOT NULL, mob TEXT NOT NULL,"
        " uses INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (pid, mob))",
        "CREATE TABLE IF NOT EXISTS blacklist (user TEXT NOT NULL, pid INTEGER NOT NULL,"
        " mob TEXT NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (user, pid, mob))",
        // result: 1 delivered, 2 failed, known once the sending time has passed.
        "CREATE TABLE IF NOT EXISTS sends (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " rental INTEGER NOT NULL, user TEXT NOT NULL, pid INTEGER NOT NULL, mob TEXT NOT NULL,"
        " recvmob TEXT NOT NULL, msg TEXT NOT NULL, at INTEGER NOT NULL,"
        " result INTEGER NOT NULL, charged REAL NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS sms_records (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " rental INTEGER NOT NULL, user TEXT NOT NULL, pid INTEGER NOT NULL,"
        " proname TEXT NOT NULL, mob TEXT NOT NULL, text TEXT NOT NULL, at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS spend_records (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user TEXT NOT NULL, pid INTEGER NOT NULL DEFAULT 0, pname TEXT NOT NULL,"
        " mob TEXT NOT NULL DEFAULT '', price REAL NOT NULL, info TEXT NOT NULL DEFAULT '',"
        " at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS deposits (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user TEXT NOT NULL, orderno TEXT NOT NULL, payer TEXT NOT NULL, money REAL NOT NULL,"
        " at INTEGER NOT NULL)",
        // state: 0 under review, 1 paid, 2 refused.
        "CREATE TABLE IF NOT EXISTS withdrawals (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user TEXT NOT NULL, money REAL NOT NULL, alipay TEXT NOT NULL, at INTEGER NOT NULL,"
        " state INTEGER NOT NULL DEFAULT 0, exam_at INTEGER NOT NULL DEFAULT 0,"
        " info TEXT NOT NULL DEFAULT '')",
        // kind: 'car' commission on SMS received on the earner's numbers,
        // 'per' commission on spending of the earner's downline users.
        "CREATE TABLE IF NOT EXISTS commissions (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user TEXT NOT NULL, kind TEXT NOT NULL, pname TEXT NOT NULL DEFAULT '',"
        " mob TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT '', credit REAL NOT NULL,"
        " at INTEGER NOT NULL)",
        // paytype: 1 Alipay, 2 Tenpay.
        "CREATE TABLE IF NOT EXISTS orders (orderno TEXT PRIMARY KEY, paytype INTEGER NOT NULL,"
        " amount REAL NOT NULL, payer TEXT NOT NULL, used_by TEXT NOT NULL DEFAULT '',"
        " used_at INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS adj (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " pid INTEGER NOT NULL, creator TEXT NOT NULL, kprice REAL NOT NULL, ukey TEXT NOT NULL,"
        " kkey TEXT NOT NULL, upub INTEGER NOT NULL, kpub INTEGER NOT NULL,"
        " info TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS adj_members (adj INTEGER NOT NULL, user TEXT NOT NULL,"
        " at INTEGER NOT NULL, PRIMARY KEY (adj, user))",
    };
    // One statement per call, because SQLite prepares a single statement at a time.
    for (const char *sql : tables)
        exec(QString::fromUtf8(sql));
    // The upline account, whose commission a user's spending earns.
    addColumnIfMissing(QStringLiteral("users"), QStringLiteral("puid"),
                       QStringLiteral("TEXT NOT NULL DEFAULT ''"));
}

// SQLite has no "ADD COLUMN IF NOT EXISTS", so the present columns are read from table_info first
// and a match ends the call. This makes it repeatable at each start.
void SimDb::addColumnIfMissing(const QString &table, const QString &column, const QString &decl)
{
    // Table and column names are our own constants, never request input.
    for (const QVariantMap &c : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        if (c.value(QStringLiteral("name")).toString() == column)
            return;
    // Identifiers cannot be bound as values, so they are put into the text. For a NOT NULL column
    // the declaration must carry a non-null default, which SQLite needs to fill the rows that
    // already exist.
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, decl));
}

// Runs one seed function a single time per database, recorded under a key such as "seeded:pool".
// Rows that are later changed or deleted do not come back at the next start. Changing a seed
// function likewise leaves an already seeded file as it is; data meant for such files needs a part
// name of its own.
void SimDb::seedOnce(const QString &part, void (SimDb::*fill)())
{
    const QString key = QStringLiteral("seeded:") + part;
    if (value(QStringLiteral("SELECT COUNT(*) FROM meta WHERE key = ?"), {key}).toInt() > 0)
        return;
    // The rows and the marker are committed together. If the process stops halfway, neither
    // remains and the next start seeds this part again, instead of meeting half the rows and
    // failing on their primary keys.
    Transaction t(*this);
    (this->*fill)();
    exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, '1')"), {key});
    t.commit();
}

namespace {
// Adds the suffix that stored names carry, so "demo" becomes "demo@1". Names written out with the
// suffix, such as the puid and creator values in the seeds, must not pass through here or they
// would get it twice.
QString account(const char *typed)
{
    return QString::fromLatin1(typed) + QStringLiteral("@1");
}
} // namespace

void SimDb::seedAccounts()
{
    // Filled by position, so a new field must be added at the same place in each entry below. The
    // last field, puid, links the new user to the demo account as its upline.
    struct Seed {
        const char *name, *pwd, *safepwd, *email, *qq, *phone;
        int usertype, state;
        double money, kcredit;
        const char *level;
        int point, phonenum;
        const char *puid;
    };
    const Seed seeds[] = {
        {DemoUser, DemoPassword, DemoSafePassword, DemoEmail, "10001", "13800000000", 0, 1, 100.0,
         0.0, "3", 120, 20, ""},
        {MerchantUser, MerchantPassword, MerchantSafePassword, "kashang@example.com", "20002",
         "13900000000", 1, 1, 20.0, 300.0, "5", 800, 20, ""},
        {NewUser, NewUserPassword, NewUserSafePassword, "xinren@example.com", "30003",
         "13700000000", 0, 1, 10.0, 0.0, "1", 0, 5, "demo@1"},
        {FrozenUser, "dongjie123", "111111", "dongjie@example.com", "40004", "13600000000", 0, 0,
         5.0, 0.0, "1", 30, 5, ""},
    };
    // lockmoney is a literal 0 in the SQL, so the fifteen columns take fourteen bound values. OR
    // IGNORE keeps a row whose name already exists.
    for (const Seed &u : seeds)
        exec(QStringLiteral("INSERT OR IGNORE INTO users (name, pwd, safepwd, email, qq, phone,"
                            " usertype, state, money, lockmoney, kcredit, level, point, phonenum,"
                            " puid) VALUES (?,?,?,?,?,?,?,?,?,0,?,?,?,?,?)"),
             {account(u.name), QString::fromLatin1(u.pwd), QString::fromLatin1(u.safepwd),
              QString::fromLatin1(u.email), QString::fromLatin1(u.qq), QString::fromLatin1(u.phone),
              u.usertype, u.state, u.money, u.kcredit, QString::fromLatin1(u.level), u.point,
              u.phonenum, QString::fromLatin1(u.puid)});

    // Earlier withdrawals of the merchant, one paid and one refused.
    const QString merchant = account(MerchantUser);
    // These rows are history only: the merchant's balance is not touched and stays at the 20.0
    // inserted above.
    exec(QStringLiteral("INSERT INTO withdrawals (user, money, alipay, at, state, exam_at, info)"
                        " VALUES (?,?,?,?,?,?,?)"),
         {merchant, 100.0, QStringLiteral("kashang@alipay.example"), localMs(2024, 6, 1, 9, 0, 0),
          1, localMs(2024, 6, 2, 10, 30, 0), QStringLiteral("已打款")});
    exec(QStringLiteral("INSERT INTO withdrawals (user, money, alipay, at, state, exam_at, info)"
                        " VALUES (?,?,?,?,?,?,?)"),
         {merchant, 150.0, QStringLiteral("kashang@alipay.example"),
          localMs(2024, 6, 10, 14, 30, 0), 2, localMs(2024, 6, 11, 11, 0, 0),
          QStringLiteral("支付宝账号与实名不符")});
}

void SimDb::seedPool()
{
    struct Area {
        int id;
        const char *name;
    };
    const Area provinces[] = {{1, "北京"}, {2, "上海"}, {3, "广东"}, {4, "浙江"},
                              {5, "江苏"}, {6, "四川"}, {7, "湖北"}, {8, "山东"}};
    struct City {
        int id, province;
        const char *name;
    };
    const City cities[] = {{101, 1, "北京市"}, {201, 2, "上海市"}, {301, 3, "广州"},
                           {302, 3, "深圳"},   {303, 3, "东莞"},   {401, 4, "杭州"},
                           {402, 4, "宁波"},   {403, 4, "温州"},   {501, 5, "南京"},
                           {502, 5, "苏州"},   {601, 6, "成都"},   {602, 6, "绵阳"},
                           {701, 7, "武汉"},   {801, 8, "济南"},   {802, 8, "青岛"}};
    for (const Area &p : provinces)
        exec(QStringLiteral("INSERT INTO provinces (id, name) VALUES (?, ?)"),
             {p.id, QString::fromUtf8(p.name)});
    // Numbers read prefix + city (4 digits) + serial (4 digits): two of each
    // operator per city, and 170 numbers in 广州, 深圳 and 杭州. The numbers
    // of 广东 belong to the merchant account.
    const char *prefixes[] = {"133", "138", "131", "170"};
    // Each city gets three operators with two numbers, and three cities get a fourth operator: 15
    // x 6 + 3 x 2 = 96 numbers. City 301, operator 4, serial 2 gives 170 + 0301 + 0002, that is
    // 17003010002.
    for (const City &c : cities) {
        exec(QStringLiteral("INSERT INTO cities (id, province, name) VALUES (?, ?, ?)"),
             {c.id, c.province, QString::fromUtf8(c.name)});
        const bool has170 = c.id == 301 || c.id == 302 || c.id == 401;
        // op is the operator code stored in the table and, less one, the index into prefixes, so
        // the order of that array must follow the codes.
        for (int op = 1; op <= (has170 ? 4 : 3); ++op) {
            for (int serial = 1; serial <= 2; ++serial) {
                // Padding to four digits keeps the result at eleven digits; a city id above 9999
                // would make it longer and break the scheme.
                const QString mob = QString::fromLatin1(prefixes[op - 1]) +
                                    QStringLiteral("%1").arg(c.id, 4, 10, QLatin1Char('0')) +
                                    QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
                // Outside province 3 the owner is a null QString, which the binding helper turns
                // into ''. Without that step the insert would send NULL and fail, because a column
                // default does not replace an explicit NULL.
                exec(QStringLiteral("INSERT INTO numbers (mob, province, city, operator, owner,"
                                    " busy) VALUES (?,?,?,?,?,0)"),
                     {mob, c.province, c.id, op,
                      c.province == 3 ? account(MerchantUser) : QString()});
            }
        }
    }
    // Held by the service itself: asking for it gives "occupied".
    exec(QStringLiteral("UPDATE numbers SET busy = 1 WHERE mob = '13101010002'"));
}

void SimDb::seedProjects()
{
    struct Project {
        int pid;
        const char *name, *url;
        int type;
        double cost;
        int state;
        const char *recvmob, *info, *tmpl;
        int codelen;
        const char *creator;
    };
    // The set covers types 0, 1 and 2 and states 0, 1 and 2. The send-only project 1005 has an
    // empty template, and its recvmob holds two numbers separated by a comma. Since pid is
    // AUTOINCREMENT, the next project added without an explicit pid gets 1009.
    const Project projects[] = {
        {1001, "淘宝网", "https://www.taobao.com", 0, 1.0, 1, "", "淘宝账号注册、登录",
         "【淘宝网】验证码{code}，您正在注册成为淘宝用户，感谢您的支持！", 6, ""},
        {1002, "京东商城", "https://www.jd.com", 0, 0.8, 1, "", "京东账号注册",
         "【京东】验证码：{code}，您正在注册京东账号，切勿将验证码告知他人。", 6, ""},
        {1003, "美团外卖", "https://www.meituan.com", 0, 0.5, 1, "", "美团App注册",
         "【美团】您的验证码是{code}，请在5分钟内完成验证，如非本人操作请忽略。", 4, ""},
        {1004, "小红书", "https://www.xiaohongshu.com", 0, 0.6, 1, "", "小红书App注册或登录",
         "【小红书】验证码{code}，用于手机号登录，5分钟内有效，请勿泄露。", 6, ""},
        {1005, "陌陌交友", "https://www.immomo.com", 1, 1.5, 1, "1069000088,1069000099",
         "发送短信验证手机号，内容见App提示", "", 6, ""},
        {1006, "支付宝实名", "https://www.alipay.com", 2, 2.0, 1, "95188",
         "先收验证码，再发送短信确认",
         "【支付宝】验证码{code}，您正在进行实名认证，切勿泄露给他人。", 6, ""},
        {1007, "滴滴出行", "https://www.didiglobal.com", 0, 0.7, 2, "", "项目维护中，暂停取号",
         "【滴滴出行】验证码{code}，您正在登录滴滴出行。", 4, ""},
        {1008, "闲鱼二手", "https://2.taobao.com", 0, 1.0, 0, "", "等待审核",
         "【闲鱼】验证码{code}，您正在注册闲鱼。", 6, "demo@1"},
    };
    // usecount is fixed at 1 in the SQL, so here one number allows one registration per project.
    for (const Project &p : projects)
        exec(QStringLiteral("INSERT INTO projects (pid, name, url, type, cost, state, recvmob,"
                            " info, template, codelen, usecount, creator, created_at)"
                            " VALUES (?,?,?,?,?,?,?,?,?,?,1,?,?)"),
             {p.pid, QString::fromUtf8(p.name), QString::fromUtf8(p.url), p.type, p.cost, p.state,
              QString::fromUtf8(p.recvmob), QString::fromUtf8(p.info), QString::fromUtf8(p.tmpl),
              p.codelen, QString::fromUtf8(p.creator), localMs(2024, 1, 1, 0, 0, 0)});
    // Covers projects of the three types, all in state 1.
    for (int pid : {1001, 1002, 1005, 1006})
        exec(QStringLiteral("INSERT INTO collections (user, pid) VALUES (?, ?)"),
             {account(DemoUser), pid});
}

void SimDb::seedOrders()
{
    struct Order {
        const char *orderno;
        int paytype;
        double amount;
        const char *payer;
    };
    const Order orders[] = {
        {"2015052800040011100430018085423", 1, 50.0, "张*明"},
        {"2015052800040011100430018085424", 1, 100.0, "李*华"},
        {"2015052800040011100430018085425", 1, 10.0, "王*"},
        {"1214001101201510280143888312", 2, 30.0, "QQ钱包用户"},
        {"1214001101201510280143888313", 2, 20.0, "QQ钱包用户"},
        {"2015052800040011100430018080001", 1, 20.0, "张*明"},
    };
    // used_by and used_at are left out and take their defaults, '' and 0, which mark an order as
    // not yet credited.
    for (const Order &o : orders)
        exec(QStringLiteral("INSERT INTO orders (orderno, paytype, amount, payer)"
                            " VALUES (?,?,?,?)"),
             {QString::fromLatin1(o.orderno), o.paytype, o.amount, QString::fromUtf8(o.payer)});
    // One order was credited to the demo account before.
    const qint64 paid = localMs(2024, 5, 28, 10, 15, 30);
    // A credited order is recorded twice, here and in deposits. Both share the time in paid, and
    // the order number, payer and 20.0 below must agree with the order's entry in the list above.
    exec(QStringLiteral("UPDATE orders SET used_by = ?, used_at = ? WHERE orderno = ?"),
         {account(DemoUser), paid, QStringLiteral("2015052800040011100430018080001")});
    exec(QStringLiteral("INSERT INTO deposits (user, orderno, payer, money, at)"
                        " VALUES (?,?,?,?,?)"),
         {account(DemoUser), QStringLiteral("2015052800040011100430018080001"),
          QStringLiteral("张*明"), 20.0, paid});
}

// Expects nine values in this column order. The id is assigned by SQLite, so code that needs it
// has to look the row up.
static QString insertAdjSql()
{
    return QStringLiteral("INSERT INTO adj (pid, creator, kprice, ukey, kkey, upub, kpub, info, at)"
                          " VALUES (?,?,?,?,?,?,?,?,?)");
}

// The two rows differ in upub, 1 and 0, so both values of that flag occur in the merchant's data.
void SimDb::seedIntegrations()
{
    const QString merchant = account(MerchantUser);
    exec(insertAdjSql(),
         {1001, merchant, 0.3, QStringLiteral("U8K2M4"), QStringLiteral("K9P3Q7"), 1, 1,
          QStringLiteral("淘宝专属通道，号码稳定"), localMs(2024, 3, 1, 12, 0, 0)});
    exec(insertAdjSql(), {1002, merchant, 0.2, QStringLiteral("U3J7D1"), QStringLiteral("K5T8W2"),
                          0, 1, QStringLiteral("京东卡商通道"), localMs(2024, 3, 2, 12, 0, 0)});
}

// The demo account's own integration and one it joined, so that each list
// of the integration page has something to show.
void SimDb::seedDemoIntegrations()
{
    const QString demo = account(DemoUser);
    exec(insertAdjSql(), {1003, demo, 0.5, QStringLiteral("U6D3M8"), QStringLiteral("K2D7M5"), 1, 0,
                          QStringLiteral("美团外卖专属对接"), localMs(2024, 4, 1, 9, 30, 0)});
    // Found by creator and project because the id was assigned on insert. The merchant has one row
    // for 1001 at this point, so the query is unambiguous.
    const QVariant merchantTaobao =
        value(QStringLiteral("SELECT id FROM adj WHERE creator = ? AND pid = 1001"),
              {account(MerchantUser)});
    // If the merchant's row is absent, the membership is skipped rather than stored with an adj
    // value that matches nothing.
    if (merchantTaobao.isValid())
        exec(QStringLiteral("INSERT OR IGNORE INTO adj_members (adj, user, at) VALUES (?,?,?)"),
             {merchantTaobao, demo, localMs(2024, 4, 2, 10, 0, 0)});
}

void SimDb::seedDemoHistory()
{
    // An earlier month of the demo account, so every record list has rows to
    // show: SMS received and paid for, the commission of the months when the
    // account still sold its own numbers, a withdrawal of it, and the cut of
    // its downline's spending. The numbers are no longer in the pool, so no
    // rental today meets them. The seeded balances already include all this.
    const QString demo = account(DemoUser);
    struct Sms {
        int pid;
        const char *pname, *mob, *text;
        double price;
        int day, hour, minute, second;
    };
    const Sms received[] = {
        {1001, "淘宝网", "15000010001", "【淘宝网】验证码 482913，5分钟内有效。", 1.0, 3, 9, 12, 5},
        {1003, "美团外卖", "15000010002", "【美团】您的验证码是6627，请勿泄露。", 0.5, 8, 14, 40,
         31},
        {1006, "支付宝实名", "15000010003", "【支付宝】校验码 905176，用于实名认证。", 2.0, 15, 20,
         5, 0},
    };
    // One message gives two rows, the text and the charge, with the same time, project and number
    // so that the two lists agree. rental is 0 because no rental row lies behind them;
    // automatically assigned rental ids start at 1, so it cannot match a later one.
    for (const Sms &s : received) {
        const qint64 at = localMs(2023, 4, s.day, s.hour, s.minute, s.second);
        exec(QStringLiteral("INSERT INTO sms_records (rental, user, pid, proname, mob, text, at)"
                            " VALUES (0,?,?,?,?,?,?)"),
             {demo, s.pid, QString::fromUtf8(s.pname), QString::fromLatin1(s.mob),
              QString::fromUtf8(s.text), at});
        exec(QStringLiteral("INSERT INTO spend_records (user, pid, pname, mob, price, info, at)"
                            " VALUES (?,?,?,?,?,?,?)"),
             {demo, s.pid, QString::fromUtf8(s.pname), QString::fromLatin1(s.mob), s.price,
              QStringLiteral("收到短信"), at});
    }
    exec(QStringLiteral("INSERT INTO commissions (user, kind, pname, mob, source, credit, at)"
                        " VALUES (?, 'car', ?, ?, ?, ?, ?)"),
         {demo, QStringLiteral("京东商城"), QStringLiteral("15000020001"), account(NewUser), 0.24,
          localMs(2023, 4, 10, 11, 20, 0)});
    // A 'per' row comes from spending rather than from a message on one of the earner's numbers,
    // so mob is ''.
    exec(QStringLiteral("INSERT INTO commissions (user, kind, pname, mob, source, credit, at)"
                        " VALUES (?, 'per', ?, '', ?, ?, ?)"),
         {demo, QStringLiteral("淘宝网"), account(NewUser), 0.1, localMs(2023, 4, 12, 16, 2, 9)});
    exec(QStringLiteral("INSERT INTO withdrawals (user, money, alipay, at, state, exam_at, info)"
                        " VALUES (?,?,?,?,?,?,?)"),
         {demo, 100.0, QStringLiteral("demo@alipay.example"), localMs(2023, 4, 20, 10, 0, 0), 1,
          localMs(2023, 4, 21, 9, 30, 0), QStringLiteral("已打款")});
    // Still under review: state and exam_at are 0 and info is empty, beside the paid withdrawal
    // above. As in the other history rows, nothing here changes the account's balance.
    exec(QStringLiteral("INSERT INTO withdrawals (user, money, alipay, at, state, exam_at, info)"
                        " VALUES (?,?,?,?,0,0,'')"),
         {demo, 120.0, QStringLiteral("demo@alipay.example"), localMs(2023, 4, 28, 15, 45, 0)});
}

} // namespace sim
