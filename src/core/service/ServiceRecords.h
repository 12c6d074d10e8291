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

struct tGetMobParam {
    QString o, pid, block, mobienum, cr, pr, cy, way, size;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("o", s.o);
        v("pid", s.pid);
        v("block", s.block);
        v("mobienum", s.mobienum);
        v("cr", s.cr);
        v("pr", s.pr);
        v("cy", s.cy);
        v("way", s.way);
        v("size", s.size);
    }
};

struct tGetMsgParam {
    QString o, pid, mobienum;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("o", s.o);
        v("pid", s.pid);
        v("mobienum", s.mobienum);
    }
};

struct tFavParam {
    QString Pno, size, pname, id, atype, protype, promode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("Pno", s.Pno);
        v("size", s.size);
        v("pname", s.pname);
        v("id", s.id);
        v("type", s.atype);
        v("protype", s.protype);
        v("promode", s.promode);
    }
};

struct TGetAdjParam {
    QString Pno, size, itype, Time, endtime, keywords;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("Pno", s.Pno);
        v("size", s.size);
        v("itype", s.itype);
        v("Time", s.Time);
        v("endtime", s.endtime);
        v("keywords", s.keywords);
    }
};

struct TAddMyProParam {
    QString UID, pid, kpr, up, kp, ti;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("UID", s.UID);
        v("pid", s.pid);
        v("kpr", s.kpr);
        v("up", s.up);
        v("kp", s.kp);
        v("ti", s.ti);
    }
};

struct TAddProParam {
    QString pro_name, pro_address, pro_msg, pro_info, pro_count, protype, recvdata, cost;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("pro_name", s.pro_name);
        v("pro_address", s.pro_address);
        v("pro_msg", s.pro_msg);
        v("pro_info", s.pro_info);
        v("pro_count", s.pro_count);
        v("protype", s.protype);
        v("recvdata", s.recvdata);
        v("cost", s.cost);
    }
};

struct tEditParam {
    QString aid, ukey, kkey, upub, kpub;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("aid", s.aid);
        v("ukey", s.ukey);
        v("kkey", s.kkey);
        v("upub", s.upub);
        v("kpub", s.kpub);
    }
};

struct tPayParam {
    QString order, paytype, t;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("order", s.order);
        v("paytype", s.paytype);
        v("t", s.t);
    }
};

struct tPayUserParam {
    QString toUsers, ToMoney, SafePwd;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("toUsers", s.toUsers);
        v("ToMoney", s.ToMoney);
        v("SafePwd", s.SafePwd);
    }
};

struct tChangeInfo {
    QString QQ, Email, Phone, safepwd, imgcode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("QQ", s.QQ);
        v("Email", s.Email);
        v("Phone", s.Phone);
        v("safepwd", s.safepwd);
        v("imgcode", s.imgcode);
    }
};

struct tGetMoneyInfo {
    QString UserName, Money, AlipayName, safepwd, imgcode;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("UserName", s.UserName);
        v("Money", s.Money);
        v("AlipayName", s.AlipayName);
        v("safepwd", s.safepwd);
        v("imgcode", s.imgcode);
    }
};

struct tRegInfo {
    qint32 usertype = 0; // 0 ordinary user, 1 code merchant
    QString username, pwd, safepwd, email, qq, phone, regcode, puid;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("usertype", s.usertype);
        v("username", s.username);
        v("pwd", s.pwd);
        v("safepwd", s.safepwd);
        v("email", s.email);
        v("qq", s.qq);
        v("phone", s.phone);
        v("regcode", s.regcode);
        v("puid", s.puid);
    }
};

// ---- row records ----------------------------------------------------------

struct tProRecord {
    QString PID, PName, Protype, Cost, PUrl, State, RecvMob, Info, IsCollect;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("PID", s.PID);
        v("PName", s.PName);
        v("Protype", s.Protype);
        v("Cost", s.Cost);
        v("PUrl", s.PUrl);
        v("State", s.State);
        v("RecvMob", s.RecvMob);
        v("Info", s.Info);
        v("IsCollect", s.IsCollect);
    }
};

struct TAdjRecord {
    QString AdjID, PID, PName, UName, Cost, KPrice, Ukey, KKey, UPub, KPub, Info, isAdd;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("AdjID", s.AdjID);
        v("PID", s.PID);
        v("PName", s.PName);
        v("UName", s.UName);
        v("Cost", s.Cost);
        v("KPrice", s.KPrice);
        v("Ukey", s.Ukey);
        v("KKey", s.KKey);
        v("UPub", s.UPub);
        v("KPub", s.KPub);
        v("Info", s.Info);
        v("isAdd", s.isAdd);
    }
};

struct TAreaRecord {
    QString ID, InfoName;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("ID", s.ID);
        v("InfoName", s.InfoName);
    }
};

struct TMoneyRecord {
    QString SID, SMS, ProName, OrderNo, Name, Money, AlipayName, CreateDate, aType, ExamDate,
        Credit, AddDate, PName, PID, Mob, Price, AddTime, Info;
    template <class S, class V> static void fields(S &s, V &&v)
    {
        v("SID", s.SID);
        v("SMS", s.SMS);
        v("ProName", s.ProName);
        v("OrderNo", s.OrderNo);
        v("Name", s.Name);
        v("Money", s.Money);
        v("AlipayName", s.AlipayName);
        v("CreateDate", s.CreateDate);
        v("aType", s.aType);
        v("ExamDate", s.ExamDate);
        v("Credit", s.Credit);
        v("AddDate", s.AddDate);
        v("PName", s.PName);
        v("PID", s.PID);
        v("Mob", s.Mob);
        v("Price", s.Price);
        v("AddTime", s.AddTime);
        v("Info", s.Info);
    }
};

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
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            CodeRecords::appendMember(out, name, value);
        else
            CodeRecords::appendMember(out, name, QString::number(value));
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
