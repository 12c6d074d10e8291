// Template definitions for CodeRecords.h; included from there only.
#pragma once

#include "JsonReader.h"

template <class R> R ReadRow(const QJsonObject &element)
{
    R row;
    R::fields(row, [&element](const char *name, QString &value) {
        value = JsonRead::text(element, QString::fromLatin1(name));
    });
    return row;
}

template <class R>
tListRecord<R> ReadListReply(const QString &reply, QList<R> &list, QString &err, ListShape shape)
{
    tListRecord<R> result;
    list.clear();
    const auto d = JsonRead::replyD(reply);
    if (!d)
        return result;
    const QString dText = JsonRead::text(*d);
    if (dText == QLatin1String("0")) {
        err = QStringLiteral("用户没有登陆！");
        return result;
    }
    QJsonArray rows;
    if (shape == ListShape::BareArray) {
        const auto arr = JsonRead::parseArray(dText);
        if (!arr)
            return result;
        rows = *arr;
        result.Count = qint32(rows.size());
    } else {
        const auto obj = JsonRead::parseObject(dText);
        if (!obj)
            return result;
        result.Count = qint32(JsonRead::integer(*obj, QStringLiteral("total")));
        if (result.Count <= 0)
            return result;
        rows = obj->value(QStringLiteral("data")).toArray();
    }
    list.reserve(rows.size());
    for (const QJsonValue &element : rows)
        list.append(ReadRow<R>(element.toObject()));
    result.Data = &list;
    return result;
}
