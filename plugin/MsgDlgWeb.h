#pragma once

// The web part of the message plug-in, kept in its own module
// (libMsgDlgWeb.so) so that Qt WebEngine is only loaded when a page is
// first shown. libMsgDlg.so opens it with QLibrary and resolves these names.

class QWidget;

extern "C" {
// A new web view as a child of parent, hidden, with objectName
// MSGDLG_WEB_NAME; null when parent is null.
__attribute__((visibility("default"))) QWidget *msgdlgweb_create(QWidget *parent);
// Loads a UTF-8 address into a view made by msgdlgweb_create.
__attribute__((visibility("default"))) void msgdlgweb_load(QWidget *view, const char *url);
}
