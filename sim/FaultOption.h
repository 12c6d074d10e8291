#pragma once

#include "SimServer.h"

#include <QString>

namespace sim {

// A fault written as text, as `corvena-sim --fault` takes it and the chaos
// road prints it: "METHOD=PART[,PART...]", each PART one of
//   normal empty truncated nonjson oversized drop hang dropnext truncatedjson
//   wrongtypes   (the body),
//   status:N     (HTTP status N with an error page),
//   delay:MS     (answer MS late),
//   times:N      (for the next N requests only; all of them without it).
struct FaultOption {
    QString method;
    Fault fault;
    QString error; // why the text was refused; empty when it was read

    bool ok() const { return error.isEmpty(); }
    // Reads "METHOD=PART,...".
    static FaultOption parse(const QString &text);
    // The text parse reads back as `fault` for `method`.
    static QString describe(const QString &method, const Fault &fault);
};

} // namespace sim
