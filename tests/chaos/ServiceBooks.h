#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace sim {
class SimServer;
}

// The stand-in's own books, read from its database: what each account held
// when the road began, and whether every change since is accounted for by a
// record the service wrote with it.
class ServiceBooks {
public:
    explicit ServiceBooks(sim::SimServer &server);

    // Takes every account's figures and the last record of each kind as the
    // opening of the books.
    void open();
    // What does not add up, one line per fault; empty when the books balance.
    QStringList check() const;

private:
    struct Opening {
        double money = 0;
        double commission = 0;
    };
    double value(const QString &sql, const QVariantList &args = {}) const;

    sim::SimServer &m_server;
    QHash<QString, Opening> m_opening;
    // The last row of each record table at the opening.
    qint64 m_lastDeposit = 0, m_lastSpend = 0, m_lastCommission = 0, m_lastWithdrawal = 0;
    // Whether each account's frozen amount matched its rentals at the
    // opening (seed data may hold frozen money of rentals it does not list).
    QHash<QString, bool> m_lockTracked;
};
