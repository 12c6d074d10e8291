// The version reply of the update check.
#include "FuzzSupport.h"
#include "core/update/VersionCheck.h"

// Feeds arbitrary text to the version reply parser and its helpers, and requires each non-empty
// address the parser returns to occur inside one backtick-separated entry of the trimmed reply.
static bool someEntryHolds(const QStringList &entries, const QString &value)
{
    for (const QString &e : entries)
        if (e.contains(value))
            return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = FuzzSupport::text(data, size);
    const QStringList entries = splitDelimited(body.trimmed(), QLatin1Char('`'));
    // The results of these three calls are dropped; they run so that a crash on odd input shows.
    valueOfName(entries, QStringLiteral("client"));
    hasWebAddress(body);
    splitDelimited(body, QLatin1Char(','));
    if (const auto info = parseVersionReply(body)) {
        // The addresses offered are values of the reply's own entries.
        FUZZ_CHECK(info->clientPackageUrl.isEmpty() ||
                   someEntryHolds(entries, info->clientPackageUrl));
        // An empty address passes, so a reply may parse without offering one.
        FUZZ_CHECK(info->updaterFilesUrl.isEmpty() ||
                   someEntryHolds(entries, info->updaterFilesUrl));
    }
    return 0;
}
