#pragma once

#include <QObject>
#include <functional>

// Runs `fn` from the event loop once no blocking request is waiting (soon
// when none is), unless `context` is gone by then. A page that wants to fetch
// in answer to something that happened elsewhere uses it, so its request
// never lands inside another's wait, where it would be refused.
void whenChannelIdle(QObject *context, std::function<void()> fn);
