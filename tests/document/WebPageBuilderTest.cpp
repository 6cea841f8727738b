/*
 * Exports small notes through LumaHTMLExporter into a temporary folder and checks the index.html
 * it writes. The tests cover which characters become clickable links, the timestamp array the
 * page's script reads, the escaping of outside values, the media blocks and attached images. The
 * fixture's page() turns lists of key and slide times into events, runs the export and returns the
 * page text. stampsOf and linkTexts cut out the two parts most tests compare, and stampsOf's slice
 * is matched against text built by stampsText. The exporter and the folder are fixture members, so
 * exporter fields a test sets hold for every page() call in that test.
 */
#include "document/LumaHTMLExporter.h"
#include "model/WrenEvents.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/TextAttachment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace {

using namespace Qt::StringLiterals;

// One entry of the page's timestamp array. The type is written bare, without quotes, just as it is
// read from the page.
struct Stamp
{
    double time;
    int index;
    const char *type = "KEY";
};

// The script's array of stamps as the page writes it.
QString stampsText(const std::vector<Stamp> &stamps)
{
    QString text = u"var timestamps = [\n"_s;
    // QString::number ignores the default QLocale, so times come out with six decimals and a dot,
    // such as 2.000000, even in the locale test.
    for (const Stamp &s : stamps)
        text += u"{\"time\": %1, \"index\": %2, \"type\": %3},\n"_s.arg(
            QString::number(s.time, 'f', 6), QString::number(s.index), QLatin1String(s.type));
    // The loop leaves ",\n" after the last entry, and chopped(2) swaps it for a bare newline. One
    // stamp {1.5, 0} gives three lines: the opening, {"time": 1.500000, "index": 0, "type": KEY}
    // and "];". No stamps gives the opening and "];" on consecutive lines.
    return (stamps.empty() ? text : text.chopped(2) + u'\n') + u"];\n"_s;
}

// The page of text whose characters were typed at times (one per UTF-16 unit, fewer allowed),
// with slides shown at slideTimes (slide 1, 2, ...).
class WebPageBuilderTest : public testing::Test
{
protected:
    // Key stamp i gets character index i, and slide stamps are numbered from 1. A failed export is
    // reported with the exporter's error text, and a page that can't be opened comes back as an
    // empty string, so every later comparison fails.
    QString page(const lq::AttributedString &text, const std::vector<double> &times,
                 const std::vector<double> &slideTimes = {})
    {
        WrenEvents events;
        for (size_t i = 0; i < times.size(); ++i)
            events.insertEvent(WrenTimeStamp::initWithKey(uint32_t(i), 0, times[i]), false);
        for (size_t i = 0; i < slideTimes.size(); ++i)
            events.insertEvent(WrenTimeStamp::initWithSlide(uint32_t(i + 1), 0, slideTimes[i]),
                               false);
        exporter.inputString = text;
        exporter.inputEvents = &events;
        lq::Error error;
        EXPECT_TRUE(exporter.exportToFile(folder(), &error))
            << error.localizedDescription().toStdString();
        QFile file(QDir(folder()).filePath(u"index.html"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Every page of a test goes to the same "web" folder inside the fixture's temporary directory.
    QString folder() const { return root.filePath(u"web"_s); }

    static QString stampsOf(const QString &html)
    {
        const qsizetype begin = html.indexOf(u"var timestamps = ["_s);
        // The slice runs from the array's opening through the first "];\n" after it. The +3 keeps
        // that terminator, so the slice can equal stampsText exactly.
        return html.mid(begin, html.indexOf(u"];\n"_s, begin) + 3 - begin);
    }
    // The characters of the links, in order, joined by |.
    static QString linkTexts(const QString &html)
    {
        // Each link must carry the same number in charClicked and in its span id, and the numbers
        // must run 0, 1, 2 in page order. A link whose span is empty gives an empty field, so a
        // NUL between a and b reads "a||b".
        static const QRegularExpression link(
            uR"re(<a href="javascript:charClicked\((\d+)\);"><span id="char(\d+)">([^<]*)</span></a>)re"_s);
        QStringList texts;
        for (const QRegularExpressionMatch &match : link.globalMatch(html)) {
            EXPECT_EQ(match.captured(1), match.captured(2));
            EXPECT_EQ(match.captured(1).toInt(), texts.size());
            texts.append(match.captured(3));
        }
        return texts.join(u'|');
    }

    QTemporaryDir root;
    LumaHTMLExporter exporter;
};

TEST_F(WebPageBuilderTest, EveryVisibleCharacterIsOneLinkWithItsOwnMoment)
{
    // A character with no link (a paragraph end, a line separator, the low half of a pair) drops
    // its time, and the stamps left are renumbered from 0. For "ab\ncd" with times 1 to 5, the
    // newline's 3 is dropped and 1, 2, 4, 5 become indexes 0 to 3.
    const struct
    {
        const char *name;
        QString text;
        std::vector<double> times;
        QString links;
        std::vector<double> stamped; // the times written, indexes in order
    } cases[] = {
        {"empty note", {}, {}, {}, {}},
        {"entities", u"&<>"_s, {1, 2, 3}, u"&amp;|&lt;|&gt;"_s, {1, 2, 3}},
        {"paragraph end", u"ab\ncd"_s, {1, 2, 3, 4, 5}, u"a|b|c|d"_s, {1, 2, 4, 5}},
        {"surrogate pair", u"a\U0001F600b"_s, {1, 2, 3, 4}, u"a|\U0001F600|b"_s, {1, 2, 4}},
        {"fewer stamps than characters", u"a bc"_s, {1.5}, u"a| |b|c"_s, {1.5}},
        {"control characters",
         u"a\u0007\r\u001Fb"_s,
         {1, 2, 3, 4, 5},
         u"a|&#7;|&#13;|&#31;|b"_s,
         {1, 2, 3, 4, 5}},
        {"line separator", u"x\u2028y"_s, {1, 2, 3}, u"x|y"_s, {1, 3}},
        {"leading spaces", u"ab\n  c"_s, {1, 2, 3, 4, 5, 6}, u"a|b| | |c"_s, {1, 2, 4, 5, 6}},
        {"entity after a paragraph end", u"a\n&b"_s, {1, 2, 3, 4}, u"a|&amp;|b"_s, {1, 3, 4}},
        {"noncharacters",
         u"a\uFDD0\uFDD1\uFDEF\uFFFE\uFFFF"_s,
         {1, 2, 3, 4, 5, 6},
         u"a|\uFDD0|\uFDD1|\uFDEF|&#65534;|&#65535;"_s,
         {1, 2, 3, 4, 5, 6}},
        {"NUL shows as nothing", u"a"_s + QChar(0) + u"b"_s, {1, 2, 3}, u"a||b"_s, {1, 2, 3}},
        {"lone surrogates",
         QChar(0xDC00) + u"a"_s + QChar(0xD800),
         {1, 2, 3},
         u"\uFFFD|a|\uFFFD"_s,
         {1, 2, 3}},
    };
    // A pair takes the time of its high half, so "a", the emoji, "b" with times 1 to 4 keeps 1, 2
    // and 4. With one time for "a bc", every character is still linked but only one stamp is
    // written.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = page(lq::AttributedString(c.text), c.times);
        EXPECT_EQ(linkTexts(html), c.links);
        std::vector<Stamp> stamps;
        for (const double time : c.stamped)
            stamps.push_back({time, int(stamps.size())});
        EXPECT_EQ(stampsOf(html), stampsText(stamps));
        // numcharacters counts the UTF-16 units of the source text, unlinked ones included: 5 for
        // "ab\ncd".
        EXPECT_TRUE(html.contains(u"<span id=\"numcharacters\">%1</span>"_s.arg(c.text.size())));
    }
}

TEST_F(WebPageBuilderTest, EveryCodeUnitANoteMayHoldIsSharedWithItsMoment)
{
    // Each unit typed at the second of its index; the surrogates in order, so that only the last
    // high one and the first low one make a pair.
    QString text;
    std::vector<double> times;
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        text += QChar(char16_t(unit));
        times.push_back(unit);
    }
    const QString html = page(lq::AttributedString(text), times);
    // The times are whole seconds, so the regex reads only the integer part. Each stamp's index
    // must equal the number of stamps read before it.
    static const QRegularExpression keyStamp(
        uR"re(\{"time": (\d+)\.0+, "index": (\d+), "type": KEY\})re"_s);
    std::vector<int> unitOfLink;
    for (const QRegularExpressionMatch &match : keyStamp.globalMatch(stampsOf(html))) {
        EXPECT_EQ(match.captured(2).toInt(), int(unitOfLink.size()));
        unitOfLink.push_back(match.captured(1).toInt());
    }
    // No links for the paragraph end, the line separator and the low half of the pair.
    std::vector<int> expected;
    // This leaves 65,533 units. 0xDBFF followed by 0xDC00 is the only pair, and it is linked once
    // at 0xDBFF's time; every other surrogate stands alone with its own link.
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        if (unit != '\n' && unit != 0x2028 && unit != 0xDC00)
            expected.push_back(unit);
    }
    EXPECT_EQ(unitOfLink, expected);
    // Every kept unit, lone surrogates included, has exactly one link.
    EXPECT_EQ(html.count(u"javascript:charClicked("_s), qsizetype(expected.size()));
}

TEST_F(WebPageBuilderTest, SlideStampsAndTimesAreWrittenTheSameInEveryLocale)
{
    exporter.hasSlides = true;
    exporter.numberOfSlides = 2;
    // Qt's default locale and the C library's numeric locale are both set to German, whose decimal
    // separator is a comma. A number formatted through either one would show as 0,25.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char *previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString html = page(lq::AttributedString(u"ab"_s), {0.25, 3.5}, {0.5, 2.0});
    std::setlocale(LC_NUMERIC, previous ? previous : "C");
    QLocale::setDefault(QLocale::c());
    // Key and slide stamps are merged in time order. A key stamp's index is its character index (0
    // and 1), and a slide stamp's index is its slide number (1 and 2).
    EXPECT_EQ(stampsOf(html),
              stampsText({{0.25, 0}, {0.5, 1, "SLIDE"}, {2.0, 2, "SLIDE"}, {3.5, 1}}));
    EXPECT_TRUE(html.contains(u"var numberOfSlides = 2;"_s));
    EXPECT_TRUE(html.contains(u"src=\"slides/1.png\""_s));
}

TEST_F(WebPageBuilderTest, ValuesFromOutsideTheTextAreEscapedAndPlaceholdersStayLiteral)
{
    // The author name goes into the shared user defaults before the export and is removed right
    // after it.
    lq::UserDefaults::standard().setObject(u"defaultShareAuthorName"_s, u"Ann \"<b>\""_s);
    // The title holds a %textview% marker inside an HTML comment. It must come out escaped and
    // must never be treated as a placeholder.
    exporter.title = u"Q&A <x> <!-- %textview% -->"_s;
    exporter.takenDateString = u"<script>alert(1)</script>"_s;
    exporter.origFilename = u"a \"b\"&c.zip"_s;
    lq::TextAttributes hostileFont;
    hostileFont.font = lq::TextFont{u"</style><script>alert(2)</script>"_s, 12.0};
    // Numbers of a paragraph style that are none.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // A NaN goes into the paragraph style's second field. The 40 tab stops cycle through NaN,
    // minus infinity and a finite i (2, 5, 8, ...). No non-finite value may reach the page as a
    // point size.
    hostileFont.paragraphStyle = lq::TextParagraphStyle{{}, nan, {}};
    for (int i = 0; i < 40; ++i)
        hostileFont.paragraphStyle->tabStops.append(i % 3 == 0 ? nan : i % 3 == 1 ? -infinity : i);
    // The text itself looks like a %title% placeholder and must come back only as escaped link
    // text.
    const QString html = page(lq::AttributedString(u"<!-- %title% -->"_s, hostileFont), {});
    lq::UserDefaults::standard().setObject(u"defaultShareAuthorName"_s, QVariant());
    // In the href, the file name is percent-encoded: a space becomes %20, a quote %22 and an
    // ampersand %26.
    for (const QString &escaped :
         {u"<h1 id=\"title\">Q&amp;A &lt;x&gt; &lt;!-- %textview% --&gt;</h1>"_s,
          u"By Ann &quot;&lt;b&gt;&quot;"_s, u"&lt;script&gt;alert(1)&lt;/script&gt;"_s,
          u"<a href=\"a%20%22b%22%26c.zip\">"_s, u"font-family: \""_s})
        EXPECT_TRUE(html.contains(escaped)) << escaped.toStdString();
    EXPECT_EQ(linkTexts(html).remove(u'|'), u"&lt;!-- %title% --&gt;"_s);
    // Exactly two "<script" and one "</style>" show that neither the date nor the font name opened
    // or closed a tag.
    EXPECT_EQ(html.count(u"<script"_s), 2);
    EXPECT_EQ(html.count(u"</style>"_s), 1);
    EXPECT_FALSE(html.contains(u"nanpt"_s) || html.contains(u"infpt"_s));
}

TEST_F(WebPageBuilderTest, MediaBlocksFollowWhatThePageHas)
{
    // Each row gives the page's audio and video flags, then whether the video player, the "No
    // video" text and the "No audio" text appear. Audio alone still gets the player.
    const struct
    {
        bool audio, video, player, noVideo, noAudio;
    } cases[] = {{false, false, false, true, true},
                 {true, false, true, true, false},
                 {true, true, true, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.audio << c.video);
        exporter.hasAudio = c.audio;
        exporter.hasVideo = c.video;
        const QString html = page(lq::AttributedString(u"x"_s), {1});
        EXPECT_EQ(html.contains(u"<video id=\"movie\""_s), c.player);
        EXPECT_EQ(html.contains(u"var noMovie = true"_s), !c.player);
        EXPECT_EQ(html.contains(u"No video"_s), c.noVideo);
        EXPECT_EQ(html.contains(u"No audio"_s), c.noAudio);
        // No template loop marker may survive into the page.
        EXPECT_FALSE(html.contains(u"<!--for"_s));
    }
}

TEST_F(WebPageBuilderTest, ImagesLoadFromBesideThePageAsPngOrAsTheyAre)
{
    // The picture is attached as TIFF data under U+FFFC, but the page must point at a PNG written
    // beside index.html.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    lq::TextAttributes attributes;
    attributes.attachment = lq::TextAttachment{tiff, u"picture.tiff"_s, {}};
    lq::AttributedString text(u"a"_s);
    text.append(QString(QChar(0xFFFC)), attributes);
    text.append(u" b"_s, {});
    // The units are a, U+FFFC, space and b, with times 1 to 4. The attachment character gets no
    // link, so its time 2 is dropped and stamps 1, 3 and 4 take indexes 0 to 2.
    const QString html = page(text, {1, 2, 3, 4});
    EXPECT_TRUE(html.contains(u"<img src=\"./image-1.png\"/>"_s));
    EXPECT_EQ(linkTexts(html), u"a| |b"_s);
    EXPECT_EQ(stampsOf(html), stampsText({{1, 0}, {3, 1}, {4, 2}}));
    // Reading the file back as a 4 by 3 PNG shows that the conversion kept the picture's size.
    EXPECT_EQ(QImage(QDir(folder()).filePath(u"image-1.png"_s), "PNG").size(), QSize(4, 3));
}

} // namespace
