// The stand-in's number and project methods: the area lists, projects and
// collections, renting and releasing numbers, the SMS that arrive on them,
// sending SMS, the blacklist and the dedicated integrations.
#include "SimSupport.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace sim {

namespace {

// SMS one rental receives in multi-SMS mode; one otherwise.
constexpr int MaxMultiSms = 3;
// A rental nobody releases runs out after this and its frozen money is freed.
constexpr qint64 RentalLifetimeMs = 20 * 60 * 1000;
// Of every price charged: the share of the number's owner and of the
// spender's upline, both paid as commission.
constexpr double OwnerShare = 0.3;
// A price of 1.00 credits 0.30 to the owner and 0.10 to the upline; the user still pays 1.00.
constexpr double UplineShare = 0.1;
// An SMS longer than one message cannot be delivered.
constexpr int MaxSendChars = 70;
// What the task-frame methods answer a session that is not logged in.
constexpr int CodeNotLoggedIn = -10;

// The SQL in these methods writes Active as a literal 0, so that value cannot change alone.
// getMobileNum inserts rentals without naming a state and relies on the column's default being
// Active. The other three are final: no method here sets a rental back to Active.
enum RentalState { Active = 0, Released = 1, Blacklisted = 2, RanOut = 3 };

// Words for a project's state. Only state 1 lets getMobileNum rent for the project and addAdjPro
// build on it; 0 is review, and any other value reads as paused.
QString stateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("审核中");
    case 1:
        return QStringLiteral("正常");
    default:
        return QStringLiteral("暂停");
    }
}

// The code goes in last, so a "code" already in `more` is overwritten. The numbers have no shared
// meaning: -1 is a bad request in getMobileNum but "nothing yet" in getMsg.
QJsonValue codeReply(int code, QJsonObject more = {})
{
    more.insert(QStringLiteral("code"), code);
    return jsonText(more);
}

// Callers tell an unknown pid by isEmpty. Without that test a missing type or state would read as
// 0, which is a real value of both.
QVariantMap projectRow(SimDb &db, qint64 pid)
{
    return db.row(QStringLiteral("SELECT * FROM projects WHERE pid = ?"), {pid});
}

// At most one row is expected, because getMobileNum refuses a number that already has an active
// rental.
QVariantMap activeRental(SimDb &db, const QString &user, const QString &mob)
{
    return db.row(QStringLiteral("SELECT * FROM rentals WHERE user = ? AND mob = ? AND state = 0"),
                  {user, mob});
}

// money is the whole balance and lockmoney the frozen part of it, not a sum on top. Call this
// after the commit, so that the reply carries the new figures.
QJsonObject balances(SimDb &db, const QString &user)
{
    const QVariantMap u =
        db.row(QStringLiteral("SELECT money, lockmoney FROM users WHERE name = ?"), {user});
    return {{QStringLiteral("money"), money(u.value(QStringLiteral("money")).toDouble())},
            {QStringLiteral("lockmoney"), money(u.value(QStringLiteral("lockmoney")).toDouble())}};
}

QString randomDigits(int n)
{
    // Built as text so that leading zeros survive.
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return s;
}

// The text of an SMS for a project: its template with a fresh code. A
// template written by a user (the SMS they once received) has its first run
// of 4 to 6 digits replaced.
QString smsText(const QVariantMap &project)
{
    // A length outside 4 to 6 is pulled in, so a missing codelen, read as 0, gives 4 digits.
    const int len = qBound(4, project.value(QStringLiteral("codelen")).toInt(), 6);
    const QString code = randomDigits(len);
    QString tmpl = project.value(QStringLiteral("template")).toString();
    if (tmpl.contains(QLatin1String("{code}")))
        return tmpl.replace(QLatin1String("{code}"), code);
    // The lookarounds reject parts of a longer run: in "Order 12345678, code 4821" the 8-digit
    // number is passed over and 4821 replaced. addProject stores the length of the same match as
    // codelen, so the new code is as long as the old one.
    static const QRegularExpression digits(QStringLiteral("(?<!\\d)\\d{4,6}(?!\\d)"));
    const QRegularExpressionMatch m = digits.match(tmpl);
    if (m.hasMatch())
        return tmpl.replace(m.capturedStart(), m.capturedLength(), code);
    // Both values go into one arg call, which fills them in a single pass; a "%2" inside a project
    // name therefore stays as it is.
    return QStringLiteral("【%1】验证码%2，5分钟内有效，请勿泄露给他人。")
        .arg(project.value(QStringLiteral("name")).toString(), code);
}

// ---- money -----------------------------------------------------------------

// Frees what a rental still holds frozen.
void unlock(SimDb &db, const QVariantMap &rental)
{
    // The amount comes from the map passed in, not from the table, so the row must be fresh. An
    // older copy would take off money that charge has already unfrozen, at the cost of the user's
    // other rentals.
    const double locked = rental.value(QStringLiteral("locked")).toDouble();
    if (locked > 0)
        db.exec(QStringLiteral("UPDATE users SET lockmoney = MAX(0, ROUND(lockmoney - ?, 2))"
                               " WHERE name = ?"),
                {locked, rental.value(QStringLiteral("user"))});
    // With the amount zeroed, a second call on a re-read row frees nothing more.
    db.exec(QStringLiteral("UPDATE rentals SET locked = 0 WHERE id = ?"),
            {rental.value(QStringLiteral("id"))});
}

// Releases the frozen money, then sets the final state. It opens no transaction itself; each
// caller has one running, so the balance and the rental change together.
void endRental(SimDb &db, const QVariantMap &rental, RentalState state, qint64 now)
{
    unlock(db, rental);
    db.exec(QStringLiteral("UPDATE rentals SET state = ?, ended_at = ? WHERE id = ?"),
            {int(state), now, rental.value(QStringLiteral("id"))});
}

// Whether the user can pay `price` for this rental: from what it holds
// frozen, else from the part of the balance that is not frozen.
bool canPay(SimDb &db, qint64 rentalId, double price)
{
    // The two sources are not added up: either the frozen amount covers the whole price or the
    // free balance does. The 0.001 absorbs binary rounding, as 0.30 - 0.20 comes out just under
    // 0.10.
    const QVariantMap r =
        db.row(QStringLiteral("SELECT r.locked, u.money, u.lockmoney FROM rentals r"
                              " JOIN users u ON u.name = r.user WHERE r.id = ?"),
               {rentalId});
    if (r.value(QStringLiteral("locked")).toDouble() + 0.001 >= price)
        return true;
    return r.value(QStringLiteral("money")).toDouble() -
               r.value(QStringLiteral("lockmoney")).toDouble() + 0.001 >=
           price;
}

// Charges the price of one use of a rented number: writes the spending,
// the commissions of the number's owner and the user's upline, and a member
// point. The caller has checked canPay.
void charge(SimDb &db, qint64 rentalId, double price, const QString &info, qint64 at)
{
    // The LEFT JOIN keeps the rental when its number has no row in numbers; the owner is then null
    // and gets no commission. Project and user are inner joins and have to exist.
    const QVariantMap r =
        db.row(QStringLiteral("SELECT r.*, p.name AS pname, n.owner, u.puid FROM rentals r"
                              " JOIN projects p ON p.pid = r.pid JOIN users u ON u.name = r.user"
                              " LEFT JOIN numbers n ON n.mob = r.mob WHERE r.id = ?"),
               {rentalId});
    const QString user = r.value(QStringLiteral("user")).toString();
    const QString pname = r.value(QStringLiteral("pname")).toString();
    const QString mob = r.value(QStringLiteral("mob")).toString();
    const double locked = r.value(QStringLiteral("locked")).toDouble();
    // The frozen amount pays all or nothing. With price and lock both 0.50, money and lockmoney
    // each fall by 0.50 and the free balance stays. A second use finds the lock at 0 and takes its
    // 0.50 from the free balance.
    const double fromLock = locked + 0.001 >= price ? price : 0.0;
    db.exec(QStringLiteral("UPDATE users SET money = ROUND(money - ?, 2),"
                           " lockmoney = MAX(0, ROUND(lockmoney - ?, 2)), point = point + 1"
                           " WHERE name = ?"),
            {price, fromLock, user});
    db.exec(QStringLiteral("UPDATE rentals SET locked = MAX(0, ROUND(locked - ?, 2)) WHERE id = ?"),
            {fromLock, rentalId});
    db.exec(QStringLiteral("INSERT INTO spend_records (user, pid, pname, mob, price, info, at)"
                           " VALUES (?,?,?,?,?,?,?)"),
            {user, r.value(QStringLiteral("pid")), pname, mob, price, info, at});

    // Credits kcredit, not money, and writes the matching record. Nobody earns on their own
    // spending, so a user who rents a number they own still pays the full price. An empty earner
    // or a credit of zero leaves no record.
    auto commission = [&](const QString &earner, const char *kind, double share) {
        const double credit = cents(price * share);
        if (earner.isEmpty() || earner == user || credit <= 0)
            return;
        db.exec(QStringLiteral("UPDATE users SET kcredit = ROUND(kcredit + ?, 2) WHERE name = ?"),
                {credit, earner});
        db.exec(
            QStringLiteral("INSERT INTO commissions (user, kind, pname, mob, source, credit, at)"
                           " VALUES (?,?,?,?,?,?,?)"),
            {earner, QLatin1String(kind), pname, mob, user, credit, at});
    };
    // Commission goes up one level only; the upline's own upline gets nothing from this charge.
    commission(r.value(QStringLiteral("owner")).toString(), "car", OwnerShare);
    commission(r.value(QStringLiteral("puid")).toString(), "per", UplineShare);
}

// ---- time moving on --------------------------------------------------------

// Brings the caller's rentals up to date: SMS that have arrived by now are
// charged and recorded, rentals past their lifetime end.
void advanceRentals(Call &c)
{
    // Registered as a step before the call, which lets getMsg and the other methods read arrivals
    // as plain table rows. It settles the rentals of c.user only.
    SimDb &db = c.db();
    const qint64 now = c.server.nowMs();
    const qint64 delay = c.server.smsDelayMs();
    const auto rentals =
        db.rows(QStringLiteral("SELECT * FROM rentals WHERE user = ? AND state = 0"), {c.user});
    if (rentals.isEmpty())
        return;
    // One transaction spans all the rentals, so charges, SMS records and counters are stored
    // together.
    SimDb::Transaction t(db);
    for (const QVariantMap &rental : rentals) {
        const qint64 id = rental.value(QStringLiteral("id")).toLongLong();
        const qint64 rentedAt = rental.value(QStringLiteral("rented_at")).toLongLong();
        const QVariantMap project =
            projectRow(db, rental.value(QStringLiteral("pid")).toLongLong());
        // Send-only projects never receive.
        if (project.value(QStringLiteral("type")).toInt() != 1) {
            const int wanted = rental.value(QStringLiteral("block")).toInt() ? MaxMultiSms : 1;
            // With a delay of 5000 ms and 12 s gone, 2 SMS have come due. A single-SMS rental is
            // capped at 1, a multi-SMS one at 3.
            const qint64 due = qMin<qint64>(wanted, (now - rentedAt) / delay);
            int arrived = rental.value(QStringLiteral("arrived")).toInt();
            // The price was fixed when the number was rented; a later change to the project's cost
            // does not reach this rental.
            const double price = rental.value(QStringLiteral("cost")).toDouble();
            // canPay is asked again for each SMS because charge has just changed the balance. An
            // SMS that cannot be paid is not counted, so it stays due and a later call can still
            // bring it while the rental is active.
            while (arrived < due && canPay(db, id, price)) {
                ++arrived;
                // Stamped with the moment it was due rather than with now, so the times do not
                // depend on how often the user calls: with a 5 s delay, 5 s and 10 s after
                // renting.
                const qint64 at = rentedAt + arrived * delay;
                charge(db, id, price, QStringLiteral("接收短信"), at);
                // One record for each step of `arrived`, inserted in order; getMsg finds an SMS by
                // its position among them.
                db.exec(QStringLiteral("INSERT INTO sms_records (rental, user, pid, proname, mob,"
                                       " text, at) VALUES (?,?,?,?,?,?,?)"),
                        {id, c.user, project.value(QStringLiteral("pid")),
                         project.value(QStringLiteral("name")), rental.value(QStringLiteral("mob")),
                         smsText(project), at});
                // Counts the SMS received per project and number, over all users, for the use
                // limit in getMobileNum. Sends do not count. The upsert needs a unique key on pid
                // and mob.
                db.exec(
                    QStringLiteral("INSERT INTO number_use (pid, mob, uses) VALUES (?, ?, 1)"
                                   " ON CONFLICT (pid, mob) DO UPDATE SET uses = uses + 1"),
                    {project.value(QStringLiteral("pid")), rental.value(QStringLiteral("mob"))});
                db.exec(QStringLiteral("UPDATE rentals SET arrived = ? WHERE id = ?"),
                        {arrived, id});
            }
        }
        // Runs after the SMS are settled, so those already due are still charged. The row is read
        // again because charge may have emptied its lock; with the old map, unlock would free the
        // same amount twice.
        if (now - rentedAt >= RentalLifetimeMs)
            endRental(db, db.row(QStringLiteral("SELECT * FROM rentals WHERE id = ?"), {id}),
                      RanOut, now);
    }
    t.commit();
}

// ---- areas -----------------------------------------------------------------

QJsonValue areaList(Call &c, const QString &sql, const QVariantList &values)
{
    // The answer to a caller without a login follows the kind of method: notLoggedIn() where JSON
    // text is returned, a plain 0 from the status methods, code -10 from the task methods.
    if (c.user.isEmpty())
        return notLoggedIn();
    // The statement must select columns named id and name. No rows give an empty array, not an
    // error.
    QJsonArray out;
    for (const QVariantMap &r : c.db().rows(sql, values))
        out.append(
            QJsonObject{{QStringLiteral("ID"), r.value(QStringLiteral("id")).toLongLong()},
                        {QStringLiteral("InfoName"), r.value(QStringLiteral("name")).toString()}});
    return jsonText(out);
}

QJsonValue getProvince(Call &c)
{
    return areaList(c, QStringLiteral("SELECT id, name FROM provinces ORDER BY id"), {});
}

// "Pno" carries the province's id here, not a page number. A missing or unreadable one is looked
// up as -1 rather than refused.
QJsonValue getCity(Call &c)
{
    return areaList(c, QStringLiteral("SELECT id, name FROM cities WHERE province = ? ORDER BY id"),
                    {intArg(c, "Pno").value_or(-1)});
}

// ---- projects ----------------------------------------------------------------

constexpr int MaxProjectName = 50;
// Both limits are compared with QString::size after trimming, so they count UTF-16 units, not
// bytes.
constexpr int MaxProjectAddress = 255;

// Projects under review are seen only by the user who applied for them.
QJsonValue getProsUser(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    // Placeholders are positional, so each piece added to `where` must add its value to `values`
    // in the same step. The text is fixed; what the client sends is only bound.
    QString where = QStringLiteral(" WHERE (p.state <> 0 OR p.creator = ?)");
    QVariantList values{c.user};
    // List kinds: "0" every project; "1" and "" (the get-code page) the
    // collected ones.
    if (arg(c, "type").trimmed() != QLatin1String("0")) {
        where += QStringLiteral(" AND EXISTS (SELECT 1 FROM collections f"
                                " WHERE f.user = ? AND f.pid = p.pid)");
        values << c.user;
    }
    // A blank filter is left out. One that is not a number becomes -1, a type that addProject does
    // not accept.
    if (!arg(c, "protype").trimmed().isEmpty()) {
        where += QStringLiteral(" AND p.type = ?");
        values << intArg(c, "protype").value_or(-1);
    }
    // instr finds the text anywhere in the name and, unlike LIKE, gives % and _ no special
    // meaning.
    if (const QString name = arg(c, "pname").trimmed(); !name.isEmpty()) {
        where += QStringLiteral(" AND instr(p.name, ?) > 0");
        values << name;
    }
    if (!arg(c, "id").trimmed().isEmpty()) {
        where += QStringLiteral(" AND p.pid = ?");
        values << intArg(c, "id").value_or(-1);
    }
    // The total covers every match, not just the page that is returned.
    const qint64 total =
        c.db()
            .value(QStringLiteral("SELECT COUNT(*) FROM projects p") + where, values)
            .toLongLong();
    const Page page = pageArgs(c);
    // The page query has one more placeholder, in its column list and so ahead of those in the
    // WHERE. For type "0" and protype "2" the values are user, user, 2, size, offset.
    QVariantList rowValues{c.user};
    rowValues << values << page.size << page.offset();
    QJsonArray rows;
    for (const QVariantMap &p : c.db().rows(
             QStringLiteral("SELECT p.*, EXISTS (SELECT 1 FROM collections f WHERE f.user = ?"
                            " AND f.pid = p.pid) AS collected FROM projects p") +
                 where + QStringLiteral(" ORDER BY p.pid LIMIT ? OFFSET ?"),
             rowValues))
        rows.append(QJsonObject{
            {QStringLiteral("PID"), p.value(QStringLiteral("pid")).toLongLong()},
            {QStringLiteral("PName"), p.value(QStringLiteral("name")).toString()},
            {QStringLiteral("Protype"), p.value(QStringLiteral("type")).toString()},
            {QStringLiteral("Cost"), money(p.value(QStringLiteral("cost")).toDouble())},
            {QStringLiteral("PUrl"), p.value(QStringLiteral("url")).toString()},
            {QStringLiteral("State"), stateText(p.value(QStringLiteral("state")).toInt())},
            {QStringLiteral("RecvMob"), p.value(QStringLiteral("recvmob")).toString()},
            {QStringLiteral("Info"), p.value(QStringLiteral("info")).toString()},
            {QStringLiteral("IsCollect"),
             p.value(QStringLiteral("collected")).toInt() ? "1" : "0"}});
    return listReply(total, rows);
}

// Applications leave review once their time is up (see SimServer::setReview).
void advanceReviews(Call &c)
{
    // A period of zero or less keeps applications in review. Unlike advanceRentals, this step is
    // not limited to the caller; rows with an empty creator are left as they are.
    const qint64 after = c.server.reviewAfterMs();
    if (after <= 0)
        return;
    // The outcome takes effect as soon as the full period has passed: applied at 1000 with a
    // period of 500, a project changes from 1500 on.
    c.db().exec(QStringLiteral("UPDATE projects SET state = ? WHERE state = 0 AND creator <> ''"
                               " AND created_at <= ?"),
                {c.server.reviewOutcome(), c.server.nowMs() - after});
}

// Follows the visibility rule of getProsUser: a project in review can be collected only by its
// applicant. Collecting one that is collected already still answers 1.
QJsonValue colleProject(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const QVariantMap p = projectRow(c.db(), intArg(c, "PID").value_or(-1));
    if (p.isEmpty() || (p.value(QStringLiteral("state")).toInt() == 0 &&
                        p.value(QStringLiteral("creator")).toString() != c.user))
        return 0;
    c.db().exec(QStringLiteral("INSERT OR IGNORE INTO collections (user, pid) VALUES (?, ?)"),
                {c.user, p.value(QStringLiteral("pid"))});
    return 1;
}

// Removes only the caller's collection entry; the project stays. The number of deleted rows
// decides the answer, so a second removal gets 0.
QJsonValue delMyProject(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const int n =
        c.db().execCount(QStringLiteral("DELETE FROM collections WHERE user = ? AND pid = ?"),
                         {c.user, intArg(c, "PID").value_or(-1)});
    return n > 0 ? 1 : 0;
}

// Stores an application in state 0, where it waits for advanceReviews. Refusals come before the
// insert: 0 for unusable fields, -3 for a name that another project has, compared exactly.
QJsonValue addProject(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const QString name = arg(c, "pro_name").trimmed();
    const QString url = arg(c, "pro_address").trimmed();
    const auto type = intArg(c, "protype");
    const auto uses = intArg(c, "pro_count");
    // The type decides what a rental can do: 0 cannot send (sendSms), 1 cannot receive
    // (advanceRentals), 2 does both.
    if (name.isEmpty() || url.isEmpty() || !type || *type < 0 || *type > 2 || !uses || *uses < 1)
        return 0;
    // Longer names and addresses than the service keeps are refused.
    if (name.size() > MaxProjectName || url.size() > MaxProjectAddress)
        return 0;
    if (c.db()
            .value(QStringLiteral("SELECT COUNT(*) FROM projects WHERE name = ?"), {name})
            .toInt() > 0)
        return -3;
    // The price asked for is a suggestion; the review settles it.
    const double cost = qBound(0.1, amountArg(c, "cost").value_or(1.0), 999.0);
    QStringList recv;
    // One number a line, or separated by "," as the project lists give them.
    static const QRegularExpression separators(QStringLiteral("[\\n,]"));
    // Blank entries are dropped, and trimming also removes the carriage return of a Windows line
    // end. The list is stored joined by commas, the form sendSms splits again.
    for (const QString &line : arg(c, "recvdata").split(separators))
        if (!line.trimmed().isEmpty())
            recv << line.trimmed();
    const QString sample = arg(c, "pro_msg").trimmed();
    // The same pattern as in smsText, so the stored length belongs to the digits that are replaced
    // there. "Code 4821" gives 4; a sample without such a run gives 6.
    static const QRegularExpression digits(QStringLiteral("(?<!\\d)\\d{4,6}(?!\\d)"));
    const QRegularExpressionMatch code = digits.match(sample);
    // The state is the literal 0 in the VALUES list, so the bound values go straight from cost to
    // recvmob. A use count above 999 is stored as 999.
    const bool ok = c.db().exec(
        QStringLiteral(
            "INSERT INTO projects (name, url, type, cost, state, recvmob, info, template,"
            " codelen, usecount, creator, created_at) VALUES (?,?,?,?,0,?,?,?,?,?,?,?)"),
        {name, url, *type, cents(cost), recv.join(QLatin1Char(',')), arg(c, "pro_info"), sample,
         code.hasMatch() ? code.capturedLength() : 6, qMin<qint64>(*uses, 999), c.user,
         c.server.nowMs()});
    return ok ? 1 : 0;
}

// ---- numbers -----------------------------------------------------------------

QJsonValue getMobileNum(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    // All checks come before the first write, so a refusal changes nothing, and the first check
    // that fails decides the code.
    SimDb &db = c.db();
    const auto pid = intArg(c, "pid");
    const auto size = intArg(c, "size");
    // Tells "no filter" from a bad one: blank gives 0, which the query skips, while text that is
    // not a number gives an empty optional and ends in -1.
    auto filter = [&c](const char *key) {
        return arg(c, key).trimmed().isEmpty() ? std::optional<qint64>(0) : intArg(c, key);
    };
    const auto cr = filter("cr"), pr = filter("pr"), cy = filter("cy"), way = filter("way");
    const QString given = arg(c, "mobienum").trimmed();
    static const QRegularExpression elevenDigits(QStringLiteral("^\\d{11}$"));
    const QVariantMap me = db.row(QStringLiteral("SELECT * FROM users WHERE name = ?"), {c.user});
    if (!pid || !size || *size < 1 || !cr || !pr || !cy || !way ||
        me.value(QStringLiteral("state")).toInt() == 0)
        return codeReply(-1);
    const QVariantMap project = projectRow(db, *pid);
    if (project.isEmpty() || project.value(QStringLiteral("state")).toInt() != 1)
        return codeReply(-3);
    // Counts active rentals over all projects, against a limit kept with the user: with a limit of
    // 5 and 5 held, the answer is -2.
    const qint64 held =
        db.value(QStringLiteral("SELECT COUNT(*) FROM rentals WHERE user = ? AND state = 0"),
                 {c.user})
            .toLongLong();
    const qint64 limit = me.value(QStringLiteral("phonenum")).toLongLong();
    if (held >= limit)
        return codeReply(-2);

    // usedUp and blacklisted judge a number the caller named; the query for the automatic choice
    // holds the same two rules in SQL. Change both together. A number not yet used for the project
    // has no row, which reads as 0 uses.
    const qint64 useLimit = project.value(QStringLiteral("usecount")).toLongLong();
    auto usedUp = [&](const QString &mob) {
        return db.value(QStringLiteral("SELECT uses FROM number_use WHERE pid = ? AND mob = ?"),
                        {*pid, mob})
                   .toLongLong() >= useLimit;
    };
    auto blacklisted = [&](const QString &mob) {
        return db.value(QStringLiteral("SELECT COUNT(*) FROM blacklist WHERE user = ? AND pid = ?"
                                       " AND mob = ?"),
                        {c.user, *pid, mob})
                   .toInt() > 0;
    };

    QStringList picked;
    // A named number stands alone: size, operator and area had to be valid above but have no
    // effect here, and one number is rented. Text that is not eleven digits is answered like an
    // unknown number.
    if (!given.isEmpty()) {
        const QVariantMap number =
            elevenDigits.match(given).hasMatch()
                ? db.row(QStringLiteral("SELECT * FROM numbers WHERE mob = ?"), {given})
                : QVariantMap();
        if (number.isEmpty())
            return codeReply(-6);
        // The lookup ignores the project, since a number serves one active rental at a time. The
        // caller's own rental is told apart first (-7), then anybody else's (-5).
        const QString holder = db.value(QStringLiteral("SELECT user FROM rentals WHERE mob = ?"
                                                       " AND state = 0"),
                                        {given})
                                   .toString();
        if (holder == c.user)
            return codeReply(-7);
        if (!holder.isEmpty())
            return codeReply(-5);
        if (number.value(QStringLiteral("busy")).toInt())
            return codeReply(-9);
        if (blacklisted(given) || usedUp(given))
            return codeReply(-1);
        picked << given;
    } else {
        // COALESCE turns the missing use row of a fresh number into 0. Without it the comparison
        // would be null and the number would drop out of the choice.
        QString sql = QStringLiteral(
            "SELECT n.mob FROM numbers n WHERE n.busy = 0"
            " AND NOT EXISTS (SELECT 1 FROM rentals r WHERE r.mob = n.mob AND r.state = 0)"
            " AND NOT EXISTS (SELECT 1 FROM blacklist b WHERE b.user = ? AND b.pid = ?"
            " AND b.mob = n.mob)"
            " AND COALESCE((SELECT u.uses FROM number_use u WHERE u.pid = ? AND u.mob = n.mob), 0) "
            "< ?");
        // In the order of the placeholders: user and project for the blacklist, project for the
        // uses, then the use limit.
        QVariantList values{c.user, *pid, *pid, useLimit};
        if (*cr != 0) {
            sql += QStringLiteral(" AND n.operator = ?");
            values << *cr;
        }
        // Way 0 keeps the chosen area, way 1 leaves it out.
        if (*way == 0) {
            // When keeping an area, province and city both apply if both are given.
            if (*pr != 0) {
                sql += QStringLiteral(" AND n.province = ?");
                values << *pr;
            }
            if (*cy != 0) {
                sql += QStringLiteral(" AND n.city = ?");
                values << *cy;
            }
        } else if (*cy != 0) {
            // Leaving out goes by the narrowest area given. With province 3 and city 12 only city
            // 12 is excluded; the rest of province 3 stays available.
            sql += QStringLiteral(" AND n.city <> ?");
            values << *cy;
        } else if (*pr != 0) {
            sql += QStringLiteral(" AND n.province <> ?");
            values << *pr;
        }
        sql += QStringLiteral(" ORDER BY n.mob LIMIT ?");
        // Capped by what the user may still hold: size 10 with a limit of 5 and 3 held asks for 2.
        // It is at least 1, as the limit was checked above. Finding fewer numbers is no error,
        // finding none is.
        values << qMin(*size, limit - held);
        for (const QVariantMap &r : db.rows(sql, values))
            picked << r.value(QStringLiteral("mob")).toString();
        if (picked.isEmpty())
            return codeReply(-4);
    }

    // Each number freezes the project's price until its SMS has come.
    const double cost = project.value(QStringLiteral("cost")).toDouble();
    // All or nothing: 3 numbers at 0.40 need 1.20, so with 1.00 free the answer is -8 and not two
    // numbers.
    const double free = me.value(QStringLiteral("money")).toDouble() -
                        me.value(QStringLiteral("lockmoney")).toDouble();
    if (cost * picked.size() > free + 0.001)
        return codeReply(-8);
    const qint64 now = c.server.nowMs();
    const int block = arg(c, "block").trimmed() == QLatin1String("1") ? 1 : 0;
    // The rentals and the user's lockmoney must be stored together: each rental's locked amount is
    // a part of lockmoney, which charge and unlock later take off again. The cost is kept beside
    // it because it remains the price of further uses once the lock is spent.
    SimDb::Transaction t(db);
    for (const QString &mob : picked)
        db.exec(
            QStringLiteral("INSERT INTO rentals (user, pid, mob, block, cost, locked, rented_at)"
                           " VALUES (?,?,?,?,?,?,?)"),
            {c.user, *pid, mob, block, cost, cost, now});
    db.exec(QStringLiteral("UPDATE users SET lockmoney = ROUND(lockmoney + ?, 2) WHERE name = ?"),
            {cost * picked.size(), c.user});
    t.commit();
    // Read after the commit, so lockmoney already includes the new rentals.
    QJsonObject reply = balances(db, c.user);
    reply.insert(QStringLiteral("data"), picked.join(QLatin1Char(';')));
    return codeReply(0, reply);
}

QJsonValue disposeNum(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    SimDb &db = c.db();
    const QString mob = arg(c, "mobile").trimmed();
    QList<QVariantMap> rentals;
    // A blank number releases everything the caller holds and answers 0 even when that is nothing,
    // while naming a number that is not held is an error.
    if (mob.isEmpty()) {
        rentals =
            db.rows(QStringLiteral("SELECT * FROM rentals WHERE user = ? AND state = 0"), {c.user});
    } else {
        const QVariantMap r = activeRental(db, c.user, mob);
        if (r.isEmpty())
            return codeReply(-1); // not one of the caller's numbers
        rentals << r;
    }
    // The rows were read just now, so their locked amounts are current, as endRental needs. What
    // was frozen for an SMS that has not arrived goes back to the free balance.
    const qint64 now = c.server.nowMs();
    SimDb::Transaction t(db);
    for (const QVariantMap &r : rentals)
        endRental(db, r, Released, now);
    t.commit();
    return codeReply(0, balances(db, c.user));
}

// Bars the number for this user and project and ends the rental. Other users, and the same user's
// other projects, can still get the number.
QJsonValue blackList(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    SimDb &db = c.db();
    const auto pid = intArg(c, "PID");
    const QString mob = arg(c, "Num").trimmed();
    if (!pid || mob.isEmpty())
        return -1;
    // Has to come before the rental check: listing a number ends its rental, so a repeated request
    // would otherwise get 0 in place of 2.
    if (db.value(QStringLiteral("SELECT COUNT(*) FROM blacklist WHERE user = ? AND pid = ?"
                                " AND mob = ?"),
                 {c.user, *pid, mob})
            .toInt() > 0)
        return 2;
    // Only a number the caller holds for that project can be put on its list.
    const QVariantMap r = db.row(QStringLiteral("SELECT * FROM rentals WHERE user = ? AND pid = ?"
                                                " AND mob = ? AND state = 0"),
                                 {c.user, *pid, mob});
    if (r.isEmpty())
        return 0;
    const qint64 now = c.server.nowMs();
    // The list entry and the end of the rental belong together; ending it also frees the frozen
    // price, as a release does.
    SimDb::Transaction t(db);
    db.exec(QStringLiteral("INSERT INTO blacklist (user, pid, mob, at) VALUES (?,?,?,?)"),
            {c.user, *pid, mob, now});
    endRental(db, r, Blacklisted, now);
    t.commit();
    return 1;
}

// ---- the task frames' methods ---------------------------------------------------

QVariantMap taskRental(Call &c, const char *mobKey)
{
    // User, project and number must all fit one active rental, so a released or run-out one is not
    // found. The key differs by method: "mobienum" in getMsg, "mob" in sendSms.
    return c.db().row(QStringLiteral("SELECT * FROM rentals WHERE user = ? AND pid = ? AND mob = ?"
                                     " AND state = 0"),
                      {c.user, intArg(c, "pid").value_or(-1), arg(c, mobKey).trimmed()});
}

// The next SMS of a rented number: in multi-SMS mode each SMS once, in order;
// otherwise the one SMS, as often as it is asked for.
QJsonValue getMsg(Call &c)
{
    if (c.user.isEmpty())
        return codeReply(CodeNotLoggedIn);
    const QVariantMap r = taskRental(c, "mobienum");
    if (r.isEmpty())
        return codeReply(-3);
    const qint64 id = r.value(QStringLiteral("id")).toLongLong();
    // Two counters drive the delivery: advanceRentals moves `arrived` on, and this method moves
    // `delivered`.
    const int arrived = r.value(QStringLiteral("arrived")).toInt();
    const int delivered = r.value(QStringLiteral("delivered")).toInt();
    const bool multi = r.value(QStringLiteral("block")).toInt() != 0;
    // Counts from 1. In multi-SMS mode, 2 arrived and 1 delivered give 2, read at OFFSET 1; asked
    // again, it is 3 and the answer is -1. Otherwise it stays 1, so the same SMS comes back.
    const int next = multi ? delivered + 1 : 1;
    if (arrived < next)
        return codeReply(-1); // nothing yet
    const QString text = c.db()
                             .value(QStringLiteral("SELECT text FROM sms_records WHERE rental = ?"
                                                   " ORDER BY id LIMIT 1 OFFSET ?"),
                                    {id, next - 1})
                             .toString();
    // Counted as delivered when the reply is made, before the client has it; the next multi-SMS
    // request goes on to the following SMS.
    c.db().exec(QStringLiteral("UPDATE rentals SET delivered = ? WHERE id = ?"), {next, id});
    // The reply is ASCII: the SMS goes percent-encoded.
    return codeReply(0, {{QStringLiteral("data"), percentEncode(text)}});
}

QJsonValue sendSms(Call &c)
{
    if (c.user.isEmpty())
        return codeReply(CodeNotLoggedIn);
    SimDb &db = c.db();
    const QVariantMap r = taskRental(c, "mob");
    if (r.isEmpty())
        return codeReply(-3);
    const QVariantMap project = projectRow(db, r.value(QStringLiteral("pid")).toLongLong());
    if (project.value(QStringLiteral("type")).toInt() == 0)
        return codeReply(-5);
    const QString recv = arg(c, "recvmob").trimmed();
    // The receiver must equal one of the project's listed numbers, so a project that lists none
    // accepts none.
    const QStringList allowed = project.value(QStringLiteral("recvmob"))
                                    .toString()
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (recv.isEmpty() || !allowed.contains(recv))
        return codeReply(-2);
    // Only the blank test trims; the text is measured and stored as it came.
    const QString msg = arg(c, "msg");
    if (msg.trimmed().isEmpty())
        return codeReply(-1);
    const qint64 id = r.value(QStringLiteral("id")).toLongLong();
    const double price = r.value(QStringLiteral("cost")).toDouble();
    // Asked even for a text that will not be charged, so an over-long text without funds gets -4.
    if (!canPay(db, id, price))
        return codeReply(-4);
    // A text too long for one SMS is not delivered, and not charged.
    const bool deliverable = msg.size() <= MaxSendChars;
    const qint64 now = c.server.nowMs();
    SimDb::Transaction t(db);
    // A send uses the frozen amount if it is still there. On a type 2 project an SMS that arrives
    // afterwards is then paid from the free balance.
    if (deliverable)
        charge(db, id, price, QStringLiteral("发送短信至 ") + recv, now);
    // The outcome is settled here, 1 for up to 70 characters and 2 beyond, but the caller gets 0
    // either way and learns it from getSendSmsStat.
    db.exec(QStringLiteral("INSERT INTO sends (rental, user, pid, mob, recvmob, msg, at, result,"
                           " charged) VALUES (?,?,?,?,?,?,?,?,?)"),
            {id, c.user, r.value(QStringLiteral("pid")), r.value(QStringLiteral("mob")), recv, msg,
             now, deliverable ? 1 : 2, deliverable ? price : 0.0});
    t.commit();
    return codeReply(0);
}

// 0 while the last SMS sent from the number is on its way, then 1 delivered
// or 2 failed; -1 when nothing was sent.
QJsonValue getSendSmsStat(Call &c)
{
    if (c.user.isEmpty())
        return codeReply(CodeNotLoggedIn);
    // Reads the sends without asking for an active rental, so the outcome is still available after
    // the number is released. The highest id is the latest send.
    const QVariantMap s = c.db().row(
        QStringLiteral("SELECT at, result FROM sends WHERE user = ? AND pid = ? AND mob = ?"
                       " ORDER BY id DESC LIMIT 1"),
        {c.user, intArg(c, "pid").value_or(-1), arg(c, "mob").trimmed()});
    if (s.isEmpty())
        return codeReply(-1);
    // Sent at 1000 with a delay of 5000, the answer is 0 until 6000 and the stored result from
    // then on.
    if (c.server.nowMs() < s.value(QStringLiteral("at")).toLongLong() + c.server.smsDelayMs())
        return codeReply(0);
    return codeReply(s.value(QStringLiteral("result")).toInt());
}

// ---- dedicated integrations ---------------------------------------------------

QString newKey(SimDb &db, QChar first)
{
    // 32 characters, with no I, O, 0 or 1 among them. sizeof counts the closing NUL, hence the - 1
    // below.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (;;) {
        QString key(first);
        for (int i = 0; i < 5; ++i)
            key += QLatin1Char(
                alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
        // A key has to be new in both columns, as user and merchant keys may not coincide. On a
        // clash another one is drawn.
        if (db.value(QStringLiteral("SELECT COUNT(*) FROM adj WHERE ukey = ? OR kkey = ?"),
                     {key, key})
                .toInt() == 0)
            return key;
    }
}

QJsonValue addAdjPro(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    SimDb &db = c.db();
    const QVariantMap project = projectRow(db, intArg(c, "pid").value_or(-1));
    if (project.isEmpty() || project.value(QStringLiteral("state")).toInt() != 1)
        return -1;
    const auto kpr = amountArg(c, "kpr");
    const QString up = arg(c, "up").trimmed();
    const QString kp = arg(c, "kp").trimmed();
    // Accepts exactly "0" and "1", so the toInt calls in the insert yield nothing else.
    auto flag = [](const QString &s) { return s == QLatin1String("0") || s == QLatin1String("1"); };
    // The 1e-9 keeps the end values 0.1 and 99.9 inside the range whatever their binary form.
    if (!kpr || *kpr < 0.1 - 1e-9 || *kpr > 99.9 + 1e-9 || !flag(up) || !flag(kp))
        return -3;
    if (db.value(QStringLiteral("SELECT COUNT(*) FROM adj WHERE creator = ? AND pid = ?"),
                 {c.user, project.value(QStringLiteral("pid"))})
            .toInt() > 0)
        return -2; // one integration per project and creator
    // Neither newKey call can see the other's result, as the row is not inserted yet; the leading
    // U and K keep the two apart.
    db.exec(
        QStringLiteral("INSERT INTO adj (pid, creator, kprice, ukey, kkey, upub, kpub, info, at)"
                       " VALUES (?,?,?,?,?,?,?,?,?)"),
        {project.value(QStringLiteral("pid")), c.user, cents(*kpr), newKey(db, u'U'),
         newKey(db, u'K'), up.toInt(), kp.toInt(), arg(c, "ti"), c.server.nowMs()});
    return 1;
}

QJsonObject adjRow(const QVariantMap &a, bool showKeys)
{
    // A user's price is the project's cost plus the creator's kprice: 0.50 and 0.20 show as 0.70.
    // pname, cost and joined come from the query in adjPage, so a plain row of adj is not enough
    // here.
    const double userPrice =
        a.value(QStringLiteral("cost")).toDouble() + a.value(QStringLiteral("kprice")).toDouble();
    return {
        {QStringLiteral("AdjID"), a.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("PID"), a.value(QStringLiteral("pid")).toLongLong()},
        {QStringLiteral("PName"), a.value(QStringLiteral("pname")).toString()},
        {QStringLiteral("UName"), shownName(a.value(QStringLiteral("creator")).toString())},
        {QStringLiteral("Cost"), money(userPrice)},
        {QStringLiteral("KPrice"), money(a.value(QStringLiteral("kprice")).toDouble())},
        {QStringLiteral("Ukey"), showKeys ? a.value(QStringLiteral("ukey")).toString() : QString()},
        {QStringLiteral("KKey"), showKeys ? a.value(QStringLiteral("kkey")).toString() : QString()},
        {QStringLiteral("UPub"), a.value(QStringLiteral("upub")).toString()},
        {QStringLiteral("KPub"), a.value(QStringLiteral("kpub")).toString()},
        {QStringLiteral("Info"), a.value(QStringLiteral("info")).toString()},
        {QStringLiteral("isAdd"), a.value(QStringLiteral("joined")).toInt() ? "1" : "0"}};
}

// One page of integrations; `where` selects them (constant SQL, values bound).
QJsonValue adjPage(Call &c, const QString &where, const QVariantList &values)
{
    // Shared by the count and the page query, so the total cannot drift from the rows.
    const QString from = QStringLiteral(" FROM adj a JOIN projects p ON p.pid = a.pid") + where;
    const qint64 total =
        c.db().value(QStringLiteral("SELECT COUNT(*)") + from, values).toLongLong();
    const Page page = pageArgs(c, 20);
    // The caller is bound first, for the joined column, then the WHERE values, then the page.
    QVariantList rowValues{c.user};
    rowValues << values << page.size << page.offset();
    QJsonArray rows;
    for (const QVariantMap &a : c.db().rows(
             QStringLiteral("SELECT a.*, p.name AS pname, p.cost AS cost, EXISTS (SELECT 1 FROM"
                            " adj_members m WHERE m.adj = a.id AND m.user = ?) AS joined") +
                 from + QStringLiteral(" ORDER BY a.id LIMIT ? OFFSET ?"),
             rowValues))
        // Keys are the creator's to hand out.
        rows.append(adjRow(a, a.value(QStringLiteral("creator")).toString() == c.user));
    return listReply(total, rows);
}

// "itype" empty: the integrations the caller created; otherwise the public ones.
QJsonValue getAdjPros(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    // The caller's own list includes integrations that are not public. The public list can hold
    // the caller's own as well, and only those rows show their keys.
    if (arg(c, "itype").trimmed().isEmpty())
        return adjPage(c, QStringLiteral(" WHERE a.creator = ?"), {c.user});
    return adjPage(c, QStringLiteral(" WHERE a.upub = 1"), {});
}

QJsonValue getMyAdj(Call &c)
{
    if (c.user.isEmpty())
        return notLoggedIn();
    // upub is not tested, so an integration joined earlier stays listed after its creator makes it
    // private.
    return adjPage(c,
                   QStringLiteral(" WHERE EXISTS (SELECT 1 FROM adj_members j WHERE j.adj = a.id"
                                  " AND j.user = ?)"),
                   {c.user});
}

// Finds the integration of any creator; the methods that use it must check the creator or upub
// themselves.
QVariantMap adjById(Call &c)
{
    return c.db().row(QStringLiteral("SELECT * FROM adj WHERE id = ?"),
                      {intArg(c, "selid").value_or(-1)});
}

// An unknown id and an integration that is not public get the same 0. Creators are told apart with
// -1 and cannot become members of their own.
QJsonValue addPubAdj(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const QVariantMap a = adjById(c);
    if (a.isEmpty() || a.value(QStringLiteral("upub")).toInt() != 1)
        return 0;
    if (a.value(QStringLiteral("creator")).toString() == c.user)
        return -1;
    // An ignored insert counts 0 rows, which is how a second join is noticed. This needs a unique
    // key on the pair of integration and user.
    const int n =
        c.db().execCount(QStringLiteral("INSERT OR IGNORE INTO adj_members (adj, user, at)"
                                        " VALUES (?,?,?)"),
                         {a.value(QStringLiteral("id")), c.user, c.server.nowMs()});
    return n > 0 ? 1 : -2; // -2: joined already
}

QJsonValue delAdjRecord(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const QVariantMap a = adjById(c);
    if (a.isEmpty() || a.value(QStringLiteral("creator")).toString() != c.user)
        return 0;
    // Members go first and in the same transaction, so no membership is left pointing at a deleted
    // integration.
    SimDb::Transaction t(c.db());
    c.db().exec(QStringLiteral("DELETE FROM adj_members WHERE adj = ?"),
                {a.value(QStringLiteral("id"))});
    c.db().exec(QStringLiteral("DELETE FROM adj WHERE id = ?"), {a.value(QStringLiteral("id"))});
    t.commit();
    return 1;
}

QJsonValue editAdjPro(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    SimDb &db = c.db();
    // Ownership is part of the query, so another creator's integration looks the same as an
    // unknown id. The id arrives as "aid", not as the "selid" that adjById reads.
    const QVariantMap a = db.row(QStringLiteral("SELECT * FROM adj WHERE id = ? AND creator = ?"),
                                 {intArg(c, "aid").value_or(-1), c.user});
    const QString ukey = arg(c, "ukey").trimmed();
    const QString kkey = arg(c, "kkey").trimmed();
    const QString upub = arg(c, "upub").trimmed();
    const QString kpub = arg(c, "kpub").trimmed();
    auto flag = [](const QString &s) { return s == QLatin1String("0") || s == QLatin1String("1"); };
    if (a.isEmpty() || ukey.isEmpty() || kkey.isEmpty() || !flag(upub) || !flag(kpub))
        return 0;
    // Leaves out the row being edited, so sending the present keys back is accepted. Both columns
    // are searched, because a user key may not equal another integration's merchant key either.
    auto taken = [&](const QString &key) {
        return db.value(QStringLiteral(
                            "SELECT COUNT(*) FROM adj WHERE id <> ? AND (ukey = ? OR kkey = ?)"),
                        {a.value(QStringLiteral("id")), key, key})
                   .toInt() > 0;
    };
    // Both lookups run before any answer, so a double clash gets its own code: -3 for two taken
    // keys or two equal ones, -1 for the user key alone, -2 for the merchant key alone.
    const bool userTaken = taken(ukey);
    const bool merchantTaken = taken(kkey);
    if (ukey == kkey || (userTaken && merchantTaken))
        return -3;
    if (userTaken)
        return -1;
    if (merchantTaken)
        return -2;
    db.exec(QStringLiteral("UPDATE adj SET ukey = ?, kkey = ?, upub = ?, kpub = ? WHERE id = ?"),
            {ukey, kkey, upub.toInt(), kpub.toInt(), a.value(QStringLiteral("id"))});
    return 1;
}

// Ends the caller's membership; the integration and its other members stay. A caller who had not
// joined gets 0.
QJsonValue delMyAdj(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    const int n =
        c.db().execCount(QStringLiteral("DELETE FROM adj_members WHERE adj = ? AND user = ?"),
                         {intArg(c, "selid").value_or(-1), c.user});
    return n > 0 ? 1 : 0;
}

} // namespace

void registerNumberMethods(SimServer &server)
{
    // The methods test the state of rentals and projects but not their age, so they depend on
    // these two steps to have moved the states on first.
    server.addBeforeCall(advanceRentals);
    server.addBeforeCall(advanceReviews);

    // The names are spelled as in the table of MethodContract, which gives the path and members
    // for each of them.
    server.addMethod(QStringLiteral("GetProvince"), getProvince);
    server.addMethod(QStringLiteral("GetCity"), getCity);

    server.addMethod(QStringLiteral("GetPros_User"), getProsUser);
    server.addMethod(QStringLiteral("CollePro"), colleProject);
    server.addMethod(QStringLiteral("DelMyPro"), delMyProject);
    server.addMethod(QStringLiteral("Add_Project"), addProject);

    server.addMethod(QStringLiteral("GetMobileNum"), getMobileNum);
    server.addMethod(QStringLiteral("DisposeNum"), disposeNum);
    server.addMethod(QStringLiteral("BlackList"), blackList);

    server.addMethod(QStringLiteral("GetMsg"), getMsg);
    server.addMethod(QStringLiteral("SendSms"), sendSms);
    server.addMethod(QStringLiteral("GetSendSmsStat"), getSendSmsStat);

    server.addMethod(QStringLiteral("Add_AdjPro"), addAdjPro);
    server.addMethod(QStringLiteral("GetAdjPros"), getAdjPros);
    server.addMethod(QStringLiteral("GetMyAdj"), getMyAdj);
    server.addMethod(QStringLiteral("AddPubAdj"), addPubAdj);
    server.addMethod(QStringLiteral("DelAdjRecord"), delAdjRecord);
    server.addMethod(QStringLiteral("EditAdjPro"), editAdjPro);
    server.addMethod(QStringLiteral("DelMyAdj"), delMyAdj);
}

} // namespace sim
