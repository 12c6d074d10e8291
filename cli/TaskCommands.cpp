// The commands that follow a rented number over time, as a task frame does:
// wait-code and send-sms.
#include "CliService.h"

#include "core/service/ServiceClient.h"
#include "core/settings/ClientSettings.h"
#include "core/tasks/CodeRules.h"
#include "core/tasks/NumberTask.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// A poll answer that no amount of waiting changes: the number is not one of
// the account's tasks (-3) or the session is gone (-10).
bool hopeless(qint64 code)
{
    return code == -3 || code == -10;
}

// Common arguments: --pid P and one NUMBER, --timeout S (1..3600).
struct TaskArgs {
    QString pid, number;
    int timeoutSec = 0;
};

int parseTaskArgs(CliService &s, const QCommandLineOption &pid, const QCommandLineOption &timeout,
                  TaskArgs &out)
{
    const QStringList pos = s.parser().positionalArguments();
    out.pid = s.parser().value(pid);
    if (out.pid.isEmpty() || pos.isEmpty())
        return s.fail(CliUsage, QStringLiteral("give --pid P and the NUMBER"));
    out.number = pos[0];
    bool ok = false;
    out.timeoutSec = s.parser().value(timeout).toInt(&ok);
    if (!ok || out.timeoutSec < 1 || out.timeoutSec > 3600)
        return s.fail(CliUsage, QStringLiteral("--timeout is a number of seconds, 1 to 3600"));
    return -1;
}

// One task of the account's, followed until it comes to an end, a request
// gets no reply or the time is up.
struct TaskRun {
    NumberTask task;
    QEventLoop loop;
    int result = CliTimeout;
    QString error;

    explicit TaskRun(const TaskArgs &a)
    {
        task.setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
        task.projectId = a.pid;
        task.setNumber(a.number);
        QObject::connect(&task, &NumberTask::requestFailed, &loop,
                         [this](const QString &, BackgroundRequest::Status) {
                             finish(CliNetwork, DefaultErrText);
                         });
    }
    void finish(int exitCode, const QString &text = {})
    {
        result = exitCode;
        error = text;
        task.setClosing();
        loop.quit();
    }
    int exec(int timeoutSec)
    {
        QTimer::singleShot(timeoutSec * 1000, Qt::PreciseTimer, &loop,
                           [this] { finish(CliTimeout); });
        loop.exec();
        return result;
    }
};

} // namespace

int runWaitCode(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("wait-code"), io);
    const QCommandLineOption pid = projectIdOption();
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait (default 300)."),
                                     QStringLiteral("S"), QStringLiteral("300"));
    const QCommandLineOption smart(QStringLiteral("smart"),
                                   QStringLiteral("Smart extraction, as the setting 智能提取."));
    s.parser().addOptions({pid, timeout, smart});
    s.parser().addPositionalArgument(QStringLiteral("NUMBER"), QStringLiteral("The number."));
    int r = s.parse(args, QStringLiteral("Polls for the SMS of a rented number as the client's "
                                         "task does and prints the SMS and its code.\n"
                                         "Exit 0 with a code, 1 SMS without a code, 3 nothing "
                                         "before the timeout."));
    if (r >= 0)
        return r;
    TaskArgs a;
    if (r = parseTaskArgs(s, pid, timeout, a); r >= 0)
        return r;
    s.connect();
    if (r = s.logIn(); r != CliOk)
        return r;
    // The code is picked out as the client's settings say, --smart on top.
    s.settings().autoExtractCode = true;
    if (s.parser().isSet(smart))
        s.settings().smartExtraction = true;

    TaskRun run(a);
    NumberTask &task = run.task;
    QEventLoop &loop = run.loop;
    auto finish = [&run](int exitCode, const QString &text = {}) { run.finish(exitCode, text); };
    QString sms, code;
    QObject::connect(&task, &NumberTask::smsReceived, &loop, [&](const QString &t) { sms = t; });
    QObject::connect(&task, &NumberTask::codeFound, &loop, [&](const QString &c) { code = c; });
    QObject::connect(&task, &NumberTask::replyHandled, &loop, [&](const QString &) {
        if (!sms.isEmpty())
            finish(code.isEmpty() ? CliNothing : CliOk);
    });
    QObject::connect(&task, &NumberTask::pollAnswered, &loop, [&](qint64 c) {
        if (hopeless(c))
            finish(CliRefused, c == -3 ? QStringLiteral("任务不存在或已超时,请重新获取号码！")
                                       : QStringLiteral("用户还没有登陆，请先登陆！"));
    });
    QObject::connect(&task, &NumberTask::ended, &loop, [&] { finish(CliTimeout); });
    // The first poll goes out at once; the task's own timer paces the rest.
    task.pollNow();
    const int result = run.exec(a.timeoutSec);

    if (result == CliTimeout)
        return s.fail(CliTimeout, QStringLiteral("no SMS within %1 s").arg(a.timeoutSec));
    if (result == CliRefused || result == CliNetwork)
        return s.fail(result, run.error);
    s.print(code.isEmpty() ? sms : sms + u'\n' + code, {{QStringLiteral("number"), a.number},
                                                        {QStringLiteral("pid"), a.pid},
                                                        {QStringLiteral("sms"), sms},
                                                        {QStringLiteral("code"), code}});
    return result;
}

int runSendSms(const QStringList &args, CliIo &io)
{
    CliService s(QStringLiteral("send-sms"), io);
    const QCommandLineOption pid = projectIdOption();
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The receiving number."),
                                QStringLiteral("RECEIVER"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait for delivery (default 120)."),
                                     QStringLiteral("S"), QStringLiteral("120"));
    s.parser().addOptions({pid, to, timeout});
    s.parser().addPositionalArgument(QStringLiteral("NUMBER"),
                                     QStringLiteral("The rented number."));
    s.parser().addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The SMS."));
    int r = s.parse(args, QStringLiteral("Sends an SMS from a rented number and waits until "
                                         "the service says it was delivered."));
    if (r >= 0)
        return r;
    TaskArgs a;
    if (r = parseTaskArgs(s, pid, timeout, a); r >= 0)
        return r;
    const QStringList pos = s.parser().positionalArguments();
    if (pos.size() != 2 || pos[1].isEmpty() || s.parser().value(to).isEmpty())
        return s.fail(CliUsage, QStringLiteral("give --to RECEIVER, the NUMBER and the TEXT"));
    s.connect();
    if (r = s.logIn(); r != CliOk)
        return r;

    TaskRun run(a);
    NumberTask &task = run.task;
    QEventLoop &loop = run.loop;
    auto finish = [&run](int exitCode, const QString &text = {}) { run.finish(exitCode, text); };
    task.setProjectType(1); // no SMS to poll for
    QObject::connect(&task, &NumberTask::tip, &loop, [&](const QString &text, int) {
        // Every answer to the submission but the success is final.
        if (text != QStringLiteral("短信提交成功,正在检测发送状态！"))
            finish(CliRefused, text);
    });
    QObject::connect(&task, &NumberTask::sendStateChanged, &loop,
                     [&](const QString &caption, bool) {
                         if (caption == QStringLiteral("发送成功"))
                             finish(CliOk);
                         else if (caption == QStringLiteral("发送失败！"))
                             finish(CliRefused, caption);
                     });
    task.send(s.parser().value(to), pos[1]);
    const int result = run.exec(a.timeoutSec);

    if (result == CliTimeout)
        return s.fail(CliTimeout, QStringLiteral("not delivered within %1 s").arg(a.timeoutSec));
    if (result != CliOk)
        return s.fail(result, run.error);
    s.print(QStringLiteral("发送成功"), {{QStringLiteral("number"), a.number},
                                         {QStringLiteral("to"), s.parser().value(to)},
                                         {QStringLiteral("delivered"), true}});
    return CliOk;
}
