#pragma once

// Scripted answers of the three background methods a number task sends, for
// the task and task frame tests.

#include "SimServer.h"
#include "core/settings/ClientSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <deque>

// One method's answers, one per request.
struct Script {
    std::deque<QJsonValue> replies; // member "d"; an empty queue answers "no SMS yet"
    static QJsonValue envelope(int code, const QString &data = {})
    {
        QJsonObject o{{"code", code}};
        if (!data.isNull())
            o.insert("data", data);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
};

// The extraction settings every task test starts from: 3 s polls, automatic
// extraction of digit codes after the default keywords.
inline void defaultTaskSettings(ClientSettings &sys)
{
    sys.setPollInterval(3);
    sys.autoExtractCode = true;
    sys.codeType = 0;
    sys.setKeywordText(QStringLiteral("验证码,校检码,激活码"));
    sys.smartExtraction = false;
}

// The scripts of GetMsg, SendSms and GetSendSmsStat, emptied and served by `server`.
struct TaskScripts {
    Script getMsg, sendSms, sendStat;

    void serveOn(sim::SimServer &server)
    {
        getMsg = {};
        sendSms = {};
        sendStat = {};
        server.addMethod("GetMsg", serve(getMsg));
        server.addMethod("SendSms", serve(sendSms));
        server.addMethod("GetSendSmsStat", serve(sendStat));
    }

private:
    static sim::Method serve(Script &s)
    {
        return [&s](sim::Call &) -> QJsonValue {
            if (s.replies.empty())
                return Script::envelope(1);
            QJsonValue v = s.replies.front();
            s.replies.pop_front();
            return v;
        };
    }
};
