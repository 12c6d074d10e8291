#pragma once

#include <QString>

// The clipboard as this client fills it. A number, code or SMS copied for
// one account must not be pasted by the user after the next login, while
// what the user copied since is not ours to drop.
namespace OwnClipboard {

// Puts `text` on the clipboard and remembers it as ours.
void put(const QString &text);
// Empties the clipboard if it still holds what put() put there last.
void takeBack();

} // namespace OwnClipboard
