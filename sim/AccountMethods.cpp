// The stand-in's account methods.
#include "SimSupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace sim {

namespace {

// Answers 1 for a login, 0 for an unknown name or a wrong password and -1 for a frozen account.
// The password is compared before the state, so -1 is answered only when the password was right.
QJsonValue checkLogin(Call &c)
{
    const QString name = arg(c, "name");
    const QVariantMap u =
        c.db().row(QStringLiteral("SELECT pwd, state FROM users WHERE name = ?"), {name});
    if (u.isEmpty() || u.value(QStringLiteral("pwd")).toString() != arg(c, "pwd"))
        return 0;
    if (u.value(QStringLiteral("state")).toInt() == 0)
        return -1; // frozen
    // A login gets a new session instead of the one the request came with. The user has to be
    // bound to it here, and the cookie carries its id back to the client.
    const QString sid = c.server.newSession();
    c.server.setSessionUser(sid, name);
    c.setCookies.append(SimServer::sessionCookie(sid));
    return 1;
}

QJsonValue getUserInfo(Call &c)
{
    // Without a login the answer is the text "0", not a number; a user whose row is gone gets an
    // empty object.
    if (c.user.isEmpty())
        return QStringLiteral("0");
    const QVariantMap u =
        c.db().row(QStringLiteral("SELECT * FROM users WHERE name = ?"), {c.user});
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
    // State: 0 frozen, 1 normal, 2 normal but the balance is used up.
    const int state = u.value(QStringLiteral("state")).toInt();
    const bool usedUp = u.value(QStringLiteral("money")).toDouble() <= 0.0;
    // Only a normal account turns into 2: state 1 with a balance of 0 gives 2, while state 0 with
    // the same balance stays 0, so frozen wins over used up.
    o.insert(QStringLiteral("Type"), state == 1 && usedUp ? 2 : state);
    return jsonText(o);
}

// The size test asks for at least one character before the suffix: "a@1" passes with 3, "@1" alone
// fails with 2.
bool validName(const QString &name)
{
    // The client sends the typed name followed by "@1".
    return name.size() > 2 && name.endsWith(QLatin1String("@1"));
}

// A malformed name gets the same 0 as a name already taken; 1 means the name is free.
QJsonValue checkName(Call &c)
{
    const QString name = arg(c, "username");
    if (!validName(name))
        return 0;
    const int n =
        c.db().value(QStringLiteral("SELECT COUNT(*) FROM users WHERE name = ?"), {name}).toInt();
    return n == 0 ? 1 : 0;
}

QJsonValue userRegiste(Call &c)
{
    const QString expected = c.server.sessionCaptcha(c.sessionId);
    const QString given = arg(c, "regcode").trimmed();
    // The client's registration form does not show the captcha row: a visitor
    // who was shown no image registers without one. Once an image was shown,
    // its code is required.
    if (expected.isEmpty() ? !given.isEmpty() : expected.compare(given, Qt::CaseInsensitive) != 0)
        return -4;
    // Cleared before the other fields are checked, so an attempt refused further down has used up
    // its captcha too. Sending the same code again then answers -4, because the session expects
    // none.
    if (!expected.isEmpty())
        c.server.setSessionCaptcha(c.sessionId, {}); // one registration per captcha
    const QString name = arg(c, "username");
    const QString pwd = arg(c, "pwd");
    if (!validName(name) || pwd.isEmpty() || arg(c, "safepwd").isEmpty())
        return 0;
    // Any value but 1, including text that is no number, is stored as 0.
    const int type = arg(c, "usertype").toInt() == 1 ? 1 : 0;
    // An upline that does not exist is simply not recorded.
    QString upline = arg(c, "puid").trimmed();
    if (!upline.isEmpty()) {
        // The name is converted before the lookup, so the value that is checked is also the one
        // stored in puid.
        upline = accountName(upline);
        if (c.db()
                .value(QStringLiteral("SELECT COUNT(*) FROM users WHERE name = ?"), {upline})
                .toInt() == 0)
            upline.clear();
    }
    const bool ok = c.db().exec(
        QStringLiteral("INSERT INTO users (name, pwd, safepwd, email, qq, phone, usertype, puid)"
                       " VALUES (?,?,?,?,?,?,?,?)"),
        {name, pwd, arg(c, "safepwd"), arg(c, "email"), arg(c, "qq"), arg(c, "phone"), type,
         upline});
    // 0 covers a failed insert as well as the refused fields above.
    return ok ? 1 : 0;
}

// A captcha typed into a form is checked only when one was typed: the
// client's forms leave it empty, and the service then does not ask for it.
bool captchaWrong(const Call &c, const char *key)
{
    const QString given = arg(c, key).trimmed();
    if (given.isEmpty())
        return false;
    const QString expected = c.server.sessionCaptcha(c.sessionId);
    // A code typed when the session holds none counts as wrong. The session's code is left in
    // place here, while userRegiste clears it.
    return expected.isEmpty() || expected.compare(given, Qt::CaseInsensitive) != 0;
}

// The first check that fails decides the answer: 0 without a login, -4 for the captcha, -3 for the
// security password, -1 for a malformed field, and 1 once saved.
QJsonValue changeInfo(Call &c)
{
    if (c.user.isEmpty())
        return 0;
    if (captchaWrong(c, "imgcode"))
        return -4;
    const QString safepwd =
        c.db()
            .value(QStringLiteral("SELECT safepwd FROM users WHERE name = ?"), {c.user})
            .toString();
    if (arg(c, "safepwd") != safepwd)
        return -3;
    const QString email = arg(c, "Email").trimmed();
    const QString phone = arg(c, "Phone").trimmed();
    const QString qq = arg(c, "QQ").trimmed();
    // A phone number is a 1 and ten more digits, 11 in all. Both expressions are static, so they
    // are built once.
    static const QRegularExpression phoneRe(QStringLiteral("^1\\d{10}$"));
    static const QRegularExpression qqRe(QStringLiteral("^\\d{5,11}$"));
    // indexOf gives -1 without an "@" and 0 when it comes first, so "below 1" refuses both: "abc"
    // and "@x" fail, "a@x" passes.
    if ((!email.isEmpty() && email.indexOf(QLatin1Char('@')) < 1) ||
        (!phone.isEmpty() && !phoneRe.match(phone).hasMatch()) ||
        (!qq.isEmpty() && !qqRe.match(qq).hasMatch()))
        return -1;
    // All three columns are written each time. An empty field passes the checks above, so leaving
    // one out erases its stored value.
    c.db().exec(QStringLiteral("UPDATE users SET email = ?, phone = ?, qq = ? WHERE name = ?"),
                {email, phone, qq, c.user});
    return 1;
}

// Both password changes answer JSON true, -1 for a wrong old password and
// false for anything else.
QJsonValue changePassword(Call &c, const char *column, const char *newKey, const char *oldKey)
{
    if (c.user.isEmpty())
        return false;
    const QVariantMap u =
        c.db().row(QStringLiteral("SELECT pwd, safepwd FROM users WHERE name = ?"), {c.user});
    // The column name picks the password to compare and later goes into the UPDATE text, as SQL
    // cannot bind a column name. It must therefore stay a constant, as in the two callers below.
    const QString current = u.value(QLatin1String(column)).toString();
    const QString newPwd = arg(c, newKey);
    // Without a security password set yet, only the new one is needed.
    const bool oldNeeded = !(qstrcmp(column, "safepwd") == 0 && current.isEmpty());
    if (oldNeeded && arg(c, oldKey) != current)
        return -1;
    // Lengths of 6 and 20 are both accepted.
    if (newPwd.size() < 6 || newPwd.size() > 20)
        return false;
    // The security password must differ from the login password.
    if (qstrcmp(column, "safepwd") == 0 && newPwd == u.value(QStringLiteral("pwd")).toString())
        return false;
    c.db().exec(QStringLiteral("UPDATE users SET %1 = ? WHERE name = ?").arg(QLatin1String(column)),
                {newPwd, c.user});
    return true;
}

QJsonValue changePwd(Call &c)
{
    return changePassword(c, "pwd", "NewPwd", "OldPwd");
}

QJsonValue changeSafePwd(Call &c)
{
    return changePassword(c, "safepwd", "NP", "OP");
}

// Answers the text "0" for an unknown name, "1" when the address is missing or differs from the
// stored one, and otherwise the stored address. Upper and lower case count as equal in the
// address.
QJsonValue sendEmail(Call &c)
{
    const QString name = arg(c, "UName");
    const QVariantMap u =
        c.db().row(QStringLiteral("SELECT email FROM users WHERE name = ?"), {name});
    if (u.isEmpty())
        return QStringLiteral("0");
    const QString email = u.value(QStringLiteral("email")).toString();
    if (email.isEmpty() || email.compare(arg(c, "EMail").trimmed(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("1");
    // The upper bound is excluded, so the number runs from 100000 to 999999 and has six digits,
    // the shortest length changePassword accepts.
    const QString newPwd = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    c.db().exec(QStringLiteral("UPDATE users SET pwd = ? WHERE name = ?"), {newPwd, name});
    return email;
}

} // namespace

// Ties the method names used in requests to the functions above. The names must stay as they are
// spelled here, "UserRegiste" and "Changesp" included.
void registerAccountMethods(SimServer &server)
{
    server.addMethod(QStringLiteral("CheckLogin"), checkLogin);
    server.addMethod(QStringLiteral("GetUserInfo"), getUserInfo);
    server.addMethod(QStringLiteral("CheckName"), checkName);
    server.addMethod(QStringLiteral("UserRegiste"), userRegiste);
    server.addMethod(QStringLiteral("SendEmail"), sendEmail);
    server.addMethod(QStringLiteral("ChangeInfo"), changeInfo);
    server.addMethod(QStringLiteral("ChangePwd"), changePwd);
    server.addMethod(QStringLiteral("Changesp"), changeSafePwd);
}

} // namespace sim
