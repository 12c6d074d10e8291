// The user's keyword list and the code search in a received SMS.
#include "FuzzSupport.h"
#include "core/tasks/CodeRules.h"
#include "core/tasks/SmartCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: code type and smart search; up to the first newline: the
    // keyword text; after it: the SMS.
    const uint8_t flags = data[0];
    const QString rest = FuzzSupport::text(data + 1, size - 1);
    const qsizetype split = rest.indexOf(QLatin1Char('\n'));
    const QString keys = split < 0 ? rest : rest.left(split);
    const QString sms = split < 0 ? QString() : rest.mid(split + 1);

    CodeRules sys;
    sys.codeType = qint8(flags & 1);
    sys.smartExtraction = (flags & 2) != 0;
    sys.setKeywordText(keys);
    FUZZ_CHECK(sys.keywordText() == keys);

    const QString code = sys.codeByKeywords(sms);
    const QString extracted = sys.extractCode(sms);
    const QString smart = smartCodeOf(sms, sys.codeType, sys.keys());
    // Whatever is offered as a code was taken from the SMS.
    FUZZ_CHECK(code.isEmpty() || sms.contains(code));
    FUZZ_CHECK(extracted.isEmpty() || extracted == code || extracted == smart);
    if (!smart.isEmpty()) {
        FUZZ_CHECK(smart.size() <= 16);
        for (const QChar c : smart)
            FUZZ_CHECK(c.isLetterOrNumber());
    }
    return 0;
}
