#pragma once

// Scripted answers of the three background methods a number task sends, for
// the task and task frame tests.

#include "SimServer.h"
#include "core/tasks/CodeRules.h"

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
inline void defaultTaskSettings(TSysInfo &sys)
{
    sys.setGetCodeTime(3);
    sys.AutoGetCode = true;
    sys.CodeType = 0;
    sys.setGetKey(QStringLiteral("验证码,校检码,激活码"));
    sys.SmartCode = false;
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
