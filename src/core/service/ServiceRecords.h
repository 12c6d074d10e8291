#pragma once

// The plain value records exchanged with the service: parameter records that
// become a request body, row records that a list reply is read into, and the
// small result records. Field names double as JSON keys, so they are spelled
// exactly as the service spells them, and `fields` lists them in the order
// they go on the wire.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <initializer_list>
#include <utility>

#define CV_F(name) v(#name, s.name)

// ---- parameter records ----------------------------------------------------

struct tGetMobParam {
    QString o, pid, block, mobienum, cr, pr, cy, way, size;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(o);
        CV_F(pid);
        CV_F(block);
        CV_F(mobienum);
        CV_F(cr);
        CV_F(pr);
        CV_F(cy);
        CV_F(way);
        CV_F(size);
    }
};

struct tGetMsgParam {
    QString o, pid, mobienum;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(o);
        CV_F(pid);
        CV_F(mobienum);
    }
};

struct tFavParam {
    // `atype` goes on the wire under the key "type".
    QString Pno, size, pname, id, atype, protype, promode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(Pno);
        CV_F(size);
        CV_F(pname);
        CV_F(id);
        CV_F(atype);
        CV_F(protype);
        CV_F(promode);
    }
};

struct TGetAdjParam {
    QString Pno, size, itype, Time, endtime, keywords;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(Pno);
        CV_F(size);
        CV_F(itype);
        CV_F(Time);
        CV_F(endtime);
        CV_F(keywords);
    }
};

struct TAddMyProParam {
    QString UID, pid, kpr, up, kp, ti;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(UID);
        CV_F(pid);
        CV_F(kpr);
        CV_F(up);
        CV_F(kp);
        CV_F(ti);
    }
};

struct TAddProParam {
    QString pro_name, pro_address, pro_msg, pro_info, pro_count, protype, recvdata, cost;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(pro_name);
        CV_F(pro_address);
        CV_F(pro_msg);
        CV_F(pro_info);
        CV_F(pro_count);
        CV_F(protype);
        CV_F(recvdata);
        CV_F(cost);
    }
};

struct tEditParam {
    QString aid, ukey, kkey, upub, kpub;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(aid);
        CV_F(ukey);
        CV_F(kkey);
        CV_F(upub);
        CV_F(kpub);
    }
};

struct tPayParam {
    QString order, paytype, t;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(order);
        CV_F(paytype);
        CV_F(t);
    }
};

struct tPayUserParam {
    QString toUsers, ToMoney, SafePwd;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(toUsers);
        CV_F(ToMoney);
        CV_F(SafePwd);
    }
};

struct tChangeInfo {
    QString QQ, Email, Phone, safepwd, imgcode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(QQ);
        CV_F(Email);
        CV_F(Phone);
        CV_F(safepwd);
        CV_F(imgcode);
    }
};

struct tGetMoneyInfo {
    QString UserName, Money, AlipayName, safepwd, imgcode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(UserName);
        CV_F(Money);
        CV_F(AlipayName);
        CV_F(safepwd);
        CV_F(imgcode);
    }
};

struct tRegInfo {
    qint32 usertype = 0; // 0 ordinary user, 1 code merchant
    QString username, pwd, safepwd, email, qq, phone, regcode, puid;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(usertype);
        CV_F(username);
        CV_F(pwd);
        CV_F(safepwd);
        CV_F(email);
        CV_F(qq);
        CV_F(phone);
        CV_F(regcode);
        CV_F(puid);
    }
};

// ---- row records ----------------------------------------------------------

struct tProRecord {
    QString PID, PName, Protype, Cost, PUrl, State, RecvMob, Info, IsCollect;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(PID);
        CV_F(PName);
        CV_F(Protype);
        CV_F(Cost);
        CV_F(PUrl);
        CV_F(State);
        CV_F(RecvMob);
        CV_F(Info);
        CV_F(IsCollect);
    }
};

struct TAdjRecord {
    QString AdjID, PID, PName, UName, Cost, KPrice, Ukey, KKey, UPub, KPub, Info, isAdd;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(AdjID);
        CV_F(PID);
        CV_F(PName);
        CV_F(UName);
        CV_F(Cost);
        CV_F(KPrice);
        CV_F(Ukey);
        CV_F(KKey);
        CV_F(UPub);
        CV_F(KPub);
        CV_F(Info);
        CV_F(isAdd);
    }
};

struct TAreaRecord {
    QString ID, InfoName;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(ID);
        CV_F(InfoName);
    }
};

struct TMoneyRecord {
    QString SID, SMS, ProName, OrderNo, Name, Money, AlipayName, CreateDate, aType, ExamDate,
        Credit, AddDate, PName, PID, Mob, Price, AddTime, Info;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        CV_F(SID);
        CV_F(SMS);
        CV_F(ProName);
        CV_F(OrderNo);
        CV_F(Name);
        CV_F(Money);
        CV_F(AlipayName);
        CV_F(CreateDate);
        CV_F(aType);
        CV_F(ExamDate);
        CV_F(Credit);
        CV_F(AddDate);
        CV_F(PName);
        CV_F(PID);
        CV_F(Mob);
        CV_F(Price);
        CV_F(AddTime);
        CV_F(Info);
    }
};

#undef CV_F

// ---- result records -------------------------------------------------------

// Result of every list operation. `Count` is -1 when no list was read, else
// the reply's "total" (rows of all pages; for areas, the number of rows).
// `Data` points at a list owned by the service client.
template <class Row> struct tListRecord {
    qint32 Count = -1;
    QList<Row> *Data = nullptr;
};

struct tPayInfo {
    bool isGet = false;
    QString PayAli, PayQQ;
};

// ---- encoding and reading -------------------------------------------------

namespace CodeRecords {
// Appends one `"key":"value",` member the way request bodies are written.
void appendMember(QString &out, const char *key, const QString &value);
QString finishBody(QString body);
} // namespace CodeRecords

// A body given member by member, written as RecordToJson writes a record:
// {"k1":"v1","k2":"v2"}.
QString MembersBody(std::initializer_list<std::pair<const char *, QString>> members);

// The JSON body for a parameter record: every field in declaration order,
// every value a JSON string (numbers too), no spaces, empty fields kept.
template <class R> QString RecordToJson(const R &rec)
{
    QString out = QStringLiteral("{\"");
    R::fields(rec, [&out](const char *name, const auto &value) {
        const char *key = qstrcmp(name, "atype") == 0 ? "type" : name;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            CodeRecords::appendMember(out, key, value);
        else
            CodeRecords::appendMember(out, key, QString::number(value));
    });
    return CodeRecords::finishBody(out);
}

// Sets every field of the record to the empty text (integers to 0).
template <class R> void ClearRecord(R &rec)
{
    R::fields(rec, [](const char *, auto &value) { value = {}; });
}

// "待审核", "已审核", "拒绝" for review states 0, 1 and 2.
QString GetExamText(qint64 value);

// The milliseconds of a "/Date(n)/" text as decimal text.
QString DateFieldText(const QString &raw);

// One list row read from a reply element: each field from the member of the
// same name (missing members give ""). Review state and dates of money rows
// are converted as the record pages need them.
template <class R> R ReadRow(const QJsonObject &element);
template <> TMoneyRecord ReadRow<TMoneyRecord>(const QJsonObject &element);

// Which shape the nested list text of a reply has.
enum class ListShape { TotalAndData, BareArray };

// Reads a list reply into `list` (emptied first). Returns the tListRecord and
// sets `err` to "用户没有登陆！" when the service says nobody is logged in; on
// any other failure `err` is left as the caller set it.
template <class R>
tListRecord<R> ReadListReply(const QString &reply, QList<R> &list, QString &err,
                             ListShape shape = ListShape::TotalAndData);

#include "ServiceRecords.tpp"
