#pragma once

#include "SimDb.h"
#include "SimServer.h"
#include "core/service/ServiceClient.h"

#include <memory>

// The process's client logged in as the demo account, with the host and
// the session cookie set as the main window sets them.
struct LoggedInClient {
    std::unique_ptr<ServiceClient> client;

    bool logIn(const sim::SimServer &server)
    {
        client = std::make_unique<ServiceClient>();
        serviceClient = client.get();
        serviceBaseUrl = server.baseUrl();
        client->setHost(serviceBaseUrl);
        if (!client->login(sim::SimDb::DemoUser, sim::SimDb::DemoPassword))
            return false;
        sessionCookie = client->loginCookie;
        return true;
    }

    void reset()
    {
        serviceClient = nullptr;
        client.reset();
        serviceBaseUrl.clear();
        sessionCookie.clear();
    }
};
