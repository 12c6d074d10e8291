#include "CliCommand.h"

#include "core/tasks/CodeRules.h"

#include <QCommandLineParser>

// The keywords a new client starts with.
static const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");

int runExtract(const QStringList &args, CliIo &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the verification code that the client would show for an SMS, "
                       "or nothing (exit code 1) when it finds none."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption smart(QStringLiteral("smart"),
                                   QStringLiteral("Smart extraction, as the setting 智能提取."));
    const QCommandLineOption type(
        QStringLiteral("type"), QStringLiteral("Characters of a code: digits (default) or alnum."),
        QStringLiteral("digits|alnum"), QStringLiteral("digits"));
    const QCommandLineOption keys(
        QStringLiteral("keys"),
        QStringLiteral("Keywords, separated by commas (default %1).").arg(DefaultKeys),
        QStringLiteral("K"), DefaultKeys);
    parser.addOptions({help, smart, type, keys});
    parser.addPositionalArgument(QStringLiteral("TEXT"),
                                 QStringLiteral("The SMS; \"-\" reads it from standard input."));
    if (!parser.parse(QStringList{QStringLiteral("corvena-cli extract")} + args)) {
        io.err << "corvena-cli extract: " << parser.errorText() << '\n';
        return CliUsage;
    }
    if (parser.isSet(help)) {
        io.out << commandHelp(parser, QStringLiteral("extract"));
        return CliOk;
    }
    const QString typeName = parser.value(type);
    if (typeName != u"digits" && typeName != u"alnum") {
        io.err << "corvena-cli extract: --type is digits or alnum, not \"" << typeName << "\"\n";
        return CliUsage;
    }
    const QStringList text = parser.positionalArguments();
    if (text.size() != 1) {
        io.err << "corvena-cli extract: give the SMS as one argument (quote it), or \"-\"\n";
        return CliUsage;
    }

    QString sms = text[0];
    if (sms == u"-") {
        sms = QString::fromUtf8(io.in.readAll());
        // The line break that ends the input is not part of the SMS.
        while (sms.endsWith(u'\n') || sms.endsWith(u'\r'))
            sms.chop(1);
    }
    CodeRules settings;
    settings.setKeywordText(parser.value(keys));
    settings.codeType = typeName == u"digits" ? 0 : 1;
    settings.smartExtraction = parser.isSet(smart);
    const QString code = settings.extractCode(sms);
    if (code.isEmpty())
        return CliNothing;
    io.out << code << '\n';
    return CliOk;
}
