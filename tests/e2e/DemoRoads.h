#pragma once

#include <QString>

// The two roads of the demo that go beyond one run against one host. Each
// drives the real windows, saves screenshots in `dir`, prints what it saw
// and returns 0 only when everything it checks held (it ends the process
// with 1 otherwise). `smsDelayMs` 0 takes the road's own delay, long enough
// for the SMS to come only after the restart or the switch.

// Rents three numbers, releases one, closes the client, moves one task's
// start six minutes back in tasks.json, starts the client again and brings
// the tasks back: the young one polls on and gets its SMS, the old one is
// shown ended with its release link, the released one stays gone.
int runRestartRoad(const QString &dir, int smsDelayMs);

// Two stand-ins of one service on two ports; the client is given both,
// rents three numbers on the first, which then stops: the status bar shows
// the check and the switch, and the tasks get their SMS from the second.
int runFailoverRoad(const QString &dir, int smsDelayMs);
