#pragma once

#include "document/PackageMember.h"
#include "model/WrenTimeStamp.h"
#include "platform/foundation/Error.h"
#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

// The records of a note's journal and their bytes. The file is a header followed by records,
// each framed by its length and a CRC-32, so that a reader keeps every complete record and stops
// at the first one that is cut off or damaged. The pictures of the text are files of their own
// beside it, each written once and named by its digest; text records refer to them.
namespace journal {

using StampFields = WrenTimeStamp::Fields;

// A stored package as a save wrote it, by what it holds: the digest of its "meta" (in which each
// save names itself anew) and the sizes of its text and recording members. A byte-identical copy
// (moved, synced, restored) has the same identity wherever it lies; any other save has another.
struct PackageIdentity
{
    QByteArray metaDigest; // SHA-256; empty when unknown, which matches no package
    int64_t textSize = -1; // -1: the member is absent
    int64_t portableTextSize = -1;
    int64_t recordingSize = -1;

    bool operator==(const PackageIdentity &) const = default;
    // The identity of the package at path now; nullopt when it has no readable "meta" or
    // recording.
    static std::optional<PackageIdentity> of(const QString &package);
};

// What the records after it apply to: a new note, or a stored package. Records whose sequence
// number is at most covered are already in it.
struct Base
{
    QString package; // empty: a new note
    PackageIdentity identity;
    uint64_t covered = 0;
};

// A picture of a text record, kept beside the journal: the characters of the record's text that
// show it, and the file that holds it.
struct PictureReference
{
    uint32_t location = 0;
    uint32_t length = 0;
    QByteArray digest; // SHA-256 of the picture's bytes, in lower-case hex
    int64_t size = 0;

    bool operator==(const PictureReference &) const = default;
};
using PictureReferences = std::vector<PictureReference>;

// Where the picture with digest lies beside the journal in folder: a file named so.
inline constexpr char kPictureFilePrefix[] = ".journal-picture-";
QString picturePath(const QString &folder, const QByteArray &digest);

// A change of the text: the old range now holds text. Written, the text's pictures are left out
// of it and named in pictures; read back, they are in it again.
struct TextChange
{
    uint32_t location = 0;
    uint32_t oldLength = 0;
    lq::AttributedString text;
    PictureReferences pictures;
};

// The whole text, its pictures as in a change.
struct TextState
{
    lq::AttributedString text;
    PictureReferences pictures;
};

// The event store's changes, each as the call that repeats it.
struct CharactersReplaced
{
    uint32_t location = 0;
    uint32_t oldLength = 0;
    std::vector<StampFields> entries;
};
struct EventInserted
{
    StampFields stamp{};
    bool replaceChar = false;
};
struct EventRemoved
{
    uint64_t position = 0;
};
struct CharacterRemoved
{
    uint32_t index = 0;
};
struct NullCharacterAdded
{
    uint32_t index = 0;
    bool replaceChar = false;
};

// The recording as it archives, and what its archive does not say: where each session's media
// and the slides lie (the package or the temporary folder) and which session was recording.
// Without stamps, the archive holds the sessions, files and session lengths, and the stamps are
// those the records before it made.
struct RecordingState
{
    QByteArray archive;
    uint32_t characterCount = 0; // the per-character list's length
    std::vector<bool> sessionsSaved;
    bool slidesSaved = false;
    int32_t recordingSession = -1;
    bool withStamps = true;
};

// Every stamp of the event store, in its chronological order, and the number of characters.
struct EventsState
{
    uint32_t characterCount = 0;
    std::vector<StampFields> stamps;
};

// The note is again as the base it follows holds it (an undo or redo came back to it): the records
// before it change nothing, until a record after it does. base: the covered number of that base;
// a mark that names another base (one a save put before it) says nothing.
struct AsStored
{
    uint64_t base = 0;
};

using Record =
    std::variant<Base, TextChange, TextState, CharactersReplaced, EventInserted, EventRemoved,
                 CharacterRemoved, NullCharacterAdded, RecordingState, EventsState, AsStored>;

struct Entry
{
    uint64_t sequence = 0;
    Record record;
};

// The bytes every journal starts with.
QByteArray header();
// One framed record.
QByteArray encode(const Entry &entry);

// Bounds a reader holds a journal to, as it holds a package's members: the bytes of a record of
// the text within the text's bound, of the recording within the recording's, of stamps within
// as many stamps as the recording's bound holds (72 bytes each there, 20 here), of any other
// within a few kilobytes (a base names a path).
inline constexpr qint64 kMaxFileSize = qint64(256) << 20;
inline constexpr qint64 kMaxTextRecordSize = PackageMember::kPortableText.maxSize;
inline constexpr qint64 kMaxRecordingRecordSize = PackageMember::kRecording.maxSize;
inline constexpr qint64 kMaxStamps = PackageMember::kRecording.maxSize / 72;
// A change of every stamp at once: kind, sequence number, place, length, count, stamps.
inline constexpr qint64 kMaxStampsRecordSize = 1 + 8 + 4 + 4 + 4 + 20 * kMaxStamps;
inline constexpr qint64 kMaxOtherRecordSize = qint64(64) << 10;

// Reads a journal record by record, never more than one record in memory, refusing what no
// journal holds: a file that is not a regular one (links are not followed), one larger than
// kMaxFileSize, a wrong header. A text record comes back with its pictures, each read once from
// beside the journal; a picture that is missing there or not of its size leaves its characters
// without it.
class Reader
{
public:
    // nullopt, with the error, when the file cannot be read as a journal at all.
    static std::optional<Reader> open(const QString &path, lq::Error *error);
    Reader(Reader &&other) noexcept;
    Reader &operator=(Reader &&) = delete;
    ~Reader();

    // Skimming checks each record whole but reads only bases and marks of the stored state: any
    // other record comes back empty, of its kind.
    enum class Reading { Whole, Skim };
    // The next complete record; nullopt at the end, or at a record that is cut off or damaged
    // (damaged() then tells why; nothing after it is read).
    std::optional<Entry> next(Reading reading = Reading::Whole);
    // Where the next record starts; seek back to a place next() reported.
    qint64 position() const { return m_position; }
    bool atEnd() const { return m_position >= m_size; }
    void seek(qint64 position);
    // Why reading stopped before the end of the file; empty when it did not.
    const QString &damaged() const { return m_damaged; }

private:
    Reader(int descriptor, qint64 size, QString folder);
    bool readExactly(char *into, qint64 length);
    bool readAt(qint64 position, char *into, qint64 length);
    bool readFile(qint64 position, char *into, qint64 length) const;
    std::optional<Entry> fail(qint64 start, const QString &reason);
    void restorePictures(lq::AttributedString &into, PictureReferences &pictures);

    int m_descriptor = -1;
    qint64 m_size = 0;
    qint64 m_position = 0;
    QString m_damaged;
    QString m_folder;
    // The pictures read so far, by digest: each is read once however many records show it.
    std::map<QByteArray, QByteArray> m_pictures;
    // What was read ahead, from m_windowStart on.
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

} // namespace journal
