#pragma once

// Starts the client's main window against an in-process stand-in service,
// with its files in a temporary application directory.

#include "SimServer.h"
#include "account/frmlogin.h"
#include "app/FrmMain.h"
#include "app/Global.h"
#include "app/MsgBox.h"
#include "service/CodeUntil.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct LoginFixture {
    std::unique_ptr<sim::SimServer> server;
    QTemporaryDir appDir;
    std::unique_ptr<TfmMain> main;

    // `cfg`: the client.cfg to start with ("first=1" keeps the desktop alone).
    bool start(const QByteArray &cfg = "[config]\r\nfirst=1\r\n", bool waitForHost = true)
    {
        server = std::make_unique<sim::SimServer>();
        if (!server->start() || !appDir.isValid())
            return false;
        SetAppDir(appDir.path());
        QFile f(appDir.filePath("client.cfg"));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(cfg);
        f.close();
        UserInfo = tUserInfo{};
        MsgBoxHook::clearSeen();
        main = std::make_unique<TfmMain>(server->host());
        if (waitForHost && !QTest::qWaitFor([this] { return !main->objCheckHost; }, 5000))
            return false;
        return true;
    }

    // Logs in as the demo account through the login window and waits until
    // the main window has shown the account figures.
    bool logInAsDemo()
    {
        Tfmlogin *l = main->fmlogin;
        if (!l)
            return false;
        l->edtusers->setText(QStringLiteral("demo"));
        l->edtpwd->setText(QStringLiteral("demo123"));
        QSignalSpy filled(main.get(), &TfmMain::userPanelFilled);
        QTest::mouseClick(l->btnlogin, Qt::LeftButton);
        if (!filled.wait(5000))
            return false;
        MsgBoxHook::clearSeen();
        return true;
    }

    void stop()
    {
        main.reset();
        delete CodeClient;
        CodeClient = nullptr;
        server.reset();
    }

    QByteArray cfgBytes() const
    {
        QFile f(appDir.filePath("client.cfg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
