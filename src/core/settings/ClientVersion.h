#pragma once

// The client's version ("1.7"), shown in the caption and sent with the
// version query. It is defined by core/settings/ClientVersion.cpp, which each client
// executable compiles on its own, so a build of another version links the
// same libraries with only that one file changed.
const char *clientVersion();
