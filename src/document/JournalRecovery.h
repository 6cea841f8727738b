#pragma once

#include "document/JournalRecords.h"
#include "platform/foundation/Error.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class WrenRecording;

namespace lq {
class TextStorage;
}

// A note's journal that a crash left in its temporary folder, read back: which stored packages
// its changes apply to, and the changes themselves, applied to a note that read that package.
// The file is read record by record, twice, with no more than one record in memory; a record
// that is cut off or damaged ends it, and every complete one before it is kept. So does a record
// past the most a journal holds, and one that makes a stamp no note can hold.
class JournalRecovery
{
public:
    // More than a note's journal ever holds: the journal starts anew long before.
    static constexpr qint64 kMaxRecords = 200000;
    // Reading stops at the record reached after this long, as at a damaged one: the first
    // reading, and the applying.
    static constexpr std::chrono::milliseconds kReadingTimeLimit{500};
    static constexpr std::chrono::milliseconds kTimeLimit{1500};
    // No session lasts longer: a stamp later into its session is none a note holds.
    static constexpr double kLongestSession = 10 * 365.25 * 24 * 3600;

    // nullopt, with the error, when the journal in folder cannot be used at all.
    static std::optional<JournalRecovery> read(const QString &folder, lq::Error *error);

    // Whether anything was recorded after the journal's first start (beyond what a package does
    // not tell of itself) and after the last time undo or redo brought the note back to its
    // base.
    bool hasChanges() const { return m_changes > 0; }
    // Why reading stopped before the end; empty when it did not.
    const QString &damaged() const { return m_damaged; }

    // Picks the start that package, the note's stored package as it is now (empty: none), is, by
    // what it holds (a copy or a renamed package is the same): false, with the error, when the
    // changes belong to no such state of it.
    bool chooseBase(const QString &package, lq::Error *error);
    // What the chosen start's records change, applied to text and recording (which may be
    // replaced by a recording the journal holds, placed as placement tells). Stops at a record
    // that does not fit what it changes, keeping what came before; false, with damaged() telling
    // why, when the journal can no longer be read.
    bool apply(lq::TextStorage &text, std::shared_ptr<WrenRecording> &recording,
               journal::RecordingState *placement, lq::Error *error);

private:
    struct Snapshot
    {
        uint64_t sequence;
        qint64 position;
    };

    explicit JournalRecovery(QString path) : m_path(std::move(path)) {}
    // The place after the last snapshot of this kind the chosen start takes.
    qint64 lastSnapshot(const std::vector<Snapshot> &snapshots) const;
    // The recording as the record of it gives it back; nullptr, with the error, when it cannot.
    static std::shared_ptr<WrenRecording> recordingOf(journal::RecordingState &state,
                                                      WrenRecording &before, lq::Error *error);

    QString m_path;
    std::vector<journal::Base> m_bases;
    std::vector<Snapshot> m_textStates;
    std::vector<Snapshot> m_eventStates;
    qint64 m_end = 0; // where the complete records end
    qint64 m_changes = 0;
    QString m_damaged;
    std::optional<journal::Base> m_base;
};
