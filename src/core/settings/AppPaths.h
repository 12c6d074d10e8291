#pragma once

#include <QChar>
#include <QString>

// Shared helpers of the application shell that need no window. All run on
// the calling thread.

// Directory of the running executable with a trailing "/", or the directory
// set with setAppDirectory (--appdir / CORVENA_APPDIR), where every file the
// client keeps lives.
QString appDirectory();
// Moves appDirectory to dir; an empty dir returns to the executable's own
// directory.
void setAppDirectory(const QString &dir);
// Where the client keeps its files when no directory is given: beside the
// executable while that directory is writable (a portable copy), otherwise
// (an installed copy) the user's configuration directory (~/.config/Corvena).
QString defaultAppDirectory();
// The same choice for a given executable directory and configuration directory.
QString chooseAppDirectory(const QString &exeDir, const QString &configDir);
// The server hosts to try, '|'-separated: `given` (a command-line option) when
// not null, else the environment's CORVENA_HOSTS, else the built-in list.
QString chooseHosts(const QString &given);
// Makes the directory for the client's files and sets it as the application
// directory: `given` (a command-line option) when not null, else the
// environment's CORVENA_APPDIR; defaultAppDirectory() when that leaves it empty.
void useAppDirectory(const QString &given);
// File name of the running executable, without directory.
QString executableFileName();

// path + "/" when path, trimmed of blanks, is not empty and does not already
// end in "/"; otherwise path unchanged.
QString withTrailingSlash(const QString &path);
// The part before the last c; the whole text when c does not occur.
QString textBeforeLast(const QString &s, QChar c);
// The part after the last c; def when c does not occur.
QString textAfterLast(const QString &s, QChar c, const QString &fallback);

// Sends SIGTERM to every process of the current user, other than this one,
// whose executable file name or full executable path equals exeName
// (compared without case), in order of process id. Returns the result of the
// last termination; false when none matched.
bool terminateProcesses(const QString &exeName);

// Marker that a program compiles in so fileVersion can read its version from
// the file: the prefix followed by "a.b.c.d" and a NUL.
inline constexpr char FileVersionPrefix[] = "CORVENA-FILEVERSION:";
// The version marked in file as "%d.%d.%d.%d" (each part 0..65535);
// "1.0.0.0" when the file cannot be read or holds no marker.
QString fileVersion(const QString &file);
// Size of file in bytes; 0 when it cannot be read or is not a file.
qint64 fileSize(const QString &file);

// A well-known user folder by its Windows name ("Desktop"); empty for a name
// not known here.
QString userFolder(const QString &valueName);
// Writes a desktop entry (freedesktop .desktop file) at linkFile that starts
// target with args in target's directory, named description. Acts only when
// linkFile ends in ".desktop" (any case); returns whether a file was
// written.
bool writeDesktopEntry(const QString &target, const QString &args, const QString &linkFile,
                       const QString &description);
enum class DesktopLink {
    Made,      // the shortcut is on the desktop
    NoDesktop, // the user has no desktop folder: nothing to make
    Failed,    // it could not be written
};
// A shortcut named appName on the user's desktop. An installed copy's
// shortcut is the installed desktop entry; a portable copy gets an entry of
// its own that starts the running executable.
DesktopLink createDesktopShortcut(const QString &appName);
// The same for a given desktop folder, executable and installed entry (which
// need not exist).
DesktopLink makeDesktopShortcut(const QString &desktopFolder, const QString &appName,
                                const QString &exeFile, const QString &installedEntry);

// The name of a project type code: "0" 收短信, "1" 发短信, "2" 收发短信;
// empty for any other code.
QString projectTypeName(const QString &code);
