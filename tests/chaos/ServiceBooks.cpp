/*
 * Checks the account balances in the simulated server's database against the records written
 * beside them. open() stores each account's money and commission and the highest id of four record
 * tables. check() reads the accounts again, sums the records with higher ids and returns a line of
 * text for each mismatch. open() has to come before the changes being checked: without it the
 * openings are zero and every record counts as new. Both methods only run SELECT statements.
 */
#include "ServiceBooks.h"

#include "SimServer.h"

#include <cmath>

namespace {

// Each account's figures and what its rented numbers hold frozen.
const QString AccountsQuery =
    QStringLiteral("SELECT name, money, kcredit, lockmoney, (SELECT IFNULL(SUM(locked), 0) FROM "
                   "rentals r WHERE r.user = u.name AND r.state = 0) AS held FROM users u");

// Amounts are kept in cents; anything under half a cent is rounding.
bool same(double a, double b)
{
    // Sums of doubles are rarely exact: 0.1 + 0.2 differs from 0.3 in its last bits and must still
    // pass, while 19.50 against 19.51 must not.
    return std::fabs(a - b) < 0.005;
}

} // namespace

// Only a reference is kept, so the server has to outlive this object.
ServiceBooks::ServiceBooks(sim::SimServer &server) : m_server(server) {}

// SQL gives NULL for SUM or MAX over no rows, so the queries passed here wrap them in IFNULL to
// get 0. The args fill the ? marks in order.
double ServiceBooks::value(const QString &sql, const QVariantList &args) const
{
    return m_server.db().value(sql, args).toDouble();
}

void ServiceBooks::open()
{
    // Opening again starts from nothing, so an account that has gone since leaves no old figures
    // behind.
    m_opening.clear();
    m_lockTracked.clear();
    const auto users = m_server.db().rows(AccountsQuery);
    for (const QVariantMap &u : users) {
        const QString name = u.value(QStringLiteral("name")).toString();
        m_opening[name] = {u.value(QStringLiteral("money")).toDouble(),
                           u.value(QStringLiteral("kcredit")).toDouble()};
        // Decided once, here: an account with 5.00 frozen and rentals holding 3.00 is left out of
        // the frozen check until the next open().
        m_lockTracked[name] = same(u.value(QStringLiteral("lockmoney")).toDouble(),
                                   u.value(QStringLiteral("held")).toDouble());
    }
    // A table name cannot be bound to a ? mark, so it is put into the text; it comes only from the
    // literals below. An empty table gives 0, and then each later row counts.
    auto last = [this](const char *table) {
        return qint64(
            value(QStringLiteral("SELECT IFNULL(MAX(id), 0) FROM %1").arg(QLatin1String(table))));
    };
    // These marks work as long as new rows get higher ids than existing ones, because "id > ?" is
    // the only test of newness in check().
    m_lastDeposit = last("deposits");
    m_lastSpend = last("spend_records");
    m_lastCommission = last("commissions");
    m_lastWithdrawal = last("withdrawals");
}

// Sums run from the opening, not from the previous call, so check() can be repeated and a mismatch
// stays reported until the figures agree again.
QStringList ServiceBooks::check() const
{
    QStringList faults;
    const auto users = m_server.db().rows(AccountsQuery);
    for (const QVariantMap &u : users) {
        const QString name = u.value(QStringLiteral("name")).toString();
        // An account that did not exist at the opening gets zeros, so records must explain all it
        // holds.
        const Opening opening = m_opening.value(name);
        const QVariantList since = {name, m_lastDeposit};
        // Money: the opening, plus what came in (recharges, transfers
        // received, commission converted), minus what was spent (SMS,
        // transfers sent).
        const double deposits =
            value(QStringLiteral("SELECT IFNULL(SUM(money), 0) FROM deposits WHERE user = ? AND "
                                 "id > ?"),
                  since);
        const double spent = value(QStringLiteral("SELECT IFNULL(SUM(price), 0) FROM "
                                                  "spend_records WHERE user = ? AND id > ?"),
                                   {name, m_lastSpend});
        const double money = u.value(QStringLiteral("money")).toDouble();
        // For example, an opening of 100.00 with a new deposit of 50.00 and nothing spent must
        // give 150.00.
        const double expected = opening.money + deposits - spent;
        if (!same(money, expected))
            faults << QStringLiteral("%1 holds %2, its records make %3 (opening %4 + %5 in - %6 "
                                     "spent)")
                          .arg(name)
                          .arg(money, 0, 'f', 2)
                          .arg(expected, 0, 'f', 2)
                          .arg(opening.money, 0, 'f', 2)
                          .arg(deposits, 0, 'f', 2)
                          .arg(spent, 0, 'f', 2);
        // Commission: earned, less withdrawals and conversions to money.
        const double earned = value(QStringLiteral("SELECT IFNULL(SUM(credit), 0) FROM "
                                                   "commissions WHERE user = ? AND id > ?"),
                                    {name, m_lastCommission});
        const double withdrawn = value(QStringLiteral("SELECT IFNULL(SUM(money), 0) FROM "
                                                      "withdrawals WHERE user = ? AND id > ?"),
                                       {name, m_lastWithdrawal});
        // Deposits whose order number starts with FC are in both sums: they raise money above and
        // lower commission here by the same amount.
        const double converted =
            value(QStringLiteral("SELECT IFNULL(SUM(money), 0) FROM deposits WHERE user = ? AND "
                                 "id > ? AND orderno LIKE 'FC%'"),
                  since);
        const double commission = u.value(QStringLiteral("kcredit")).toDouble();
        // An opening of 300.00 with 100.00 withdrawn and nothing else makes 200.00.
        const double expectedCommission = opening.commission + earned - withdrawn - converted;
        if (!same(commission, expectedCommission))
            faults << QStringLiteral("%1 has %2 commission, its records make %3")
                          .arg(name)
                          .arg(commission, 0, 'f', 2)
                          .arg(expectedCommission, 0, 'f', 2);
        // The frozen part is what its rented numbers still hold.
        if (m_lockTracked.value(name)) {
            const double locked = u.value(QStringLiteral("lockmoney")).toDouble();
            // held sums only rentals in state 0, so when a rental leaves that state lockmoney has
            // to fall by the same amount.
            const double held = u.value(QStringLiteral("held")).toDouble();
            if (!same(locked, held))
                faults << QStringLiteral("%1 has %2 frozen, its rented numbers hold %3")
                              .arg(name)
                              .arg(locked, 0, 'f', 2)
                              .arg(held, 0, 'f', 2);
        }
    }
    // A transfer loses nothing: what senders gave is what receivers got.
    const double sent = value(QStringLiteral("SELECT IFNULL(SUM(price), 0) FROM spend_records "
                                             "WHERE pname = '余额互转' AND id > ?"),
                              {m_lastSpend});
    // These totals span all users. A transfer of 5.00 recorded only for its sender passes the
    // account checks above and shows up here as 5.00 against 0.00.
    const double received = value(QStringLiteral("SELECT IFNULL(SUM(money), 0) FROM deposits "
                                                 "WHERE orderno LIKE 'ZZ%' AND id > ?"),
                                  {m_lastDeposit});
    if (!same(sent, received))
        faults << QStringLiteral("transfers sent %1, received %2")
                      .arg(sent, 0, 'f', 2)
                      .arg(received, 0, 'f', 2);
    return faults;
}
