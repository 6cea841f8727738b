#include "document/JournalRecords.h"

#include "document/PackageMember.h"
#include "platform/text/TextArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace journal {

namespace {

const QByteArray kHeader = QByteArrayLiteral("LQJRNL\x01\n");
constexpr qint64 kFrameSize = 8; // length, checksum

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
};

uint32_t crc32(const char *data, qint64 length)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (qint64 i = 0; i < length; ++i)
        crc = table[(crc ^ uint8_t(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QString text(const char *sourceText)
{
    return QCoreApplication::translate("NoteJournal", sourceText);
}

class Writer
{
public:
    template <class T>
    void put(T value)
    {
        const T little = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
    }
    void putDouble(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits);
    }
    void putBytes(const QByteArray &bytes)
    {
        put(uint32_t(bytes.size()));
        m_bytes.append(bytes);
    }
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

// Reads a payload; any read past its end fails the whole record.
class Cursor
{
public:
    explicit Cursor(const QByteArray &bytes) : m_bytes(bytes) {}

    template <class T>
    T get()
    {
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
    QByteArray getBytes()
    {
        const uint32_t length = get<uint32_t>();
        if (!take(length))
            return {};
        return m_bytes.mid(m_position - qsizetype(length), qsizetype(length));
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
        if (m_failed || length > uint64_t(remaining())) {
            m_failed = true;
            return false;
        }
        m_position += qsizetype(length);
        return true;
    }

    const QByteArray &m_bytes;
    qsizetype m_position = 0;
    bool m_failed = false;
};

constexpr qsizetype kStampSize = 20;
constexpr qsizetype kDigestSize = 32;
// What followed the package in a base of an earlier build: device, inode, size, time, covered.
constexpr qsizetype kFileIdentityBaseRest = 5 * 8;

struct Encoder
{
    Writer &out;

    void operator()(const Base &base) const
    {
        out.put(uint8_t(kBase));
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
    }
    void operator()(const TextState &state) const
    {
        out.put(uint8_t(kTextState));
        out.putBytes(lq::archivedText(state.text));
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
        out.put(uint8_t(kRecordingState));
        out.putBytes(state.archive);
        out.put(state.characterCount);
        out.put(uint32_t(state.sessionsSaved.size()));
        for (bool saved : state.sessionsSaved)
            out.put(uint8_t(saved));
        out.put(uint8_t(state.slidesSaved));
        out.put(state.recordingSession);
    }
};

std::optional<lq::AttributedString> decodedText(Cursor &in)
{
    const QByteArray bytes = in.getBytes();
    if (in.failed())
        return std::nullopt;
    std::optional<lq::AttributedString> decoded = lq::unarchivedText(bytes);
    if (!decoded)
        in.fail();
    return decoded;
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
        base.package = QFile::decodeName(in.getBytes());
        if (in.remaining() == kFileIdentityBaseRest) {
            // An earlier build named the package's file, not what it holds: its identity is
            // unknown.
            in.skip(kFileIdentityBaseRest - qsizetype(sizeof base.covered));
        } else {
            base.identity.metaDigest = in.getBytes();
            base.identity.textSize = in.get<int64_t>();
            base.identity.portableTextSize = in.get<int64_t>();
            base.identity.recordingSize = in.get<int64_t>();
            if (!base.identity.metaDigest.isEmpty() &&
                base.identity.metaDigest.size() != kDigestSize)
                in.fail();
        }
        base.covered = in.get<uint64_t>();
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
        record = std::move(change);
        break;
    }
    case kTextState:
        if (std::optional<lq::AttributedString> decoded = decodedText(in))
            record = TextState{std::move(*decoded)};
        break;
    case kCharactersReplaced: {
        CharactersReplaced change;
        change.location = in.get<uint32_t>();
        change.oldLength = in.get<uint32_t>();
        const uint32_t count = in.get<uint32_t>();
        if (qsizetype(count) > in.remaining() / kStampSize) {
            in.fail();
            break;
        }
        change.entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            change.entries.push_back(in.getStamp());
        record = std::move(change);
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
    case kRecordingState: {
        RecordingState state;
        state.archive = in.getBytes();
        state.characterCount = in.get<uint32_t>();
        const uint32_t sessions = in.get<uint32_t>();
        if (qsizetype(sessions) > in.remaining()) {
            in.fail();
            break;
        }
        state.sessionsSaved.reserve(sessions);
        for (uint32_t i = 0; i < sessions; ++i)
            state.sessionsSaved.push_back(in.get<uint8_t>() != 0);
        state.slidesSaved = in.get<uint8_t>() != 0;
        state.recordingSession = in.get<int32_t>();
        record = std::move(state);
        break;
    }
    default:
        in.fail();
    }
    if (in.failed() || in.remaining() != 0)
        return std::nullopt;
    return record;
}

} // namespace

std::optional<PackageIdentity> PackageIdentity::of(const QString &package)
{
    const auto sizeOf = [&package](const char *member) -> int64_t {
        struct stat info;
        const QByteArray path = QFile::encodeName(QDir(package).filePath(QLatin1String(member)));
        return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
                   ? int64_t(info.st_size)
                   : -1;
    };
    PackageIdentity identity;
    identity.recordingSize = sizeOf("recording");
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
    payload.bytes().insert(1, sequence.bytes());
    Writer frame;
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
    Reader reader(descriptor, 0);
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(text("because it is not a regular file"));
    if (info.st_size > kMaxFileSize)
        return refuse(
            text("because it is larger than %1 MB").arg(kMaxFileSize / (qint64(1) << 20)));
    reader.m_size = info.st_size;
    QByteArray start(kHeader.size(), Qt::Uninitialized);
    if (!reader.readExactly(start.data(), start.size()) || start != kHeader)
        return refuse(text("because it is not such a record"));
    return reader;
}

Reader::Reader(int descriptor, qint64 size) : m_descriptor(descriptor), m_size(size)
{}

Reader::Reader(Reader &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
    , m_position(other.m_position)
    , m_damaged(std::move(other.m_damaged))
{}

Reader::~Reader()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void Reader::seek(qint64 position)
{
    m_position = position;
    m_damaged.clear();
}

bool Reader::readExactly(char *into, qint64 length)
{
    if (length > m_size - m_position)
        return false;
    qint64 done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(m_descriptor, into + done, size_t(length - done), off_t(m_position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    m_position += length;
    return true;
}

std::optional<Entry> Reader::fail(const QString &reason)
{
    m_damaged = reason;
    return std::nullopt;
}

std::optional<Entry> Reader::next(Reading reading)
{
    if (!m_damaged.isEmpty() || m_position >= m_size)
        return std::nullopt;
    const qint64 start = m_position;
    char frame[kFrameSize];
    if (!readExactly(frame, kFrameSize))
        return fail(text("Its last record is cut off."));
    const auto length = qFromLittleEndian<uint32_t>(frame);
    const auto checksum = qFromLittleEndian<uint32_t>(frame + 4);
    if (length < 9 || length > kMaxRecordSize) {
        m_position = start;
        return fail(text("A record at byte %1 has an impossible size.").arg(start));
    }
    // Nothing is set aside for more than the file holds.
    QByteArray payload;
    if (qint64(length) <= m_size - m_position)
        payload.resize(qsizetype(length));
    if (payload.isEmpty() || !readExactly(payload.data(), length)) {
        m_position = start;
        return fail(text("Its last record is cut off."));
    }
    if (crc32(payload.constData(), payload.size()) != checksum) {
        m_position = start;
        return fail(text("A record at byte %1 is damaged.").arg(start));
    }
    Cursor in(payload);
    const auto kind = in.get<uint8_t>();
    Entry entry;
    entry.sequence = in.get<uint64_t>();
    std::optional<Record> record =
        reading == Reading::Skim && kind != kBase ? emptyRecord(kind) : decodeRecord(kind, in);
    if (!record) {
        m_position = start;
        return fail(text("A record at byte %1 cannot be read.").arg(start));
    }
    entry.record = std::move(*record);
    return entry;
}

} // namespace journal
