#pragma once

// Helpers shared by the project and integration page tests: the process-wide
// client logged in against an in-process stand-in, the request log read as
// JSON, and modal dialogs answered from a timer.

#include "../account/LoginFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace projtest {

inline QJsonObject bodyOf(const sim::LoggedRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The JSON bodies of every request of a method, in order.
inline QList<QJsonObject> bodiesFor(const sim::SimServer &server, const QString &method)
{
    QList<QJsonObject> out;
    for (const sim::LoggedRequest &r : server.requestsFor(method))
        out << bodyOf(r);
    return out;
}

// The texts of a list's rows, one string per row with its columns joined by "|".
inline QStringList rowsOf(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline QStringList headersOf(const QTreeWidget *list)
{
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        out << list->headerItem()->text(c);
    return out;
}

// The row whose first column reads `caption`, or nullptr.
inline QTreeWidgetItem *rowWithCaption(const QTreeWidget *list, const QString &caption)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == caption)
            return list->topLevelItem(i);
    return nullptr;
}

// Picks a row of a drop-down list as the user does: it becomes current and
// `activated` follows.
inline void choose(QComboBox *box, int row)
{
    box->setCurrentIndex(row);
    emit box->activated(row);
}

// Runs `fn` on the modal dialog of type D once it is up (for dialogs shown
// with exec()). Gives up after about five seconds.
template <class D> void onModal(std::function<void(D *)> fn, int tries = 500)
{
    QTimer::singleShot(10, qApp, [fn, tries] {
        if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget()); d && d->isVisible()) {
            fn(d);
            return;
        }
        if (tries > 0)
            onModal<D>(fn, tries - 1);
    });
}

// Logs the process-wide client in as another seeded account, as another
// user's machine would.
inline bool logInAs(const char *user, const char *password)
{
    delete serviceClient;
    serviceClient = new ServiceClient();
    serviceClient->setHost(serviceBaseUrl);
    if (!serviceClient->login(QString::fromLatin1(user), QString::fromLatin1(password)))
        return false;
    sessionCookie = serviceClient->loginCookie;
    currentUser.userName = QString::fromLatin1(user);
    return true;
}

} // namespace projtest
