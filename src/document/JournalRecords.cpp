/*
 * Encodes and decodes a note journal: a fixed header, then frames. Each frame is a little-endian
 * uint32 payload length and a CRC-32 of the payload, followed by the payload itself: a kind byte,
 * a uint64 sequence number and the fields for that kind. encode builds a frame from an Entry
 * through Encoder. Reader::open checks the header and the file size, and Reader::next reads one
 * frame per call. It checks each size bound before allocating and verifies the checksum, then
 * decodes through Cursor or, when skimming, returns an empty record of the kind. Pictures named by
 * text records are read back from files beside the journal and cached by digest. After a bad frame
 * the reader returns nothing until seek.
 */
#include "document/JournalRecords.h"

#include "document/PackageMember.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/text/TextArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace journal {

namespace {

// open requires the file to begin with exactly these eight bytes.
const QByteArray kHeader = QByteArrayLiteral("LQJRNL\x01\n");
// 64 KiB read-ahead window.
constexpr qint64 kReadAhead = qint64(64) << 10;
constexpr qint64 kFrameSize = 8; // length, checksum

// These numbers are written to the file, so changing one would misread journals already written.
enum Kind : uint8_t {
    kBase = 1,
    kTextChange,
    kTextState,
    kCharactersReplaced,
    kEventInserted,
    kEventRemoved,
    kCharacterRemoved,
    kNullCharacterAdded,
    kRecordingState,
    kRecordingParts,
    kEventsState,
    kAsStored,
};

// A SHA-256 digest in hex.
constexpr qint64 kDigestSize = 64;
// The smallest picture reference: location 4, length 4, digest length prefix 4, digest 64 and size
// 8, which is 84 bytes. It bounds a reference count against the bytes left.
constexpr qint64 kPictureReferenceSize = 4 + 4 + 4 + kDigestSize + 8;

// The most bytes a record of kind may take, its kind and sequence number included.
qint64 maxRecordSizeOf(uint8_t kind)
{
    switch (kind) {
    case kTextChange:
    case kTextState:
        return kMaxTextRecordSize;
    case kCharactersReplaced:
    case kEventsState:
        return kMaxStampsRecordSize;
    case kRecordingState:
    case kRecordingParts:
        return kMaxRecordingRecordSize;
    default:
        return kMaxOtherRecordSize;
    }
}

bool isDigest(const QByteArray &digest)
{
    // Only lowercase hex digits are accepted, as toHex produces.
    return digest.size() == kDigestSize && std::all_of(digest.begin(), digest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// CRC-32 (IEEE), eight bytes at a time: a journal of a few hundred megabytes is checked in a
// fraction of a second.
uint32_t crc32(const char *data, qint64 length)
{
    using Tables = std::array<std::array<uint32_t, 256>, 8>;
    // Built once, on the first call. Table 0 is the byte-wise table for the reflected IEEE
    // polynomial; table k gives the effect of a byte followed by k zero bytes.
    static const Tables tables = [] {
        Tables made{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            made[0][i] = value;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (size_t slice = 1; slice < 8; ++slice)
                made[slice][i] = (made[slice - 1][i] >> 8) ^ made[0][made[slice - 1][i] & 0xFF];
        }
        return made;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data);
    for (; length >= 8; length -= 8, bytes += 8) {
        // The CRC is folded into the first four bytes, and each of the eight bytes is looked up in
        // the table for its distance from the end of the block.
        const uint32_t low = qFromLittleEndian<uint32_t>(bytes) ^ crc;
        const uint32_t high = qFromLittleEndian<uint32_t>(bytes + 4);
        crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
              tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
              tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    // Any last 0 to 7 bytes are processed one at a time.
    for (; length > 0; --length, ++bytes)
        crc = tables[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    // The final inversion makes empty input give 0.
    return crc ^ 0xFFFFFFFFu;
}

QString text(const char *sourceText)
{
    return QCoreApplication::translate("NoteJournal", sourceText);
}

class Writer
{
public:
    // Every field is appended little-endian, whatever the host's byte order.
    template <class T>
    void put(T value)
    {
        const T little = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
    }
    // A double goes out as its raw IEEE bits, so getDouble returns exactly the same value.
    void putDouble(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    // A uint32 length, then the bytes.
    void putBytes(const QByteArray &bytes)
    {
        put(uint32_t(bytes.size()));
        m_bytes.append(bytes);
    }
    // Nothing at all without pictures: a record of a text without any ends with its text.
    void putPictures(const PictureReferences &pictures)
    {
        if (pictures.empty())
            return;
        put(uint32_t(pictures.size()));
        for (const PictureReference &picture : pictures) {
            put(picture.location);
            put(picture.length);
            putBytes(picture.digest);
            put(picture.size);
        }
    }
    // 4 + 4 + 8 + 4 bytes, read back by getStamp as int32, int32, double and uint32; this is
    // kStampSize.
    void putStamp(const StampFields &stamp)
    {
        put(stamp.type);
        put(stamp.session);
        putDouble(stamp.offset);
        put(stamp.index);
    }
    QByteArray &bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads a payload in place; any read past its end fails the whole record.
class Cursor
{
public:
    // The Cursor keeps a reference, so the payload must outlive it.
    explicit Cursor(QByteArray &bytes) : m_bytes(bytes) {}

    template <class T>
    T get()
    {
        // A failed read returns a zero value, so decoders read on and check failed() once at the
        // end.
        T value{};
        if (!take(sizeof value))
            return value;
        std::memcpy(&value, m_bytes.constData() + m_position - qsizetype(sizeof value),
                    sizeof value);
        return qFromLittleEndian(value);
    }
    double getDouble()
    {
        const uint64_t bits = get<uint64_t>();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The next bytes, as a view of the payload valid while it lives.
    QByteArray getView()
    {
        const uint32_t length = get<uint32_t>();
        if (!take(length))
            return {};
        // This is a view, not a copy; callers that keep it past the payload copy it first.
        return QByteArray::fromRawData(m_bytes.constData() + m_position - qsizetype(length),
                                       qsizetype(length));
    }
    // Skips the next bytes, answering where they start and how many they are.
    std::pair<qsizetype, qsizetype> skipBytes()
    {
        const uint32_t length = get<uint32_t>();
        const qsizetype at = m_position;
        // An overrun fails the cursor, but the span is still returned.
        take(length);
        return {at, qsizetype(length)};
    }
    // The bytes of a span, the payload itself cut down to them: the payload is not read on.
    QByteArray takeSpan(std::pair<qsizetype, qsizetype> span)
    {
        // The payload is moved out, so remaining() is 0 afterwards and any further get fails.
        QByteArray bytes = std::move(m_bytes);
        m_bytes = QByteArray();
        m_position = 0;
        bytes.remove(0, span.first);
        bytes.truncate(span.second);
        return bytes;
    }
    StampFields getStamp()
    {
        StampFields stamp{};
        stamp.type = get<int32_t>();
        stamp.session = get<int32_t>();
        stamp.offset = getDouble();
        stamp.index = get<uint32_t>();
        return stamp;
    }
    void skip(qsizetype length) { take(uint64_t(length)); }
    qsizetype remaining() const { return m_bytes.size() - m_position; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

private:
    bool take(uint64_t length)
    {
        // Failure is sticky. The comparison is done in 64 bits, so a huge length cannot wrap.
        if (m_failed || length > uint64_t(remaining())) {
            m_failed = true;
            return false;
        }
        m_position += qsizetype(length);
        return true;
    }

    QByteArray &m_bytes;
    qsizetype m_position = 0;
    bool m_failed = false;
};

// The size of one stamp: 4 + 4 + 8 + 4 bytes.
constexpr qsizetype kStampSize = 20;
// A raw SHA-256, as PackageIdentity::of stores it.
constexpr qsizetype kMetaDigestSize = 32;
// What followed the package in a base of an earlier build: device, inode, size, time, covered.
constexpr qsizetype kFileIdentityBaseRest = 5 * 8;

// Writes the kind byte, then the fields; encode inserts the sequence number after the kind byte.
struct Encoder
{
    Writer &out;

    void operator()(const Base &base) const
    {
        out.put(uint8_t(kBase));
        // The path in the file system's encoding.
        out.putBytes(QFile::encodeName(base.package));
        out.putBytes(base.identity.metaDigest);
        out.put(base.identity.textSize);
        out.put(base.identity.portableTextSize);
        out.put(base.identity.recordingSize);
        out.put(base.covered);
    }
    void operator()(const TextChange &change) const
    {
        out.put(uint8_t(kTextChange));
        out.put(change.location);
        out.put(change.oldLength);
        out.putBytes(lq::archivedText(change.text));
        out.putPictures(change.pictures);
    }
    void operator()(const TextState &state) const
    {
        out.put(uint8_t(kTextState));
        out.putBytes(lq::archivedText(state.text));
        out.putPictures(state.pictures);
    }
    void operator()(const CharactersReplaced &change) const
    {
        out.put(uint8_t(kCharactersReplaced));
        out.put(change.location);
        out.put(change.oldLength);
        out.put(uint32_t(change.entries.size()));
        for (const StampFields &entry : change.entries)
            out.putStamp(entry);
    }
    void operator()(const EventsState &state) const
    {
        out.put(uint8_t(kEventsState));
        out.put(state.characterCount);
        out.put(uint32_t(state.stamps.size()));
        for (const StampFields &stamp : state.stamps)
            out.putStamp(stamp);
    }
    void operator()(const EventInserted &change) const
    {
        out.put(uint8_t(kEventInserted));
        out.putStamp(change.stamp);
        out.put(uint8_t(change.replaceChar));
    }
    void operator()(const EventRemoved &change) const
    {
        out.put(uint8_t(kEventRemoved));
        out.put(change.position);
    }
    void operator()(const CharacterRemoved &change) const
    {
        out.put(uint8_t(kCharacterRemoved));
        out.put(change.index);
    }
    void operator()(const NullCharacterAdded &change) const
    {
        out.put(uint8_t(kNullCharacterAdded));
        out.put(change.index);
        out.put(uint8_t(change.replaceChar));
    }
    void operator()(const RecordingState &state) const
    {
        // Both kinds share one layout, and the kind byte carries withStamps.
        out.put(uint8_t(state.withStamps ? kRecordingState : kRecordingParts));
        out.putBytes(state.archive);
        out.put(state.characterCount);
        out.put(uint32_t(state.sessionsSaved.size()));
        for (bool saved : state.sessionsSaved)
            out.put(uint8_t(saved));
        out.put(uint8_t(state.slidesSaved));
        out.put(state.recordingSession);
    }
    void operator()(const AsStored &mark) const
    {
        out.put(uint8_t(kAsStored));
        out.put(mark.base);
    }
};

std::optional<lq::AttributedString> decodedText(Cursor &in)
{
    const QByteArray bytes = in.getView();
    // A failed text also fails the cursor, so the record holding it is refused even though an
    // empty text is kept.
    if (in.failed())
        return std::nullopt;
    std::optional<lq::AttributedString> decoded = lq::unarchivedText(bytes);
    if (!decoded)
        in.fail();
    return decoded;
}

// The pictures after a text, each within it.
PictureReferences decodedPictures(Cursor &in, qsizetype textLength)
{
    PictureReferences pictures;
    // No bytes left means no pictures, matching putPictures, which writes nothing for none.
    if (in.failed() || in.remaining() == 0)
        return pictures;
    const uint32_t count = in.get<uint32_t>();
    // Bounds the count before reserving. With 200 bytes left, at most 2 references are allowed.
    if (qsizetype(count) > in.remaining() / kPictureReferenceSize) {
        in.fail();
        return pictures;
    }
    pictures.reserve(count);
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        PictureReference picture;
        picture.location = in.get<uint32_t>();
        picture.length = in.get<uint32_t>();
        const QByteArray digest = in.getView();
        picture.digest = QByteArray(digest.constData(), digest.size()); // outlives the payload
        picture.size = in.get<int64_t>();
        // The digest must be hex, the size positive, and the range inside the decoded text.
        if (!isDigest(picture.digest) || picture.size <= 0 ||
            qsizetype(picture.location) + qsizetype(picture.length) > textLength)
            in.fail();
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

std::vector<StampFields> decodedStamps(Cursor &in)
{
    std::vector<StampFields> stamps;
    const uint32_t count = in.get<uint32_t>();
    // With 100 bytes left, at most 5 stamps are allowed.
    if (qsizetype(count) > in.remaining() / kStampSize) {
        in.fail();
        return stamps;
    }
    stamps.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        stamps.push_back(in.getStamp());
    return stamps;
}

// An empty record of kind, for a skimming reader.
std::optional<Record> emptyRecord(uint8_t kind)
{
    switch (kind) {
    case kTextChange:
        return TextChange{};
    case kTextState:
        return TextState{};
    case kCharactersReplaced:
        return CharactersReplaced{};
    case kEventInserted:
        return EventInserted{};
    case kEventRemoved:
        return EventRemoved{};
    case kCharacterRemoved:
        return CharacterRemoved{};
    case kNullCharacterAdded:
        return NullCharacterAdded{};
    case kRecordingState:
        return RecordingState{};
    case kRecordingParts:
        // withStamps is false, matching what decodeRecord gives kRecordingParts.
        return RecordingState{{}, 0, {}, false, -1, false};
    case kEventsState:
        return EventsState{};
    default:
        return std::nullopt;
    }
}

// The record of a payload after its kind and sequence number; nullopt when it does not read.
std::optional<Record> decodeRecord(uint8_t kind, Cursor &in)
{
    Record record;
    switch (kind) {
    case kBase: {
        Base base;
        base.package = QFile::decodeName(in.getView());
        // The older layout is known by exactly 40 bytes left. The current layout leaves 4 + 24 + 8
        // = 36 bytes with an empty digest, or 68 with a 32-byte one, so it never leaves 40. Only
        // covered is read from the older layout.
        if (in.remaining() == kFileIdentityBaseRest) {
            // An earlier build named the package's file, not what it holds: its identity is
            // unknown.
            in.skip(kFileIdentityBaseRest - qsizetype(sizeof base.covered));
        } else {
            const QByteArray digest = in.getView();
            base.identity.metaDigest = QByteArray(digest.constData(), digest.size());
            base.identity.textSize = in.get<int64_t>();
            base.identity.portableTextSize = in.get<int64_t>();
            base.identity.recordingSize = in.get<int64_t>();
            // The digest is either empty or exactly 32 bytes.
            if (!base.identity.metaDigest.isEmpty() &&
                base.identity.metaDigest.size() != kMetaDigestSize)
                in.fail();
        }
        base.covered = in.get<uint64_t>();
        // An empty package is accepted; any other must be an absolute path.
        if (!base.package.isEmpty() && !QDir::isAbsolutePath(base.package))
            in.fail();
        record = std::move(base);
        break;
    }
    case kTextChange: {
        TextChange change;
        change.location = in.get<uint32_t>();
        change.oldLength = in.get<uint32_t>();
        if (std::optional<lq::AttributedString> decoded = decodedText(in))
            change.text = std::move(*decoded);
        change.pictures = decodedPictures(in, change.text.length());
        record = std::move(change);
        break;
    }
    case kTextState: {
        TextState state;
        if (std::optional<lq::AttributedString> decoded = decodedText(in))
            state.text = std::move(*decoded);
        state.pictures = decodedPictures(in, state.text.length());
        record = std::move(state);
        break;
    }
    case kCharactersReplaced: {
        CharactersReplaced change;
        change.location = in.get<uint32_t>();
        change.oldLength = in.get<uint32_t>();
        change.entries = decodedStamps(in);
        record = std::move(change);
        break;
    }
    case kEventsState: {
        EventsState state;
        state.characterCount = in.get<uint32_t>();
        state.stamps = decodedStamps(in);
        record = std::move(state);
        break;
    }
    case kEventInserted: {
        EventInserted change;
        change.stamp = in.getStamp();
        change.replaceChar = in.get<uint8_t>() != 0;
        record = change;
        break;
    }
    case kEventRemoved:
        record = EventRemoved{in.get<uint64_t>()};
        break;
    case kCharacterRemoved:
        record = CharacterRemoved{in.get<uint32_t>()};
        break;
    case kNullCharacterAdded: {
        NullCharacterAdded change;
        change.index = in.get<uint32_t>();
        change.replaceChar = in.get<uint8_t>() != 0;
        record = change;
        break;
    }
    case kAsStored:
        record = AsStored{in.get<uint64_t>()};
        break;
    case kRecordingState:
    case kRecordingParts: {
        RecordingState state;
        state.withStamps = kind == kRecordingState;
        const std::pair<qsizetype, qsizetype> archive = in.skipBytes();
        state.characterCount = in.get<uint32_t>();
        const uint32_t sessions = in.get<uint32_t>();
        // Each session takes one byte, so its count is bounded by the bytes left.
        if (qsizetype(sessions) > in.remaining()) {
            in.fail();
            break;
        }
        state.sessionsSaved.reserve(sessions);
        for (uint32_t i = 0; i < sessions; ++i)
            state.sessionsSaved.push_back(in.get<uint8_t>() != 0);
        state.slidesSaved = in.get<uint8_t>() != 0;
        state.recordingSession = in.get<int32_t>();
        // The common check below is not reached from this case, so it is repeated here.
        if (in.failed() || in.remaining() != 0)
            return std::nullopt;
        // Decoded later from where it was read: the archive is the payload itself.
        state.archive = in.takeSpan(archive);
        return state;
    }
    default:
        in.fail();
    }
    // A record must use its whole payload; trailing bytes refuse it.
    if (in.failed() || in.remaining() != 0)
        return std::nullopt;
    return record;
}

} // namespace

QString picturePath(const QString &folder, const QByteArray &digest)
{
    return QDir(folder).filePath(QLatin1String(kPictureFilePrefix) + QString::fromLatin1(digest));
}

std::optional<PackageIdentity> PackageIdentity::of(const QString &package)
{
    // lstat does not follow links, so a member that is a link or not a regular file counts as -1.
    const auto sizeOf = [&package](const char *member) -> int64_t {
        struct stat info;
        const QByteArray path = QFile::encodeName(QDir(package).filePath(QLatin1String(member)));
        return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
                   ? int64_t(info.st_size)
                   : -1;
    };
    PackageIdentity identity;
    identity.recordingSize = sizeOf("recording");
    // The recording must exist; text and bmtext may be missing and then stay at -1.
    if (identity.recordingSize < 0)
        return std::nullopt;
    const PackageMember meta(package, QStringLiteral("meta"), PackageMember::kMeta);
    if (!meta.bytes())
        return std::nullopt;
    identity.metaDigest = QCryptographicHash::hash(*meta.bytes(), QCryptographicHash::Sha256);
    identity.textSize = sizeOf("text");
    identity.portableTextSize = sizeOf("bmtext");
    return identity;
}

QByteArray header()
{
    return kHeader;
}

QByteArray encode(const Entry &entry)
{
    Writer payload;
    std::visit(Encoder{payload}, entry.record);
    // The sequence number follows the kind.
    Writer sequence;
    sequence.put(entry.sequence);
    // Inserted at offset 1, right after the kind byte.
    payload.bytes().insert(1, sequence.bytes());
    Writer frame;
    // The length counts only the payload, not the 8-byte frame, and the checksum covers the same
    // bytes.
    frame.put(uint32_t(payload.bytes().size()));
    frame.put(crc32(payload.bytes().constData(), payload.bytes().size()));
    frame.bytes().append(payload.bytes());
    return frame.bytes();
}

// Reading

std::optional<Reader> Reader::open(const QString &path, lq::Error *error)
{
    const auto refuse = [&](const QString &reason) -> std::optional<Reader> {
        lq::setError(error, lq::Error(QStringLiteral("journal"), 1,
                                      text("The record of unsaved changes “%1” cannot be read %2.")
                                          .arg(QDir::toNativeSeparators(path), reason)));
        return std::nullopt;
    };
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (descriptor < 0)
        return refuse(text("(%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The reader is made first, so its destructor closes the descriptor on each refusal below.
    Reader reader(descriptor, 0, QFileInfo(path).absolutePath());
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(text("because it is not a regular file"));
    if (info.st_size > kMaxFileSize)
        return refuse(
            text("because it is larger than %1 MB").arg(kMaxFileSize / (qint64(1) << 20)));
    reader.m_size = info.st_size;
    QByteArray start(kHeader.size(), Qt::Uninitialized);
    // The header is read through the window, from position 0.
    if (!reader.readExactly(start.data(), start.size()) || start != kHeader)
        return refuse(text("because it is not such a record"));
    return reader;
}

Reader::Reader(int descriptor, qint64 size, QString folder)
    : m_descriptor(descriptor), m_size(size), m_folder(std::move(folder))
{}

Reader::Reader(Reader &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
    , m_position(other.m_position)
    , m_damaged(std::move(other.m_damaged))
    , m_folder(std::move(other.m_folder))
    , m_pictures(std::move(other.m_pictures))
    , m_window(std::move(other.m_window))
    , m_windowStart(other.m_windowStart)
{}

Reader::~Reader()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void Reader::seek(qint64 position)
{
    m_position = position;
    // Clearing the damage lets next read again from the new position.
    m_damaged.clear();
}

bool Reader::readAt(qint64 position, char *into, qint64 length)
{
    // Written as a subtraction so that position + length cannot overflow.
    if (length > m_size - position)
        return false;
    // Small reads are served from a window of the file read ahead: a journal of many small
    // records is read in few calls.
    if (length <= kReadAhead) {
        const qint64 windowEnd = m_windowStart + m_window.size();
        // The window is refilled from position whenever the request is not inside it. Near the end
        // it is shorter: with a 100000-byte file and position 90000, it holds 10000 bytes.
        if (position < m_windowStart || position + length > windowEnd) {
            m_window.resize(qsizetype(std::min(kReadAhead, m_size - position)));
            if (!readFile(position, m_window.data(), m_window.size())) {
                m_window.clear();
                return false;
            }
            m_windowStart = position;
        }
        std::memcpy(into, m_window.constData() + (position - m_windowStart), size_t(length));
        return true;
    }
    return readFile(position, into, length);
}

bool Reader::readFile(qint64 position, char *into, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        // pread does not move the file offset. EINTR is retried, and 0 (end of file) fails.
        const ssize_t got =
            ::pread(m_descriptor, into + done, size_t(length - done), off_t(position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool Reader::readExactly(char *into, qint64 length)
{
    if (!readAt(m_position, into, length))
        return false;
    m_position += length;
    return true;
}

std::optional<Entry> Reader::fail(qint64 start, const QString &reason)
{
    // The position goes back to where the bad frame starts, and m_damaged stops later calls until
    // seek.
    m_position = start;
    m_damaged = reason;
    return std::nullopt;
}

void Reader::restorePictures(lq::AttributedString &into, PictureReferences &pictures)
{
    for (const PictureReference &picture : pictures) {
        auto known = m_pictures.find(picture.digest);
        if (known == m_pictures.end()) {
            const QString path = picturePath(m_folder, picture.digest);
            lq::Error error;
            std::optional<QByteArray> bytes = lq::readRegularFile(
                path, PackageMember::kPicture.maxSize, lq::LinkHandling::Refuse, &error);
            if (bytes && bytes->size() != picture.size) {
                error = lq::Error(QStringLiteral("journal"), 3,
                                  text("The picture “%1” is not whole.").arg(path));
                bytes.reset();
            }
            if (!bytes)
                lq::log(QStringLiteral("A picture of the unsaved changes is left out: %1\n")
                            .arg(error.localizedDescription()));
            known = m_pictures.emplace(picture.digest, bytes.value_or(QByteArray())).first;
        }
        const QByteArray &bytes = known->second;
        if (bytes.isEmpty())
            continue;
        into.modify({picture.location, picture.length}, [&bytes](lq::TextAttributes &attributes) {
            // Only attachments in the range get the bytes.
            if (attributes.attachment)
                attributes.attachment->fileData = bytes;
        });
    }
    // The references are spent once applied.
    pictures.clear();
}

std::optional<Entry> Reader::next(Reading reading)
{
    // Returns nullopt both at the end of the file and after damage.
    if (!m_damaged.isEmpty() || m_position >= m_size)
        return std::nullopt;
    const qint64 start = m_position;
    char frame[kFrameSize];
    if (!readExactly(frame, kFrameSize))
        return fail(start, text("Its last record is cut off."));
    const auto length = qFromLittleEndian<uint32_t>(frame);
    const auto checksum = qFromLittleEndian<uint32_t>(frame + 4);
    const auto impossible = [start] {
        return text("A record at byte %1 has an impossible size.").arg(start);
    };
    // Nine bytes at the least, the kind and the sequence number; this bound is checked before the
    // kind is read.
    if (length < 9 || length > kMaxRecordingRecordSize)
        return fail(start, impossible());
    // Each kind has its bound, checked before anything is set aside for the record.
    uint8_t kind = 0;
    // The kind is read without advancing, so the payload read below still starts with it.
    if (!readAt(m_position, reinterpret_cast<char *>(&kind), 1))
        return fail(start, text("Its last record is cut off."));
    if (length > maxRecordSizeOf(kind))
        return fail(start, impossible());
    // Nothing is set aside for more than the file holds.
    if (qint64(length) > m_size - m_position)
        return fail(start, text("Its last record is cut off."));
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(payload.data(), length))
        return fail(start, text("Its last record is cut off."));
    if (crc32(payload.constData(), payload.size()) != checksum)
        return fail(start, text("A record at byte %1 is damaged.").arg(start));
    Cursor in(payload);
    // The kind byte is skipped; it was already read above.
    in.get<uint8_t>();
    Entry entry;
    entry.sequence = in.get<uint64_t>();
    // Base and AsStored are always decoded. Skimmed records still have their checksum verified,
    // but their fields are not decoded.
    const bool skimmed = reading == Reading::Skim && kind != kBase && kind != kAsStored;
    std::optional<Record> record = skimmed ? emptyRecord(kind) : decodeRecord(kind, in);
    if (!record)
        return fail(start, text("A record at byte %1 cannot be read.").arg(start));
    // A skimmed text record has no references, so restorePictures does nothing for it.
    if (auto *change = std::get_if<TextChange>(&*record))
        restorePictures(change->text, change->pictures);
    else if (auto *state = std::get_if<TextState>(&*record))
        restorePictures(state->text, state->pictures);
    entry.record = std::move(*record);
    return entry;
}

} // namespace journal
