#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// corvena-cli run to its end, as a user runs it.
struct CliRun {
    int exitCode = -1; // -1: it did not start, crashed or did not end in time
    QString out, err;
};

// Runs corvena-cli with `args` and `input` on its standard input, in `env`
// (this process's environment by default), waiting without an event loop.
inline CliRun
runCliProgram(const QStringList &args, const QByteArray &input = {},
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CORVENA_CLI), args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
