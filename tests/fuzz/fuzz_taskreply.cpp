// The task reply of the background methods and its percent-decoding.
#include "FuzzSupport.h"
#include "core/tasks/NumberTask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = FuzzSupport::text(data, size);
    const TaskReply reply = readTaskReply(input);
    if (!reply.ok)
        FUZZ_CHECK(!reply.hasCode && reply.data.isEmpty());
    if (!reply.hasCode)
        FUZZ_CHECK(reply.code == 0);

    const QString decoded = percentDecoded(input);
    // Text without a percent sign stands for itself.
    if (!input.contains(QLatin1Char('%')))
        FUZZ_CHECK(decoded == input);
    // Decoding never lengthens the text: each escape is at least as long as
    // what it stands for.
    FUZZ_CHECK(decoded.size() <= input.size());
    return 0;
}
