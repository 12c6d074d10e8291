#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// An install that survives a crash. The updater stages every new file in
// StagingFolderName beside the program, writes the journal, then swaps file
// by file: a hard link of the old file goes to the backup first, then the
// staged file is renamed over it, so each path always holds a whole old or
// a whole new file. The journal says "prepared" while the swap may be under
// way and "swapped" once it is done. Whoever starts next (the updater or
// the client) finishes a swapped install and undoes a prepared one.

inline constexpr char JournalFileName[] = "update-journal.json";
inline constexpr char StagingFolderName[] = ".update-staging";
// Where the updater's own files (up.zip) are staged before they are renamed in.
inline constexpr char UpdaterStagingFolderName[] = ".update-staging-up";
// Folder, in the install directory, that keeps the files the last update replaced.
inline constexpr char BackupFolderName[] = "update-backup";

struct InstallJournal {
    enum class State { Prepared, Swapped };
    struct File {
        QString path;        // relative to the install directory
        bool hadOld = false; // a file was there before (it goes to the backup)
    };
    State state = State::Prepared;
    QList<File> files;

    // The journal in installDir; nothing when there is none (or it cannot be
    // read: then `damaged` is set).
    static std::optional<InstallJournal> read(const QString &installDir, bool *damaged = nullptr);
    // Writes it whole and to disk, replacing the old one.
    bool write(const QString &installDir) const;
    static bool remove(const QString &installDir);
};

struct InstallRecovery {
    enum class Outcome {
        Nothing,    // no unfinished install
        Finished,   // a swapped install: its leftovers removed
        Undone,     // a prepared install: the old files are back
        UndoFailed, // some old file could not be put back (it is in the backup)
        Damaged,    // the journal cannot be read: left as it is
        Busy,       // an updater is installing right now: nothing touched
    };
    Outcome outcome = Outcome::Nothing;
    QString detail;
};

using InstallLog = std::function<void(const QString &line)>;

// Puts back every old file of the journal's list and removes the new ones,
// last first. Each step can be repeated, so a crash in here is undone by
// the next start as well.
InstallRecovery UndoInstall(const QString &installDir, const InstallJournal &journal,
                            const InstallLog &log);
// Finishes or undoes what the journal in installDir says; removes staging
// leftovers.
InstallRecovery RecoverInstall(const QString &installDir, const InstallLog &log = {});
// RecoverInstall for a client starting: only when no updater holds the
// install lock (else Busy), and holding it meanwhile.
InstallRecovery RecoverInstallUnlessBusy(const QString &installDir, const InstallLog &log = {});
// True while installDir holds a journal that is damaged or still open
// ("prepared"): another install on top of it would mix two updates' files.
bool UnfinishedInstallRemains(const QString &installDir);
// fsync of a directory, so renames in it reach the disk.
void SyncDirectory(const QString &dir);
