#include "document/PackageTestSupport.h"
#include "engines/avf/MediaEngineFactory.h"
#include "model/WrenEvents.h"
#include "platform/media/MovieBoxes.h"
#include "platform/pdf/PdfTestFiles.h"
#include "platform/text/TextFixtures.h"
#include "platform/text/TextLists.h"
#include "preferences/PrefsController.h"
#include "support/MediaFixtures.h"
#include "support/TestUserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace lq::test {
namespace {

using namespace Qt::StringLiterals;

// Typed text that would break the page or run as script if it were not escaped.
const QString kHostile =
    u"a</script><script>window.pwned=1</script><!-- \"q\" 'q' & \t\u0007\u001B\u200F"
    "<img src=x onerror=\"window.pwned=2\">\U0001F600z"_s;
// Characters a note may hold that HTML and XML cannot carry as they are: NUL, controls,
// noncharacters and lone surrogates.
const QString kRare = u"\u0001\u001F\uFDD2\uFDDF\uFDEF\uFFFE\uFFFF"_s + QChar(0) + QChar(0xD800) +
                      u"x"_s + QChar(0xDC00) + u"\n"_s;
constexpr double kSecondsPerCharacter = 0.015;
constexpr double kRecordingSeconds = 3.0;
constexpr double kSecondSlideAt = 1.5;

struct RealEngines
{
    MediaEngineFactory engines;
    LQEngineFactory *previous = LQEngineFactory::setCurrent(&engines);
    ~RealEngines() { LQEngineFactory::setCurrent(previous); }
};

// One part of a note: its text, typed one character every kSecondsPerCharacter unless it was
// typed before the recording (no stamps), and the styles the browser must compute for it.
struct NotePart
{
    QString text;
    TextAttributes attributes = {};
    bool stamped = true;
    QJsonObject shownStyle = {};
};

// Text with no font of its own is shown in the note's default font, set to DejaVu Serif 15 in the
// preferences.
const QJsonObject kInDefaultFont{{u"font-family"_s, u"\"DejaVu Serif\""_s},
                                 {u"font-size"_s, u"20px"_s},
                                 {u"face"_s, u"DejaVuSerif"_s}};

TextAttributes paragraphAttributes(const TextParagraphStyle &style)
{
    TextAttributes attributes;
    attributes.paragraphStyle = style;
    return attributes;
}

const QString kListItem = u"\t•\tAn item\n"_s;
const QString kTabbed = u"Name\tAddress\n"_s;
const QString kNestedItem = u"\t2.\tA nested item\u2028and its second line\n"_s;

// A long note with every kind of style, paragraphs with leading spaces, list items, rare
// characters and a long part typed before the recording, whose paragraphs take one to several
// lines.
std::vector<NotePart> noteParts()
{
    QString longPart;
    for (int i = 0; i < 200; ++i)
        longPart += u"Paragraph %1 of the part typed before the recording.%2\n"_s.arg(i).arg(
            u" More words, so that it takes more lines."_s.repeated(i % 4 * 3));
    return {
        {u"Intro line\n"_s, {}, true, kInDefaultFont},
        {kHostile + u"\n"_s},
        {u"marked"_s,
         colourAttributes(std::nullopt, TextColor::rgb(1, 1, 0)),
         true,
         {{u"background-color"_s, u"rgb(255, 255, 0)"_s}}},
        {u" "_s},
        {u"serif"_s,
         fontAttributes(u"DejaVuSerif-BoldItalic"_s, 18),
         true,
         {{u"font-family"_s, u"\"DejaVu Serif\""_s},
          {u"font-size"_s, u"24px"_s},
          {u"font-weight"_s, u"700"_s},
          {u"font-style"_s, u"italic"_s},
          {u"face"_s, u"DejaVuSerif-BoldItalic"_s}}},
        {u" "_s},
        {u"oblique"_s,
         fontAttributes(u"DejaVuSans-Oblique"_s, 12),
         true,
         {{u"font-family"_s, u"\"DejaVu Sans\""_s},
          {u"font-style"_s, u"oblique"_s},
          {u"face"_s, u"DejaVuSans-Oblique"_s}}},
        {u" "_s},
        {u"red"_s,
         colourAttributes(TextColor::rgb(0.8, 0, 0, 0.5), TextColor::rgb(0, 0, 1, 0.5)),
         true,
         {{u"color"_s, u"rgba(204, 0, 0, 0.5)"_s},
          {u"background-color"_s, u"rgba(0, 0, 255, 0.5)"_s}}},
        {u" "_s},
        {u"underlined"_s,
         underlineAttributes(1, TextColor::rgb(0, 0, 1)),
         true,
         {{u"text-decoration-line"_s, u"underline"_s},
          {u"text-decoration-style"_s, u"solid"_s},
          {u"text-decoration-color"_s, u"rgb(0, 0, 255)"_s}}},
        {u" "_s},
        {u"dotted"_s,
         underlineAttributes(0x101, TextColor::rgb(0, 0.6, 0)),
         true,
         {{u"text-decoration-style"_s, u"dotted"_s},
          {u"text-decoration-color"_s, u"rgb(0, 153, 0)"_s}}},
        {u" "_s},
        {u"dashed"_s,
         underlineAttributes(0x202, TextColor::rgb(0, 0, 1)),
         true,
         {{u"text-decoration-style"_s, u"dashed"_s}}},
        {u"\n  two leading spaces\n"_s},
        {kListItem,
         paragraphAttributes(text_lists::listItemStyle(std::nullopt, text_lists::kBulletFormat)),
         false},
        {kNestedItem,
         paragraphAttributes(
             {{text_lists::kBulletFormat, text_lists::kNumberFormat}, 72.0, {47.0, 72.0}}),
         false},
        {kTabbed, paragraphAttributes(TextParagraphStyle::defaultStyle()), false},
        {kRare},
        {longPart, {}, false},
        {u"end"_s},
    };
}

// What the page of a note must show: each character's moment (none for the unstamped), its
// link (none for a paragraph end, a line separator and the second half of a surrogate pair) and
// the links' text.
struct ExpectedPage
{
    explicit ExpectedPage(const std::vector<NotePart> &parts)
    {
        int typed = 0;
        for (const NotePart &part : parts) {
            for (qsizetype i = 0; i < part.text.size(); ++i)
                momentOf.push_back(part.stamped ? std::optional(typed++ * kSecondsPerCharacter)
                                                : std::nullopt);
            string += part.text;
        }
        for (qsizetype i = 0, link = 0; i < string.size(); ++i) {
            const QChar c = string.at(i);
            const bool pair =
                c.isHighSurrogate() && i + 1 < string.size() && string.at(i + 1).isLowSurrogate();
            const bool pairEnd = c.isLowSurrogate() && i > 0 && string.at(i - 1).isHighSurrogate();
            const bool markup = c == u'\n' || c == QChar(0x2028);
            linkOf.push_back(markup || pairEnd ? -1 : int(link++));
            if (c.isSurrogate() && !pair && !pairEnd)
                shown += QChar(QChar::ReplacementCharacter);
            else if (!markup && !c.isNull())
                shown += c;
        }
    }
    // A click on a character seeks to its moment, or to the next stamped one's.
    QJsonArray click(qsizetype index) const
    {
        qsizetype stamped = index;
        while (!momentOf[size_t(stamped)])
            ++stamped;
        return QJsonArray{linkOf[size_t(index)], *momentOf[size_t(stamped)]};
    }
    int lastTypedBy(double seconds) const
    {
        int link = -1;
        for (size_t i = 0; i < momentOf.size(); ++i) {
            if (momentOf[i] && *momentOf[i] <= seconds)
                link = std::max(link, linkOf[i]);
        }
        return link;
    }

    QString string;
    std::vector<std::optional<double>> momentOf;
    std::vector<int> linkOf;
    QString shown;
};

using WebPageBrowserTest = PackageTest;

TEST_F(WebPageBrowserTest, ThePagePlaysInABrowserAndShowsTheNoteAsItIs)
{
    const QString chromium = QStandardPaths::findExecutable(u"chromium"_s);
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed: the exported page is not checked in a browser";
    RealEngines realEngines;
    TestUserDefaults defaults;
    PrefsController::sharedController().setCurrentDefaultFont(QFont(u"DejaVu Serif"_s, 15));

    // The note with a movie of kRecordingSeconds and two slides, the second, a portrait one,
    // shown at kSecondSlideAt.
    const std::vector<NotePart> parts = noteParts();
    const ExpectedPage page(parts);
    const QString &string = page.string;
    AttributedString text;
    for (const NotePart &part : parts)
        text.append(part.text, part.attributes);
    const std::unique_ptr<MyDocument> note = newDocument();
    note->replaceCharacters(TextRange{0, 0}, text);
    ASSERT_EQ(note->textStorage().attributedString().string(), string);
    WrenRecording &recording = note->recordingObject();
    const auto session = WrenTimerSession::sessionWithLength(kRecordingSeconds);
    session->setHasAudio(true);
    session->setHasVideo(true);
    recording.addSession(session);
    QFile::copy(MediaFixtures::path(MediaFixture::H264AacMov, kRecordingSeconds),
                QDir(tempFolder()).filePath(u"recording-0.0.mov"_s));
    recording.setRecordingFiles(QStringList{u"recording-0.0.mov"_s}, 0);
    recording.setAVFPlayable(true);
    for (size_t i = 0; i < page.momentOf.size(); ++i) {
        if (const std::optional<double> moment = page.momentOf[i])
            recording.events().insertEvent(WrenTimeStamp::initWithKey(uint32_t(i), 0, *moment),
                                           true);
        else
            recording.events().addNullChar(uint32_t(i), true);
    }
    ASSERT_TRUE(
        writePdf(at(u"slides.pdf"_s), {QSize(400, 300), QSize(300, 400)}, {u"One"_s, u"Two"_s}));
    ASSERT_TRUE(recording.addSlides(at(u"slides.pdf"_s)));
    recording.events().insertEvent(WrenTimeStamp::initWithSlide(1, 0, 0.0), false);
    recording.events().insertEvent(WrenTimeStamp::initWithSlide(2, 0, kSecondSlideAt), false);

    const QString folder = at(u"shared"_s);
    Error error;
    ASSERT_TRUE(note->exportToHTML(folder,
                                   {{u"htmlIncludesAudio"_s, true},
                                    {u"htmlIncludesVideo"_s, true},
                                    {u"htmlIncludesSlides"_s, true}},
                                   &error))
        << error.localizedDescription().toStdString();
    // The movie's index comes before its media, so the browser can play while it loads.
    QFile mp4(QDir(folder).filePath(u"recording.mp4"_s));
    ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
    QStringList boxes;
    for (auto box = movie::readTopLevelBox(mp4, 0); box;
         box = movie::readTopLevelBox(mp4, box->end))
        boxes.append(QString::fromLatin1(box->type));
    ASSERT_TRUE(boxes.contains(u"mdat"_s)) << boxes.join(u' ').toStdString();
    EXPECT_LT(boxes.indexOf(u"moov"_s), boxes.indexOf(u"mdat"_s)) << boxes.join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(u"slides/2.png"_s)));

    const qsizetype leadingSpace = string.indexOf(u"\n  two"_s) + 1;
    const qsizetype rare = string.indexOf(kRare);
    QJsonArray clicks;
    for (const qsizetype index :
         {qsizetype(2), string.indexOf(u"<script>"_s), string.indexOf(u"\U0001F600"_s),
          leadingSpace, leadingSpace + 1, rare, rare + 1, rare + 3, rare + 6, rare + 8, rare + 10,
          string.indexOf(u"Paragraph 150"_s), string.size() - 1})
        clicks.append(page.click(index));
    QJsonArray styles;
    for (qsizetype at = 0; const NotePart &part : parts) {
        if (!part.shownStyle.isEmpty())
            styles.append(QJsonArray{page.linkOf[size_t(at)], part.shownStyle});
        at += part.text.size();
    }
    // List items stand at their tab stops, a line after a line separator at the head indent; a
    // tab after a word goes on to the next default stop.
    const qsizetype item = string.indexOf(kListItem), nested = string.indexOf(kNestedItem);
    const auto linkAt = [&page](qsizetype index) { return page.linkOf[size_t(index)]; };
    const QJsonArray positions{
        QJsonArray{linkAt(item + 1), 11.0},
        QJsonArray{linkAt(item + 3), 36.0},
        QJsonArray{linkAt(nested + 1), 47.0},
        QJsonArray{linkAt(nested + 4), 72.0},
        QJsonArray{linkAt(nested + kNestedItem.indexOf(u"and its"_s)), 72.0},
        QJsonArray{linkAt(string.indexOf(kTabbed) + kTabbed.indexOf(u"Address"_s)), 56.0},
    };
    // Playback stops within a few frames after playUntil.
    const double playUntil = 2.0;
    const QJsonObject expected{
        {u"duration"_s, kRecordingSeconds},
        {u"videoWidth"_s, 320},
        {u"text"_s, page.shown},
        {u"styles"_s, styles},
        {u"positions"_s, positions},
        {u"jumps"_s, QJsonArray{linkAt(string.indexOf(u"Paragraph 190"_s))}},
        {u"clicks"_s, clicks},
        {u"playUntil"_s, playUntil},
        {u"underlined"_s,
         QJsonArray{page.lastTypedBy(playUntil - 0.05), page.lastTypedBy(playUntil + 0.25)}},
        {u"slideAt"_s, 2},
    };
    const QString expectedPath = at(u"expected.json"_s);
    writeBytes(expectedPath, QJsonDocument(expected).toJson());

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // The system's Python, which has Debian's websocket package.
    const QString python =
        QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    check.start(python, {QStringLiteral(LQ_SOURCE_DIR "/tests/document/web_page_check.py"),
                         chromium, QDir(folder).filePath(u"index.html"_s), expectedPath,
                         QCoreApplication::applicationDirPath() + u"/web-page.png"_s});
    ASSERT_TRUE(check.waitForFinished(120000));
    const QString output = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    std::cout << output.toStdString();
}

} // namespace
} // namespace lq::test
