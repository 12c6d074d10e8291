// The list readers of the project, integration, area and money pages.
#include "FuzzSupport.h"
#include "core/service/ServiceRecords.h"

template <class R> static void readList(const QString &reply, ListShape shape)
{
    QList<R> list;
    QString err;
    const ListResult<R> result = readListReply(reply, list, err, shape);
    // Rows are handed out only through the caller's list.
    FUZZ_CHECK(result.rows == nullptr || result.rows == &list);
    if (result.rows == nullptr)
        FUZZ_CHECK(list.isEmpty() || result.count > 0);
    for (const R &row : list)
        recordToJson(row);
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
        readList<ProjectRecord>(reply, shape);
        break;
    case 1:
        readList<IntegrationRecord>(reply, shape);
        break;
    case 2:
        readList<AreaRecord>(reply, shape);
        break;
    default:
        readList<MoneyRecord>(reply, shape);
        break;
    }
    return 0;
}
