/*
 * Holds a fixed table of request shapes, one entry for each service method, and checks a request
 * against its entry. contracts builds the table on first use, find looks a name up through a hash
 * of pointers into it, and violation compares a path and body with the entry and returns the
 * faults as one text. The table is not changed once built, which keeps the pointers valid. The
 * reply kind is only recorded; violation does not look at it.
 */
#include "MethodContract.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace sim {

namespace {

using R = MethodContract::Reply;
constexpr int Blocking = MethodContract::Blocking;
constexpr int Background = MethodContract::Background;

// The record lists and the integration lists all take one record.
QStringList pagedQuery()
{
    // violation reports each absent member, so a request must carry all six even when some values
    // are blank.
    return {"Pno", "size", "itype", "Time", "endtime", "keywords"};
}

QList<MethodContract> contracts()
{
    // The fields are name, paths, members and reply. Member names are compared with their case,
    // and the spelling differs between entries: CollePro takes "PID" while GetMobileNum takes
    // "pid".
    return {
        // Account. The login goes on the blocking channel, and again from
        // the background when a session is renewed.
        {"CheckLogin", MethodContract::EitherPath, {"name", "pwd", "Sign"}, R::Open},
        {"CheckName", Blocking, {"username"}, R::Open},
        {"UserRegiste",
         Blocking,
         {"usertype", "username", "pwd", "safepwd", "email", "qq", "phone", "regcode", "puid"},
         R::Open},
        {"SendEmail", Background, {"UName", "EMail"}, R::Open},
        // Read from the background too, where the account figures are
        // refreshed without the wait form.
        {"GetUserInfo", MethodContract::EitherPath, {}, R::Nested},
        {"ChangeInfo", Blocking, {"QQ", "Email", "Phone", "safepwd", "imgcode"}, R::Status},
        {"ChangePwd", Blocking, {"NewPwd", "OldPwd"}, R::Status},
        {"Changesp", Blocking, {"NP", "OP"}, R::Status},
        // Funds.
        {"GetPayInfo", Blocking, {"stype"}, R::Nested},
        {"Recharge", Blocking, {"order", "paytype", "t"}, R::Nested},
        {"PayToUsers", Blocking, {"toUsers", "ToMoney", "SafePwd"}, R::Status},
        {"Add_WithDraw",
         Blocking,
         {"UserName", "Money", "AlipayName", "safepwd", "imgcode"},
         R::Status},
        {"AddToCost", Blocking, {"Money"}, R::Status},
        // Also what a task looks its number up in, from the background.
        {"GetMsgRecord", MethodContract::EitherPath, pagedQuery(), R::Nested},
        {"MySpend", Blocking, pagedQuery(), R::Nested},
        {"Deposit", Blocking, pagedQuery(), R::Nested},
        {"CarPer", Blocking, pagedQuery(), R::Nested},
        {"WithDraw", Blocking, pagedQuery(), R::Nested},
        {"GetMyPer", Blocking, pagedQuery(), R::Nested},
        // Numbers and projects.
        {"GetProvince", Blocking, {"Pno"}, R::Nested},
        {"GetCity", Blocking, {"Pno"}, R::Nested},
        {"GetPros_User",
         Blocking,
         {"Pno", "size", "pname", "id", "type", "protype", "promode"},
         R::Nested},
        {"CollePro", Blocking, {"PID"}, R::Status},
        {"DelMyPro", Blocking, {"PID"}, R::Status},
        {"Add_Project",
         Blocking,
         {"pro_name", "pro_address", "pro_msg", "pro_info", "pro_count", "protype", "recvdata",
          "cost"},
         R::Status},
        {"GetMobileNum",
         Blocking,
         {"o", "pid", "block", "mobienum", "cr", "pr", "cy", "way", "size"},
         R::Nested},
        {"DisposeNum", Blocking, {"mobile"}, R::Nested},
        {"BlackList", Blocking, {"PID", "Num"}, R::Status},
        // The task frames' background requests.
        {"GetMsg", Background, {"o", "pid", "mobienum"}, R::Task},
        {"SendSms", Background, {"pid", "mob", "recvmob", "msg"}, R::Task},
        {"GetSendSmsStat", Background, {"pid", "mob"}, R::Task},
        // Dedicated integrations.
        {"Add_AdjPro", Blocking, {"UID", "pid", "kpr", "up", "kp", "ti"}, R::Status},
        {"GetAdjPros", Blocking, pagedQuery(), R::Nested},
        {"GetMyAdj", Blocking, pagedQuery(), R::Nested},
        {"AddPubAdj", Blocking, {"selid"}, R::Status},
        {"DelAdjRecord", Blocking, {"selid"}, R::Status},
        {"EditAdjPro", Blocking, {"aid", "ukey", "kkey", "upub", "kpub"}, R::Status},
        {"DelMyAdj", Blocking, {"selid"}, R::Status},
    };
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

const QList<MethodContract> &MethodContract::all()
{
    static const QList<MethodContract> table = contracts();
    return table;
}

const MethodContract *MethodContract::find(const QString &name)
{
    // Filled through all(), so the table exists before its addresses are taken. The loop variable
    // has to stay a reference; with a copy the stored pointers would dangle.
    static const QHash<QString, const MethodContract *> byName = [] {
        QHash<QString, const MethodContract *> h;
        for (const MethodContract &c : all())
            h.insert(c.name, &c);
        return h;
    }();
    // An unknown name yields a default-constructed pointer, which is nullptr.
    return byName.value(name);
}

QString MethodContract::violation(const QString &path, const QByteArray &body) const
{
    QStringList wrong;
    // `paths` is a bit set, so EitherPath (3) adds both spellings. GetMsg has only the background
    // one, and a POST to /webservice.asmx/GetMsg is reported although just the case differs.
    QStringList spellings;
    if (paths & Blocking)
        spellings << QStringLiteral("/webservice.asmx/") + name;
    if (paths & Background)
        spellings << QStringLiteral("/WebService.asmx/") + name;
    if (!spellings.contains(path))
        wrong << QStringLiteral("path ") + quoted(path) + QStringLiteral(" is not ") +
                     spellings.join(QStringLiteral(" or "));

    // A wrong path does not end the check, so a path fault and a body fault can appear in one
    // text.
    if (members.isEmpty()) {
        if (!body.isEmpty())
            wrong << QStringLiteral("a body where none is sent");
        return wrong.join(QStringLiteral("; "));
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // An empty body fails to parse and ends here too, as there are no members to compare.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        wrong << QStringLiteral("the body is not a JSON object");
        return wrong.join(QStringLiteral("; "));
    }
    const QJsonObject o = doc.object();
    // The value type counts as well as the name: for GetCity {"Pno":"1"} passes, {"Pno":1} does
    // not.
    for (const QString &m : members) {
        const auto it = o.constFind(m);
        if (it == o.constEnd())
            wrong << QStringLiteral("member ") + quoted(m) + QStringLiteral(" missing");
        else if (!it->isString())
            wrong << QStringLiteral("member ") + quoted(m) + QStringLiteral(" is not a string");
    }
    // This pass goes the other way, from body to contract. A misspelt member is thus named twice:
    // CollePro with {"pid":"3"} reports "PID" missing and "pid" not expected.
    const QSet<QString> expected(members.cbegin(), members.cend());
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (!expected.contains(it.key()))
            wrong << QStringLiteral("member ") + quoted(it.key()) + QStringLiteral(" not expected");
    return wrong.join(QStringLiteral("; "));
}

} // namespace sim
