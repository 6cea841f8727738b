// The text a journal gives back without its note: whole where the journal knows it, else what
// was typed with each part it does not know marked.

#include "document/JournalText.h"

#include "document/NoteJournal.h"
#include "model/WrenEvents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace lq::test {
namespace {

using namespace Qt::StringLiterals;

// The two identities differ in their byte field and in two of their numbers, so "another version
// of the package" below can hand the reader a stored package that is not the one the journal
// started from.
const journal::PackageIdentity kStored{QByteArray(32, 's'), 12, 40, 300};
const journal::PackageIdentity kSavedAgain{QByteArray(32, 'a'), 17, 45, 300};

// Builds a change that replaces `replacing` characters at `at` with text. The default 0 is a plain
// insert, and an empty text with `replacing` 1 deletes one character.
journal::TextChange typed(uint32_t at, const QString &text, uint32_t replacing = 0)
{
    return {at, replacing, AttributedString(text), {}};
}

// A base naming the package path and its identity. `covered` defaults to 0; the save case passes 1
// for a base written as a later record.
journal::Base startFrom(const journal::PackageIdentity &identity, uint64_t covered = 0)
{
    return {u"/notes/Lecture.lumaquill"_s, identity, covered};
}

// A start as builds before names by content wrote it: the package's file by device, inode,
// size and time.
QByteArray earlierBuildsStart(const QString &package)
{
    // Each field is appended through put, which byte-swaps the value to little-endian and copies
    // exactly sizeof bytes, so every uint64_t takes 8 bytes and every uint32_t takes 4.
    QByteArray payload(1, char(1)); // a base
    const auto put = [&payload](auto value) {
        const auto little = qToLittleEndian(value);
        payload.append(reinterpret_cast<const char *>(&little), sizeof little);
    };
    put(uint64_t(0));
    // The path is written as a 32-bit length followed by its bytes, with no terminator.
    const QByteArray path = QFile::encodeName(package);
    put(uint32_t(path.size()));
    payload += path;
    for (const uint64_t field : {2049, 131074, 12345, 1700000000})
        put(field);
    put(uint64_t(0));           // covered
    uint32_t crc = 0xFFFFFFFFu; // CRC-32, as every record is framed
    // A reflected CRC-32. Each byte is XORed into the low byte, followed by eight shifts. 0u -
    // (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is XORed
    // in only then, without a branch.
    for (const char byte : payload) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // The frame is a 4-byte payload length and a 4-byte checksum (the final CRC inverted), then
    // the payload. The length counts only the payload, not these 8 bytes.
    QByteArray frame;
    const uint32_t length = qToLittleEndian(uint32_t(payload.size()));
    const uint32_t checksum = qToLittleEndian(crc ^ 0xFFFFFFFFu);
    frame.append(reinterpret_cast<const char *>(&length), 4);
    frame.append(reinterpret_cast<const char *>(&checksum), 4);
    return frame + payload;
}

TEST(JournalTextTest, GivesBackTheWholeTextWhereItIsKnownAndMarksWhatIsNot)
{
    // The mark put in place of each stretch the journal cannot know. As the expected texts show,
    // unknown text before or between typed parts is marked, while unknown text after the last
    // typed part is not.
    const QString gap = QString::fromUtf16(JournalText::kGapMark);
    // The largest number of characters a note may hold. The cases at bound - 1 and at bound probe
    // its edge: the first is read, and the second stops the read as damage.
    const uint32_t bound = WrenEvents::kMaxCharacterCount;
    // complete tells whether the text is whole. In the "typed in places" case, "Bxy" is typed at
    // 10 and the deletion at 12 takes its "y", leaving "Bx". Later, "new" at 20 replaces five
    // unknown characters, so every typed part is separated by a gap. A TextState record replaces
    // everything before it, so "whole text" plus "!" at 10 is complete. A start written by an
    // earlier build cannot match kStored, so the stored words are not used.
    const struct Case
    {
        const char *name;
        QByteArray start; // the journal's first start
        std::vector<journal::Record> records;
        std::optional<JournalText::Stored> stored;
        QString text;
        bool complete;
        const char *damaged; // in part; empty: read to the end
    } cases[] = {
        {"a new note's",
         journal::encode({0, journal::Base{}}),
         {typed(0, u"Hello"_s), typed(5, u" world"_s)},
         std::nullopt,
         u"Hello world"_s,
         true,
         ""},
        {"typed at the end of a note that is gone",
         journal::encode({0, startFrom(kStored)}),
         {typed(12, u" and more"_s)},
         std::nullopt,
         gap + u" and more"_s,
         false,
         ""},
        {"typed in places, a letter taken back, a stretch it did not know replaced",
         journal::encode({0, startFrom(kStored)}),
         {typed(3, u"A"_s), typed(10, u"Bxy"_s), typed(12, QString(), 1), typed(20, u"new"_s, 5)},
         std::nullopt,
         gap + u"A"_s + gap + u"Bx"_s + gap + u"new"_s,
         false,
         ""},
        {"typed at its start only",
         journal::encode({0, startFrom(kStored)}),
         {typed(0, u"Title "_s)},
         std::nullopt,
         u"Title "_s,
         false,
         ""},
        {"the whole text written since",
         journal::encode({0, startFrom(kStored)}),
         {typed(4, u"x"_s), journal::TextState{AttributedString(u"whole text"_s), {}},
          typed(10, u"!"_s)},
         std::nullopt,
         u"whole text!"_s,
         true,
         ""},
        {"the package it started from, as stored",
         journal::encode({0, startFrom(kStored)}),
         {typed(12, u" and more"_s)},
         JournalText::Stored{kStored, AttributedString(u"stored words"_s)},
         u"stored words and more"_s,
         true,
         ""},
        {"after a save that took the package's place",
         journal::encode({0, startFrom(kStored)}),
         {typed(12, u" saved"_s), startFrom(kSavedAgain, 1), typed(18, u" since"_s)},
         JournalText::Stored{kSavedAgain, AttributedString(u"stored words saved"_s)},
         u"stored words saved since"_s,
         true,
         ""},
        {"another version of the package",
         journal::encode({0, startFrom(kStored)}),
         {typed(12, u" and more"_s)},
         JournalText::Stored{kSavedAgain, AttributedString(u"saved elsewhere"_s)},
         gap + u" and more"_s,
         false,
         ""},
        {"a start an earlier build wrote",
         earlierBuildsStart(u"/notes/Lecture.lumaquill"_s),
         {typed(12, u" and more"_s)},
         JournalText::Stored{kStored, AttributedString(u"stored words"_s)},
         gap + u" and more"_s,
         false,
         ""},
        {"typed at the last place a note has",
         journal::encode({0, startFrom(kStored)}),
         {typed(bound - 1, u"x"_s, 1)},
         std::nullopt,
         gap + u"x"_s,
         false,
         ""},
        {"cut off in its last record",
         journal::encode({0, journal::Base{}}),
         {typed(0, u"kept"_s), typed(4, u" and lost"_s)},
         std::nullopt,
         u"kept"_s,
         true,
         "cut off"},
        {"typed past it",
         journal::encode({0, startFrom(kStored)}),
         {typed(0, u"kept"_s), typed(bound, u"x"_s, 1)},
         std::nullopt,
         u"kept"_s,
         false,
         "beyond its end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // The file is the header, then the case's start record with sequence 0, then each record
        // numbered from 1 upward.
        QByteArray bytes = journal::header() + c.start;
        uint64_t sequence = 0;
        for (const journal::Record &record : c.records)
            bytes += journal::encode({++sequence, record});
        // Dropping three bytes leaves the last frame shorter than its length claims, so " and
        // lost" is lost while the text before it is still complete.
        if (QByteArray(c.damaged) == "cut off")
            bytes.chop(3);
        QFile file(QDir(folder.path()).filePath(QLatin1String(NoteJournal::kFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        Error error;
        const std::optional<JournalText> read = JournalText::read(folder.path(), c.stored, &error);
        ASSERT_TRUE(read) << error.localizedDescription().toStdString();
        EXPECT_EQ(read->text.string(), c.text);
        EXPECT_EQ(read->complete, c.complete);
        // damaged must be empty exactly when the case names no damage. The contains check below
        // has bite only in the non-empty cases, since Qt finds an empty string in any string.
        EXPECT_EQ(read->damaged.isEmpty(), *c.damaged == '\0') << read->damaged.toStdString();
        EXPECT_TRUE(read->damaged.contains(QString::fromUtf8(c.damaged)));
    }
}

} // namespace
} // namespace lq::test
