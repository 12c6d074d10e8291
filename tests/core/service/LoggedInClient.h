#pragma once

#include "SimDb.h"
#include "SimServer.h"
#include "core/service/ServiceClient.h"

#include <memory>

// The process's client logged in as the demo account, with the host and
// the session cookie set as the main window sets them.
struct LoggedInClient {
    std::unique_ptr<TCode> client;

    bool logIn(const sim::SimServer &server)
    {
        client = std::make_unique<TCode>();
        CodeClient = client.get();
        HostUrl = server.baseUrl();
        client->setMHost(HostUrl);
        if (!client->Login(sim::SimDb::DemoUser, sim::SimDb::DemoPassword))
            return false;
        SessionCookie = client->aCookie;
        return true;
    }

    void reset()
    {
        CodeClient = nullptr;
        client.reset();
        HostUrl.clear();
        SessionCookie.clear();
    }
};
