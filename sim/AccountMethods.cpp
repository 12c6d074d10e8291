// The stand-in's account methods.
#include "SimServer.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace sim {

namespace {

QString arg(const Call &c, const char *key) { return c.args.value(QLatin1String(key)).toVariant().toString(); }

QString money(double v) { return QString::number(v, 'f', 2); }

QJsonValue checkLogin(Call &c)
{
    const QString name = arg(c, "name");
    const QVariantMap u =
        c.db().row(QStringLiteral("SELECT pwd, state FROM users WHERE name = ?"), {name});
    if (u.isEmpty() || u.value(QStringLiteral("pwd")).toString() != arg(c, "pwd"))
        return 0;
    if (u.value(QStringLiteral("state")).toInt() == 0)
        return -1; // frozen
    const QString sid = c.server.newSession();
    c.server.setSessionUser(sid, name);
    c.setCookies.append(SimServer::sessionCookie(sid));
    return 1;
}

QJsonValue getUserInfo(Call &c)
{
    if (c.user.isEmpty())
        return QStringLiteral("0");
    const QVariantMap u = c.db().row(QStringLiteral("SELECT * FROM users WHERE name = ?"), {c.user});
    if (u.isEmpty())
        return QStringLiteral("{}");
    QJsonObject o;
    o.insert(QStringLiteral("Money"), money(u.value(QStringLiteral("money")).toDouble()));
    o.insert(QStringLiteral("LockMoney"), money(u.value(QStringLiteral("lockmoney")).toDouble()));
    o.insert(QStringLiteral("MyLevel"), u.value(QStringLiteral("level")).toString());
    o.insert(QStringLiteral("Point"), u.value(QStringLiteral("point")).toInt());
    o.insert(QStringLiteral("PhoneNum"), u.value(QStringLiteral("phonenum")).toInt());
    o.insert(QStringLiteral("QQ"), u.value(QStringLiteral("qq")).toString());
    o.insert(QStringLiteral("EMail"), u.value(QStringLiteral("email")).toString());
    o.insert(QStringLiteral("Phone"), u.value(QStringLiteral("phone")).toString());
    o.insert(QStringLiteral("KCredit"), money(u.value(QStringLiteral("kcredit")).toDouble()));
    o.insert(QStringLiteral("UserType"), u.value(QStringLiteral("usertype")).toInt());
    o.insert(QStringLiteral("Type"), u.value(QStringLiteral("state")).toInt());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool validName(const QString &name)
{
    // The client sends the typed name followed by "@1".
    return name.size() > 2 && name.endsWith(QLatin1String("@1"));
}

QJsonValue checkName(Call &c)
{
    const QString name = arg(c, "username");
    if (!validName(name))
        return 0;
    const int n = c.db().value(QStringLiteral("SELECT COUNT(*) FROM users WHERE name = ?"), {name}).toInt();
    return n == 0 ? 1 : 0;
}

QJsonValue userRegiste(Call &c)
{
    const QString expected = c.server.sessionCaptcha(c.sessionId);
    const QString given = arg(c, "regcode").trimmed();
    if (c.sessionId.isEmpty() || expected.isEmpty() ||
        expected.compare(given, Qt::CaseInsensitive) != 0)
        return -4;
    c.server.setSessionCaptcha(c.sessionId, {}); // one registration per captcha
    const QString name = arg(c, "username");
    const QString pwd = arg(c, "pwd");
    if (!validName(name) || pwd.isEmpty() || arg(c, "safepwd").isEmpty())
        return 0;
    const int type = arg(c, "usertype").toInt() == 1 ? 1 : 0;
    const bool ok = c.db().exec(
        QStringLiteral("INSERT INTO users (name, pwd, safepwd, email, qq, phone, usertype)"
                       " VALUES (?,?,?,?,?,?,?)"),
        {name, pwd, arg(c, "safepwd"), arg(c, "email"), arg(c, "qq"), arg(c, "phone"), type});
    return ok ? 1 : 0;
}

QJsonValue sendEmail(Call &c)
{
    const QString name = arg(c, "UName");
    const QVariantMap u = c.db().row(QStringLiteral("SELECT email FROM users WHERE name = ?"), {name});
    if (u.isEmpty())
        return QStringLiteral("0");
    const QString email = u.value(QStringLiteral("email")).toString();
    if (email.isEmpty() || email.compare(arg(c, "EMail").trimmed(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("1");
    const QString newPwd = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    c.db().exec(QStringLiteral("UPDATE users SET pwd = ? WHERE name = ?"), {newPwd, name});
    return email;
}

} // namespace

void registerAccountMethods(SimServer &server)
{
    server.addMethod(QStringLiteral("CheckLogin"), checkLogin);
    server.addMethod(QStringLiteral("GetUserInfo"), getUserInfo);
    server.addMethod(QStringLiteral("CheckName"), checkName);
    server.addMethod(QStringLiteral("UserRegiste"), userRegiste);
    server.addMethod(QStringLiteral("SendEmail"), sendEmail);
}

} // namespace sim
