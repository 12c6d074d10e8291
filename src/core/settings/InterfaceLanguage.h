#pragma once

#include <QLocale>

// The interface speaks Chinese whatever the process locale is: dates, Qt's
// own buttons and dialogs follow the interface, not the desktop's language.

// The locale the interface formats dates and times in.
QLocale interfaceLocale();

// Makes the interface's locale the default one and installs Qt's own
// translations for it (Debian qt6-translations-l10n), so Qt's buttons read
// "确定"/"取消". Returns how many catalogues were loaded; call it once,
// after the application object exists.
int useInterfaceLanguage();
