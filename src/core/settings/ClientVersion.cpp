#include "ClientVersion.h"
#include "AppPaths.h"

#include <string_view>

#ifndef CORVENA_CLIENT_VERSION
#error "CORVENA_CLIENT_VERSION (\"a.b\") must be defined for this file"
#endif

// The version marker fileVersion reads from the executable without running
// it. Kept in the binary even though nothing refers to it.
extern "C" [[gnu::used]] constexpr char corvena_file_version[] =
    "CORVENA-FILEVERSION:" CORVENA_CLIENT_VERSION ".0.0";
static_assert(std::string_view(corvena_file_version).starts_with(FileVersionPrefix));

const char *clientVersion()
{
    return CORVENA_CLIENT_VERSION;
}
