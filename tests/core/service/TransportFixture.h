#pragma once

#include "SimServer.h"
#include "core/service/HttpTransport.h"

#include <QtTest>
#include <memory>

// A transport of its own before a lenient stand-in (the bodies test the
// transport, not the protocol), and how the transport's tests start an
// exchange and see it end.
struct TransportFixture {
    struct Outcome {
        bool done = false;
        HttpResult result;
    };

    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<HttpTransport> transport;

    bool open()
    {
        server = std::make_unique<sim::SimServer>();
        server->setStrict(false);
        transport = std::make_unique<HttpTransport>();
        return server->start() != 0;
    }

    void close()
    {
        transport.reset();
        server.reset();
    }

    // A POST of `method` to the stand-in, as the client sends one.
    HttpRequest post(const QString &method, const QByteArray &body = "{}") const
    {
        HttpRequest req;
        req.url = (server->baseUrl() + QStringLiteral("WebService.asmx/") + method).toUtf8();
        req.post = true;
        req.body = body;
        req.contentType = "application/json;charset=utf-8";
        return req;
    }

    std::shared_ptr<Outcome> start(const HttpRequest &req, QObject *context = nullptr)
    {
        auto out = std::make_shared<Outcome>();
        transport->start(req, context, [out](const HttpResult &r) {
            QVERIFY2(!out->done, "a callback ran twice");
            out->done = true;
            out->result = r;
        });
        return out;
    }
};
