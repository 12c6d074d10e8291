#pragma once

// What the funds and record page tests share: a logged-in session against
// the in-process stand-in, the seeded accounts' figures in its database, and
// a way to act on a modal dialog once it is up.

#include "../account/LoginFixture.h"
#include "core/funds/FundsRules.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <functional>

namespace funds_test {

// Bumped by each test's cleanup, so a dialog hook left over from one test
// never acts in the next.
inline int &generation()
{
    static int g = 0;
    return g;
}

// Runs `fn` on the modal dialog of type D once it is up.
template <class D> void onModal(std::function<void(D *)> fn, int tries = 500)
{
    const int g = generation();
    QTimer::singleShot(10, [fn, tries, g] {
        if (g != generation())
            return;
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            fn(d);
            return;
        }
        if (tries > 0)
            onModal<D>(fn, tries - 1);
    });
}

// A control of a widget by name; a missing one is reported.
template <class T> T *child(const QObject *parent, const char *name)
{
    T *w = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!w)
        qWarning("no control named %s", name);
    return w;
}

struct Account {
    const char *name, *password, *safePassword;
};
inline const Account Demo{"demo", "demo123", "888888"};
inline const Account Merchant{"kashang", "kashang123", "666666"};

// Logs the session in as `who` and takes in its figures, as the main window
// does after a login.
inline bool logInAs(const Account &who)
{
    if (!serviceClient->login(QLatin1String(who.name), QLatin1String(who.password)))
        return false;
    sessionCookie = serviceClient->loginCookie;
    currentUser.userName = QLatin1String(who.name);
    funds::copyAccountFigures(serviceClient->fetchUserInfo(), currentUser);
    MessageBoxHook::clearSeen();
    return !currentUser.money.isEmpty();
}

// A column of a seeded account ("demo", "kashang"...) in the stand-in.
inline double column(sim::SimServer &server, const char *who, const char *col)
{
    return server.db()
        .value(QStringLiteral("SELECT %1 FROM users WHERE name = ?").arg(QLatin1String(col)),
               {QLatin1String(who) + QStringLiteral("@1")})
        .toDouble();
}

inline double sumOfBalances(sim::SimServer &server)
{
    return server.db().value(QStringLiteral("SELECT ROUND(SUM(money), 2) FROM users")).toDouble();
}

inline QJsonObject lastBody(sim::SimServer &server, const QString &method)
{
    const auto log = server.requestsFor(method);
    return log.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(log.last().body).object();
}

// True when no box or notice so far showed `secret`.
inline bool neverShown(const QString &secret)
{
    for (const QString &s : MessageBoxHook::seen())
        if (s.contains(secret))
            return false;
    return true;
}

} // namespace funds_test
