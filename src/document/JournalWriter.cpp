/*
 * Keeps a note's journal file on a background thread that the constructor starts and the
 * destructor joins. Callers queue start, append, mark, rebase and durable commands under a mutex,
 * and the thread performs them in order. It keeps its own copy of the note's text, event store and
 * recording by applying each record, and it appends encoded records through a buffer of unwritten
 * bytes. A sync follows once a second has passed since the last one, or at once for a durable
 * record. When appending fails, the buffer overflows or a picture cannot be stored, the whole file
 * is replaced by a snapshot built from that copy, which also compacts a file grown large.
 */
#include "document/JournalWriter.h"

#include "document/JournalEvents.h"
#include "model/WrenEvents.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <QFileInfo>

#include <pthread.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// run wakes by this time after the last sync while written bytes are unsynced.
constexpr auto kSyncInterval = 1s;
// While the disk takes nothing, what waits is tried again this often.
constexpr auto kRetryInterval = 1s;
// A compaction that found no room is not tried again sooner.
constexpr auto kCompactionBackOff = 10s;
// What a snapshot takes per character and per stamp, roughly.
constexpr qint64 kBytesPerCharacter = 4;
constexpr qint64 kBytesPerStamp = 24;

// The following change of one range joins the one before it when its old range lies inside
// what that one wrote.
template <class Change, class Content>
bool joins(Change &earlier, const Change &later, Content &earlierContent,
           const Content &laterContent)
{
    const qsizetype start = earlier.location;
    const qsizetype end = start + qsizetype(earlierContent.size());
    // A later change that touches anything the earlier one did not write cannot be folded in,
    // because the earlier record's old range would no longer describe the result.
    if (qsizetype(later.location) < start || qsizetype(later.location) + later.oldLength > end)
        return false;
    // Example: earlier wrote "abc" at 10, covering 10 to 12. A later change at 11 replacing 1 with
    // "XY" gives from 1 and the content "aXYc". earlier keeps its location and old length, since
    // together the two changes still replace that same old range.
    const qsizetype from = later.location - start;
    earlierContent.erase(earlierContent.begin() + from,
                         earlierContent.begin() + from + later.oldLength);
    earlierContent.insert(earlierContent.begin() + from, laterContent.begin(), laterContent.end());
    return true;
}

bool joins(journal::TextChange &earlier, const journal::TextChange &later)
{
    const qsizetype start = earlier.location;
    const qsizetype end = start + earlier.text.length();
    if (qsizetype(later.location) < start || qsizetype(later.location) + later.oldLength > end)
        return false;
    // The same splice as above, done on the attributed text.
    earlier.text.replace({later.location - start, later.oldLength}, later.text);
    return true;
}

} // namespace

JournalWriter::JournalWriter(const QString &path, StatusHandler status)
    : m_path(path)
    , m_status(std::move(status))
    , m_events(std::make_unique<WrenEvents>())
    , m_pictures(QFileInfo(path).absolutePath())
{
    // The thread starts only after every member it reads has been initialised.
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "lq-journal");
}

JournalWriter::~JournalWriter()
{
    // Commands still queued when the journal is discarded are never performed. Each durable one
    // among them is answered false after the thread ends, so its waiting caller returns.
    std::deque<Command> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_dropping)
            dropped = std::move(m_commands);
    }
    m_wake.notify_one();
    m_thread.join();
    for (Command &command : dropped) {
        if (auto *durable = std::get_if<Durable>(&command))
            answer(*durable, false);
    }
}

void JournalWriter::discard()
{
    m_dropping = true;
}

void JournalWriter::submit(Command command)
{
    {
        const std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    m_wake.notify_one();
}

void JournalWriter::start(const journal::Base &base, std::vector<Item> note, bool snapshot)
{
    submit(Start{base, std::move(note), snapshot});
}

void JournalWriter::append(std::vector<Item> batch)
{
    if (!batch.empty())
        submit(Append{std::move(batch)});
}

void JournalWriter::mark()
{
    submit(Mark{});
}

void JournalWriter::rebase(const journal::Base &base)
{
    submit(Rebase{base});
}

bool JournalWriter::appendDurably(journal::Entry entry)
{
    bool stored = false;
    bool done = false;
    // stored and done live on this caller's stack. They stay valid because the caller waits until
    // the thread has set done under the mutex.
    submit(Durable{std::move(entry), &stored, &done});
    std::unique_lock lock(m_mutex);
    m_stored.wait(lock, [&done] { return done; });
    return stored;
}

void JournalWriter::answer(Durable &command, bool stored)
{
    {
        const std::lock_guard lock(m_mutex);
        *command.stored = stored;
        *command.done = true;
    }
    m_stored.notify_all();
}

void JournalWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // While failing, the wait ends by the next retry. While bytes are unsynced, it ends by the
        // next sync. Otherwise it ends only on a command or a stop.
        const auto ready = [this] { return m_stopping || !m_commands.empty(); };
        if (m_failing)
            m_wake.wait_until(lock, m_lastAttempt + kRetryInterval, ready);
        else if (m_unsynced)
            m_wake.wait_until(lock, m_lastSync + kSyncInterval, ready);
        else
            m_wake.wait(lock, ready);
        // stopping is read together with the batch, so every command queued before the stop is
        // still performed.
        const bool stopping = m_stopping;
        // The queue is taken whole and the mutex released, so callers can submit while the disk is
        // written. clear leaves the moved-from deque surely empty.
        std::deque<Command> commands = std::move(m_commands);
        m_commands.clear();
        lock.unlock();
        for (Command &command : commands) {
            if (m_dropping) {
                if (auto *durable = std::get_if<Durable>(&command))
                    answer(*durable, false);
                continue;
            }
            std::visit([this](auto &each) { perform(each); }, command);
        }
        if (stopping) {
            // The folder stays for a later start: what was written goes to the disk.
            if (!m_dropping && m_unsynced && m_file)
                m_file->syncData(nullptr);
            return;
        }
        retryIfDue();
        syncIfDue();
        lock.lock();
    }
}

// Commands

void JournalWriter::perform(Start &command)
{
    // A save's mark stays: what follows it is kept on across a new start.
    m_started = true;
    m_base = command.base;
    // Records up to the base's covered sequence are held by the base, so sequences continue from
    // there.
    m_lastSequence = command.base.covered;
    m_text = lq::AttributedString();
    m_events = std::make_unique<WrenEvents>();
    m_parts.reset();
    for (const journal::Entry &entry : records(command.note))
        keep(entry);
    // A base followed by no change is the note as stored.
    m_asStored = !command.snapshot;
    m_fileBase = command.base.covered;
    m_unwritten.clear();
    m_needsSnapshot = false;
    m_recordsSinceStart = 0;
    if (command.snapshot) {
        writeSnapshot(Snapshot::Repair);
        return;
    }
    // Without a snapshot, the file holds only the header, the base with sequence 0 and the
    // recording, if there is one. The copy's text is not written.
    QByteArray bytes = journal::header() + journal::encode({0, m_base});
    if (m_parts)
        bytes += journal::encode(*m_parts);
    lq::Error error;
    if (!replaceFile(bytes, &error)) {
        // The base holds the note: a journal of changes to an earlier state of it must not stay.
        lq::FileOperations::current().remove(m_path, nullptr);
        m_file.reset();
        m_needsSnapshot = true;
        failed(error);
        return;
    }
    // The picture store keeps only pictures still referenced by the copy's text or by records
    // since a mark, since the new file holds no earlier ones.
    m_picturesInFile.clear();
    m_pictures.keepOnly(m_picturesSinceMark, m_text);
    succeeded();
}

void JournalWriter::perform(Append &command)
{
    if (!m_started)
        return;
    for (journal::Entry &entry : records(command.batch)) {
        // A mark of the stored state names the base that the file's records follow, which a rebase
        // may have changed.
        if (auto *mark = std::get_if<journal::AsStored>(&entry.record))
            mark->base = m_fileBase;
        keep(entry);
        ++m_recordsSinceStart;
        const QByteArray bytes = encoded(std::move(entry));
        if (bytes.isEmpty()) {
            // A picture found no room: the records after it must not be read without it.
            m_keeping = false;
            m_sinceMark.clear();
            m_unwritten.clear();
            m_needsSnapshot = true;
            continue;
        }
        write(bytes);
    }
    // Nothing is written while failing, because the retry does it. Nothing is written while a
    // snapshot is needed, because the snapshot replaces what waited.
    if (!m_failing && !m_needsSnapshot && !m_unwritten.isEmpty())
        writeWaiting();
    compactIfDue();
}

void JournalWriter::perform(Mark &)
{
    m_keeping = true;
    m_sinceMark.clear();
    m_picturesSinceMark.clear();
}

void JournalWriter::perform(Rebase &command)
{
    m_base = command.base;
    // The file's records follow the new base, or the save's record of it; a mark of the stored
    // state among them names the base before.
    m_fileBase = command.base.covered;
    m_asStored = false;
    // Without what followed the mark, the file stays: its record of the save tells the rest.
    if (m_keeping) {
        lq::Error error;
        if (replaceFile(journal::header() + journal::encode({0, command.base}) + m_sinceMark,
                        &error)) {
            // What waited is in the save, or in what followed the mark.
            m_unwritten.clear();
            m_needsSnapshot = false;
            m_recordsSinceStart = 0;
            m_picturesInFile = m_picturesSinceMark;
            m_pictures.keepOnly(m_picturesInFile, m_text);
            succeeded();
        } else {
            m_needsSnapshot = true;
            failed(error);
        }
    }
    // Keeping ends with each rebase, and the next mark starts it again. Without keeping, only the
    // file base changed above.
    m_keeping = false;
    m_sinceMark.clear();
    m_picturesSinceMark.clear();
}

void JournalWriter::perform(Durable &command)
{
    bool stored = false;
    // Before a start, or while the file must be written anew, nothing durable can be added, and
    // the caller gets false.
    if (m_started && !m_needsSnapshot) {
        // Not kept for a rebase: the base written then says as much.
        m_unwritten += journal::encode(command.entry);
        stored = writeWaiting() && sync();
    }
    answer(command, stored);
}

// Records and the note's copy

std::vector<journal::Entry> JournalWriter::records(std::vector<Item> &batch)
{
    // Text and the event store are separate: the changes of each are joined among themselves.
    std::vector<journal::Entry> texts;
    std::vector<journal::Entry> events;
    for (Item &item : batch) {
        if (auto *copy = std::get_if<TextCopy>(&item)) {
            if (copy->whole) {
                texts.push_back(
                    {copy->sequence, journal::TextState{copy->text.attributedString(), {}}});
                continue;
            }
            journal::TextChange change{
                copy->location, copy->oldLength, copy->text.attributedString(), {}};
            auto *last =
                texts.empty() ? nullptr : std::get_if<journal::TextChange>(&texts.back().record);
            // Only a text change directly after another text change can join it. The joined record
            // takes the later sequence, so keep still sees the highest sequence of the batch.
            if (last && joins(*last, change)) {
                texts.back().sequence = copy->sequence;
                continue;
            }
            texts.push_back({copy->sequence, std::move(change)});
            continue;
        }
        if (auto *copy = std::get_if<PartsCopy>(&item)) {
            journal::RecordingState state = std::move(copy->state);
            state.archive =
                lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(copy->archive));
            state.withStamps = false;
            events.push_back({copy->sequence, std::move(state)});
            continue;
        }
        journal::Entry &entry = std::get<journal::Entry>(item);
        auto *change = std::get_if<journal::CharactersReplaced>(&entry.record);
        auto *last = change && !events.empty()
                         ? std::get_if<journal::CharactersReplaced>(&events.back().record)
                         : nullptr;
        if (last && joins(*last, *change, last->entries, change->entries)) {
            events.back().sequence = entry.sequence;
            continue;
        }
        events.push_back(std::move(entry));
    }
    // All text records come before all event records in the result; within each kind the order of
    // the batch is kept.
    texts.insert(texts.end(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
    return texts;
}

void JournalWriter::keep(const journal::Entry &entry)
{
    // m_lastSequence only grows, so a snapshot's sequence is never below that of any record kept.
    m_lastSequence = std::max(m_lastSequence, entry.sequence);
    bool kept = true;
    if (const auto *state = std::get_if<journal::TextState>(&entry.record)) {
        m_text = state->text;
    } else if (const auto *change = std::get_if<journal::TextChange>(&entry.record)) {
        // A change past the copy's end is left out of the copy and logged, so the copy stays whole
        // for later snapshots.
        kept = qint64(change->location) + change->oldLength <= m_text.length();
        if (kept)
            m_text.replace({change->location, change->oldLength}, change->text);
    } else if (std::holds_alternative<journal::RecordingState>(entry.record)) {
        m_parts = entry;
    } else if (journal::isEventRecord(entry.record)) {
        kept = journal::applyToEvents(entry.record, *m_events, WrenEvents::kMaxCharacterCount);
    }
    // The copy counts as the stored note only while the latest record kept is a mark of the stored
    // state.
    m_asStored = std::holds_alternative<journal::AsStored>(entry.record);
    if (!kept)
        lq::log(QStringLiteral("Program error, a change of the note does not fit the journal's "
                               "copy of it: a snapshot of %1 would leave it out.\n")
                    .arg(m_path));
}

QByteArray JournalWriter::encoded(journal::Entry entry)
{
    journal::PictureReferences *pictures = nullptr;
    lq::AttributedString *text = nullptr;
    if (auto *change = std::get_if<journal::TextChange>(&entry.record)) {
        pictures = &change->pictures;
        text = &change->text;
    } else if (auto *state = std::get_if<journal::TextState>(&entry.record)) {
        pictures = &state->pictures;
        text = &state->text;
    }
    // Pictures are taken out of text records into the picture store and referenced by digest. An
    // empty result tells the caller that storing failed, which failed has already reported.
    if (text) {
        lq::Error error;
        if (!m_pictures.takeOut(*text, pictures, &error)) {
            failed(error);
            return {};
        }
        // Each digest written is counted as in the file, and also as since the mark while keeping,
        // so a later keepOnly does not drop its picture.
        for (const journal::PictureReference &picture : *pictures) {
            m_picturesInFile.insert(picture.digest);
            if (m_keeping)
                m_picturesSinceMark.insert(picture.digest);
        }
    }
    return journal::encode(entry);
}

qint64 JournalWriter::noteSize() const
{
    // Example: 1000 characters, 50 stamps and a 2000-byte recording archive give 4000 + 1200 +
    // 2000 = 7200 bytes.
    return m_text.length() * kBytesPerCharacter + qint64(m_events->count()) * kBytesPerStamp +
           (m_parts ? std::get<journal::RecordingState>(m_parts->record).archive.size() : 0);
}

// Writing

void JournalWriter::write(const QByteArray &bytes)
{
    // While keeping, the bytes also go aside for a rebase. Past kMaxKept, keeping stops, and a
    // later rebase then leaves the file as it is.
    if (m_keeping) {
        m_sinceMark += bytes;
        if (m_sinceMark.size() > kMaxKept) {
            m_keeping = false;
            m_sinceMark.clear();
            m_picturesSinceMark.clear();
        }
    }
    // While a snapshot is needed, nothing is buffered, because the snapshot is made from the copy
    // and holds these records.
    if (m_needsSnapshot)
        return;
    m_unwritten += bytes;
    // Past kMaxKept, the buffer is dropped in favour of a snapshot.
    if (m_unwritten.size() > kMaxKept) {
        m_unwritten.clear();
        m_needsSnapshot = true;
    }
}

bool JournalWriter::writeWaiting()
{
    // With no open file, the copy is written as a whole new file instead.
    if (!m_file) {
        m_needsSnapshot = true;
        m_unwritten.clear();
        return writeSnapshot(Snapshot::Repair);
    }
    lq::Error error;
    if (m_file->append(m_unwritten, &error)) {
        // m_size is where the last whole append ends.
        m_size += m_unwritten.size();
        m_unwritten.clear();
        m_unsynced = true;
        succeeded();
        return true;
    }
    // The file ends with its last whole record again, or is written anew.
    if (!m_file->truncate(m_size, nullptr)) {
        m_file.reset();
        m_unwritten.clear();
        m_needsSnapshot = true;
    }
    failed(error);
    return false;
}

bool JournalWriter::writeSnapshot(Snapshot why)
{
    journal::Base base = m_base;
    // Example: last sequence 40 and covered 12 give sequence 40 and covered 39, so every snapshot
    // record lies past its base. Last sequence 12 with covered 12 gives sequence 13.
    const uint64_t sequence = std::max(m_lastSequence, base.covered + 1);
    base.covered = sequence - 1;
    std::vector<journal::Entry> note;
    note.push_back({sequence, journal::TextState{m_text, {}}});
    if (m_parts) {
        note.push_back({sequence, m_parts->record});
        note.push_back({sequence, journal::EventsState{uint32_t(m_events->keyEvents().size()),
                                                       m_events->stampFields()}});
    }
    if (m_asStored)
        note.push_back({sequence, journal::AsStored{base.covered}});
    // The set is refilled by encoding this snapshot's records. On failure, the old digests are
    // merged back, since the old file still references them.
    const std::set<QByteArray> before = std::exchange(m_picturesInFile, {});
    QByteArray bytes = journal::header() + journal::encode({0, base});
    for (journal::Entry &entry : note) {
        const QByteArray record = encoded(std::move(entry));
        if (record.isEmpty()) {
            m_picturesInFile.insert(before.begin(), before.end());
            m_needsSnapshot = true;
            return false;
        }
        bytes += record;
    }
    lq::Error error;
    if (!replaceFile(bytes, &error)) {
        m_picturesInFile.insert(before.begin(), before.end());
        if (why == Snapshot::Repair) {
            m_needsSnapshot = true;
            failed(error);
        } else {
            // The file as it is still takes what follows.
            lq::log(QStringLiteral("The record of unsaved changes %1 could not be written anew: "
                                   "%2\n")
                        .arg(m_path, error.localizedDescription()));
            m_noCompactionBefore = Clock::now() + kCompactionBackOff;
        }
        return false;
    }
    m_needsSnapshot = false;
    m_unwritten.clear();
    m_recordsSinceStart = 0;
    m_fileBase = base.covered;
    // Pictures since the mark stay too, since a rebase may write those records again.
    std::set<QByteArray> kept = m_picturesInFile;
    kept.insert(m_picturesSinceMark.begin(), m_picturesSinceMark.end());
    m_pictures.keepOnly(std::move(kept), m_text);
    succeeded();
    return true;
}

bool JournalWriter::replaceFile(const QByteArray &bytes, lq::Error *error)
{
    lq::FileOperations &files = lq::FileOperations::current();
    // A side file left from an earlier attempt is removed first. The journal is replaced only by a
    // file written whole, and the side file is removed on any failure.
    const QString fresh = m_path + QStringLiteral(".new");
    if (files.exists(fresh))
        files.remove(fresh, nullptr);
    if (!files.writeFile(fresh, bytes, error) || !files.replace(fresh, m_path, error)) {
        if (files.exists(fresh))
            files.remove(fresh, nullptr);
        return false;
    }
    // The new file counts as synced, and the sync clock restarts. If opening fails, false is
    // returned with the file already replaced, and the missing handle makes the next write a
    // snapshot.
    m_file = files.openAppending(m_path, error);
    m_size = bytes.size();
    m_unsynced = false;
    m_lastSync = Clock::now();
    return m_file != nullptr;
}

void JournalWriter::compactIfDue()
{
    if (m_failing || m_needsSnapshot || Clock::now() < m_noCompactionBefore)
        return;
    // Compacts when the file is over twice the estimated note size plus slack, or holds too many
    // records since its last start.
    if (m_size > 2 * noteSize() + kSlack || m_recordsSinceStart > kMaxRecordsBetweenStarts)
        writeSnapshot(Snapshot::Compaction);
}

void JournalWriter::retryIfDue()
{
    if (!m_failing || Clock::now() < m_lastAttempt + kRetryInterval)
        return;
    // A needed snapshot takes the place of the waiting bytes, so only one of the two is tried.
    if (m_needsSnapshot)
        writeSnapshot(Snapshot::Repair);
    else if (!m_unwritten.isEmpty())
        writeWaiting();
}

void JournalWriter::syncIfDue()
{
    if (m_unsynced && Clock::now() >= m_lastSync + kSyncInterval)
        sync();
}

bool JournalWriter::sync()
{
    lq::Error error;
    if (m_file && m_file->syncData(&error)) {
        m_unsynced = false;
        m_lastSync = Clock::now();
        return true;
    }
    // What the file holds on the disk is not known: it is written anew.
    m_file.reset();
    m_needsSnapshot = true;
    failed(error);
    return false;
}

void JournalWriter::failed(const lq::Error &error)
{
    // m_lastAttempt is updated on every failure and times the next retry. The log and the status
    // handler report only the change from working to failing.
    m_lastAttempt = Clock::now();
    if (std::exchange(m_failing, true))
        return;
    lq::log(QStringLiteral("The record of unsaved changes %1 cannot be written: %2\n")
                .arg(m_path, error.localizedDescription()));
    if (m_status)
        m_status(false, error);
}

void JournalWriter::succeeded()
{
    // Only the change from failing back to working is reported.
    if (!std::exchange(m_failing, false))
        return;
    lq::log(QStringLiteral("The record of unsaved changes %1 is written again.\n").arg(m_path));
    if (m_status)
        m_status(true, lq::Error());
}
