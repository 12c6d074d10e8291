// corvena-sim: the stand-in web service, for the demo and for trying the
// client without an account.
#include "FaultOption.h"
#include "HistorySeed.h"
#include "SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QTextStream>
#include <QUrlQuery>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvena-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in SMS verification-code service"));
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"),
                               QStringLiteral("Port to listen on (0: any free port)."),
                               QStringLiteral("N"), QStringLiteral("8080"));
    QCommandLineOption dataOpt(QStringLiteral("data"),
                               QStringLiteral("Directory for the service's state."),
                               QStringLiteral("DIR"));
    QCommandLineOption delayOpt(
        QStringLiteral("sms-delay"),
        QStringLiteral("Milliseconds until an SMS arrives on a rented number."),
        QStringLiteral("MS"), QString::number(sim::SimServer::DefaultSmsDelayMs));
    QCommandLineOption latencyOpt(
        QStringLiteral("latency"),
        QStringLiteral("Milliseconds every reply is held back, as from a distant service."),
        QStringLiteral("MS"), QStringLiteral("0"));
    QCommandLineOption reviewOpt(
        QStringLiteral("review-after"),
        QStringLiteral("Milliseconds until a project application leaves review (0: never)."),
        QStringLiteral("MS"), QStringLiteral("0"));
    QCommandLineOption outcomeOpt(
        QStringLiteral("review-outcome"),
        QStringLiteral("What a reviewed application becomes: normal or stopped."),
        QStringLiteral("STATE"), QStringLiteral("normal"));
    parser.addOption(reviewOpt);
    parser.addOption(outcomeOpt);
    QCommandLineOption packagesOpt(QStringLiteral("packages"),
                                   QStringLiteral("Folder of the update packages to serve."),
                                   QStringLiteral("DIR"), QStringLiteral(SIM_PACKAGE_DIR));
    QCommandLineOption offerOpt(
        QStringLiteral("offer-update"),
        QStringLiteral("Offer clients of version 1.7 an update to the package --offer-package."));
    QCommandLineOption offerPackageOpt(
        QStringLiteral("offer-package"),
        QStringLiteral("Package offered by --offer-update (a file of --packages)."),
        QStringLiteral("NAME"), QStringLiteral("corvena-next.zip"));
    parser.addOption(packagesOpt);
    parser.addOption(offerOpt);
    parser.addOption(offerPackageOpt);
    parser.addOption(latencyOpt);
    QCommandLineOption faultOpt(
        QStringLiteral("fault"),
        QStringLiteral("A fault for one method, repeatable: METHOD=KIND[,KIND...] with KIND one "
                       "of empty, truncated, nonjson, oversized, drop, hang, dropnext, "
                       "truncatedjson, wrongtypes, status:N, delay:MS, times:N."),
        QStringLiteral("METHOD=KIND"));
    parser.addOption(faultOpt);
    QCommandLineOption strictOpt(
        QStringLiteral("strict"),
        QStringLiteral("Refuse with HTTP 500 (and log) every request that strays from the "
                       "protocol: the path's case, a member missing, misspelled or extra, a "
                       "value that is not a string."));
    QCommandLineOption notLoggedInOpt(
        QStringLiteral("not-logged-in"),
        QStringLiteral("How \"not logged in\" is said: usual (\"0\", the task methods "
                       "{\"code\":-10}), code ({\"code\":-10} everywhere) or zero (\"0\" "
                       "from the task methods too)."),
        QStringLiteral("FORM"), QStringLiteral("usual"));
    QCommandLineOption adminOpt(
        QStringLiteral("admin"),
        QStringLiteral("Serve GET /sim/freeze?name=NAME and /sim/thaw?name=NAME, which freeze "
                       "an account or thaw it at once, sessions included."));
    parser.addOption(strictOpt);
    parser.addOption(notLoggedInOpt);
    parser.addOption(adminOpt);
    parser.addOption(portOpt);
    parser.addOption(dataOpt);
    parser.addOption(delayOpt);
    QCommandLineOption seedHistoryOpt(
        QStringLiteral("seed-history"),
        QStringLiteral("Write N made-up rentals (the positional argument, default 1000) into the "
                       "client's history database FILE and end; the same N, --days and "
                       "--account in the same hour give the same rentals."),
        QStringLiteral("FILE"));
    QCommandLineOption seedDaysOpt(QStringLiteral("days"),
                                   QStringLiteral("With --seed-history: over the last D days."),
                                   QStringLiteral("D"), QStringLiteral("30"));
    QCommandLineOption seedAccountOpt(QStringLiteral("account"),
                                      QStringLiteral("With --seed-history: the account name."),
                                      QStringLiteral("NAME"), QStringLiteral("demo"));
    parser.addOption(seedHistoryOpt);
    parser.addOption(seedDaysOpt);
    parser.addOption(seedAccountOpt);
    parser.addPositionalArgument(QStringLiteral("N"),
                                 QStringLiteral("With --seed-history: how many rentals."), "[N]");
    parser.process(app);

    if (parser.isSet(seedHistoryOpt)) {
        HistorySeed seed;
        bool countOk = true, daysOk = false;
        if (!parser.positionalArguments().isEmpty())
            seed.count = parser.positionalArguments().first().toInt(&countOk);
        seed.days = parser.value(seedDaysOpt).toInt(&daysOk);
        if (!countOk || seed.count < 0 || !daysOk || seed.days < 1 ||
            parser.positionalArguments().size() > 1) {
            QTextStream(stderr) << "corvena-sim: --seed-history FILE [N] [--days D]: N >= 0, "
                                   "D >= 1\n";
            return 2;
        }
        seed.account = parser.value(seedAccountOpt);
        // Up to the start of this hour: never in the future, and a run in the
        // same hour gives the same rentals.
        const qint64 hourMs = 3'600'000;
        seed.endMs = QDateTime::currentMSecsSinceEpoch() / hourMs * hourMs;
        TaskHistory history(parser.value(seedHistoryOpt));
        writeHistory(history, seededHistory(seed));
        history.flush();
        if (const QString damage = history.recoveredFromDamage(); !damage.isEmpty())
            QTextStream(stderr) << damage << "\n";
        QTextStream(stdout) << seed.count << " rentals written to " << parser.value(seedHistoryOpt)
                            << "\n";
        return 0;
    }

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        QTextStream(stderr) << "corvena-sim: bad --port\n";
        return 2;
    }
    const QString dataDir = parser.isSet(dataOpt) ? parser.value(dataOpt) : QString();
    const int smsDelay = parser.value(delayOpt).toInt(&ok);
    if (!ok || smsDelay < 1) {
        QTextStream(stderr) << "corvena-sim: bad --sms-delay\n";
        return 2;
    }

    const int latency = parser.value(latencyOpt).toInt(&ok);
    if (!ok || latency < 0) {
        QTextStream(stderr) << "corvena-sim: bad --latency\n";
        return 2;
    }

    const qint64 reviewAfter = parser.value(reviewOpt).toLongLong(&ok);
    const QString outcome = parser.value(outcomeOpt);
    if (!ok || reviewAfter < 0 ||
        (outcome != QLatin1String("normal") && outcome != QLatin1String("stopped"))) {
        QTextStream(stderr) << "corvena-sim: bad --review-after or --review-outcome\n";
        return 2;
    }

    using Form = sim::SimServer::NotLoggedInForm;
    const QHash<QString, Form> forms = {{QStringLiteral("usual"), Form::Usual},
                                        {QStringLiteral("code"), Form::CodeMinus10},
                                        {QStringLiteral("zero"), Form::BareZero}};
    if (!forms.contains(parser.value(notLoggedInOpt))) {
        QTextStream(stderr) << "corvena-sim: bad --not-logged-in\n";
        return 2;
    }

    QList<sim::FaultOption> faults;
    for (const QString &text : parser.values(faultOpt)) {
        const sim::FaultOption option = sim::FaultOption::parse(text);
        if (!option.ok()) {
            QTextStream(stderr) << "corvena-sim: bad --fault: " << option.error << "\n";
            return 2;
        }
        faults << option;
    }

    sim::SimServer server(dataDir);
    for (const sim::FaultOption &option : faults)
        server.setFault(option.method, option.fault);
    server.setReview(reviewAfter, outcome == QLatin1String("stopped") ? 2 : 1);
    server.setSmsDelayMs(smsDelay);
    server.setLatencyMs(latency);
    server.setStrict(parser.isSet(strictOpt));
    server.setNotLoggedInForm(forms.value(parser.value(notLoggedInOpt)));
    if (parser.isSet(adminOpt))
        server.addGetRoute(
            [&server](const sim::LoggedRequest &req) -> std::optional<sim::GetReply> {
                const bool freeze = req.path == QLatin1String("/sim/freeze");
                if (!freeze && req.path != QLatin1String("/sim/thaw"))
                    return std::nullopt;
                const QString name =
                    QUrlQuery(req.query).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
                if (!server.setAccountFrozen(name, freeze))
                    return sim::GetReply{404, "text/plain; charset=utf-8", "no such account\n"};
                return sim::GetReply{200, "text/plain; charset=utf-8",
                                     (freeze ? "frozen " : "thawed ") + name.toUtf8() + "\n"};
            });
    sim::setPackageDir(server, parser.value(packagesOpt));
    if (parser.isSet(offerOpt))
        sim::offerUpdate(server, {QStringLiteral("1.7"), parser.value(offerPackageOpt),
                                  QStringLiteral("updater-files.zip"), -1});
    if (server.start(quint16(port)) == 0) {
        QTextStream(stderr) << "corvena-sim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "corvena-sim listening on " << server.baseUrl() << "\n"
        << "  host for the client: " << server.host() << "\n"
        << "  state: "
        << (dataDir.isEmpty() ? QStringLiteral("in memory") : QDir(dataDir).absolutePath()) << "\n"
        << "  demo account: " << sim::SimDb::DemoUser << " / " << sim::SimDb::DemoPassword << "\n"
        << "  card merchant: " << sim::SimDb::MerchantUser << " / " << sim::SimDb::MerchantPassword
        << "\n"
        << "  SMS arrive " << smsDelay << " ms after a number is rented\n";
    if (latency > 0)
        out << "  every reply held back " << latency << " ms\n";
    if (server.strict())
        out << "  strict: requests that stray from the protocol get HTTP 500\n";
    if (parser.isSet(adminOpt))
        out << "  admin: GET /sim/freeze?name=NAME, /sim/thaw?name=NAME\n";
    for (const sim::FaultOption &option : faults)
        out << "  fault: " << sim::FaultOption::describe(option.method, option.fault) << "\n";
    if (reviewAfter > 0)
        out << "  project applications become " << outcome << " " << reviewAfter
            << " ms after they are made\n";
    if (parser.isSet(offerOpt))
        out << "  offering clients 1.7 the update " << parser.value(offerPackageOpt) << "\n";
    out.flush();
    return app.exec();
}
