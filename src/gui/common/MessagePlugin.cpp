#include "MessagePlugin.h"

#include "MessageBox.h"

#include <QLibrary>

TPlugin *Plugin = nullptr;

namespace {

// The plug-in takes texts in the locale's 8-bit encoding, an empty text as
// a null pointer.
const char *textArg(const QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

template <typename Fn> Fn entry(QLibrary *lib, const char *name)
{
    return reinterpret_cast<Fn>(lib->resolve(name));
}

} // namespace

TPlugin::TPlugin(WId owner, const QString &libDir) : FOwnen(owner)
{
    auto *lib = new QLibrary(AddSlash(libDir) + QStringLiteral("libMsgDlg.so"));
    if (!lib->load()) {
        delete lib;
        return;
    }
    LibHandle = lib;
    ShowdlgInfo = entry<decltype(ShowdlgInfo)>(lib, "showdlgInfo");
    GuideInfo = entry<decltype(GuideInfo)>(lib, "GuideInfo");
    CloseGuide = entry<decltype(CloseGuide)>(lib, "CloseGuide");
    ShowWebUrl = entry<decltype(ShowWebUrl)>(lib, "ShowWebUrl");
    HideWebUrl = entry<decltype(HideWebUrl)>(lib, "HideWebUrl");
    DelWebUrl = entry<decltype(DelWebUrl)>(lib, "DelWebUrl");
}

// The QLibrary object goes but the library stays mapped: its windows may
// still be on screen.
TPlugin::~TPlugin()
{
    delete LibHandle;
}

void TPlugin::FShowdlgInfo(const QString &sinfo, int itime, bool Center)
{
    if (!ShowdlgInfo) {
        ShowMsg(sinfo, QStringLiteral("提示"), MsgKind::Information);
        return;
    }
    MsgBoxHook::record(QStringLiteral("提示"), sinfo);
    const QByteArray text = sinfo.toLocal8Bit();
    ShowdlgInfo(textArg(text), Center, FOwnen, itime);
}

void TPlugin::FGuideInfo(WId OWner, const QString &sinfo)
{
    if (GuideInfo) {
        const QByteArray text = sinfo.toLocal8Bit();
        GuideInfo(OWner, textArg(text));
    }
}

void TPlugin::FCloseGuide()
{
    if (CloseGuide)
        CloseGuide();
}

void TPlugin::FShowWebUrl(WId OWner, const QString &surl)
{
    if (ShowWebUrl) {
        const QByteArray url = surl.toLocal8Bit();
        ShowWebUrl(OWner, textArg(url));
    }
}

void TPlugin::FHideWebUrl(bool b)
{
    if (HideWebUrl)
        HideWebUrl(b);
}

void TPlugin::FDelWebUrl()
{
    if (DelWebUrl)
        DelWebUrl();
}
