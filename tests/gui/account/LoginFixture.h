#pragma once

// Two ways to put the client against an in-process stand-in service, with
// its files in a temporary application directory:
// - SessionFixture: no windows; the process-wide client, host, settings and
//   (after logIn) session that a page needs, so a page is built on its own;
// - LoginFixture: the whole shell, the main window with its login window.

#include "SimServer.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "core/settings/ClientSettings.h"
#include "core/tasks/CodeRules.h"
#include "gui/account/LoginWindow.h"
#include "gui/common/MessageBox.h"
#include "gui/shell/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace fixture {

// A fresh application directory holding `cfg` as client.cfg.
inline bool prepareAppDir(const QTemporaryDir &dir, const QByteArray &cfg)
{
    if (!dir.isValid())
        return false;
    setAppDirectory(dir.path());
    // A test may have left a folder in the file's place to make writing fail.
    const QString path = dir.filePath("client.cfg");
    if (QFileInfo(path).isDir() && !QDir(path).removeRecursively())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(cfg) == cfg.size();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fixture

struct SessionFixture {
    std::unique_ptr<sim::SimServer> server;
    QTemporaryDir appDir;

    // What the main window sets up at start: client, host, settings read
    // from `cfg` ("first=1" keeps the desktop alone).
    bool start(const QByteArray &cfg = "[config]\r\nfirst=1\r\n")
    {
        server = std::make_unique<sim::SimServer>();
        if (!server->start() || !fixture::prepareAppDir(appDir, cfg))
            return false;
        currentUser = UserInfo{};
        MessageBoxHook::clearSeen();
        delete serviceClient;
        serviceClient = new ServiceClient();
        serviceBaseUrl = server->baseUrl();
        serviceClient->setHost(serviceBaseUrl);
        sessionCookie.clear();
        delete clientSettings;
        clientSettings = new ClientSettings();
        loadSettings(clientCfgPath(), currentUser, *clientSettings, {});
        return true;
    }

    // Logs in as the demo account and takes in the account figures, as a
    // login followed by the main window's show does.
    bool logIn()
    {
        if (!serviceClient->login(QString::fromLatin1(sim::SimDb::DemoUser),
                                  QString::fromLatin1(sim::SimDb::DemoPassword)))
            return false;
        sessionCookie = serviceClient->loginCookie;
        currentUser.userName = QString::fromLatin1(sim::SimDb::DemoUser);
        const UserInfo info = serviceClient->fetchUserInfo();
        currentUser.money = info.money;
        currentUser.lockMoney = info.lockMoney;
        currentUser.maxNumbers = info.maxNumbers;
        currentUser.vipLevel = info.vipLevel;
        currentUser.vipPoints = info.vipPoints;
        MessageBoxHook::clearSeen();
        return !info.money.isEmpty();
    }

    void stop()
    {
        delete clientSettings;
        clientSettings = nullptr;
        delete serviceClient;
        serviceClient = nullptr;
        serviceBaseUrl.clear();
        sessionCookie.clear();
        server.reset();
    }

    QByteArray cfgBytes() const { return fixture::fileBytes(appDir.filePath("client.cfg")); }
};

struct LoginFixture {
    std::unique_ptr<sim::SimServer> server;
    QTemporaryDir appDir;
    std::unique_ptr<MainWindow> main;

    // `cfg`: the client.cfg to start with ("first=1" keeps the desktop alone).
    bool start(const QByteArray &cfg = "[config]\r\nfirst=1\r\n", bool waitForHost = true)
    {
        server = std::make_unique<sim::SimServer>();
        if (!server->start() || !fixture::prepareAppDir(appDir, cfg))
            return false;
        currentUser = UserInfo{};
        MessageBoxHook::clearSeen();
        main = std::make_unique<MainWindow>(server->host());
        if (waitForHost && !QTest::qWaitFor([this] { return !main->hostCheck; }, 5000))
            return false;
        return true;
    }

    // A control of the login window by its name.
    template <class T> T *loginControl(const char *name) const
    {
        return main && main->loginWindow ? main->loginWindow->findChild<T *>(QLatin1String(name))
                                         : nullptr;
    }
    // A control of the main window by its name.
    template <class T> T *control(const char *name) const
    {
        return main ? main->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // Logs in as the demo account through the login window and waits until
    // the main window has shown the account figures.
    bool logInAsDemo()
    {
        auto *user = loginControl<QLineEdit>("userEdit");
        auto *pwd = loginControl<QLineEdit>("passwordEdit");
        auto *button = loginControl<QPushButton>("loginButton");
        if (!user || !pwd || !button)
            return false;
        user->setText(QStringLiteral("demo"));
        pwd->setText(QStringLiteral("demo123"));
        QSignalSpy filled(main.get(), &MainWindow::userPanelFilled);
        QTest::mouseClick(button, Qt::LeftButton);
        if (!filled.wait(5000))
            return false;
        MessageBoxHook::clearSeen();
        return true;
    }

    void stop()
    {
        main.reset();
        delete serviceClient;
        serviceClient = nullptr;
        server.reset();
    }

    QByteArray cfgBytes() const { return fixture::fileBytes(appDir.filePath("client.cfg")); }
};
