#include "MessagePlugin.h"

#include "MessageBox.h"

#include <QLibrary>

MessagePlugin *messagePlugin = nullptr;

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

MessagePlugin::MessagePlugin(WId owner, const QString &libDir) : owner(owner)
{
    auto *lib = new QLibrary(withTrailingSlash(libDir) + QStringLiteral("libMsgDlg.so"));
    if (!lib->load()) {
        delete lib;
        return;
    }
    library = lib;
    showdlgInfo = entry<decltype(showdlgInfo)>(lib, "showdlgInfo");
    GuideInfo = entry<decltype(GuideInfo)>(lib, "GuideInfo");
    CloseGuide = entry<decltype(CloseGuide)>(lib, "CloseGuide");
    ShowWebUrl = entry<decltype(ShowWebUrl)>(lib, "ShowWebUrl");
    HideWebUrl = entry<decltype(HideWebUrl)>(lib, "HideWebUrl");
    DelWebUrl = entry<decltype(DelWebUrl)>(lib, "DelWebUrl");
}

// The QLibrary object goes but the library stays mapped: its windows may
// still be on screen.
MessagePlugin::~MessagePlugin()
{
    delete library;
}

void MessagePlugin::showNotice(const QString &message, int displayMs, bool centred)
{
    if (!showdlgInfo) {
        showMessageBox(message, QStringLiteral("提示"), MessageKind::Information);
        return;
    }
    MessageBoxHook::record(QStringLiteral("提示"), message);
    const QByteArray text = message.toLocal8Bit();
    showdlgInfo(textArg(text), centred, owner, displayMs);
}

void MessagePlugin::showGuide(WId target, const QString &message)
{
    if (GuideInfo) {
        const QByteArray text = message.toLocal8Bit();
        GuideInfo(target, textArg(text));
    }
}

void MessagePlugin::closeGuide()
{
    if (CloseGuide)
        CloseGuide();
}

void MessagePlugin::showWebPage(WId target, const QString &address)
{
    if (ShowWebUrl) {
        const QByteArray url = address.toLocal8Bit();
        ShowWebUrl(target, textArg(url));
    }
}

void MessagePlugin::setWebPageVisible(bool visible)
{
    if (HideWebUrl)
        HideWebUrl(visible);
}

void MessagePlugin::deleteWebPage()
{
    if (DelWebUrl)
        DelWebUrl();
}
