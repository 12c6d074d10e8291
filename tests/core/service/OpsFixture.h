#pragma once

// The service client against an in-process stand-in, with the seeded
// accounts to log in as.

#include "SimDb.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "core/service/ServiceClient.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

struct OpsFixture {
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<ServiceClient> client;

    bool startService()
    {
        server = std::make_unique<sim::SimServer>();
        if (server->start() == 0)
            return false;
        client = std::make_unique<ServiceClient>();
        client->setHost(server->baseUrl());
        return true;
    }

    void stopService()
    {
        client.reset();
        server.reset();
    }

    // "" stays logged out; "offline" points the client at a closed port.
    // `freshClient`: log in from a new client, as another user's machine.
    bool logInAs(const QString &who, bool freshClient)
    {
        if (who.isEmpty())
            return true;
        if (who == QLatin1String("offline")) {
            client->setHost(QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort()));
            return true;
        }
        static const QHash<QString, QString> passwords = {
            {sim::SimDb::DemoUser, sim::SimDb::DemoPassword},
            {sim::SimDb::MerchantUser, sim::SimDb::MerchantPassword},
            {sim::SimDb::NewUser, sim::SimDb::NewUserPassword},
        };
        if (freshClient) {
            client = std::make_unique<ServiceClient>();
            client->setHost(server->baseUrl());
        }
        return client->login(who, passwords.value(who));
    }

    // The JSON body of the last request of a method.
    QJsonObject lastBody(const QString &method) const
    {
        const auto log = server->requestsFor(method);
        return log.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(log.last().body).object();
    }
};
