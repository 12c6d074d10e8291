// The commands that are one request each: login, balance, projects, rent,
// release, blacklist.
#include "CliService.h"

#include "core/service/ServiceClient.h"
#include "core/settings/ClientSettings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Parses, connects and logs in; -1 to go on, else the exit code.
int start(CliService &s, const QStringList &args, const QString &description)
{
    const int parsed = s.parse(args, description);
    if (parsed >= 0)
        return parsed;
    s.connect();
    const int login = s.logIn();
    return login == CliOk ? -1 : login;
}

QJsonObject figures(const UserInfo &u)
{
    return {{QStringLiteral("money"), u.money}, {QStringLiteral("lockmoney"), u.lockMoney}};
}

} // namespace

int runLogin(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("login"), io);
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Account name."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption remember(
        QStringLiteral("remember"),
        QStringLiteral("Remember the password as the client does (in the desktop keyring, else "
                       "obscured in client.cfg); later commands "
                       "then log in by themselves."));
    s.parser().addOptions({user, remember});
    const int parsed =
        s.parse(args, QStringLiteral("Logs in. The password comes from CORVENA_PASSWORD or the "
                                     "first line of standard input, never from an argument."));
    if (parsed >= 0)
        return parsed;
    if (s.parser().value(user).trimmed().isEmpty())
        return s.fail(CliUsage, QStringLiteral("--user NAME is needed"));
    if (!s.parser().positionalArguments().isEmpty())
        return s.fail(CliUsage, QStringLiteral("the password is read from CORVENA_PASSWORD or "
                                               "standard input, not from the arguments"));
    const QString password = s.readPassword();
    if (password.isEmpty())
        return s.fail(CliUsage, QStringLiteral("no password on standard input"));
    s.connect();
    const QString name = s.parser().value(user).trimmed();
    if (!s.client().login(name, password))
        return s.failed();

    // What the login window keeps: the name always, the password only when
    // asked to remember it (in the keyring when there is one).
    const UserInfo before = currentUser;
    currentUser.userName = name;
    currentUser.rememberPassword = s.parser().isSet(remember);
    currentUser.password = currentUser.rememberPassword ? password : QString();
    if (!s.storeLogin(before))
        return s.fail(
            CliUsage,
            QStringLiteral("logged in, but %1 could not be written").arg(clientCfgPath()));
    QJsonObject data{
        {QStringLiteral("user"), name},
        {QStringLiteral("remembered"), currentUser.rememberPassword},
        {QStringLiteral("keyring"), currentUser.rememberPassword && currentUser.passwordInKeyring}};
    // Without --remember: whether a password the keyring held is gone.
    if (!s.parser().isSet(remember))
        data.insert(QStringLiteral("forgotten"), !s.forgetRefused());
    s.print(QStringLiteral("已登录 %1").arg(name), data);
    return CliOk;
}

int runBalance(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("balance"), io);
    if (const int r = start(s, args, QStringLiteral("Prints the account's figures.")); r >= 0)
        return r;
    const UserInfo u = s.client().fetchUserInfo();
    if (u.money.isEmpty())
        return s.failed();
    s.print(QStringLiteral("余额 %1\n冻结 %2\n佣金 %3\n积分 %4")
                .arg(u.money, u.lockMoney, u.commission, u.vipPoints),
            {{QStringLiteral("user"), currentUser.userName},
             {QStringLiteral("money"), u.money},
             {QStringLiteral("lockmoney"), u.lockMoney},
             {QStringLiteral("commission"), u.commission},
             {QStringLiteral("points"), u.vipPoints}});
    return CliOk;
}

int runProjects(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("projects"), io);
    const QCommandLineOption collected(QStringLiteral("collected"),
                                       QStringLiteral("Only the projects collected."));
    const QCommandLineOption search(QStringLiteral("search"),
                                    QStringLiteral("Only projects whose name holds TEXT."),
                                    QStringLiteral("TEXT"));
    s.parser().addOptions({collected, search});
    if (const int r = start(s, args,
                            QStringLiteral("Lists the projects: ID, name, type, price.\n"
                                           "Types: 0 receive, 1 send, 2 both."));
        r >= 0)
        return r;
    ProjectListParams p;
    p.pageNo = QStringLiteral("1");
    p.size = QStringLiteral("1000");
    p.searchText = s.parser().value(search);
    p.listType = s.parser().isSet(collected) ? QStringLiteral("1") : QStringLiteral("0");
    const ListResult<ProjectRecord> list = s.client().fetchProjects(p);
    // An empty list is an answer too; only a reply that could not be read fails.
    if (list.count < 0 || (list.count == 0 && s.client().replyText.isEmpty()))
        return s.failed();
    const QList<ProjectRecord> rows =
        list.count > 0 && list.rows ? *list.rows : QList<ProjectRecord>();
    if (s.json()) {
        QJsonArray items;
        for (const ProjectRecord &r : rows)
            items.append(QJsonObject{{QStringLiteral("pid"), r.projectId},
                                     {QStringLiteral("name"), r.projectName},
                                     {QStringLiteral("type"), r.projectType},
                                     {QStringLiteral("cost"), r.cost},
                                     {QStringLiteral("state"), r.state},
                                     {QStringLiteral("collected"), r.collected}});
        s.print({}, {{QStringLiteral("total"), list.count}, {QStringLiteral("projects"), items}});
    } else {
        QStringList lines;
        for (const ProjectRecord &r : rows)
            lines << QStringLiteral("%1\t%2\t%3\t%4")
                         .arg(r.projectId, r.projectName, r.projectType, r.cost);
        if (!lines.isEmpty())
            s.print(lines.join(u'\n'), {});
    }
    return rows.isEmpty() ? CliNothing : CliOk;
}

int runRent(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("rent"), io);
    const QCommandLineOption pid = projectIdOption();
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("How many numbers (default 1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption province(QStringLiteral("province"), QStringLiteral("Province ID."),
                                      QStringLiteral("ID"));
    const QCommandLineOption city(QStringLiteral("city"), QStringLiteral("City ID."),
                                  QStringLiteral("ID"));
    const QCommandLineOption carrier(
        QStringLiteral("operator"),
        QStringLiteral("Operator: 0 any (default), 1 电信, 2 移动, 3 联通, 4 170 virtual."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption number(QStringLiteral("number"),
                                    QStringLiteral("Rent this number again."), QStringLiteral("N"));
    s.parser().addOptions({pid, count, province, city, carrier, number});
    const int parsed = s.parse(args, QStringLiteral("Rents numbers of a project and prints them, "
                                                    "one a line."));
    if (parsed >= 0)
        return parsed;
    bool countOk = false;
    const int n = s.parser().value(count).toInt(&countOk);
    if (s.parser().value(pid).isEmpty())
        return s.fail(CliUsage, QStringLiteral("--pid P is needed"));
    if (!countOk || n < 1)
        return s.fail(CliUsage, QStringLiteral("--count is a number from 1"));
    s.connect();
    if (const int login = s.logIn(); login != CliOk)
        return login;

    RentParams p;
    p.o = QStringLiteral("0");
    p.pid = s.parser().value(pid);
    p.multiSms = QStringLiteral("0");
    p.number = s.parser().value(number);
    p.operatorIndex = s.parser().value(carrier);
    p.provinceId = s.parser().value(province);
    p.cityId = s.parser().value(city);
    p.areaMode = QStringLiteral("0");
    p.size = QString::number(n);
    const RentResult r = s.client().rentNumbers(p);
    if (!r.rented())
        return s.fail(r.status == RentStatus::NoReply ? CliNetwork : CliRefused, r.error);
    QJsonObject data = {{QStringLiteral("pid"), p.pid},
                        {QStringLiteral("numbers"), QJsonArray::fromStringList(r.numbers)},
                        {QStringLiteral("money"), r.money},
                        {QStringLiteral("lockmoney"), r.lockMoney}};
    s.print(r.numbers.join(u'\n'), data);
    return CliOk;
}

int runRelease(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("release"), io);
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Release every number the account holds."));
    s.parser().addOption(all);
    s.parser().addPositionalArgument(QStringLiteral("NUMBER"), QStringLiteral("The number."));
    const int parsed = s.parse(args, QStringLiteral("Releases a rented number."));
    if (parsed >= 0)
        return parsed;
    const QStringList pos = s.parser().positionalArguments();
    // Releasing everything is asked for by name, never by a forgotten argument.
    if (s.parser().isSet(all) ? !pos.isEmpty() : pos.size() != 1)
        return s.fail(CliUsage, QStringLiteral("give one NUMBER, or --all"));
    s.connect();
    if (const int login = s.logIn(); login != CliOk)
        return login;
    const QString number = pos.value(0);
    const UserInfo r = s.client().releaseNumber(number);
    if (!r.released)
        return s.failed();
    QJsonObject data = figures(r);
    data.insert(QStringLiteral("released"), number.isEmpty() ? QStringLiteral("all") : number);
    s.print(QStringLiteral("释放号码成功！余额 %1，冻结 %2").arg(r.money, r.lockMoney), data);
    return CliOk;
}

int runBlacklist(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("blacklist"), io);
    const QCommandLineOption pid = projectIdOption();
    s.parser().addOption(pid);
    s.parser().addPositionalArgument(QStringLiteral("NUMBER"), QStringLiteral("The number."));
    const int parsed = s.parse(args, QStringLiteral("Puts a number on a project's blacklist."));
    if (parsed >= 0)
        return parsed;
    const QStringList pos = s.parser().positionalArguments();
    if (s.parser().value(pid).isEmpty() || pos.size() != 1)
        return s.fail(CliUsage, QStringLiteral("give --pid P and one NUMBER"));
    s.connect();
    if (const int login = s.logIn(); login != CliOk)
        return login;
    if (!s.client().blacklistNumber(s.parser().value(pid), pos[0]))
        return s.failed();
    s.print(
        QStringLiteral("已加入黑名单：%1").arg(pos[0]),
        {{QStringLiteral("pid"), s.parser().value(pid)}, {QStringLiteral("blacklisted"), pos[0]}});
    return CliOk;
}
