#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

// What the protocol fixes for one service method: the path it comes under,
// the members of its body and how its reply says "not logged in". The strict
// mode of the stand-in holds every request to it.
struct MethodContract {
    // The path's first segment, spelled exactly: the blocking channel writes
    // "webservice.asmx/", the background workers "WebService.asmx/".
    enum Path { Blocking = 1, Background = 2, EitherPath = Blocking | Background };
    // What "d" holds: a bare status; JSON text ("0" when nobody is logged
    // in); a task reply {"code":n} (-10 when nobody is logged in); or the
    // method needs no session at all.
    enum class Reply { Status, Nested, Task, Open };

    QString name;
    int paths = Blocking;
    // The members of the body, every value a JSON string. Empty: the body
    // is empty (not even "{}").
    QStringList members;
    Reply reply = Reply::Status;

    // The contract of a method, nullptr when the protocol has none.
    static const MethodContract *find(const QString &name);
    static const QList<MethodContract> &all();

    // What is wrong with a POST to `path` carrying `body`, one text naming
    // each member at fault; empty when the request keeps the contract.
    QString violation(const QString &path, const QByteArray &body) const;
};

} // namespace sim
