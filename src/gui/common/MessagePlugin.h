#pragma once

#include "MsgDlg.h"
#include "core/settings/AppPaths.h"

#include <QString>
#include <qwindowdefs.h>

class QLibrary;

// Wraps the message plug-in libMsgDlg.so, loaded from the application
// directory. The library stays loaded until the process ends. Without it
// every method does nothing, except that a notice becomes a message box;
// an entry point the library does not export is never called.
class MessagePlugin {
public:
    explicit MessagePlugin(WId owner, const QString &libDir = appDirectory());
    ~MessagePlugin();
    MessagePlugin(const MessagePlugin &) = delete;
    MessagePlugin &operator=(const MessagePlugin &) = delete;

    // Shows message briefly, centred over the owner when centred is set;
    // displayMs is the plug-in's display time (milliseconds).
    void showNotice(const QString &message, int displayMs, bool centred);
    void showGuide(WId target, const QString &message);
    void closeGuide();
    // Shows the page at address (http or https only) covering the window target.
    void showWebPage(WId target, const QString &address);
    // false: the page gives way to what is under it; true: it comes back.
    void setWebPageVisible(bool visible);
    void deleteWebPage();

    bool isLoaded() const { return library != nullptr; }

    QLibrary *library = nullptr; // null when not loaded
    WId owner = 0;               // owner of the notices
    decltype(&::showdlgInfo) showNoticeEntry = nullptr;
    decltype(&::GuideInfo) showGuideEntry = nullptr;
    decltype(&::CloseGuide) closeGuideEntry = nullptr;
    decltype(&::ShowWebUrl) showWebPageEntry = nullptr;
    decltype(&::HideWebUrl) setWebPageVisibleEntry = nullptr;
    decltype(&::DelWebUrl) deleteWebPageEntry = nullptr;
};

// The one instance, made by the main window with its handle as owner.
extern MessagePlugin *messagePlugin;
