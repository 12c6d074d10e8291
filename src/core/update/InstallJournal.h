#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class InstallLock;

// An install that survives a crash. The updater stages every new file in
// StagingFolderName beside the program, writes the journal, then swaps file
// by file: a hard link of the old file goes to the backup first, then the
// staged file is renamed over it, so each path always holds a whole old or
// a whole new file. The journal says "prepared" while the swap may be under
// way and "swapped" once it is done. Whoever starts next (the updater or
// the client) undoes a prepared install. A swapped one stays open, with its
// backup, until the new client has started properly once (confirmInstall);
// the new client's first start is counted in the journal, so a start that
// never got that far is seen by the next one and the install is undone.
// An undo of a swapped install first marks the journal "undoing": killed
// part-way, it is finished by whoever starts next, never taken for a start.

inline constexpr char JournalFileName[] = "update-journal.json";
inline constexpr char StagingFolderName[] = ".update-staging";
// Where the updater's own files (up.zip) are staged before they are renamed in.
inline constexpr char UpdaterStagingFolderName[] = ".update-staging-up";
// Folder, in the install directory, that keeps the files the last update replaced.
inline constexpr char BackupFolderName[] = "update-backup";

struct InstallJournal {
    enum class State { Prepared, Swapped, Undoing };
    struct File {
        QString path;        // relative to the install directory
        bool hadOld = false; // a file was there before (it goes to the backup)
    };
    State state = State::Prepared;
    QList<File> files;
    QByteArray sha256; // hex SHA-256 of the package: refused for good when its client fails
    int starts = 0;    // starts of the new client begun since the swap
    QString version;   // the version the package installed; empty: not known

    // The journal in installDir; nothing when there is none (or it cannot be
    // read: then `damaged` is set).
    static std::optional<InstallJournal> read(const QString &installDir, bool *damaged = nullptr);
    // Writes it whole and to disk, replacing the old one.
    bool write(const QString &installDir) const;
    static bool remove(const QString &installDir);
};

struct InstallRecovery {
    enum class Outcome {
        Nothing,     // no unfinished install
        Finished,    // a swapped install: its leftovers removed
        Undone,      // a prepared install: the old files are back
        UndoFailed,  // some old file could not be put back (it is in the backup)
        Damaged,     // the journal cannot be read: left as it is
        Busy,        // an updater is installing right now: nothing touched
        FirstStart,  // a swapped install whose new client starts now: confirm once it runs
        StartFailed, // the new client's earlier start never got through: the old files are back
    };
    Outcome outcome = Outcome::Nothing;
    QString detail;
    QByteArray refusedSha256; // StartFailed: the package whose client failed
    QString refusedVersion;   // StartFailed: its version (what is refused when no hash is known)
    QStringList notRestored;  // UndoFailed: the paths that could not be put back
};

using InstallLog = std::function<void(const QString &line)>;

// Puts back every old file of the journal's list and removes the new ones,
// last first. Each step can be repeated, so a crash in here is undone by
// the next start as well.
InstallRecovery undoInstall(const QString &installDir, const InstallJournal &journal,
                            const InstallLog &log);
// The updater's recovery: undoes a prepared install and a swapped one whose
// new client has begun a start without confirming it; closes a swapped one
// whose client never started; removes staging leftovers.
InstallRecovery recoverInstall(const QString &installDir, const InstallLog &log = {});
// Recovery for a client of runningVersion starting (empty: not known),
// holding the install lock throughout: only when no updater holds it (else
// Busy). A swapped install's first start is counted (FirstStart) and the
// lock stays in `keep` until confirmInstall, so a second instance started
// meanwhile does not take this start for a failed one. An install whose
// starts never confirmed, or whose version is not the one starting, is
// undone (StartFailed).
InstallRecovery recoverInstallUnlessBusy(const QString &installDir, const InstallLog &log = {},
                                         InstallLock *keep = nullptr,
                                         const QString &runningVersion = QString());
// The new client runs: the swapped install is done, its backup goes. Only
// when the journal installed runningVersion (empty: not checked).
bool confirmInstall(const QString &installDir, const QString &runningVersion = QString());
// Undoes a swapped install whose new client failed; the journal is marked
// "undoing" first, and goes with the staging leftovers when everything is
// back. While something cannot be put back, the journal and the backup stay.
InstallRecovery undoFailedStart(const QString &installDir, const InstallJournal &journal,
                                const InstallLog &log);
// True while installDir holds a journal that is damaged or still open
// ("prepared" or "undoing"): another install on top of it would mix two
// updates' files.
bool unfinishedInstallRemains(const QString &installDir);
// Swaps the staged files of the journal's list (staging/PATH) into
// installDir, in order: a second name of each old file (a hard link, else a
// copy) goes to the backup, then the staged file is renamed over it. Each
// folder is synced after its link or rename, so after a power cut no new
// file is on disk without its backup. step gets "kept PATH" and "replaced
// PATH". Empty when done, else what failed (undoInstall takes it back).
QString swapStagedFiles(const QString &installDir, const QString &staging,
                        const InstallJournal &journal,
                        const std::function<void(const QString &step)> &step = {});
// fsync of a directory, so renames in it reach the disk.
void syncDirectory(const QString &dir);
