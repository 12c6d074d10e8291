// The stand-in's funds methods: payment accounts, recharge by order number,
// transfers, withdrawal and commission requests, and the record lists.
#include "SimSupport.h"

#include <QJsonArray>
#include <QStringList>

namespace sim {

namespace {

// The limits are inclusive: exactly 100 can be withdrawn, exactly 50 moved to the balance, and 10
// points are enough for a transfer.
constexpr double MinWithdrawal = 100.0;
constexpr double MinCommissionToBalance = 50.0;
constexpr int MinTransferPoints = 10;

// The map is empty when no account has that name; payToUsers relies on this to detect an unknown
// receiver.
QVariantMap userRow(Call &c, const QString &name)
{
    return c.db().row(QStringLiteral("SELECT * FROM users WHERE name = ?"), {name});
}

QJsonValue getPayInfo(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    // The "@1" site ("stype" 1) and the plain site have accounts of their own.
    const bool suffixed = arg(c, "stype").trimmed() == QLatin1String("1");
    QJsonObject o;
    o.insert(QStringLiteral("alipay"), suffixed ? QStringLiteral("pay@corvena.example")
                                                : QStringLiteral("pay0@corvena.example"));
    o.insert(QStringLiteral("cft"),
             suffixed ? QStringLiteral("800012345") : QStringLiteral("800054321"));
    return jsonText(o);
}

// Credits a paid order to the caller. The code is 0 for an unknown order, -2 for one already used,
// -1 for the wrong channel and 1 when credited. Use is tested before the channel, so a used order
// answers -2 whichever channel was asked for.
QJsonValue recharge(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    const QString orderNo = arg(c, "order").trimmed();
    const QVariantMap order =
        c.db().row(QStringLiteral("SELECT * FROM orders WHERE orderno = ?"), {orderNo});
    QJsonObject o;
    if (order.isEmpty()) {
        o.insert(QStringLiteral("code"), 0);
        return jsonText(o);
    }
    const double amount = order.value(QStringLiteral("amount")).toDouble();
    // An empty used_by marks an unused order. A used one is answered with its amount and the time
    // it was credited.
    if (!order.value(QStringLiteral("used_by")).toString().isEmpty()) {
        o.insert(QStringLiteral("code"), -2);
        o.insert(QStringLiteral("credit"), money(amount));
        // Seconds of the local wall clock, as the client shows them unconverted.
        o.insert(QStringLiteral("time"),
                 wallMs(order.value(QStringLiteral("used_at")).toLongLong()) / 1000);
        return jsonText(o);
    }
    // An order paid through the other channel is not found under this one.
    const qint64 paytype = intArg(c, "paytype").value_or(0);
    // A paytype of 0, which also stands in for an absent value, skips the channel test.
    if (paytype != 0 && paytype != order.value(QStringLiteral("paytype")).toLongLong()) {
        o.insert(QStringLiteral("code"), -1);
        return jsonText(o);
    }
    const qint64 now = c.server.nowMs();
    // The order, the balance and the deposit record are written as one unit. The cast to qint64
    // drops the fraction when points are counted: an order of 19.99 adds 19.99 to the balance and
    // 19 points.
    SimDb::Transaction t(c.db());
    // Credited only while unused, so an order can never pay twice.
    c.db().exec(QStringLiteral("UPDATE orders SET used_by = ?, used_at = ?"
                               " WHERE orderno = ? AND used_by = ''"),
                {c.user, now, orderNo});
    // Every whole yuan recharged earns a member point.
    c.db().exec(QStringLiteral("UPDATE users SET money = ROUND(money + ?, 2), point = point + ?"
                               " WHERE name = ?"),
                {amount, qint64(amount), c.user});
    // This row is what the caller later sees in the "Deposit" list.
    c.db().exec(QStringLiteral("INSERT INTO deposits (user, orderno, payer, money, at)"
                               " VALUES (?,?,?,?,?)"),
                {c.user, orderNo, order.value(QStringLiteral("payer")), amount, now});
    t.commit();
    o.insert(QStringLiteral("code"), 1);
    o.insert(QStringLiteral("credit"), money(amount));
    return jsonText(o);
}

// Moves money from the caller to another account. The checks run in a fixed order and the first
// that fails decides the answer, so the client's message depends on that order; nothing is written
// before all have passed.
QJsonValue payToUsers(Call &c)
{
    if (c.user.isEmpty())
        return -2;
    const auto amount = amountArg(c, "ToMoney");
    // The amount is tested after cents(), so one that comes down to zero there is refused like a
    // negative one.
    if (!amount || cents(*amount) <= 0)
        return -5;
    const QVariantMap me = userRow(c, c.user);
    if (me.value(QStringLiteral("point")).toInt() < MinTransferPoints)
        return -8;
    if (arg(c, "SafePwd") != me.value(QStringLiteral("safepwd")).toString())
        return -4;
    // The receiving name is sent as typed, without the suffix.
    const QString to = accountName(arg(c, "toUsers"));
    // Compared after accountName, so that both names have the same form.
    if (to == c.user)
        return -3;
    const QVariantMap them = userRow(c, to);
    if (them.isEmpty())
        return -7;
    if (them.value(QStringLiteral("state")).toInt() == 0)
        return -9; // a frozen account takes no money
    const double value = cents(*amount);
    const double balance = me.value(QStringLiteral("money")).toDouble();
    const double frozen = me.value(QStringLiteral("lockmoney")).toDouble();
    // The 0.001 absorbs the rounding error of doubles and is smaller than a cent. With a balance
    // of 100 and 30 frozen, 70 passes, 70.01 answers -10 and 100.01 answers -6. The whole balance
    // is tested first, which keeps the two answers apart.
    if (value > balance + 0.001)
        return -6;
    if (value > balance - frozen + 0.001)
        return -10; // part of the balance is frozen by rented numbers
    const qint64 now = c.server.nowMs();
    // Both sides in one transaction: the sum of all balances never changes.
    SimDb::Transaction t(c.db());
    c.db().exec(QStringLiteral("UPDATE users SET money = ROUND(money - ?, 2) WHERE name = ?"),
                {value, c.user});
    c.db().exec(QStringLiteral("UPDATE users SET money = ROUND(money + ?, 2) WHERE name = ?"),
                {value, to});
    // The sender's side of the record, listed by "MySpend".
    c.db().exec(
        QStringLiteral("INSERT INTO spend_records (user, pname, price, info, at)"
                       " VALUES (?,?,?,?,?)"),
        {c.user, QStringLiteral("余额互转"), value, QStringLiteral("转给 ") + shownName(to), now});
    // The receiver finds the money among its deposits, named after the sender.
    c.db().exec(QStringLiteral("INSERT INTO deposits (user, orderno, payer, money, at)"
                               " VALUES (?,?,?,?,?)"),
                {to, QStringLiteral("ZZ%1").arg(now), shownName(c.user), value, now});
    t.commit();
    return 1;
}

// Files a withdrawal request against kcredit, not against the money balance. Only accounts with
// usertype 1 may do so, and UserName has to name the account that is logged in.
QJsonValue addWithDraw(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const auto amount = amountArg(c, "Money");
    const QString alipay = arg(c, "AlipayName").trimmed();
    if (!amount || alipay.isEmpty() || accountName(arg(c, "UserName")) != c.user)
        return -1;
    const QVariantMap me = userRow(c, c.user);
    if (me.value(QStringLiteral("usertype")).toInt() != 1)
        return -2;
    const QString captcha = arg(c, "imgcode").trimmed();
    // An empty captcha is not checked. A typed one must match the session's code, so it also fails
    // when the session has none.
    if (!captcha.isEmpty() &&
        c.server.sessionCaptcha(c.sessionId).compare(captcha, Qt::CaseInsensitive) != 0)
        return -5;
    if (arg(c, "safepwd") != me.value(QStringLiteral("safepwd")).toString())
        return -6;
    const double value = cents(*amount);
    if (value < MinWithdrawal)
        return -4;
    if (value > me.value(QStringLiteral("kcredit")).toDouble() + 0.001)
        return -3;
    const qint64 now = c.server.nowMs();
    // One request is allowed per local calendar day, not per 24 hours: one at 23:59 and the next
    // at 00:01 both pass. The query does not look at the state, so every earlier request of that
    // day counts.
    const QString today = localDay(now);
    for (const QVariantMap &w :
         c.db().rows(QStringLiteral("SELECT at FROM withdrawals WHERE user = ?"), {c.user}))
        if (localDay(w.value(QStringLiteral("at")).toLongLong()) == today)
            return -100;
    SimDb::Transaction t(c.db());
    // The amount leaves kcredit when the request is filed, so a later request cannot draw on it
    // again. The row starts in state 0, which withdrawRow shows without an examination date.
    c.db().exec(QStringLiteral("UPDATE users SET kcredit = ROUND(kcredit - ?, 2) WHERE name = ?"),
                {value, c.user});
    c.db().exec(QStringLiteral("INSERT INTO withdrawals (user, money, alipay, at, state)"
                               " VALUES (?,?,?,?,0)"),
                {c.user, value, alipay, now});
    t.commit();
    return 1;
}

// Moves commission from kcredit to the money balance at once, without a request to be examined.
QJsonValue addToCost(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const auto amount = amountArg(c, "Money");
    if (!amount)
        return -1;
    const QVariantMap me = userRow(c, c.user);
    if (me.value(QStringLiteral("usertype")).toInt() != 1)
        return -2;
    const double value = cents(*amount);
    // This also refuses zero and negative amounts, which need no test of their own.
    if (value < MinCommissionToBalance)
        return -4;
    if (value > me.value(QStringLiteral("kcredit")).toDouble() + 0.001)
        return -3;
    const qint64 now = c.server.nowMs();
    SimDb::Transaction t(c.db());
    // One statement changes both columns, so what leaves kcredit arrives in money and their sum
    // stays the same.
    c.db().exec(QStringLiteral("UPDATE users SET kcredit = ROUND(kcredit - ?, 2),"
                               " money = ROUND(money + ?, 2) WHERE name = ?"),
                {value, value, c.user});
    // Recorded as a deposit, so the moved amount appears in the same list as recharges and
    // received transfers.
    c.db().exec(
        QStringLiteral("INSERT INTO deposits (user, orderno, payer, money, at)"
                       " VALUES (?,?,?,?,?)"),
        {c.user, QStringLiteral("FC%1").arg(now), QStringLiteral("分成转余额"), value, now});
    t.commit();
    return 1;
}

// ---- record lists ---------------------------------------------------------

// One record list: where its rows live and how a row is written. The table
// and column names are constants of this file, never request input.
struct RecordList {
    // Joined into the SQL text, because a table name cannot be bound as a value.
    const char *table;
    const char *condition; // extra fixed condition, or nullptr
    // The columns searched for "keywords"; with an empty list the keywords are ignored.
    QStringList keywordColumns;
    // Turns one database row into the object the client reads.
    QJsonObject (*row)(const QVariantMap &);
};

// A column that is not in the row gives empty text here, and 0 in number().
QString text(const QVariantMap &r, const char *column)
{
    return r.value(QLatin1String(column)).toString();
}
qint64 number(const QVariantMap &r, const char *column)
{
    return r.value(QLatin1String(column)).toLongLong();
}

QJsonObject smsRow(const QVariantMap &r)
{
    return {{QStringLiteral("SID"), number(r, "id")},
            {QStringLiteral("Mob"), text(r, "mob")},
            {QStringLiteral("SMS"), text(r, "text")},
            {QStringLiteral("ProName"), text(r, "proname")},
            {QStringLiteral("PID"), number(r, "pid")},
            {QStringLiteral("AddTime"), dateJson(number(r, "at"))}};
}

QJsonObject spendRow(const QVariantMap &r)
{
    return {{QStringLiteral("SID"), number(r, "id")},
            {QStringLiteral("PName"), text(r, "pname")},
            {QStringLiteral("PID"), number(r, "pid")},
            {QStringLiteral("Mob"), text(r, "mob")},
            {QStringLiteral("Price"), money(r.value(QStringLiteral("price")).toDouble())},
            {QStringLiteral("AddTime"), dateJson(number(r, "at"))},
            {QStringLiteral("Info"), text(r, "info")}};
}

QJsonObject depositRow(const QVariantMap &r)
{
    return {{QStringLiteral("SID"), number(r, "id")},
            {QStringLiteral("OrderNo"), text(r, "orderno")},
            {QStringLiteral("Name"), text(r, "payer")},
            {QStringLiteral("Money"), money(r.value(QStringLiteral("money")).toDouble())},
            {QStringLiteral("AddDate"), dateJson(number(r, "at"))}};
}

QJsonObject carPerRow(const QVariantMap &r)
{
    return {{QStringLiteral("SID"), number(r, "id")},
            {QStringLiteral("PName"), text(r, "pname")},
            {QStringLiteral("Credit"), money(r.value(QStringLiteral("credit")).toDouble())},
            {QStringLiteral("AddTime"), dateJson(number(r, "at"))},
            {QStringLiteral("Mob"), text(r, "mob")}};
}

// The state is sent as "Type". While it is 0 the examination date is sent as empty text, so that
// no date is shown for a request still waiting.
QJsonObject withdrawRow(const QVariantMap &r)
{
    const qint64 state = number(r, "state");
    return {{QStringLiteral("SID"), number(r, "id")},
            {QStringLiteral("Money"), money(r.value(QStringLiteral("money")).toDouble())},
            {QStringLiteral("CreateDate"), dateJson(number(r, "at"))},
            {QStringLiteral("AlipayName"), text(r, "alipay")},
            {QStringLiteral("Type"), state},
            {QStringLiteral("ExamDate"), state == 0 ? QString() : dateJson(number(r, "exam_at"))},
            {QStringLiteral("Info"), text(r, "info")}};
}

// Reads the same table as carPerRow, but shows the source account where that one shows the number.
QJsonObject myPerRow(const QVariantMap &r)
{
    return {{QStringLiteral("SID"), number(r, "id")},
            {QStringLiteral("Credit"), money(r.value(QStringLiteral("credit")).toDouble())},
            {QStringLiteral("CreateDate"), dateJson(number(r, "at"))},
            {QStringLiteral("Name"), shownName(text(r, "source"))},
            {QStringLiteral("PName"), text(r, "pname")}};
}

// One page of the caller's records, newest first, optionally within the
// date range "Time".."endtime" and matching "keywords".
QJsonValue listRecords(Call &c, const RecordList &list)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    // The condition and its values grow side by side. Placeholders are bound by position, so each
    // added "?" needs its value appended at the same step and in the same order.
    QString where = QStringLiteral(" WHERE user = ?");
    QVariantList values{c.user};
    if (list.condition)
        where += QStringLiteral(" AND ") + QLatin1String(list.condition);
    // A time that cannot be parsed adds no condition, which leaves that end of the range open.
    if (const auto from = parseClientTime(arg(c, "Time"))) {
        where += QStringLiteral(" AND at >= ?");
        values << *from;
    }
    if (const auto to = parseClientTime(arg(c, "endtime"))) {
        // A range ending on a whole second includes that second.
        where += QStringLiteral(" AND at < ?");
        // The times are in milliseconds: an end of 12:00:00 becomes "before 12:00:01", so a record
        // at 12:00:00.999 is still included.
        values << *to + 1000;
    }
    const QString keywords = arg(c, "keywords").trimmed();
    if (!keywords.isEmpty() && !list.keywordColumns.isEmpty()) {
        QStringList any;
        // The keyword is appended once per column, as every "?" takes a value of its own. instr
        // looks for the text as it stands, so "%" and "_" are ordinary characters, unlike with
        // LIKE.
        for (const QString &column : list.keywordColumns) {
            any << QStringLiteral("instr(%1, ?) > 0").arg(column);
            values << keywords;
        }
        where += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    const QString table = QLatin1String(list.table);
    // Counted with the same condition but without the page limit, so the client learns how many
    // records match in all.
    const qint64 total =
        c.db().value(QStringLiteral("SELECT COUNT(*) FROM ") + table + where, values).toLongLong();
    const Page page = pageArgs(c);
    QVariantList pageValues = values;
    // Size before offset, in the order of LIMIT and OFFSET in the query below.
    pageValues << page.size << page.offset();
    QJsonArray rows;
    // The id settles the order of records with equal times; without it such rows could change
    // places between two requests and be repeated or missed across pages.
    for (const QVariantMap &r : c.db().rows(QStringLiteral("SELECT * FROM ") + table + where +
                                                QStringLiteral(" ORDER BY at DESC, id DESC"
                                                               " LIMIT ? OFFSET ?"),
                                            pageValues))
        rows.append(list.row(r));
    return listReply(total, rows);
}

void addRecordList(SimServer &server, const char *method, const RecordList &list)
{
    // The list is captured by copy. The callers pass temporaries that are gone after registration,
    // while the handler runs later for each request.
    server.addMethod(QLatin1String(method), [list](Call &c) { return listRecords(c, list); });
}

} // namespace

// Registers the five single methods and then the six lists, which all share listRecords and differ
// only in their RecordList: table, fixed condition, keyword columns and row function.
void registerFundsMethods(SimServer &server)
{
    server.addMethod(QStringLiteral("GetPayInfo"), getPayInfo);
    server.addMethod(QStringLiteral("Recharge"), recharge);
    server.addMethod(QStringLiteral("PayToUsers"), payToUsers);
    server.addMethod(QStringLiteral("Add_WithDraw"), addWithDraw);
    server.addMethod(QStringLiteral("AddToCost"), addToCost);

    addRecordList(server, "GetMsgRecord",
                  {"sms_records", nullptr, {"text", "mob", "proname"}, smsRow});
    addRecordList(server, "MySpend",
                  {"spend_records", nullptr, {"pname", "info", "mob"}, spendRow});
    addRecordList(server, "Deposit", {"deposits", nullptr, {"orderno", "payer"}, depositRow});
    // "CarPer" and "GetMyPer" read the same commissions table; the fixed condition on kind keeps
    // their records apart.
    addRecordList(server, "CarPer", {"commissions", "kind = 'car'", {"pname", "mob"}, carPerRow});
    addRecordList(server, "WithDraw", {"withdrawals", nullptr, {"alipay", "info"}, withdrawRow});
    addRecordList(server, "GetMyPer",
                  {"commissions", "kind = 'per'", {"source", "pname"}, myPerRow});
}

} // namespace sim
