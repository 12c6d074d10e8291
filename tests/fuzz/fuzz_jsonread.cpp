// The reply envelope and the forgiving member reader every reply goes through.
#include "FuzzSupport.h"
#include "core/service/JsonReader.h"

static void readMembers(const QJsonValue &value, int depth)
{
    JsonReader::text(value);
    const qint64 n = JsonReader::integer(value);
    const auto maybe = JsonReader::integerIf(value);
    // A value that reads as a number reads as the same number either way.
    if (maybe)
        FUZZ_CHECK(*maybe == n);
    if (depth > 3)
        return;
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            JsonReader::text(o, it.key());
            JsonReader::integer(o, it.key());
            JsonReader::integerIf(o, it.key());
            readMembers(it.value(), depth + 1);
        }
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            readMembers(v, depth + 1);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = FuzzSupport::text(data, size);
    if (const auto d = JsonReader::replyD(reply)) {
        readMembers(*d, 0);
        // "d" usually holds JSON as text: the nested reply is read the same way.
        const QString inner = JsonReader::text(*d);
        if (const auto nested = JsonReader::parse(inner))
            readMembers(*nested, 0);
        JsonReader::parseObject(inner);
        JsonReader::parseArray(inner);
    }
    if (const auto v = JsonReader::parse(reply)) {
        readMembers(*v, 0);
        // Compact text of what was read parses again to the same value.
        // Not with NUL or U+FEFF characters: Qt's reader does not give a raw
        // NUL in a string and its escaped form "\u0000" back alike, and it
        // drops a U+FEFF inside a name.
        const QString again = JsonReader::text(*v);
        if ((v->isObject() || v->isArray()) && !reply.contains(QChar(0)) &&
            !reply.contains(QChar(0xFEFF))) {
            const auto back = JsonReader::parse(again);
            FUZZ_CHECK(back && *back == *v);
        }
    }
    return 0;
}
