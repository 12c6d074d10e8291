// The version reply of the update check.
#include "FuzzSupport.h"
#include "core/update/VersionCheck.h"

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
    const QStringList entries = SplitDelimited(body.trimmed(), QLatin1Char('`'));
    ValueOfName(entries, QStringLiteral("client"));
    HasWebAddress(body);
    SplitDelimited(body, QLatin1Char(','));
    if (const auto info = ParseUpReply(body)) {
        // The addresses offered are values of the reply's own entries.
        FUZZ_CHECK(info->DownUrl.isEmpty() || someEntryHolds(entries, info->DownUrl));
        FUZZ_CHECK(info->UpUrl.isEmpty() || someEntryHolds(entries, info->UpUrl));
    }
    return 0;
}
