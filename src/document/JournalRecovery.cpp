/*
 * Replays a note's journal of unsaved changes onto a text storage and a recording. read() skims
 * the journal once: it gathers every base, counts the changes after the latest one, notes where
 * whole-text and whole-stamp snapshots lie, and sets the end of the last complete record.
 * chooseBase() then picks the base that the package on disk now matches. apply() reads the journal
 * again up to that end, applying only the records after the chosen base and starting each kind of
 * state from its latest snapshot. Both passes stop at a time limit or at the first damaged record,
 * and m_damaged keeps the reason.
 */
#include "document/JournalRecovery.h"

#include "document/JournalEvents.h"
#include "document/NoteJournal.h"
#include "document/UndoableTextChanges.h"
#include "model/ModelArchiveClasses.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/text/TextStorage.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <limits>

namespace {

// Translates under the "NoteJournal" context, so these messages share their translations with the
// journal's own.
QString text(const char *sourceText)
{
    return QCoreApplication::translate("NoteJournal", sourceText);
}

// Every recovery failure is reported in the "journal" domain with code 2; only the message tells
// the failures apart.
lq::Error journalError(const QString &message)
{
    return lq::Error(QStringLiteral("journal"), 2, message);
}

// Why a stamp is none a note can hold; empty when it is.
QString stampProblem(const journal::StampFields &stamp, const WrenRecording &recording)
{
    // A key stamp in kEmptySession is an empty entry, so it passes before any of the checks below,
    // whatever its offset.
    if (stamp.type == WrenTimeStampTypeKey && stamp.session == WrenTimeStamp::kEmptySession)
        return {};
    if (stamp.type != WrenTimeStampTypeKey && stamp.type != WrenTimeStampTypeSlide)
        return text("a stamp is of no kind a note holds");
    if (!std::isfinite(stamp.offset))
        return text("a stamp lies at no moment");
    if (stamp.offset < 0.0)
        return text("a stamp lies %1 seconds before its session began").arg(-stamp.offset);
    if (stamp.offset > JournalRecovery::kLongestSession)
        return text("a stamp lies %1 seconds into its session, later than any session lasts")
            .arg(stamp.offset);
    // The session must be one the current recording already has. This is why applying a
    // recording's sessions before later stamps matters.
    if (stamp.session < 0 || stamp.session >= recording.sessionCount())
        return text("a stamp belongs to session %1, which the recording does not have")
            .arg(stamp.session);
    // A slide index above the int32_t maximum, such as 2147483648, is refused here, so it never
    // reaches code that treats slides as signed.
    if (stamp.type == WrenTimeStampTypeSlide &&
        stamp.index > uint32_t(std::numeric_limits<int32_t>::max()))
        return text("a stamp shows slide %1, which no slides file has").arg(stamp.index);
    return {};
}

QString stampsProblem(const std::vector<journal::StampFields> &stamps,
                      const WrenRecording &recording)
{
    for (const journal::StampFields &stamp : stamps) {
        QString problem = stampProblem(stamp, recording);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

// Only the three kinds that carry stamps are checked; any other record yields no problem.
QString stampsProblem(const journal::Record &record, const WrenRecording &recording)
{
    if (const auto *change = std::get_if<journal::CharactersReplaced>(&record))
        return stampsProblem(change->entries, recording);
    if (const auto *change = std::get_if<journal::EventInserted>(&record))
        return stampProblem(change->stamp, recording);
    if (const auto *state = std::get_if<journal::EventsState>(&record))
        return stampsProblem(state->stamps, recording);
    return {};
}

// "Parts" are a recording state without stamps. Its archive leaves the stamps to the records
// before it.
bool isParts(const journal::Record &record)
{
    const auto *recording = std::get_if<journal::RecordingState>(&record);
    return recording && !recording->withStamps;
}

bool isTextRecord(const journal::Record &record)
{
    return std::holds_alternative<journal::TextChange>(record) ||
           std::holds_alternative<journal::TextState>(record);
}

// Whether record holds every stamp: the records of stamps before it are in it.
bool holdsEveryStamp(const journal::Record &record)
{
    const auto *recording = std::get_if<journal::RecordingState>(&record);
    return std::holds_alternative<journal::EventsState>(record) ||
           (recording && recording->withStamps);
}

} // namespace

// Skims the journal in order; the deadline and the kMaxRecords cap both end the pass early, and
// they leave out every record from the byte where reading stopped.
std::optional<JournalRecovery> JournalRecovery::read(const QString &folder, lq::Error *error)
{
    JournalRecovery recovery(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
    std::optional<journal::Reader> reader = journal::Reader::open(recovery.m_path, error);
    if (!reader)
        return std::nullopt;
    // The deadline is checked only while bytes remain, so a file read to its end is never reported
    // as cut short.
    const auto deadline = std::chrono::steady_clock::now() + kReadingTimeLimit;
    QString stopped;
    qint64 records = 0;
    bool previousWasBase = false;
    while (true) {
        const qint64 position = reader->position();
        if (!reader->atEnd() && std::chrono::steady_clock::now() > deadline) {
            stopped = text("Reading the record of unsaved changes back would take too long: "
                           "the changes from byte %1 on are left out.")
                          .arg(position);
            break;
        }
        std::optional<journal::Entry> entry = reader->next(journal::Reader::Reading::Skim);
        if (!entry)
            break;
        if (++records > kMaxRecords) {
            stopped = text("The record of unsaved changes holds more than %1 changes, more than "
                           "any note makes: the changes from byte %2 on are left out.")
                          .arg(kMaxRecords)
                          .arg(position);
            break;
        }
        // followsBase must come from the previous record, so the flag is saved before it is
        // overwritten with this record's kind.
        const bool followsBase = previousWasBase;
        previousWasBase = std::holds_alternative<journal::Base>(entry->record);
        if (auto *base = std::get_if<journal::Base>(&entry->record)) {
            recovery.m_bases.push_back(std::move(*base));
        } else if (recovery.m_bases.empty()) {
            break; // every journal starts with its base
        } else if (const auto *mark = std::get_if<journal::AsStored>(&entry->record)) {
            // Undo or redo came back to the base: the changes before change nothing.
            if (mark->base == recovery.m_bases.back().covered)
                recovery.m_changes = 0;
        } else {
            // The recording's parts right after a base tell what the package does not (where
            // its media lie, which session records): no change of it.
            if (!(followsBase && isParts(entry->record)))
                ++recovery.m_changes;
            if (std::holds_alternative<journal::TextState>(entry->record))
                recovery.m_textStates.push_back({entry->sequence, position});
            else if (holdsEveryStamp(entry->record))
                recovery.m_eventStates.push_back({entry->sequence, position});
        }
        // m_end moves only past records that were handled. apply() reads up to here and no
        // further, so it never reaches the record where this pass stopped.
        recovery.m_end = reader->position();
    }
    // A limit reached by this pass takes the place of the reader's own damage reason.
    recovery.m_damaged = stopped.isEmpty() ? reader->damaged() : stopped;
    // With no base nothing can be placed. This covers a damaged first record, and a first record
    // that is not a base, which ends the loop before any base is kept.
    if (recovery.m_bases.empty()) {
        lq::setError(error, journalError(text("The record of unsaved changes is damaged at its "
                                              "start.")));
        return std::nullopt;
    }
    return recovery;
}
// Searches from the newest base backward. A new note (empty package) matches only a base with an
// empty package; a stored one matches only when its current identity equals the base's. If the
// package's identity cannot be read, no stored base matches.
bool JournalRecovery::chooseBase(const QString &package, lq::Error *error)
{
    const std::optional<journal::PackageIdentity> identity =
        package.isEmpty() ? std::nullopt : journal::PackageIdentity::of(package);
    // The latest start that the note now is, wherever it lies now; a save that took the stored
    // package's place left one after the first.
    for (auto base = m_bases.rbegin(); base != m_bases.rend(); ++base) {
        const bool matches =
            base->package.isEmpty() ? package.isEmpty() : identity && base->identity == *identity;
        if (matches) {
            m_base = *base;
            return true;
        }
    }
    lq::setError(error,
                 journalError(text("The unsaved changes belong to another version of the note, "
                                   "which was saved or changed since.")));
    return false;
}

// Returns the position of the latest snapshot made after the base, or 0 when none was. For
// example, with covered 5 and snapshots at sequences 3, 7 and 9 (bytes 100, 400, 900), the result
// is 900. Because 0 is the result when there is none, no record is ever skipped in that case.
qint64 JournalRecovery::lastSnapshot(const std::vector<Snapshot> &snapshots) const
{
    qint64 last = 0;
    for (const Snapshot &snapshot : snapshots) {
        if (snapshot.sequence > m_base->covered)
            last = snapshot.position;
    }
    return last;
}

// Decodes a recording state into a new recording. Parts take their stamps from before, the
// recording that the earlier records built.
std::shared_ptr<WrenRecording> JournalRecovery::recordingOf(journal::RecordingState &state,
                                                            WrenRecording &before, lq::Error *error)
{
    std::shared_ptr<WrenRecording> decoded = lq::KeyedUnarchiver::unarchiveObject<WrenRecording>(
        state.archive, registerModelArchiveClasses(), error,
        WrenEvents::decodingContext(state.characterCount));
    // The archive bytes are dropped once decoded, so they are not kept alive in the placement that
    // apply() moves the state into.
    state.archive.clear();
    if (!decoded)
        return nullptr;
    if (!state.withStamps)
        decoded->takeStampsFrom(before);
    // The per-character list has as many entries as the note's had: it may end in empty ones,
    // and a package holds none beyond the last stamp.
    WrenEvents &events = decoded->events();
    events.extendCharactersTo(state.characterCount);
    // After extendCharactersTo, trailing empty entries beyond characterCount are removed. For
    // example, with characterCount 10 and a decoded list of 12 whose last two entries are empty,
    // the list ends at 10. A non-empty entry stops the trimming.
    while (events.keyEvents().size() > state.characterCount && events.keyEvents().back()->isEmpty())
        events.removeEventForCharacter(uint32_t(events.keyEvents().size() - 1));
    return decoded;
}

// Returns false only when the journal cannot be reopened or no base was chosen. A stop partway
// through still returns true: the records before it stay applied, and m_damaged says why the rest
// were not.
bool JournalRecovery::apply(lq::TextStorage &textStorage, std::shared_ptr<WrenRecording> &recording,
                            journal::RecordingState *placement, lq::Error *error)
{
    std::optional<journal::Reader> reader = journal::Reader::open(m_path, error);
    // When open() failed, its own error message is kept as the reason; otherwise a generic one is
    // used.
    if (!reader || !m_base) {
        m_damaged = !reader && error && !error->localizedDescription().isEmpty()
                        ? error->localizedDescription()
                        : text("The changes can no longer be read.");
        return false;
    }
    // Text and stamps each restart from their own latest snapshot, because one snapshot does not
    // hold the other kind.
    const qint64 textFrom = lastSnapshot(m_textStates);
    const qint64 eventsFrom = lastSnapshot(m_eventStates);
    const lq::DeliberateTextChange change;
    // The undo manager is detached for the whole replay and put back after the loop, on every path
    // that enters it.
    lq::UndoManager *undoManager = recording->events().um();
    recording->events().setUm(nullptr);
    // The changes were made to every character's entry, as the note had them.
    recording->events().extendCharactersTo(uint32_t(textStorage.length()));
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    // A change of the stamps names no character past the longest the text has been.
    qsizetype longestText = textStorage.length();
    // Logs the byte where application stopped, and records the reason for the caller.
    const auto stop = [&](const QString &reason) {
        lq::log(QStringLiteral("The journal %1 was applied up to byte %2: %3\n")
                    .arg(m_path)
                    .arg(reader->position())
                    .arg(reason));
        m_damaged = reason;
    };
    while (reader->position() < m_end) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop(text("Reading the rest back would take too long: the changes from byte %1 on "
                      "are left out.")
                     .arg(reader->position()));
            break;
        }
        const qint64 position = reader->position();
        std::optional<journal::Entry> entry = reader->next();
        if (!entry) {
            stop(reader->damaged());
            break;
        }
        // Records the base already holds, bases themselves and as-stored marks change nothing at
        // this stage; read() already used the marks to count changes.
        if (entry->sequence <= m_base->covered ||
            std::holds_alternative<journal::Base>(entry->record) ||
            std::holds_alternative<journal::AsStored>(entry->record))
            continue;
        // The recording's sessions without its stamps are never passed over: stamps after them
        // may be made in their sessions.
        const journal::Record &record = entry->record;
        // Text records before textFrom, and stamp records or full stamp snapshots before
        // eventsFrom, are superseded by a later snapshot. A record of another kind is always
        // applied.
        const bool passedOver = isTextRecord(record) ? position < textFrom
                                : journal::isEventRecord(record) || holdsEveryStamp(record)
                                    ? position < eventsFrom
                                    : false;
        if (passedOver)
            continue;
        if (auto *state = std::get_if<journal::TextState>(&entry->record)) {
            textStorage.setAttributedString(state->text);
            longestText = std::max(longestText, textStorage.length());
        } else if (auto *changed = std::get_if<journal::TextChange>(&entry->record)) {
            // The sum is taken in 64 bits, so a location near the uint32_t maximum plus oldLength
            // cannot wrap around to a small, valid-looking end.
            if (qint64(changed->location) + changed->oldLength > textStorage.length()) {
                stop(text("A change of the text lies beyond its end."));
                break;
            }
            textStorage.replaceCharacters({changed->location, changed->oldLength}, changed->text);
            longestText = std::max(longestText, textStorage.length());
        } else if (auto *state = std::get_if<journal::RecordingState>(&entry->record)) {
            lq::Error cause;
            std::shared_ptr<WrenRecording> decoded = recordingOf(*state, *recording, &cause);
            if (!decoded) {
                stop(cause.localizedDescription());
                break;
            }
            // The decoded recording replaces the caller's. The state, now holding no archive
            // bytes, goes to placement so the caller learns where media lie and which session
            // records.
            recording = decoded;
            *placement = std::move(*state);
        } else {
            // Stamps are checked against the current recording first. applyToEvents is then
            // bounded by longestText; for example, if the text grew to 120 characters and shrank
            // to 80, a change naming character 100 is still accepted.
            QString problem = stampsProblem(entry->record, *recording);
            if (problem.isEmpty() &&
                !journal::applyToEvents(entry->record, recording->events(), uint64_t(longestText)))
                problem = text("a stamp or a character it names is not there");
            if (!problem.isEmpty()) {
                stop(text("The change of the time stamps at byte %1 does not fit them: %2.")
                         .arg(position)
                         .arg(problem));
                break;
            }
        }
    }
    // Restored after any break as well, since every stop inside the loop breaks out to this line.
    recording->events().setUm(undoManager);
    return true;
}
