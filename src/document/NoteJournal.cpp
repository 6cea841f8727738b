/*
 * Feeds a JournalWriter with an open note's changes. Text edits arrive through the text storage's
 * change observer and event-store edits through the WrenEvents observer callbacks. Each item is
 * numbered from m_sequence and queued in m_pending, and a single-shot timer gathers them into one
 * batch for sendBatch. startOver gives the writer a base and a whole copy of the note. A save
 * calls markSave, saveWritten and saveStored in that order, and only that order lets the journal
 * take the stored package as its new base. Writer status always reaches listeners on the main
 * thread as writingChanged.
 */
#include "document/NoteJournal.h"

#include "model/WrenRecording.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/MainThread.h"
#include "platform/text/TextStorage.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>

namespace {

// The index is passed apart from the stamp because charactersReplaced numbers its stamps from the
// replaced location, not from what the stamp holds.
journal::StampFields fieldsOf(const WrenTimeStamp &stamp, uint32_t index)
{
    return {stamp.type(), stamp.session(), stamp.offset(), index};
}

} // namespace

// The writer reports from its own thread, so the signal is posted to the main thread, and the
// error's description is captured by value.
NoteJournal::NoteJournal(const QString &folder, lq::TextStorage &text)
    : m_path(QDir(folder).filePath(QLatin1String(kFileName)))
    , m_text(text)
    , m_writer(m_path, [this](bool writing, const lq::Error &error) {
        lq::postToMainThread(this, [this, writing, reason = error.localizedDescription()] {
            Q_EMIT writingChanged(writing, reason);
        });
    })
{
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(kBatchInterval);
    connect(&m_batchTimer, &QTimer::timeout, this, &NoteJournal::sendBatch);
    m_text.setChangeObserver(
        [this](lq::TextRange changed, qsizetype newLength) { textChanged(changed, newLength); });
}

// Both observers are unhooked so that no later text or event change calls into a destroyed
// journal.
NoteJournal::~NoteJournal()
{
    m_text.setChangeObserver({});
    if (m_recording)
        m_recording->events().setObserver(nullptr);
}

// Setting both flags makes the next batch carry the new recording's parts and its whole stamp
// list, since nothing of it was sent before.
void NoteJournal::attach(WrenRecording &recording)
{
    if (m_recording)
        m_recording->events().setObserver(nullptr);
    m_recording = &recording;
    recording.events().setObserver(this);
    m_partsChanged = true;
    m_eventsChanged = true;
    scheduleBatch();
}

// covered is the sequence number reached so far, so the base stands for every record numbered up
// to it.
journal::Base NoteJournal::baseFor(const QString &package, uint64_t covered) const
{
    journal::Base base;
    base.covered = covered;
    if (package.isEmpty())
        return base;
    // A package without a readable recording is no base: the journal then stands alone.
    if (const std::optional<journal::PackageIdentity> identity =
            journal::PackageIdentity::of(package)) {
        base.package = package;
        base.identity = *identity;
    }
    return base;
}

void NoteJournal::restart(const QString &package)
{
    // A package without a readable recording is no base: its contents stand in the journal.
    startOver(package, !package.isEmpty() && !journal::PackageIdentity::of(package));
}

void NoteJournal::restartWithSnapshot(const QString &package)
{
    startOver(package, true);
}

// Pending items are dropped because the whole text and recording copied below already hold them.
// m_charactersSent is set before recordingParts so the parts and the stamps agree on the
// per-character count. The fingerprint is taken last so the next batch does not resend unchanged
// parts.
void NoteJournal::startOver(const QString &package, bool snapshot)
{
    m_batchTimer.stop();
    m_pending.clear();
    m_package = package;
    const journal::Base base = baseFor(package, m_sequence);
    std::vector<JournalWriter::Item> note;
    note.push_back(
        JournalWriter::TextCopy{++m_sequence, 0, 0, m_text.copyOf({0, m_text.length()}), true});
    if (m_recording) {
        m_charactersSent = uint32_t(m_recording->events().keyEvents().size());
        note.push_back(recordingParts(m_charactersSent));
        note.push_back(everyStamp());
    }
    m_writer.start(base, std::move(note), snapshot);
    m_partsChanged = false;
    m_eventsChanged = false;
    m_fingerprint = recordingFingerprint();
}

// sendBatch runs first so every change taken so far is numbered at or below the mark, and the mark
// is m_sequence at that moment.
uint64_t NoteJournal::markSave()
{
    sendBatch();
    m_writer.mark();
    const uint64_t mark = m_sequence;
    // What the package cannot tell follows the mark: which session records, and how many
    // characters the per-character list holds.
    if (m_recording)
        m_writer.append({recordingParts(m_charactersSent)});
    return mark;
}

// m_written is set only when the written package has a readable identity; otherwise saveStored
// later finds nothing and no rebase happens.
void NoteJournal::saveWritten(const QString &destination, const QString &written, uint64_t mark)
{
    m_written.reset();
    if (const std::optional<journal::PackageIdentity> identity =
            journal::PackageIdentity::of(written)) {
        m_written = journal::Base{destination, *identity, mark};
        m_writer.appendDurably({0, *m_written});
    }
}

// A rebase happens only when the package stored is the one saveWritten recorded. std::exchange
// clears it so a later save cannot reuse it.
void NoteJournal::saveStored(const QString &destination)
{
    m_package = destination;
    const std::optional<journal::Base> written = std::exchange(m_written, std::nullopt);
    if (written && written->package == destination)
        m_writer.rebase(*written);
}

void NoteJournal::flush()
{
    sendBatch();
}

void NoteJournal::noteChanged()
{
    scheduleBatch();
}

void NoteJournal::cameBackAsStored()
{
    // In a batch of its own: the writer orders the records within a batch by what they change.
    sendBatch();
    m_writer.append({journal::Entry{++m_sequence, journal::AsStored{}}});
}

// Taking changes

void NoteJournal::textChanged(lq::TextRange changed, qsizetype newLength)
{
    m_pending.push_back(JournalWriter::TextCopy{++m_sequence, uint32_t(changed.location),
                                                uint32_t(changed.length),
                                                m_text.copyOf({changed.location, newLength})});
    scheduleBatch();
}

void NoteJournal::add(journal::Record record)
{
    m_pending.push_back(journal::Entry{++m_sequence, std::move(record)});
    scheduleBatch();
}

// The replacing stamps are numbered from location, so with location 10 and three entries they get
// the indexes 10, 11 and 12.
void NoteJournal::charactersReplaced(uint32_t location, uint32_t oldLength,
                                     const WrenEvents::StampList &entries)
{
    journal::CharactersReplaced change{location, oldLength, {}};
    change.entries.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        change.entries.push_back(fieldsOf(*entries[i], location + uint32_t(i)));
    add(std::move(change));
}

void NoteJournal::eventInserted(const WrenTimeStamp &stamp, bool replaceChar)
{
    add(journal::EventInserted{fieldsOf(stamp, stamp.index()), replaceChar});
}

void NoteJournal::eventRemoved(size_t position)
{
    add(journal::EventRemoved{position});
}

void NoteJournal::characterRemoved(uint32_t index)
{
    add(journal::CharacterRemoved{index});
}

void NoteJournal::nullCharacterAdded(uint32_t index, bool replaceChar)
{
    add(journal::NullCharacterAdded{index, replaceChar});
}

void NoteJournal::sessionLengthsChanged()
{
    m_partsChanged = true;
    scheduleBatch();
}

void NoteJournal::eventsChanged()
{
    m_eventsChanged = true;
    scheduleBatch();
}

// Handing over

void NoteJournal::scheduleBatch()
{
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

// The parts are inserted before everything pending so the writer knows the sessions before the
// stamps made in them. A full stamp list replaces only the journal::Entry items, and text and
// parts copies stay. m_charactersSent is updated after the append, so the parts in this batch
// carry the count the writer had before it.
void NoteJournal::sendBatch()
{
    m_batchTimer.stop();
    if (m_recording) {
        QByteArray fingerprint = recordingFingerprint();
        // Sessions come before the stamps made in them, with the characters there were then.
        if (m_partsChanged || fingerprint != m_fingerprint) {
            m_pending.insert(m_pending.begin(), recordingParts(m_charactersSent));
            m_fingerprint = std::move(fingerprint);
            m_partsChanged = false;
        }
        if (m_eventsChanged) {
            // Every stamp holds every change of the event store before it.
            std::erase_if(m_pending, [](const JournalWriter::Item &item) {
                return std::holds_alternative<journal::Entry>(item);
            });
            m_pending.push_back(everyStamp());
            m_eventsChanged = false;
        }
    }
    m_writer.append(std::exchange(m_pending, {}));
    if (m_recording)
        m_charactersSent = uint32_t(m_recording->events().keyEvents().size());
}

// recordingSession is -1 when nothing records.
JournalWriter::PartsCopy NoteJournal::recordingParts(uint32_t characterCount)
{
    JournalWriter::PartsCopy parts{++m_sequence, m_recording->archiveCopyWithoutStamps(), {}};
    journal::RecordingState &state = parts.state;
    state.withStamps = false;
    state.characterCount = characterCount;
    for (const WrenRecording::SessionPtr &session : m_recording->timerSessions())
        state.sessionsSaved.push_back(session->saved());
    state.slidesSaved = m_recording->slidesSaved();
    state.recordingSession = m_recording->recording() ? m_recording->currentSession() : -1;
    return parts;
}

journal::Entry NoteJournal::everyStamp()
{
    const WrenEvents &events = m_recording->events();
    return {++m_sequence,
            journal::EventsState{uint32_t(events.keyEvents().size()), events.stampFields()}};
}

// The bytes are empty without a recording. Otherwise they change whenever a session's dates, media
// flags, saved state or sub-session lengths change, or the recording's files, slides or current
// session change, which makes sendBatch send the parts again.
QByteArray NoteJournal::recordingFingerprint() const
{
    QByteArray bytes;
    if (!m_recording)
        return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    const auto date = [&out](const std::optional<ConsistentDate> &moment) {
        out << moment.has_value() << (moment ? moment->date().secondsSinceReferenceDate() : 0.0);
    };
    for (const WrenRecording::SessionPtr &session : m_recording->timerSessions()) {
        date(session->theBeginning());
        date(session->theEnd());
        out << session->hasAudio() << session->hasVideo() << session->hasSlides()
            << session->saved() << session->subSessionLengths();
    }
    out << m_recording->recordingFiles() << m_recording->slidesSaved()
        << m_recording->videoRecorded() << m_recording->AVFPlayable()
        << (m_recording->recording() ? m_recording->currentSession() : -1);
    // Slides are replaced, never written in place: a new file is a new identity.
    const lq::FileIdentity slides = lq::FileIdentity::of(m_recording->slidesFileName());
    out << slides.valid << quint64(slides.device) << quint64(slides.inode);
    return bytes;
}
