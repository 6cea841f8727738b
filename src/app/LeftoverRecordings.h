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
    std::unique_ptr<TemporaryFolderClaim> claim;
    JournalRecovery journal;
    // The package the note was last stored in (its file or an autosaved copy); empty: none.
    QString package;
    QDateTime lastChanged;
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
// removed.
struct LeftoverRecordings
{
    static LeftoverRecordings find(const QString &cacheFolder);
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
