/*
 * Writes a WrenRecording into a keyed archive and builds a new one back from it. Encoding takes a
 * snapshot first: sessions and file names are copied under the model mutex into a
 * RecordingArchiveCopy, and that copy writes the keys, so the coder only sees values from one
 * moment. The event store is copied by its own methods, with or without stamps. Decoding creates a
 * fresh recording and reads sessions, then file names, then events, because each later step relies
 * on the sessions already being there. Any step that fails makes the decode return null.
 */
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

namespace {

// initWithCoder reads the same keys that encodeWithCoder writes, so renaming one leaves that field
// unread in archives that already exist.
const QString kTimerSessionsKey = QStringLiteral("timerSessions");
const QString kEventsKey = QStringLiteral("wrenEvents");
const QString kSlidesSavedKey = QStringLiteral("slidesSaved");
const QString kVideoRecordedKey = QStringLiteral("videoRecorded");
const QString kRecordingFilesKey = QStringLiteral("recordingFiles");
const QString kAVFPlayableKey = QStringLiteral("AVFPlayable");

// The recording and its archive copy both report these names, so the copy is archived under the
// recording's class name.
QStringList recordingClassNames()
{
    return {QLatin1String(WrenRecording::kArchiveClassName), QStringLiteral("NSObject")};
}

// A recording's archived values, taken at one moment: its sessions and stamps as copies.
class RecordingArchiveCopy final : public lq::Archivable
{
public:
    lq::ArchiveArray sessions;
    lq::ArchivablePtr events;
    lq::ArchiveDictionary files;
    bool slidesSaved = false;
    bool videoRecorded = false;
    bool avfPlayable = false;

    QStringList archiveClassNames() const override { return recordingClassNames(); }
    void encodeWithCoder(lq::KeyedArchiver &coder) const override
    {
        coder.encodeObject(kTimerSessionsKey, lq::ArchiveValue::array(sessions));
        coder.encodeObject(kEventsKey, lq::ArchiveValue::object(events));
        // Unlike the other flags, the slides key is written only when it is true.
        if (slidesSaved)
            coder.encodeBool(kSlidesSavedKey, true);
        coder.encodeBool(kVideoRecordedKey, videoRecorded);
        coder.encodeObject(kRecordingFilesKey, lq::ArchiveValue::dictionary(files));
        coder.encodeBool(kAVFPlayableKey, avfPlayable);
    }
};

} // namespace

// Archive

QStringList WrenRecording::archiveClassNames() const
{
    return recordingClassNames();
}

lq::ArchivablePtr WrenRecording::archiveCopy() const
{
    return archiveCopyWith(m_events->archiveCopy());
}

lq::ArchivablePtr WrenRecording::archiveCopyWithoutStamps() const
{
    return archiveCopyWith(m_events->archiveCopyWithoutStamps());
}

// The other recording's event store is swapped for an empty one, so the other recording still
// holds a store. The taken store receives this recording's session lengths before it replaces this
// recording's store, so the stamps come from the other recording and the lengths from this one.
void WrenRecording::takeStampsFrom(WrenRecording &other)
{
    std::shared_ptr<WrenEvents> stamps =
        std::exchange(other.m_events, std::make_shared<WrenEvents>());
    stamps->adoptSessionLengthsOf(*m_events);
    m_events = std::move(stamps);
}

// The caller builds the events copy before the lock is taken, and the flags are read after it is
// released. Example: files {0: ["a.mov", "b.mov"]} become one dictionary entry, integer 0 mapped
// to an array of two strings.
lq::ArchivablePtr WrenRecording::archiveCopyWith(lq::ArchivablePtr events) const
{
    auto copy = std::make_shared<RecordingArchiveCopy>();
    {
        std::lock_guard lock(m_modelMutex);
        copy->sessions.reserve(static_cast<qsizetype>(m_timerSessions.size()));
        for (const SessionPtr &session : m_timerSessions)
            copy->sessions.append(lq::ArchiveValue::object(session->archiveCopy()));
        for (auto it = m_recordingFiles.cbegin(); it != m_recordingFiles.cend(); ++it) {
            lq::ArchiveArray names;
            for (const QString &name : it.value())
                names.append(lq::ArchiveValue::string(name));
            copy->files.append(
                {lq::ArchiveValue::integer(it.key()), lq::ArchiveValue::array(names)});
        }
    }
    copy->events = std::move(events);
    copy->slidesSaved = hasSlides();
    copy->videoRecorded = m_videoRecorded;
    copy->avfPlayable = AVFPlayable();
    return copy;
}

void WrenRecording::encodeWithCoder(lq::KeyedArchiver &coder) const
{
    // The copy is encoded rather than this object, so the coder never touches live sessions.
    archiveCopy()->encodeWithCoder(coder);
}

lq::ArchivablePtr WrenRecording::initWithCoder(lq::KeyedUnarchiver &coder)
{
    auto recording = std::make_shared<WrenRecording>();
    recording->m_avfPlayable = false;
    // The order matters: file names are checked against the session count and may be inferred from
    // the sessions, and missing session lengths are computed from the sessions.
    if (!decodeSessions(coder, *recording) || !decodeRecordingFiles(coder, *recording) ||
        !decodeEvents(coder, *recording))
        return nullptr;
    recording->m_slidesSaved = coder.decodeBool(kSlidesSavedKey);
    recording->m_videoRecorded = coder.decodeBool(kVideoRecordedKey);
    recording->m_avfPlayable = coder.decodeBool(kAVFPlayableKey);
    // A coder that failed on any later read, such as a flag, also yields null.
    return coder.hasFailed() ? nullptr : recording;
}

bool WrenRecording::decodeSessions(lq::KeyedUnarchiver &coder, WrenRecording &recording)
{
    const lq::ArchiveValue value = coder.decodeObject(kTimerSessionsKey);
    // An archive without this key gives a recording with no sessions.
    if (value.isNull())
        return true;
    if (value.kind() != lq::ArchiveValue::Kind::Array) {
        coder.failWithReason(QStringLiteral("The recording's session list is not a list."));
        return false;
    }
    for (const lq::ArchiveValue &entry : value.toArray()) {
        SessionPtr session = entry.objectAs<WrenTimerSession>();
        if (!session) {
            coder.failWithReason(QStringLiteral("The recording's session list holds a value "
                                                "that is no session."));
            return false;
        }
        // Decoded sessions count as saved, so mediaPathLocked looks for their media in the package
        // folder.
        session->setSaved(true);
        recording.adoptSession(session);
        recording.m_timerSessions.push_back(session);
    }
    return true;
}

bool WrenRecording::decodeRecordingFiles(lq::KeyedUnarchiver &coder, WrenRecording &recording)
{
    const int32_t sessionCount = static_cast<int32_t>(recording.m_timerSessions.size());
    // Without the key, names are inferred. Example: if sessions 0 and 2 have media, the map
    // becomes {0: ["recording-0.mov"], 2: ["recording-2.mov"]}.
    if (!coder.containsValue(kRecordingFilesKey)) {
        for (int32_t i = 0; i < sessionCount; ++i) {
            if (recording.sessionHasMedia(*recording.m_timerSessions[size_t(i)]))
                recording.m_recordingFiles.insert(
                    i, {QString::asprintf("%s-%d.%s", "recording", i, "mov")});
        }
        return true;
    }
    const lq::ArchiveValue value = coder.decodeObject(kRecordingFilesKey);
    if (value.kind() != lq::ArchiveValue::Kind::Dictionary) {
        coder.failWithReason(QStringLiteral("The recording's file list is not a dictionary."));
        return false;
    }
    for (const auto &[key, names] : value.toDictionary()) {
        // Bad entries are logged and skipped instead of failing the decode. Example: with 3
        // sessions, key 3 or -1 is dropped.
        if (key.kind() != lq::ArchiveValue::Kind::Integer || key.toInteger() < 0 ||
            key.toInteger() >= sessionCount) {
            lq::log(QStringLiteral("Program error, media files listed for a session the recording "
                                   "does not have; they are left out.\n"));
            continue;
        }
        if (names.kind() != lq::ArchiveValue::Kind::Array) {
            lq::log(QStringLiteral("Program error, the media files of session %1 are no list; "
                                   "they are left out.\n")
                        .arg(key.toInteger()));
            continue;
        }
        QStringList kept;
        for (const lq::ArchiveValue &name : names.toArray()) {
            // Names that are empty, ".", "..", or contain a slash or a NUL are dropped, so joining
            // a name to the media folder stays in that folder.
            if (name.kind() == lq::ArchiveValue::Kind::String && isPlainFileName(name.toString()))
                kept.append(name.toString());
            else
                lq::log(QStringLiteral("Program error, media file name \"%1\" of session %2 is "
                                       "not a plain file name; it is left out.\n")
                            .arg(name.toString())
                            .arg(key.toInteger()));
        }
        // The list is stored even if every name was dropped.
        recording.m_recordingFiles.insert(static_cast<int32_t>(key.toInteger()), kept);
    }
    return true;
}

bool WrenRecording::decodeEvents(lq::KeyedUnarchiver &coder, WrenRecording &recording)
{
    const lq::ArchiveValue value = coder.decodeObject(kEventsKey);
    if (!value.isNull()) {
        recording.m_events = value.objectAs<WrenEvents>();
        if (!recording.m_events) {
            coder.failWithReason(QStringLiteral("The recording's event store is no event store."));
            return false;
        }
    }
    // Lengths are filled in only when the store has none. A session whose length() reports false
    // is skipped, and each length is narrowed to float under its session index.
    if (!recording.m_events->hasSessionLengths()) {
        for (int32_t i = 0; i < static_cast<int32_t>(recording.m_timerSessions.size()); ++i) {
            double length = 0.0;
            if (recording.m_timerSessions[size_t(i)]->length(&length))
                recording.m_events->addSessionLength(static_cast<float>(length), i);
        }
    }
    return true;
}
