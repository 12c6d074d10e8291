#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/update/InstallJournal.h"
#include <functional>

// The updater's work, without a window: finish or undo an install a crash
// interrupted, read "uplog.txt", wait for the client to end, check the
// package, stage its files and swap them in under a journal (keeping a
// backup of what it replaces and undoing everything on any failure), start
// the client again, and write every step to "update.log".
struct InstallOptions {
    QString appDir;       // the data directory: update.zip, uplog.txt and the log
    QString installDir;   // the program directory, where the client's files are replaced
    QByteArray publicKey; // the trusted key; empty: only a package the user agreed to
    int waitMs = 30000;   // how long the client may take to end
    // Whether a process runs the executable at this path.
    std::function<bool(const QString &exePath)> isRunning;
    // Starts the client with these arguments; false when it could not be started.
    std::function<bool(const QString &exePath, const QStringList &args)> startClient;
    QStringList clientArgs; // the arguments the client ran with
    // How long the updater waits for the new client to confirm its first
    // start; 0: not at all (its next start decides). Meanwhile isRunning
    // tells whether it still runs: ended unconfirmed, it is undone.
    int confirmWaitMs = 0;
    // Called at each step of the swap with its name (tests end the process there).
    std::function<void(const QString &step)> step;
};

struct InstallResult {
    enum class Outcome {
        Installed,   // new files in place, client started
        Refused,     // the package did not verify: nothing changed
        RolledBack,  // installing failed part-way: the old files are back (see detail)
        NotPossible, // nothing changed, the package was not at fault: a local write error,
                     // or an earlier install that could not be finished (see detail)
        NothingToDo, // no hand-over file or no package
    };
    Outcome outcome = Outcome::NothingToDo;
    QString detail;
    bool clientStarted = false;
};

// Runs one update. Never leaves a half-installed client behind.
InstallResult runInstall(const InstallOptions &options);

// Processes of the current user whose executable is exePath.
bool isExecutableRunning(const QString &exePath);

inline constexpr char UpdaterLogName[] = "update.log";
