// Template definitions for ServiceRecords.h; included from there only.
#pragma once

#include "JsonReader.h"

template <class R> R readRow(const QJsonObject &element)
{
    R row;
    R::fields(row, [&element](const char *name, QString &value) {
        value = JsonReader::text(element, QString::fromLatin1(name));
    });
    return row;
}

template <class R>
ListResult<R> readListReply(const QString &reply, QList<R> &list, QString &err, ListShape shape)
{
    ListResult<R> result;
    list.clear();
    const auto d = JsonReader::replyD(reply);
    if (!d)
        return result;
    const QString dText = JsonReader::text(*d);
    if (dText == QLatin1String("0")) {
        err = QStringLiteral("用户没有登陆！");
        return result;
    }
    QJsonArray rows;
    if (shape == ListShape::BareArray) {
        const auto arr = JsonReader::parseArray(dText);
        if (!arr)
            return result;
        rows = *arr;
        result.count = qint32(rows.size());
    } else {
        const auto obj = JsonReader::parseObject(dText);
        if (!obj)
            return result;
        result.count = qint32(JsonReader::integer(*obj, QStringLiteral("total")));
        if (result.count <= 0)
            return result;
        rows = obj->value(QStringLiteral("data")).toArray();
    }
    list.reserve(rows.size());
    for (const QJsonValue &element : rows)
        list.append(readRow<R>(element.toObject()));
    result.rows = &list;
    return result;
}
