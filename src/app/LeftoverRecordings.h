#pragma once

#include "document/JournalRecovery.h"
#include "document/TemporaryFolderClaim.h"
#include "model/ImportedMovie.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Media that a crash left in a note's temporary folder beyond what the note's package holds.
struct LeftoverRecording
{
    // Held until the user has decided, so that no other start offers it meanwhile.
    std::unique_ptr<TemporaryFolderClaim> claim;
    // Each readable, in the order they were recorded.
    std::vector<ImportedMovie> media;
    QDateTime began;
    double length = 0.0; // seconds
    // Why the notes kept with it cannot be given back; empty when there were none.
    QString notesLost;
};

// A note that a crash left with changes no save stored: its journal and media.
struct LeftoverNote
{
    // What the journal's changes apply to, as found now.
    enum class Base {
        AsLeft,  // the package they apply to (none for a new note) is where it was
        Renamed, // it was renamed: a package of its folder is the one they apply to
        Missing, // no package is where the note was stored: it was moved or deleted
        Changed, // the package there is another version of the note, or another note
    };

    std::unique_ptr<TemporaryFolderClaim> claim;
    JournalRecovery journal;
    // The package the note was last stored in (its file or an autosaved copy); empty: none.
    QString package;
    QDateTime lastChanged;
    Base base = Base::AsLeft;
    // Where the package the changes apply to is now (AsLeft and Renamed); empty: none.
    QString storedAt;

    // Whether the note can be given back whole, its changes applied to what they change.
    bool givesBackWhole() const { return base == Base::AsLeft || base == Base::Renamed; }
};

// Changes a crash left that cannot be read back, with nothing that can be played beside them.
struct UnreadableChanges
{
    QString package; // the note's, as for LeftoverNote
    QString reason;
};

// What a start finds in the notes' temporary folders of the cache folder. A folder that a running
// copy holds is left alone; in any other a join of partial files that the crash cut off is
// settled first. One whose journal holds changes, or that holds recorded media beyond its note's
// package, is kept (its movies cut off by the crash repaired) to be offered back; any other is
// removed. A journal's package is known by what it holds, not by its name: when the package is
// not where the note was stored, a renamed one is looked for in the same folder.
struct LeftoverRecordings
{
    // At most this many packages of a folder are looked at for a renamed one.
    static constexpr int kMaxPackagesLookedAt = 500;

    static LeftoverRecordings find(const QString &cacheFolder);
    // The media of folder beyond what package (empty: none) holds, each readable and repaired,
    // in the order they were recorded.
    static LeftoverRecording unsavedRecording(const QString &folder, const QString &package);
    // Removes a temporary folder with everything in it; a failure is logged.
    static void removeFolder(const QString &folder);
    // The folder claim holds is offered for the media it holds beyond package; without any, it
    // is removed, and the notes that could not be read back (notesLost says why) are told lost.
    void offerMedia(std::unique_ptr<TemporaryFolderClaim> &claim, const QString &package,
                    const QString &notesLost);

    std::vector<LeftoverNote> notes;
    std::vector<LeftoverRecording> recordings;
    std::vector<UnreadableChanges> unreadable;
    // The packages named by the folders that running copies hold.
    QStringList packagesInUse;
};
