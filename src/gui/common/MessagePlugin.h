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
class TPlugin {
public:
    explicit TPlugin(WId owner, const QString &libDir = GetAppPath());
    ~TPlugin();
    TPlugin(const TPlugin &) = delete;
    TPlugin &operator=(const TPlugin &) = delete;

    // Shows sinfo briefly, centred over the owner when Center is set;
    // itime is the plug-in's display time (milliseconds).
    void FShowdlgInfo(const QString &sinfo, int itime, bool Center);
    void FGuideInfo(WId OWner, const QString &sinfo);
    void FCloseGuide();
    // Shows the page at surl (http or https only) covering the window OWner.
    void FShowWebUrl(WId OWner, const QString &surl);
    // false: the page gives way to what is under it; true: it comes back.
    void FHideWebUrl(bool b);
    void FDelWebUrl();

    bool isLoaded() const { return LibHandle != nullptr; }

    QLibrary *LibHandle = nullptr; // null when not loaded
    WId FOwnen = 0;                // owner of the notices
    decltype(&::showdlgInfo) ShowdlgInfo = nullptr;
    decltype(&::GuideInfo) GuideInfo = nullptr;
    decltype(&::CloseGuide) CloseGuide = nullptr;
    decltype(&::ShowWebUrl) ShowWebUrl = nullptr;
    decltype(&::HideWebUrl) HideWebUrl = nullptr;
    decltype(&::DelWebUrl) DelWebUrl = nullptr;
};

// The one instance, made by the main window with its handle as owner.
extern TPlugin *Plugin;
