#pragma once

// The message plug-in: transient notices, guide tips and an embedded web
// page, loaded by the client at run time from its own directory.
//
// Every export has C linkage so the client can resolve it by name.
// Texts are NUL-terminated 8-bit strings in the locale's encoding (UTF-8 on
// Linux); a null pointer stands for an empty text. Window handles are WId
// values (QWidget::winId()) of widgets in the calling process. All calls
// must come from the GUI thread of a running QApplication; without one they
// do nothing.

#include <cstdint>

#if defined(MSGDLG_BUILD)
#define MSGDLG_EXPORT __attribute__((visibility("default")))
#else
#define MSGDLG_EXPORT
#endif

extern "C" {

// A brief notice that fades away by itself; returns at once.
//  message        the text; nothing is shown when it is null or empty.
//  centreOnOwner  true: centred over the top-level window of ownerHandle when
//                 that window is visible, otherwise over the screen. false:
//                 over the screen.
//  ownerHandle    handle of a widget of the owner window, or 0.
//  displayMs      display time in milliseconds. The notice stays at least 1200 ms
//         and 50 ms longer per character of text, so a copy confirmation
//         (10) is short but seen and an ordinary notice (1000) can be read;
//         at most 10 s. It then fades out over 400 ms. A click dismisses it.
// A new notice replaces one still on screen.
MSGDLG_EXPORT void showdlgInfo(const char *message, bool centreOnOwner, std::uintptr_t ownerHandle,
                               std::int32_t displayMs);

// A tip bubble pointing at the control with handle ownerHandle. It stays until
// CloseGuide, until another GuideInfo replaces it, or until the control is
// hidden or destroyed. An unknown handle or an empty text shows nothing.
MSGDLG_EXPORT void GuideInfo(std::uintptr_t ownerHandle, const char *message);
MSGDLG_EXPORT void CloseGuide();

// A web page covering the window ownerHandle: a child widget that fills it and
// follows its size. Only http and https addresses are opened; anything else
// is ignored. The web engine is loaded on the first call that opens a page
// (from libMsgDlgWeb.so beside this library) and stays loaded. Calling again
// loads the new address into the existing page, moving it when ownerHandle
// changed, and shows it.
MSGDLG_EXPORT void ShowWebUrl(std::uintptr_t ownerHandle, const char *address);
// visible false hides the page (task panels take the window); true shows
// it again. No effect when there is no page.
MSGDLG_EXPORT void HideWebUrl(bool visible);
// Removes the page at once; the web engine itself stays loaded.
MSGDLG_EXPORT void DelWebUrl();

// Names of the widgets the plug-in creates, so a caller can find them.
#define MSGDLG_INFO_NAME "MsgDlgInfo"
#define MSGDLG_GUIDE_NAME "MsgDlgGuide"
#define MSGDLG_WEB_NAME "MsgDlgWeb"
}
