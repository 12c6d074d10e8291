#pragma once

// The web part of the notice pop-up, in a module of its own
// (libWinPopWeb.so) so that Qt WebEngine is loaded only when the first
// pop-up shows a page. The pop-up opens it with QLibrary.

class QWidget;

extern "C" {
// What the view reports back to its pop-up.
struct NoticePopupWebEvents {
    void *context;
    // The main document has loaded (ok) or failed to load.
    void (*loaded)(void *context, bool ok);
    // The page asked for a new window for this UTF-8 address.
    void (*newWindow)(void *context, const char *url);
};

// A web view filling parent, without scroll bars; null when parent is null.
__attribute__((visibility("default"))) QWidget *winpopweb_create(QWidget *parent,
                                                                 NoticePopupWebEvents events);
// Loads a UTF-8 address into a view made by winpopweb_create.
__attribute__((visibility("default"))) void winpopweb_load(QWidget *view, const char *url);
}
