#include "document/JournalRecovery.h"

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

namespace {

QString text(const char *sourceText)
{
    return QCoreApplication::translate("NoteJournal", sourceText);
}

lq::Error journalError(const QString &message)
{
    return lq::Error(QStringLiteral("journal"), 2, message);
}

// A stamp as the journal holds it, when it is one a note can hold.
WrenTimeStampPtr stampOf(const journal::StampFields &fields, uint32_t index)
{
    if (!std::isfinite(fields.offset))
        return nullptr;
    if (fields.type == WrenTimeStampTypeSlide)
        return WrenTimeStamp::initWithSlide(fields.index, fields.session, fields.offset);
    if (fields.type != WrenTimeStampTypeKey)
        return nullptr;
    return fields.session == WrenTimeStamp::kEmptySession
               ? WrenTimeStamp::emptyKey(index)
               : WrenTimeStamp::initWithKey(index, fields.session, fields.offset);
}

bool isEventRecord(const journal::Record &record)
{
    return !std::holds_alternative<journal::Base>(record) &&
           !std::holds_alternative<journal::TextChange>(record) &&
           !std::holds_alternative<journal::TextState>(record);
}

} // namespace

std::optional<JournalRecovery> JournalRecovery::read(const QString &folder, lq::Error *error)
{
    JournalRecovery recovery(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
    std::optional<journal::Reader> reader = journal::Reader::open(recovery.m_path, error);
    if (!reader)
        return std::nullopt;
    qint64 records = 0;
    while (true) {
        const qint64 position = reader->position();
        std::optional<journal::Entry> entry = reader->next(journal::Reader::Reading::Skim);
        if (!entry)
            break;
        if (++records > kMaxRecords) {
            lq::setError(error, journalError(text("The record of unsaved changes holds more "
                                                  "changes than any note makes.")));
            return std::nullopt;
        }
        if (auto *base = std::get_if<journal::Base>(&entry->record)) {
            recovery.m_bases.push_back(std::move(*base));
        } else if (recovery.m_bases.empty()) {
            break; // every journal starts with its base
        } else {
            ++recovery.m_changes;
            if (std::holds_alternative<journal::TextState>(entry->record))
                recovery.m_textStates.push_back({entry->sequence, position});
            else if (std::holds_alternative<journal::RecordingState>(entry->record))
                recovery.m_recordingStates.push_back({entry->sequence, position});
        }
        recovery.m_end = reader->position();
    }
    recovery.m_damaged = reader->damaged();
    if (recovery.m_bases.empty()) {
        lq::setError(error, journalError(text("The record of unsaved changes is damaged at its "
                                              "start.")));
        return std::nullopt;
    }
    return recovery;
}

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

qint64 JournalRecovery::lastSnapshot(const std::vector<Snapshot> &snapshots) const
{
    qint64 last = 0;
    for (const Snapshot &snapshot : snapshots) {
        if (snapshot.sequence > m_base->covered)
            last = snapshot.position;
    }
    return last;
}

bool JournalRecovery::apply(lq::TextStorage &textStorage, std::shared_ptr<WrenRecording> &recording,
                            journal::RecordingState *placement, lq::Error *error)
{
    std::optional<journal::Reader> reader = journal::Reader::open(m_path, error);
    if (!reader || !m_base) {
        m_damaged = !reader && error && !error->localizedDescription().isEmpty()
                        ? error->localizedDescription()
                        : text("The changes can no longer be read.");
        return false;
    }
    const qint64 textFrom = lastSnapshot(m_textStates);
    const qint64 eventsFrom = lastSnapshot(m_recordingStates);
    const lq::DeliberateTextChange change;
    lq::UndoManager *undoManager = recording->events().um();
    recording->events().setUm(nullptr);
    // The changes were made to every character's entry, as the note had them.
    recording->events().extendCharactersTo(uint32_t(textStorage.length()));
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    const auto stop = [&](const QString &reason) {
        lq::log(QStringLiteral("The journal %1 was applied up to byte %2: %3\n")
                    .arg(m_path)
                    .arg(reader->position())
                    .arg(reason));
        m_damaged = reason;
    };
    while (reader->position() < m_end) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop(text("Reading the rest back would take too long."));
            break;
        }
        const qint64 position = reader->position();
        std::optional<journal::Entry> entry = reader->next();
        if (!entry) {
            stop(reader->damaged());
            break;
        }
        if (entry->sequence <= m_base->covered ||
            std::holds_alternative<journal::Base>(entry->record))
            continue;
        const bool isEvent = isEventRecord(entry->record);
        if (position < (isEvent ? eventsFrom : textFrom))
            continue;
        if (auto *state = std::get_if<journal::TextState>(&entry->record)) {
            textStorage.setAttributedString(state->text);
        } else if (auto *changed = std::get_if<journal::TextChange>(&entry->record)) {
            if (qint64(changed->location) + changed->oldLength > textStorage.length()) {
                stop(text("A change of the text lies beyond its end."));
                break;
            }
            textStorage.replaceCharacters({changed->location, changed->oldLength}, changed->text);
        } else if (auto *state = std::get_if<journal::RecordingState>(&entry->record)) {
            lq::Error cause;
            std::shared_ptr<WrenRecording> decoded =
                lq::KeyedUnarchiver::unarchiveObject<WrenRecording>(
                    state->archive, registerModelArchiveClasses(), &cause,
                    WrenEvents::decodingContext(state->characterCount));
            if (!decoded) {
                stop(cause.localizedDescription());
                break;
            }
            recording = decoded;
            recording->events().extendCharactersTo(state->characterCount);
            state->archive.clear();
            *placement = std::move(*state);
        } else if (!applyEvent(entry->record, *recording)) {
            stop(text("A change of the time stamps does not fit them."));
            break;
        }
    }
    recording->events().setUm(undoManager);
    return true;
}

bool JournalRecovery::applyEvent(const journal::Record &record, WrenRecording &recording)
{
    WrenEvents &events = recording.events();
    const auto characters = uint64_t(events.keyEvents().size());
    if (auto *change = std::get_if<journal::CharactersReplaced>(&record)) {
        if (change->location + uint64_t(change->oldLength) > characters ||
            characters + change->entries.size() > WrenEvents::kMaxCharacterCount)
            return false;
        WrenEvents::StampList entries;
        entries.reserve(change->entries.size());
        for (size_t i = 0; i < change->entries.size(); ++i) {
            WrenTimeStampPtr stamp = stampOf(change->entries[i], change->location + uint32_t(i));
            if (!stamp || stamp->type() != WrenTimeStampTypeKey)
                return false;
            entries.push_back(std::move(stamp));
        }
        events.replaceCharacters(change->location, change->oldLength, entries);
        return true;
    }
    if (auto *change = std::get_if<journal::EventInserted>(&record)) {
        WrenTimeStampPtr stamp = stampOf(change->stamp, change->stamp.index);
        if (!stamp || (stamp->type() == WrenTimeStampTypeKey && change->stamp.index > characters))
            return false;
        events.insertEvent(stamp, change->replaceChar);
        return true;
    }
    if (auto *change = std::get_if<journal::EventRemoved>(&record)) {
        if (change->position >= events.count())
            return false;
        events.removeEvent(events.getEvent(size_t(change->position)));
        return true;
    }
    if (auto *change = std::get_if<journal::CharacterRemoved>(&record)) {
        events.removeEventForCharacter(change->index);
        return true;
    }
    if (auto *change = std::get_if<journal::NullCharacterAdded>(&record)) {
        if (change->index > characters)
            return false;
        events.addNullChar(change->index, change->replaceChar);
        return true;
    }
    return false;
}
