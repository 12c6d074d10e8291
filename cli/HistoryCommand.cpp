// corvena-cli history: the local task history, read without the network.
#include "CliService.h"

#include "core/history/TaskHistory.h"
#include "core/service/ServiceClient.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Columns a terminal gives a character: two for the wide East Asian ones.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        width += c.isLowSurrogate() ? 0 : wide ? 2 : 1;
    }
    return width;
}

// Stored text for one cell of the table a terminal shows. Project names come
// from the service and the file can be written by anything: a control
// character (C0, DEL, C1) could retitle the window, move the cursor or erase
// the rows printed before, and a line end or tab would break the rows. Each
// such character, and any other that is not printable (format characters,
// unpaired surrogates, unassigned code points), becomes U+FFFD.
QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::isPrint(u))
                line += text.mid(i, 2);
            else
                line += QChar::ReplacementCharacter;
            ++i;
        } else if (c == u'\n' || c == u'\r' || c == u'\t') {
            line += u' ';
        } else if (c.isPrint() && !c.isSurrogate()) {
            line += c;
        } else {
            line += QChar::ReplacementCharacter;
        }
    }
    return line;
}

QString outcomeText(HistoryTask::Outcome outcome)
{
    switch (outcome) {
    case HistoryTask::Outcome::CodeShown:
        return QStringLiteral("收到验证码");
    case HistoryTask::Outcome::Released:
        return QStringLiteral("已释放");
    case HistoryTask::Outcome::Blacklisted:
        return QStringLiteral("已拉黑");
    case HistoryTask::Outcome::TimedOut:
        return QStringLiteral("已超时");
    case HistoryTask::Outcome::Open:
        break;
    }
    return QStringLiteral("未结束");
}

QString table(const QList<HistoryTask> &tasks)
{
    QList<QStringList> rows{{QStringLiteral("租用时间"), QStringLiteral("项目ID"),
                             QStringLiteral("项目"), QStringLiteral("地区"),
                             QStringLiteral("运营商"), QStringLiteral("号码"),
                             QStringLiteral("价格"), QStringLiteral("到码(秒)"),
                             QStringLiteral("验证码"), QStringLiteral("结果")}};
    for (const HistoryTask &t : tasks) {
        const QString toSms =
            t.firstSmsAt > 0
                ? QString::number(double(qMax<qint64>(0, t.firstSmsAt - t.rentedAt)) / 1000.0, 'f',
                                  1)
                : QStringLiteral("-");
        rows << QStringList{QDateTime::fromMSecsSinceEpoch(t.rentedAt)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            oneLine(t.pid),
                            oneLine(t.project),
                            t.region.isEmpty() ? QStringLiteral("不限") : oneLine(t.region),
                            t.carrier.isEmpty() ? QStringLiteral("不限") : oneLine(t.carrier),
                            oneLine(t.number),
                            oneLine(t.price),
                            toSms,
                            t.code.isEmpty() ? QStringLiteral("-") : oneLine(t.code),
                            outcomeText(t.outcome)};
    }
    QList<int> widths(rows[0].size(), 0);
    for (const QStringList &row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = qMax(widths[i], displayWidth(row[i]));
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += QString(widths[i] - displayWidth(row[i]) + 2, u' ');
        }
        out += line + u'\n';
    }
    out.chop(1);
    return out;
}

QJsonArray jsonOf(const QList<HistoryTask> &tasks)
{
    const QStringList names = historyFieldNames();
    QJsonArray items;
    for (const HistoryTask &t : tasks) {
        const QStringList fields = historyFields(t);
        QJsonObject item;
        for (qsizetype i = 0; i < names.size(); ++i)
            item.insert(names[i], fields[i]);
        // A time not reached is null rather than "".
        for (const char *time : {"rentedAt", "firstSmsAt", "endedAt"})
            if (item.value(QLatin1String(time)).toString().isEmpty())
                item.insert(QLatin1String(time), QJsonValue::Null);
        items.append(item);
    }
    return items;
}

} // namespace

int runHistory(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("history"), io);
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("Only numbers rented on DATE (YYYY-MM-DD, local "
                                                  "time) or later."),
                                   QStringLiteral("DATE"));
    const QCommandLineOption pid(QStringLiteral("pid"), QStringLiteral("Only this project."),
                                 QStringLiteral("P"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Print CSV (a header row, then one row each)."));
    s.parser().addOptions({since, pid, csv});
    const int parsed = s.parse(
        args, QStringLiteral(
                  "Prints the numbers the client rented on this computer, oldest first, and "
                  "what became of each: its first SMS, its code, and whether it was released, "
                  "blacklisted or its time ran out.\n"
                  "The history is history.sqlite in the client's directory; nothing is asked of "
                  "the service. When client.cfg names an account (the one \"login\" or the "
                  "client logged in last), only that account's numbers are printed; otherwise "
                  "those of every account.\n"
                  "--json prints one JSON array with the fields of the CSV."));
    if (parsed >= 0)
        return parsed;
    if (s.json() && s.parser().isSet(csv))
        return s.fail(CliUsage, QStringLiteral("--csv and --json exclude each other"));
    if (!s.parser().positionalArguments().isEmpty())
        return s.fail(CliUsage, QStringLiteral("unexpected argument \"%1\"")
                                    .arg(s.parser().positionalArguments().first()));
    HistoryFilter filter;
    if (s.parser().isSet(since)) {
        const QString text = s.parser().value(since).trimmed();
        static const QRegularExpression dayPattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!dayPattern.match(text).hasMatch() || !day.isValid())
            return s.fail(
                CliUsage,
                QStringLiteral("--since wants a date as YYYY-MM-DD, not \"%1\"").arg(text));
        filter.from = day.startOfDay().toMSecsSinceEpoch();
    }
    filter.pid = s.parser().value(pid).trimmed();
    // An empty project (a script's unset variable) would print every one.
    if (s.parser().isSet(pid) && filter.pid.isEmpty())
        return s.fail(CliUsage, QStringLiteral("--pid wants a project ID, not an empty text"));
    s.useFiles();
    filter.account = currentUser.userName;

    QList<HistoryTask> tasks;
    // No file yet: nothing rented here, and a look is no reason to make one.
    if (QFileInfo::exists(TaskHistory::defaultPath())) {
        TaskHistory history(TaskHistory::defaultPath());
        if (const QString damage = history.recoveredFromDamage(); !damage.isEmpty())
            s.fail(CliOk, damage);
        // Held locked by another program: that is no empty history.
        if (!history.openedAtStart())
            return s.fail(CliLocal,
                          QStringLiteral("cannot read the history %1 (another program may hold "
                                         "it locked); try again later")
                              .arg(TaskHistory::defaultPath()));
        tasks = history.queryNow(filter);
    }
    if (s.parser().isSet(csv)) {
        io.out << QString::fromUtf8(historyCsv(tasks));
    } else if (s.json()) {
        io.out << QString::fromUtf8(QJsonDocument(jsonOf(tasks)).toJson(QJsonDocument::Compact))
               << '\n';
    } else if (!tasks.isEmpty()) {
        io.out << table(tasks) << '\n';
    }
    io.out.flush();
    return tasks.isEmpty() ? CliNothing : CliOk;
}
