// Writes archives of small texts, whole and portable, an archive of another class that a hostile
// note could hold in their place, and a note's journal, into a folder, as starting points for the
// text archive and journal fuzzers.

#include "document/BMAttributedString.h"
#include "document/JournalRecords.h"
#include "model/WrenEvents.h"
#include "platform/text/TextArchive.h"
#include "support/HostileArchives.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

using namespace lq;

// True only when the file opened and every byte of bytes was written; a short write counts as
// failure.
bool writeBytes(const QDir &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds three runs. The first is a plain 12-point line. The second is a list paragraph with
// background, underline, CMYK underline colour and link attributes. The third is one attachment
// character. Together they give the seeds a font, a paragraph style, both colour models and an
// attachment to encode.
AttributedString sample()
{
    TextAttributes plain;
    plain.font = TextFont{QStringLiteral("Helvetica"), 12.0};
    AttributedString text(QStringLiteral("Notes\n"), plain);
    TextAttributes listed = plain;
    TextParagraphStyle style = TextParagraphStyle::defaultStyle();
    // Two markers, so the paragraph style carries a list of more than one entry.
    style.textLists = {QStringLiteral("{disc}"), QStringLiteral("{decimal}.")};
    listed.paragraphStyle = style;
    listed.backgroundColor = TextColor::rgb(1, 1, 0, 1);
    listed.underlineStyle = 1;
    listed.underlineColor = TextColor::cmyk(0.1, 0.2, 0.3, 0.4, 1);
    listed.link = QStringLiteral("https://example.org/");
    text.append(QStringLiteral("\t1.\titem\n"), listed);
    TextAttributes image = plain;
    // The attachment's contents are plain text, not image data, so readers meet an attachment
    // whose bytes do not decode as a picture.
    image.attachment = TextAttachment{QByteArrayLiteral("not really an image"),
                                      QStringLiteral("photo.png"), QStringLiteral("image-1.png")};
    // U+FFFC, the object replacement character, is the one character the attachment attribute sits
    // on.
    text.append(QString(QChar(0xFFFC)), image);
    return text;
}

// A journal of typing, stamping and turning a slide, with a recording that is no recording, its
// sessions alone, every stamp at once, and a picture named beside it.
QByteArray journalSample(const AttributedString &text)
{
    const journal::StampFields key{WrenTimeStampTypeKey, 0, 1.5, 0};
    const journal::StampFields slide{WrenTimeStampTypeSlide, 0, 2.0, 2};
    const journal::PictureReference picture{0, 1, QByteArray(64, 'a'), 19};
    // The records run through each kind the journal knows. After the text is inserted, one
    // CharactersReplaced gives every character of it a key stamp: text.length() copies of key. The
    // TextChange at 2 replaces one character with "x", and the CharactersReplaced after it gives
    // that one character one stamp.
    const std::vector<journal::Record> records = {
        journal::Base{},
        journal::RecordingState{test::eventsArchive({}), 0, {true}, false, -1, false},
        journal::TextChange{0, 0, text, {}},
        journal::CharactersReplaced{0, 0,
                                    std::vector<journal::StampFields>(size_t(text.length()), key)},
        journal::EventInserted{slide, false},
        journal::TextChange{2, 1, AttributedString(QStringLiteral("x")), {}},
        journal::CharactersReplaced{2, 1, {key}},
        journal::EventRemoved{0},
        journal::EventsState{3, {key, slide}},
        journal::RecordingState{test::eventsArchive({}), 3, {true}, false, 0, true},
        journal::TextState{text, {picture}},
    };
    // The header comes first. Each record is then encoded with a sequence number counted from zero
    // in list order, so the eleven records carry 0 to 10.
    QByteArray bytes = journal::header();
    uint64_t sequence = 0;
    for (const journal::Record &record : records)
        bytes += journal::encode({sequence++, record});
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the seed folder, is needed; misuse exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const AttributedString text = sample();
    const auto portable =
        BMAttributedString::BMAttributedStringWithMacAttributedString(text, {}, 3);
    // The && chain stops at the first failed write, so later seeds are not written and main
    // answers 1. The event-store archive is written under a text name so the text reader meets an
    // archive of another class. Its one stamp sits at kMaxCharacterCount - 1, the last position
    // below that limit.
    const bool written =
        writeBytes(folder, QStringLiteral("text"), archivedText(text)) &&
        writeBytes(folder, QStringLiteral("bmtext"), portable->archivedData()) &&
        writeBytes(folder, QStringLiteral("empty-text"), archivedText({})) &&
        writeBytes(folder, QStringLiteral("event-store-as-text"),
                   test::eventsArchive({test::timeStampObject(
                       WrenTimeStampTypeKey, 0, 1.0, WrenEvents::kMaxCharacterCount - 1)})) &&
        writeBytes(folder, QStringLiteral("journal"), journalSample(text));
    return written ? 0 : 1;
}
