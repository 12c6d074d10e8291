// The list readers of the project, integration, area and money pages.
#include "FuzzSupport.h"
#include "core/service/ServiceRecords.h"

template <class R> static void readList(const QString &reply, ListShape shape)
{
    QList<R> list;
    QString err;
    const tListRecord<R> result = ReadListReply(reply, list, err, shape);
    // Rows are handed out only through the caller's list.
    FUZZ_CHECK(result.Data == nullptr || result.Data == &list);
    if (result.Data == nullptr)
        FUZZ_CHECK(list.isEmpty() || result.Count > 0);
    for (const R &row : list)
        RecordToJson(row);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the record kind and shape, the rest is the reply.
    const uint8_t pick = data[0];
    const QString reply = FuzzSupport::text(data + 1, size - 1);
    const ListShape shape = (pick & 0x80) ? ListShape::BareArray : ListShape::TotalAndData;
    switch (pick % 4) {
    case 0:
        readList<tProRecord>(reply, shape);
        break;
    case 1:
        readList<TAdjRecord>(reply, shape);
        break;
    case 2:
        readList<TAreaRecord>(reply, shape);
        break;
    default:
        readList<TMoneyRecord>(reply, shape);
        break;
    }
    return 0;
}
