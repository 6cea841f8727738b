// The RTF writer's output as the tests read it back, and as LibreOffice and unrtf show it.
#include "platform/text/RtfWriter.h"

#include "platform/text/TextFixtures.h"
#include "support/ProgramOutput.h"
#include "support/RtfReading.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>

namespace {

using namespace lq;
using lq::test::readRtf;
using namespace Qt::StringLiterals;
using namespace std::string_view_literals;

TEST(RtfWriterTest, TextComesBackAsWrittenWithItsEscapes)
{
    // The text, and what stands for it in the RTF.
    const std::pair<QString, QByteArray> cases[] = {
        {u"a\\b{c}"_s, "a\\\\b\\{c\\}"},
        {u"€"_s, "\\u8364\\'3f"},
        {u"café"_s, "caf\\u233\\'e9"},
        {u"a\u00a0b"_s, "a\\u160\\'a0b"},
        {u"中"_s, "\\u20013\\'3f"},
        {u"\uffe1"_s, "\\u-31\\'3f"},
        {u"😀"_s, "\\u-10179\\'3f\\u-8704\\'3f"},
        {u"a\tb\u2028c"_s, "a\\tab b\\line c"},
        {u"one\ntwo\n\nthree"_s, "\\par\n"},
    };
    for (const auto &[text, written] : cases) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray rtf = rtfFromText(AttributedString(text));
        EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\uc1"));
        EXPECT_TRUE(rtf.contains(written)) << rtf.toStdString();
        // Every byte below 0x80: the RTF is plain ASCII whatever the text.
        EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char b) { return uchar(b) < 0x80; }));
        // Read back, the escapes give the text exactly, tabs, line separators and newlines
        // included.
        EXPECT_EQ(readRtf(rtf).text, text);
    }
}

TEST(RtfWriterTest, EveryRunKeepsItsAttributesWhenReadBack)
{
    const AttributedString sample = test::richSample();
    const test::RtfReading reading = readRtf(rtfFromText(sample));
    // Attachment characters (U+FFFC) stand for images, which the reading does not give back as
    // text.
    ASSERT_EQ(reading.text, QString(sample.string()).remove(QChar(0xFFFC))); // no images
    const struct
    {
        QString word;
        const char *control;
        int value;
    } cases[] = {
        {u"Heading"_s, "b", 1},   {u"Heading"_s, "fs", 36}, {u"see"_s, "fs", 24},
        {u"see"_s, "b", -1},      {u"here"_s, "ul", 1},     {u"see"_s, "ul", -1},
        {u"see"_s, "li", 720},    {u"see"_s, "fi", -720},   {u"see"_s, "tx", 720},
        {u"Heading"_s, "li", -1}, {u"Picture"_s, "li", -1}, {u"now"_s, "cf", -1},
    };
    // Each control is looked up where its word starts. fs counts half points, so 36 is 18 pt; li,
    // fi and tx count twips, so 720 is 36 pt and fi -720 hangs the first line by as much. -1 is
    // expected where the word must not carry the control.
    for (const auto &c : cases)
        EXPECT_EQ(reading.control(reading.text.indexOf(c.word), c.control), c.value)
            << c.word.toStdString() << " " << c.control;
    // Colours by their entry in the table.
    const std::tuple<QString, const char *, QColor> colours[] = {
        {u"Heading"_s, "cf", QColor(51, 51, 51)},
        {u"now"_s, "cb", QColor(255, 255, 0)},
        {u"here"_s, "ulc", TextColor::cmyk(0.1, 0.2, 0.3, 0.4).toQColor().toRgb()},
    };
    // cf, cb and ulc give an entry of the colour table; each channel may be off by one, as the
    // CMYK colour is turned into RGB and rounded.
    for (const auto &[word, control, colour] : colours) {
        SCOPED_TRACE(word.toStdString() + " " + control);
        const QColor found = reading.colour(reading.control(reading.text.indexOf(word), control));
        ASSERT_TRUE(found.isValid());
        for (const auto part : {&QColor::red, &QColor::green, &QColor::blue})
            EXPECT_LE(std::abs((found.*part)() - (colour.*part)()), 1);
    }
    // Stored numbers of a paragraph style that are no numbers are left out.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    TextAttributes odd;
    odd.paragraphStyle = TextParagraphStyle{{}, nan, {nan, 72.0, -nan}};
    const test::RtfReading oddReading = readRtf(rtfFromText(AttributedString(u"x"_s, odd)));
    // Only the 72-point tab stop is written, 72 × 20 = 1440 twips; the NaN values write nothing.
    EXPECT_EQ(oddReading.control(0, "tx"), 1440);
    EXPECT_EQ(oddReading.control(0, "li"), -1);
    // Each stored underline style and the RTF control word it must write.
    const std::pair<int64_t, const char *> underlines[] = {
        {1, "ul"},         {2, "ulth"},          {9, "uldb"},
        {0x201, "uldash"}, {0x302, "ulthdashd"}, {0x8001, "ulw"},
    };
    for (const auto &[style, word] : underlines) {
        TextAttributes a;
        a.underlineStyle = style;
        EXPECT_EQ(readRtf(rtfFromText(AttributedString(u"x"_s, a))).control(0, word), 1) << word;
    }
}

TEST(RtfWriterTest, RtfdNamesEachImageOnceAndRefersToIt)
{
    // Preferred name and size of each image, and the name it gets.
    const std::tuple<QString, QSize, QString> images[] = {
        {u"photo.png"_s, {4, 3}, u"photo.png"_s},
        {u"photo.png"_s, {5, 2}, u"photo-2.png"_s},
        {u"../../etc/TXT.rtf"_s, {1, 1}, u"TXT-2.rtf"_s},
        {QString(), {2, 2}, u"Attachment"_s},
    };
    // Each image is an attachment character U+FFFC carrying its PNG bytes and preferred name, with
    // a space after it.
    AttributedString text(u"Images: "_s);
    for (const auto &[preferred, size, name] : images) {
        TextAttributes a;
        a.attachment = TextAttachment{test::pngBytes(Qt::blue, size), preferred, {}};
        text.append(QString(QChar(0xFFFC)), a);
        text.append(u" "_s, {});
    }
    const RtfdFolder folder = rtfdFromText(text);
    // One image per attachment, even where two share a preferred name.
    ASSERT_EQ(folder.images.size(), std::size(images));
    qsizetype from = 0;
    for (size_t i = 0; i < folder.images.size(); ++i) {
        const auto &[preferred, size, name] = images[i];
        SCOPED_TRACE(name.toStdString());
        // photo.png a second time becomes photo-2.png; ../../etc/TXT.rtf loses its folders and
        // becomes TXT-2.rtf; no name gives Attachment.
        EXPECT_EQ(folder.images[i].name, name);
        EXPECT_EQ(folder.images[i].data, test::pngBytes(Qt::blue, size));
        // \width and \height are twenty times the image's size in pixels: the 4x3 image is
        // \width80 \height60.
        const QByteArray reference = "{{\\NeXTGraphic " + name.toLatin1() + " \\width" +
                                     QByteArray::number(size.width() * 20) + " \\height" +
                                     QByteArray::number(size.height() * 20) + "}\\'ac}";
        // Searching from just past the last match makes the references appear in the order of the
        // images.
        const qsizetype at = folder.rtf.indexOf(reference, from);
        EXPECT_GE(at, from) << folder.rtf.toStdString();
        from = at + 1;
    }
}

// The HTML each installed reader (unrtf, LibreOffice) makes of rtf, converted in dir.
std::vector<std::pair<const char *, QByteArray>> readersHtml(const QByteArray &rtfData,
                                                             const QTemporaryDir &dir)
{
    // The RTF goes into dir as text.rtf; a failed write is reported, but the readers still run.
    const QString rtf = dir.filePath(u"text.rtf"_s);
    QFile file(rtf);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtfData) != rtfData.size())
        ADD_FAILURE() << "cannot write " << rtf.toStdString();
    file.close();
    std::vector<std::pair<const char *, QByteArray>> shown;
    // unrtf writes its HTML to standard output.
    if (const QString unrtf = QStandardPaths::findExecutable(u"unrtf"_s); !unrtf.isEmpty())
        shown.emplace_back("unrtf", test::programOutput(unrtf, {u"--html"_s, rtf}, dir.path()));
    if (const QString soffice = QStandardPaths::findExecutable(u"soffice"_s); !soffice.isEmpty()) {
        // A profile of its own, so that runs in parallel do not meet.
        test::programOutput(
            soffice,
            {u"-env:UserInstallation="_s +
                 QUrl::fromLocalFile(dir.filePath(u"profile"_s)).toString(QUrl::FullyEncoded),
             u"--headless"_s, u"--convert-to"_s, u"html"_s, u"--outdir"_s, dir.path(), rtf},
            dir.path());
        // LibreOffice writes text.html, named after the input, into dir; if it made none, its HTML
        // is empty and its checks fail.
        QFile html(dir.filePath(u"text.html"_s));
        shown.emplace_back("LibreOffice", html.open(QIODevice::ReadOnly) ? html.readAll() : "");
    }
    return shown;
}

const char kReadersMissing[] =
    "LibreOffice (Debian libreoffice-writer-nogui) or unrtf is not installed";

TEST(RtfReadersTest, LibreOfficeAndUnrtfShowTheTextFacesColoursAndUnderlines)
{
    TextAttributes marked = test::fontAttributes(u"Helvetica"_s, 14.0);
    marked.foregroundColor = TextColor::rgb(1.0, 0.0, 0.0);
    marked.backgroundColor = TextColor::rgb(1.0, 1.0, 0.0);
    marked.underlineStyle = 1;
    AttributedString text(u"Plain start.\n"_s);
    text.append(u"Café 中文 😀 € naïve"_s, marked);
    text.append(u"\nback\\slash {braces}\n"_s, {});
    text.append(test::richSample());
    const QStringList lines{u"Plain start."_s,
                            u"Café 中文 😀 € naïve"_s,
                            u"back\\slash {braces}"_s,
                            u"Heading"_s,
                            u"•"_s,
                            u"see"_s,
                            u"now"_s,
                            u"Picture:"_s};
    // A face of the note, and what a reader must find: its family, bold and italic (oblique
    // included); a face the system lacks keeps what its name says.
    const struct
    {
        QString postScriptName, family;
        bool bold, italic;
    } faces[] = {
        {u"DejaVuSans"_s, u"DejaVu Sans"_s, false, false},
        {u"DejaVuSans-Bold"_s, u"DejaVu Sans"_s, true, false},
        {u"DejaVuSans-Oblique"_s, u"DejaVu Sans"_s, false, true},
        {u"DejaVuSerif"_s, u"DejaVu Serif"_s, false, false},
        {u"DejaVuSerif-Bold"_s, u"DejaVu Serif"_s, true, false},
        {u"DejaVuSerif-Italic"_s, u"DejaVu Serif"_s, false, true},
        {u"DejaVuSansMono"_s, u"DejaVu Sans Mono"_s, false, false},
        {u"DejaVuSansMono-Bold"_s, u"DejaVu Sans Mono"_s, true, false},
        {u"DejaVuSansMono-Oblique"_s, u"DejaVu Sans Mono"_s, false, true},
        {u"Helvetica-BoldOblique"_s, u"Helvetica"_s, true, true},
    };
    // Face0 to Face9, each in one face of the list, so each face can be found in the reader's HTML
    // by its word.
    for (size_t i = 0; i < std::size(faces); ++i)
        text.append(u" Face%1"_s.arg(i), test::fontAttributes(faces[i].postScriptName, 14.0));
    QTemporaryDir dir;
    const std::vector<std::pair<const char *, QByteArray>> shown =
        readersHtml(rtfFromText(text), dir);
    // No-break spaces become spaces and runs of whitespace one space, so spacing a reader adds or
    // drops does not count.
    const auto normalised = [](QString s) { return s.replace(QChar(0xA0), u' ').simplified(); };
    for (const auto &[reader, html] : shown) {
        SCOPED_TRACE(reader);
        QTextDocument document;
        document.setHtml(QString::fromUtf8(html));
        const QString plain = normalised(document.toPlainText());
        for (const QString &line : lines)
            EXPECT_TRUE(plain.contains(normalised(line))) << plain.toStdString();
        // The format of the fragment holding a text, as Qt reads the HTML.
        const auto formatOf = [&](const QString &text) {
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it)
                    if (it.fragment().text().contains(text))
                        return it.fragment().charFormat();
            // An empty format lets the checks after it fail too, without ending the loop.
            ADD_FAILURE() << "not found: " << text.toStdString();
            return QTextCharFormat();
        };
        const QTextCharFormat format = formatOf(u"Caf"_s);
        EXPECT_EQ(format.foreground().color(), QColor(Qt::red));
        EXPECT_EQ(format.background().color(), QColor(Qt::yellow));
        EXPECT_TRUE(format.fontUnderline());
        EXPECT_FALSE(formatOf(u"Plain start."_s).fontUnderline());
        for (size_t i = 0; i < std::size(faces); ++i) {
            SCOPED_TRACE(faces[i].postScriptName.toStdString());
            const QTextCharFormat face = formatOf(u"Face%1"_s.arg(i));
            EXPECT_EQ(face.fontFamilies().toStringList().value(0).trimmed().toStdString(),
                      faces[i].family.toStdString());
            // Bold is any weight from QFont::Bold up.
            EXPECT_EQ(face.fontWeight() >= QFont::Bold, faces[i].bold);
            EXPECT_EQ(face.fontItalic(), faces[i].italic);
        }
    }
    // Skipped only after the readers that are there were checked.
    if (shown.size() < 2)
        GTEST_SKIP() << kReadersMissing;
}

// The text a reader's HTML shows: page breaks as form feeds, paragraph and line ends as "\n",
// entities decoded, control characters as they stand.
QString shownText(const QByteArray &html)
{
    // Only what follows <body counts, and source newlines are dropped, since breaks in HTML come
    // from tags alone.
    QString shown = QString::fromUtf8(html).section(u"<body"_s, 1).remove(u'\n');
    static const QRegularExpression pageBreak(
        uR"(<hr[^>]*>|</p><p[^>]*page-break-before: *always[^>]*>)"_s);
    static const QRegularExpression lineBreak(u"<br[^>]*>|</p>"_s);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    // Page breaks are replaced first: their pattern begins with </p>, which the line break pattern
    // would otherwise turn into \n before the page break is seen.
    shown.replace(pageBreak, u"\f"_s).replace(lineBreak, u"\n"_s).remove(tag);
    static const QRegularExpression entity(u"&(#[0-9]+|[a-z]+);"_s);
    QString decoded;
    qsizetype from = 0;
    // Text between entities is copied as it stands; each entity is replaced by its character.
    for (const auto &m : entity.globalMatch(shown)) {
        decoded += QStringView(shown).mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        // A numeric entity gives one UTF-16 unit, so a lone surrogate such as &#55296; stays as it
        // is; named entities are decoded by Qt's HTML reading.
        if (name.startsWith(u'#'))
            decoded += QChar(char16_t(name.mid(1).toUInt()));
        else
            decoded += QTextDocumentFragment::fromHtml(m.captured()).toPlainText();
        from = m.capturedEnd();
    }
    // The rest, after the last entity.
    return decoded + shown.mid(from);
}

TEST(RtfReadersTest, ControlAndRareCharactersReachTheReaders)
{
    // A character of the note, what stands for it in the RTF, and what the readers show of it:
    // LibreOffice holds no ASCII control but tab and breaks, unrtf no NUL.
    const struct
    {
        QString text;
        QByteArray written;
        QString libreOffice, unrtf;
    } cases[] = {
        {u"\f"_s, "\\page ", u"\f"_s, u"\f"_s},
        {u"\r"_s, "\\par", u"\n"_s, u"\n"_s},
        {u"\r\n"_s, "\\par", u"\n"_s, u"\n"_s},
        {u"\u0001"_s, "\\'01", {}, u"\u0001"_s},
        {u"\u000b"_s, "\\'0b", {}, u"\u000b"_s},
        {u"\u001f"_s, "\\'1f", {}, u"\u001f"_s},
        {QString(QChar(0)), "\\'00", {}, {}},
        {u"\u007f"_s, "\x7f", u"\u007f"_s, u"\u007f"_s},
        {u"\u0085"_s, "\\u133\\'3f", u"\u0085"_s, u"\u0085"_s},
        {u"€x"_s, "\\u8364\\'3fx", u"€x"_s, u"€x"_s},
        {u"\uffff"_s, "\\u-1\\'3f", u"\uffff"_s, u"\uffff"_s},
        {QString(QChar(0xD800)), "\\u-10240\\'3f", QString(QChar(0xD800)), QString(QChar(0xD800))},
    };
    // Each case between markers, the character right against them.
    AttributedString text;
    // Each case sits between Q<i>[ and ]Q<i> on a line of its own; the bracket keeps Q1[ from
    // matching Q10[, and ]Q1 is found at case 1 before it occurs inside ]Q10.
    for (size_t i = 0; i < std::size(cases); ++i)
        text.append(u"Q%1["_s.arg(i) + cases[i].text + u"]Q%1\n"_s.arg(i), {});
    const QByteArray rtf = rtfFromText(text);
    // What a reader shows between the markers of case i, or nothing if either marker is missing or
    // they are out of order.
    const auto between = [](const QString &shown, size_t i) -> std::optional<QString> {
        const QString start = u"Q%1["_s.arg(i), end = u"]Q%1"_s.arg(i);
        const qsizetype from = shown.indexOf(start), to = shown.indexOf(end);
        if (from < 0 || to < from)
            return std::nullopt;
        return shown.mid(from + start.size(), to - from - start.size());
    };
    QTemporaryDir dir;
    // readRtf is always there; each installed reader adds one more entry.
    std::vector<std::pair<const char *, QString>> shown{{"readRtf", readRtf(rtf).text}};
    for (const auto &[reader, html] : readersHtml(rtf, dir))
        shown.emplace_back(reader, shownText(html));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        // The escape is looked for between the case's own markers, so another case's bytes cannot
        // stand in for it.
        EXPECT_TRUE(
            between(QString::fromLatin1(rtf), i).value_or(QString()).toLatin1().contains(c.written))
            << rtf.toStdString();
        for (const auto &[reader, readerText] : shown) {
            SCOPED_TRACE(reader);
            // Any reader but LibreOffice, readRtf included, must show what unrtf shows.
            const QString expected = reader == "LibreOffice"sv ? c.libreOffice : c.unrtf;
            EXPECT_EQ(between(readerText, i), expected) << readerText.toStdString();
        }
    }
    // Three entries mean readRtf and both readers.
    if (shown.size() < 3)
        GTEST_SKIP() << kReadersMissing;
}

} // namespace
