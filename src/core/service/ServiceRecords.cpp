#include "ServiceRecords.h"

#include "HttpSupport.h"

namespace ServiceRecords {

void appendMember(QString &out, const char *key, const QString &value)
{
    out += QLatin1String(key);
    out += QLatin1String("\":\"");
    out += HttpSupport::jsonEscape(value);
    out += QLatin1String("\",\"");
}

QString finishBody(QString body)
{
    if (body.size() > 2) {
        body.chop(2);
        body += QLatin1Char('}');
    }
    return body;
}

} // namespace ServiceRecords

QString membersBody(std::initializer_list<std::pair<const char *, QString>> members)
{
    QString out = QStringLiteral("{\"");
    for (const auto &[key, value] : members)
        ServiceRecords::appendMember(out, key, value);
    return ServiceRecords::finishBody(out);
}

QString reviewStateText(qint64 value)
{
    switch (value) {
    case 0:
        return QStringLiteral("待审核");
    case 1:
        return QStringLiteral("已审核");
    case 2:
        return QStringLiteral("拒绝");
    default:
        return QStringLiteral("未知");
    }
}

QString dateFieldText(const QString &raw)
{
    if (raw.isEmpty())
        return {};
    const qsizetype open = raw.indexOf(QLatin1Char('('));
    const qsizetype end = raw.size() - 2; // the closing ")/"
    if (open < 0)
        return raw.left(qMax<qsizetype>(0, end));
    return raw.mid(open + 1, qMax<qsizetype>(0, end - open - 1));
}

template <> MoneyRecord readRow<MoneyRecord>(const QJsonObject &element)
{
    MoneyRecord row;
    MoneyRecord::fields(row, [&element](const char *name, QString &value) {
        value = JsonReader::text(element, QString::fromLatin1(name));
    });
    const qint64 type = JsonReader::integer(element, QStringLiteral("Type"));
    row.reviewState = reviewStateText(type);
    row.createDate = dateFieldText(row.createDate);
    row.addDate = dateFieldText(row.addDate);
    row.addTime = dateFieldText(row.addTime);
    row.reviewDate = type == 0 ? QStringLiteral("未完成") : dateFieldText(row.reviewDate);
    return row;
}
