#pragma once

// The plain value records exchanged with the service: parameter records that
// become a request body, row records that a list reply is read into, and the
// small result records. `fields` names each field's JSON key, spelled
// exactly as the service spells it, in the order the fields go on the wire.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <initializer_list>
#include <utility>

// ---- parameter records ----------------------------------------------------

struct RentParams {
    QString o, pid, multiSms, number, operatorIndex, provinceId, cityId, areaMode, size;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("o", s.o);
        v("pid", s.pid);
        v("block", s.multiSms);
        v("mobienum", s.number);
        v("cr", s.operatorIndex);
        v("pr", s.provinceId);
        v("cy", s.cityId);
        v("way", s.areaMode);
        v("size", s.size);
    }
};

struct SmsPollParams {
    QString o, pid, number;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("o", s.o);
        v("pid", s.pid);
        v("mobienum", s.number);
    }
};

struct ProjectListParams {
    QString pageNo, size, searchText, id, listType, projectType, projectMode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("Pno", s.pageNo);
        v("size", s.size);
        v("pname", s.searchText);
        v("id", s.id);
        v("type", s.listType);
        v("protype", s.projectType);
        v("promode", s.projectMode);
    }
};

struct PageQueryParams {
    QString pageNo, size, kind, startTime, endTime, keywords;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("Pno", s.pageNo);
        v("size", s.size);
        v("itype", s.kind);
        v("Time", s.startTime);
        v("endtime", s.endTime);
        v("keywords", s.keywords);
    }
};

struct IntegrationProjectParams {
    QString userId, pid, merchantShare, userPublic, merchantPublic, description;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("UID", s.userId);
        v("pid", s.pid);
        v("kpr", s.merchantShare);
        v("up", s.userPublic);
        v("kp", s.merchantPublic);
        v("ti", s.description);
    }
};

struct ProjectApplicationParams {
    QString projectName, projectAddress, sampleSms, projectInfo, useCount, projectType,
        receivingNumbers, cost;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("pro_name", s.projectName);
        v("pro_address", s.projectAddress);
        v("pro_msg", s.sampleSms);
        v("pro_info", s.projectInfo);
        v("pro_count", s.useCount);
        v("protype", s.projectType);
        v("recvdata", s.receivingNumbers);
        v("cost", s.cost);
    }
};

struct EditIntegrationParams {
    QString integrationId, userKey, merchantKey, userPublic, merchantPublic;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("aid", s.integrationId);
        v("ukey", s.userKey);
        v("kkey", s.merchantKey);
        v("upub", s.userPublic);
        v("kpub", s.merchantPublic);
    }
};

struct RechargeParams {
    QString order, payType, t;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("order", s.order);
        v("paytype", s.payType);
        v("t", s.t);
    }
};

struct TransferParams {
    QString toUsers, amount, safePassword;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("toUsers", s.toUsers);
        v("ToMoney", s.amount);
        v("SafePwd", s.safePassword);
    }
};

struct ChangeUserInfoParams {
    QString qq, email, phone, safePassword, captcha;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("QQ", s.qq);
        v("Email", s.email);
        v("Phone", s.phone);
        v("safepwd", s.safePassword);
        v("imgcode", s.captcha);
    }
};

struct WithdrawalParams {
    QString userName, money, alipayName, safePassword, captcha;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("UserName", s.userName);
        v("Money", s.money);
        v("AlipayName", s.alipayName);
        v("safepwd", s.safePassword);
        v("imgcode", s.captcha);
    }
};

struct RegistrationParams {
    qint32 userType = 0; // 0 ordinary user, 1 code merchant
    QString userName, password, safePassword, email, qq, phone, captcha, uplineId;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("usertype", s.userType);
        v("username", s.userName);
        v("pwd", s.password);
        v("safepwd", s.safePassword);
        v("email", s.email);
        v("qq", s.qq);
        v("phone", s.phone);
        v("regcode", s.captcha);
        v("puid", s.uplineId);
    }
};

// ---- row records ----------------------------------------------------------

struct ProjectRecord {
    QString projectId, projectName, projectType, cost, projectUrl, state, receivingNumbers, info,
        collected;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("PID", s.projectId);
        v("PName", s.projectName);
        v("Protype", s.projectType);
        v("Cost", s.cost);
        v("PUrl", s.projectUrl);
        v("State", s.state);
        v("RecvMob", s.receivingNumbers);
        v("Info", s.info);
        v("IsCollect", s.collected);
    }
};

struct IntegrationRecord {
    QString integrationId, projectId, projectName, userName, cost, merchantPrice, userKey,
        merchantKey, userPublic, merchantPublic, info, isAdd;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("AdjID", s.integrationId);
        v("PID", s.projectId);
        v("PName", s.projectName);
        v("UName", s.userName);
        v("Cost", s.cost);
        v("KPrice", s.merchantPrice);
        v("Ukey", s.userKey);
        v("KKey", s.merchantKey);
        v("UPub", s.userPublic);
        v("KPub", s.merchantPublic);
        v("Info", s.info);
        v("isAdd", s.isAdd);
    }
};

struct AreaRecord {
    QString id, name;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("ID", s.id);
        v("InfoName", s.name);
    }
};

struct MoneyRecord {
    QString recordId, sms, smsProjectName, orderNo, name, money, alipayName, createDate,
        reviewState, reviewDate, credit, addDate, projectName, projectId, number, price, addTime,
        info;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("SID", s.recordId);
        v("SMS", s.sms);
        v("ProName", s.smsProjectName);
        v("OrderNo", s.orderNo);
        v("Name", s.name);
        v("Money", s.money);
        v("AlipayName", s.alipayName);
        v("CreateDate", s.createDate);
        v("aType", s.reviewState);
        v("ExamDate", s.reviewDate);
        v("Credit", s.credit);
        v("AddDate", s.addDate);
        v("PName", s.projectName);
        v("PID", s.projectId);
        v("Mob", s.number);
        v("Price", s.price);
        v("AddTime", s.addTime);
        v("Info", s.info);
    }
};

// ---- result records -------------------------------------------------------

// Result of every list operation. `count` is -1 when no list was read, else
// the reply's "total" (rows of all pages; for areas, the number of rows).
// `rows` points at a list owned by the service client.
template <class Row> struct ListResult {
    qint32 count = -1;
    QList<Row> *rows = nullptr;
};

struct PayInfo {
    bool fetched = false;
    QString alipayAccount, tenpayAccount;
};

// ---- encoding and reading -------------------------------------------------

namespace ServiceRecords {
// Appends one `"key":"value",` member the way request bodies are written.
void appendMember(QString &out, const char *key, const QString &value);
QString finishBody(QString body);
} // namespace ServiceRecords

// A body given member by member, written as recordToJson writes a record:
// {"k1":"v1","k2":"v2"}.
QString membersBody(std::initializer_list<std::pair<const char *, QString>> members);

// The JSON body for a parameter record: every field in declaration order,
// every value a JSON string (numbers too), no spaces, empty fields kept.
template <class R> QString recordToJson(const R &rec)
{
    QString out = QStringLiteral("{\"");
    R::fields(rec, [&out](const char *name, const auto &value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            ServiceRecords::appendMember(out, name, value);
        else
            ServiceRecords::appendMember(out, name, QString::number(value));
    });
    return ServiceRecords::finishBody(out);
}

// Sets every field of the record to the empty text (integers to 0).
template <class R> void resetRecord(R &rec)
{
    R::fields(rec, [](const char *, auto &value) { value = {}; });
}

// "待审核", "已审核", "拒绝" for review states 0, 1 and 2.
QString reviewStateText(qint64 value);

// The milliseconds of a "/Date(n)/" text as decimal text.
QString dateFieldText(const QString &raw);

// One list row read from a reply element: each field from the member of the
// same name (missing members give ""). Review state and dates of money rows
// are converted as the record pages need them.
template <class R> R readRow(const QJsonObject &element);
template <> MoneyRecord readRow<MoneyRecord>(const QJsonObject &element);

// Which shape the nested list text of a reply has.
enum class ListShape { TotalAndData, BareArray };

// Reads a list reply into `list` (emptied first). Returns the ListResult and
// sets `err` to "用户没有登陆！" when the service says nobody is logged in; on
// any other failure `err` is left as the caller set it.
template <class R>
ListResult<R> readListReply(const QString &reply, QList<R> &list, QString &err,
                            ListShape shape = ListShape::TotalAndData);

#include "ServiceRecords.tpp"
