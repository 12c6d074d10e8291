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
    showNoticeEntry = entry<decltype(showNoticeEntry)>(lib, "showdlgInfo");
    showGuideEntry = entry<decltype(showGuideEntry)>(lib, "GuideInfo");
    closeGuideEntry = entry<decltype(closeGuideEntry)>(lib, "CloseGuide");
    showWebPageEntry = entry<decltype(showWebPageEntry)>(lib, "ShowWebUrl");
    setWebPageVisibleEntry = entry<decltype(setWebPageVisibleEntry)>(lib, "HideWebUrl");
    deleteWebPageEntry = entry<decltype(deleteWebPageEntry)>(lib, "DelWebUrl");
}

// The QLibrary object goes but the library stays mapped: its windows may
// still be on screen.
MessagePlugin::~MessagePlugin()
{
    delete library;
}

void MessagePlugin::showNotice(const QString &message, int displayMs, bool centred)
{
    if (!showNoticeEntry) {
        showMessageBox(message, QStringLiteral("提示"), MessageKind::Information);
        return;
    }
    MessageBoxHook::record(QStringLiteral("提示"), message);
    const QByteArray text = message.toLocal8Bit();
    showNoticeEntry(textArg(text), centred, owner, displayMs);
}

void MessagePlugin::showGuide(WId target, const QString &message)
{
    if (showGuideEntry) {
        const QByteArray text = message.toLocal8Bit();
        showGuideEntry(target, textArg(text));
    }
}

void MessagePlugin::closeGuide()
{
    if (closeGuideEntry)
        closeGuideEntry();
}

void MessagePlugin::showWebPage(WId target, const QString &address)
{
    if (showWebPageEntry) {
        const QByteArray url = address.toLocal8Bit();
        showWebPageEntry(target, textArg(url));
    }
}

void MessagePlugin::setWebPageVisible(bool visible)
{
    if (setWebPageVisibleEntry)
        setWebPageVisibleEntry(visible);
}

void MessagePlugin::deleteWebPage()
{
    if (deleteWebPageEntry)
        deleteWebPageEntry();
}
