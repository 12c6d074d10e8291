// The key update packages must be signed with, from the build setting
// CORVENA_UPDATE_PUBKEY. Alone in its file so that a test build of a program
// can link its own copy (with the stand-in's test key) before the library's.
#include "UpdatePackage.h"

QByteArray builtInUpdateKey()
{
#ifdef CORVENA_UPDATE_PUBKEY
    const QByteArray key = QByteArray::fromHex(CORVENA_UPDATE_PUBKEY);
    return key.size() == SigningKeySize ? key : QByteArray();
#else
    return {};
#endif
}
