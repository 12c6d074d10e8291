// The version file of the "next" client that the stand-in offers as an
// update: the same program, version 1.8.
#define CORVENA_CLIENT_VERSION "1.8"
#include "core/settings/ClientVersion.cpp"
