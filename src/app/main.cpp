// Corvena desktop client: entry point.
#include "service/CodeUntil.h"
#include "service/fmwait.h"
#include "update/CheckHost.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvena"));
    QApplication::setApplicationVersion(QStringLiteral(CORVENA_VERSION));

    installWaitForm();
    CodeClient = new TCode();

    QString hosts = qEnvironmentVariable("CORVENA_HOSTS", QStringLiteral(CORVENA_DEFAULT_HOSTS));
    const QStringList args = app.arguments();
    const qsizetype i = args.indexOf(QStringLiteral("--hosts"));
    if (i >= 0 && i + 1 < args.size())
        hosts = args.at(i + 1);

    QLabel status(QStringLiteral("正在连接服务器..."));
    status.setMinimumWidth(360);
    status.setWindowTitle(QStringLiteral("Corvena V") + QStringLiteral(CORVENA_VERSION));
    status.show();

    auto *check = new TCheckHost(hosts, &app);
    QObject::connect(check, &TCheckHost::finished, &status, [check, &status] {
        const QString hostUrl = QStringLiteral("http://") + check->UseHost + QStringLiteral("/");
        CodeClient->setMHost(hostUrl);
        status.setText(QStringLiteral("服务器: ") + hostUrl);
    });
    return app.exec();
}
