// The note window's fields, its promoted windows and its clock, used on a desktop as a user uses
// them: found on the screen, clicked and typed into with the real program.

#include "ProgramFixture.h"
#include "model/WrenRecording.h"
#include "platform/pdf/PdfTestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <csignal>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;

bool isSlide(QRgb c)
{
    return c == qRgb(30, 90, 160);
}

bool isPen(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
}

bool isCamera(QRgb c)
{
    return qRed(c) < 60 && qGreen(c) > 200 && qBlue(c) < 60;
}

bool isWhite(QRgb c)
{
    return c == qRgb(255, 255, 255);
}

// The lit knob and the played part of the playhead.
bool isPlayed(QRgb c)
{
    return qBlue(c) > 150 && qBlue(c) - qRed(c) > 100;
}

// The unplayed part of the playhead.
bool isUnplayed(QRgb c)
{
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qGray(c) > 155 && qGray(c) < 180;
}

bool isText(QRgb c)
{
    return qGray(c) < 100;
}

// The smallest area of image holding every pixel that matches, in image's coordinates.
std::optional<QRect> areaIn(const QImage &image, const std::function<bool(QRgb)> &matches)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixel(x, y)))
                area = area.united(QRect(x, y, 1, 1));
        }
    }
    return area.isNull() ? std::nullopt : std::optional(area);
}

// Where on the screen the pixels of within that match are.
std::optional<QRect> areaOnScreen(lq::test::DesktopSession &desktop, const QRect &within,
                                  const std::function<bool(QRgb)> &matches)
{
    const std::optional<QRect> area = areaIn(desktop.picture(within), matches);
    return area ? std::optional(area->translated(within.topLeft())) : std::nullopt;
}

// A note started with two slides, typed into and recorded for a few seconds with the test
// devices: where its window, the transport above the notes and the slide are on the screen.
class DesktopControlsTest : public lq::test::ProgramFixture
{
protected:
    void startRecorded(lq::test::DesktopSession &desktop, std::chrono::milliseconds length)
    {
        const QString slides = home.filePath(QStringLiteral("slides.pdf"));
        ASSERT_TRUE(lq::test::writePdf(slides, {QSize(400, 300), QSize(400, 300)}));
        window = startWithNote(desktop, {slides});
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(typeIntoNotes(desktop, QStringLiteral("Typed at once.")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(desktop, isSlide, &slide); }, 30000));
        const std::optional<QRect> geometry = desktop.geometry(window);
        ASSERT_TRUE(geometry);
        frame = *geometry;
        const std::optional<int> notesTop = desktop.firstWhiteRun(frame, slide.left() - 100);
        ASSERT_TRUE(notesTop);
        transport = QRect(frame.x(), frame.y(), frame.width(), *notesTop - frame.y() - 2);
        // The information bar begins where the notes end.
        const QImage notes =
            desktop.picture(QRect(slide.left() - 100, *notesTop, 1, frame.bottom() - *notesTop));
        int notesEnd = 0;
        while (notesEnd < notes.height() && isWhite(notes.pixel(0, notesEnd)))
            ++notesEnd;
        informationBar = QPoint(frame.left() + 150, *notesTop + notesEnd + 8);
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+alt+r")));
        QTest::qWait(int(length.count()));
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+alt+r")));
        ASSERT_TRUE(desktop.changingFor(transport, 2500ms, 60s)) << "the recording stopped";
        desktop.picture(frame).save(QDir(QCoreApplication::applicationDirPath())
                                        .filePath(QStringLiteral("DesktopNoteRecorded.png")));
    }

    // Types text as the user does; it is expected in the notes.
    bool typeIntoNotes(lq::test::DesktopSession &desktop, const QString &text)
    {
        typed += text;
        return desktop.type(text);
    }

    // Whether the pixels of a colour stood still since the last call, a second at least.
    bool settled(lq::test::DesktopSession &desktop, const std::function<bool(QRgb)> &colour,
                 QRect *area)
    {
        const std::optional<QRect> now = desktop.areaWhere(colour);
        if (!now || *now != *area) {
            *area = now.value_or(QRect());
            still.start();
            return false;
        }
        return still.elapsed() > 1000;
    }

    // The speed field: the white field left of the highlighter's pen.
    std::optional<QRect> speedField(lq::test::DesktopSession &desktop) const
    {
        const std::optional<QRect> pen = areaOnScreen(desktop, transport, isPen);
        if (!pen)
            return std::nullopt;
        return areaOnScreen(desktop, QRect(pen->left() - 100, pen->top(), 92, pen->height()),
                            isWhite);
    }

    // The slide number field: the white field below the slide.
    std::optional<QRect> slideNumberField(lq::test::DesktopSession &desktop) const
    {
        return areaOnScreen(
            desktop, QRect(slide.left(), slide.bottom() + 2, frame.right() - slide.left(), 40),
            isWhite);
    }

    // Clicks into field, replaces what it shows with text and ends the entry with the key.
    static bool enter(lq::test::DesktopSession &desktop, const QRect &field, const QString &text,
                      const QString &key)
    {
        return desktop.click(field.center()) && desktop.key(QStringLiteral("ctrl+a")) &&
               desktop.type(text) && desktop.key(key);
    }

    // Saves the note, quits and reads it back: what the user typed is its text.
    void saveQuitAndFindTyped(lq::test::DesktopSession &desktop)
    {
        const QString path = home.filePath(QStringLiteral("typed.lumaquill"));
        ASSERT_NO_FATAL_FAILURE(saveAs(desktop, path, QStringLiteral("typed")));
        EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0)
            << desktop.output().toStdString();
        std::unique_ptr<MyDocument> note = MyDocument::create();
        lq::Error error;
        ASSERT_TRUE(note->openUrl(path, &error)) << error.localizedDescription().toStdString();
        EXPECT_EQ(note->textStorage().string().toStdString(), typed.toStdString());
    }

    QString window;
    QRect frame;
    QRect transport;
    QRect slide;
    QPoint informationBar;
    QString typed;
    QElapsedTimer still;
};

// Half the speed typed into the speed field and entered with Return plays twice as long. After
// typing into the slides' "Go to" field, a click on a button or on the information bar gives the
// keyboard back to the notes; Escape does too, and takes back what was typed.
TEST_F(DesktopControlsTest, TheSpeedAndGoToFieldsTakeWhatIsEnteredAndGiveTheKeyboardBack)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    lq::test::DesktopSession desktop(environment, QSize(1280, 1000));
    ASSERT_NO_FATAL_FAILURE(startRecorded(desktop, 3000ms));
    const std::optional<QRect> speed = speedField(desktop);
    const std::optional<QRect> goTo = slideNumberField(desktop);
    ASSERT_TRUE(speed && goTo);
    const auto playFor = [&] {
        EXPECT_TRUE(desktop.key(QStringLiteral("ctrl+alt+p")));
        return desktop.changingFor(transport, 2500ms, 60s).value_or(0.0);
    };
    const double normal = playFor();
    ASSERT_GT(normal, 2.0);
    ASSERT_TRUE(enter(desktop, *speed, QStringLiteral("0.5"), QStringLiteral("Return")));
    ASSERT_TRUE(typeIntoNotes(desktop, QStringLiteral(" After the speed.")));
    const double half = playFor();
    EXPECT_GT(half, 1.6 * normal) << "at normal speed " << normal << " s, at half " << half << " s";

    // The next slide's button: the dark mark nearest to the field on its left.
    const std::optional<QRect> next =
        areaOnScreen(desktop, QRect(goTo->left() - 30, goTo->top(), 26, goTo->height()), isText);
    ASSERT_TRUE(next);
    const QByteArray emptyField = desktop.pixels(*goTo);
    const struct
    {
        const char *name;
        QPoint at;
    } clicks[] = {
        {"the next slide's button", next->center()},
        {"Faster", QPoint(speed->left() - 16, speed->center().y())},
        {"the information bar", informationBar},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop.click(goTo->center()));
        ASSERT_TRUE(desktop.type(QStringLiteral("2")));
        ASSERT_TRUE(desktop.click(c.at));
        ASSERT_TRUE(typeIntoNotes(desktop, QStringLiteral(" After a click on %1.").arg(c.name)));
    }
    ASSERT_TRUE(enter(desktop, *goTo, QStringLiteral("9"), QStringLiteral("Escape")));
    ASSERT_TRUE(typeIntoNotes(desktop, QStringLiteral(" After Escape.")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.pixels(*goTo) == emptyField; }, 10000))
        << "the field shows no number again";
    ASSERT_NO_FATAL_FAILURE(saveQuitAndFindTyped(desktop));
}

// Keys typed while the promoted "Slides" or "Video" window is active go into the note's text
// (Space turns the slides there).
TEST_F(DesktopControlsTest, KeysTypedInThePromotedWindowsGoIntoTheNotes)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    ASSERT_NO_FATAL_FAILURE(writeSettings({QStringLiteral("recordVideo")}));
    lq::test::DesktopSession desktop(environment, QSize(1280, 1000));
    ASSERT_NO_FATAL_FAILURE(startRecorded(desktop, 2000ms));
    QRect camera;
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(desktop, isCamera, &camera); }, 30000))
        << "the camera's picture shows after the take";
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(desktop, isSlide, &slide); }, 30000));
    const struct
    {
        const char *title;
        QPoint doubleClicked;
        QString typed;
    } windows[] = {
        {"Slides", slide.center(), QStringLiteral("In.the.slides.window.")},
        {"Video", camera.center(), QStringLiteral(" In the video window.")},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_TRUE(desktop.click(w.doubleClicked, 1, 2));
        const QStringList promoted = desktop.waitForWindows(QLatin1String(w.title), 1, 30s);
        ASSERT_EQ(promoted.size(), 1);
        ASSERT_TRUE(desktop.waitUntilActive(promoted.first(), 30s));
        ASSERT_TRUE(typeIntoNotes(desktop, w.typed));
        EXPECT_EQ(desktop.xdotool({QStringLiteral("getactivewindow")}), promoted.first());
        ASSERT_TRUE(
            desktop.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
        ASSERT_TRUE(desktop.waitUntilActive(window, 30s));
    }
    ASSERT_TRUE(typeIntoNotes(desktop, QStringLiteral(" Back in the notes.")));
    ASSERT_NO_FATAL_FAILURE(saveQuitAndFindTyped(desktop));
}

// The block of text (or of a dark image) nearest to the left of x in image, down to a little below
// row: from the first column with dark pixels leftwards to the next gap of 8 columns.
std::optional<QRect> textLeftOf(const QImage &image, int x, int row)
{
    const int rows = std::min(image.height(), row + 14);
    const auto hasText = [&](int column) {
        for (int y = 0; y < rows; ++y) {
            if (isText(image.pixel(column, y)))
                return true;
        }
        return false;
    };
    int right = x;
    while (right > 0 && !hasText(right))
        --right;
    if (right <= 0)
        return std::nullopt;
    int left = right;
    for (int gap = 0; left > 0 && gap < 8; --left)
        gap = hasText(left) ? 0 : gap + 1;
    return QRect(left + 9, 0, right - left - 8, rows);
}

// What one look at the transport shows of the playhead and the clock.
struct TransportLook
{
    int knobRight; // the right edge of the lit knob on the screen; -1 while it is not lit
    QImage clock;  // the elapsed time and its caption
};

// After a speed is entered late in a second, the elapsed time turns to each next second as the
// playhead passes it, not up to a second of the recording later.
TEST_F(DesktopControlsTest, TheElapsedClockShowsTheSecondThePlayheadHasReached)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    lq::test::DesktopSession desktop(environment, QSize(1280, 1000));
    ASSERT_NO_FATAL_FAILURE(startRecorded(desktop, 5000ms));

    // The playhead's row, where its bar runs longest (up to the knob, left at the end of the
    // take), and the clock: the text nearest to the playhead on its left.
    const auto isBar = [](QRgb c) { return isPlayed(c) || isUnplayed(c); };
    const QImage idle = desktop.picture(transport);
    ASSERT_FALSE(idle.isNull());
    int row = -1;
    int runStart = 0;
    int runLength = 0;
    for (int y = 0; y < idle.height(); ++y) {
        for (int x = 0, run = 0; x < idle.width(); ++x) {
            run = isBar(idle.pixel(x, y)) ? run + 1 : 0;
            if (run > runLength) {
                row = y;
                runLength = run;
                runStart = x - run + 1;
            }
        }
    }
    ASSERT_GT(runLength, 60) << "the playhead shows";
    // Left of the frame around the playhead.
    const std::optional<QRect> clockArea = textLeftOf(idle, runStart - 12, row);
    ASSERT_TRUE(clockArea && clockArea->width() > 20) << "the clock shows";

    // Four times the speed, typed before Play and entered while it plays.
    const std::optional<QRect> speed = speedField(desktop);
    ASSERT_TRUE(speed);
    ASSERT_TRUE(desktop.click(speed->center()) && desktop.key(QStringLiteral("ctrl+a")) &&
                desktop.type(QStringLiteral("4")));
    std::vector<TransportLook> looks;
    QElapsedTimer played;
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+alt+p")));
    played.start();
    std::optional<qint64> faster;
    while (played.elapsed() < 20000) {
        const QImage now = desktop.picture(transport);
        ASSERT_FALSE(now.isNull());
        TransportLook look{-1, now.copy(*clockArea)};
        // From the bar's right end (where the knob was left after the take) leftwards.
        for (int x = runStart + runLength + 16; x >= runStart - 20; --x) {
            if (isPlayed(now.pixel(x, row))) {
                look.knobRight = x;
                break;
            }
        }
        // Played: the knob went out again.
        if (look.knobRight < 0 && !looks.empty() && looks.back().knobRight >= 0)
            break;
        looks.push_back(look);
        // Late in the second second of the recording (a tick of the clock after the first
        // change), four times the speed.
        if (!faster && looks.front().clock != look.clock) {
            QTest::qWait(650);
            ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
            faster = played.elapsed();
        }
    }
    ASSERT_TRUE(faster) << "the clock never changed";

    // Where the knob was as the clock turned to each next second (between the looks before and
    // with the turn): the same stride apart, whatever the speed, when the clock turns as the
    // playhead passes each second; a clock that trails turns late after a change of speed.
    struct Turn
    {
        int second;
        double knob;
    };
    // A new time counts once two looks in a row show it: a look taken while the screen was being
    // drawn may show the clock drawn and the knob not yet.
    std::vector<Turn> turns;
    QImage shown = looks.front().clock;
    for (size_t i = 1, second = 0; i + 1 < looks.size(); ++i) {
        if (looks[i].clock == shown || looks[i].clock != looks[i + 1].clock)
            continue;
        shown = looks[i].clock;
        ++second;
        if (looks[i].knobRight >= 0 && looks[i - 1].knobRight >= 0)
            turns.push_back({int(second), (looks[i - 1].knobRight + looks[i].knobRight) / 2.0});
    }
    ASSERT_GE(turns.size(), 4u) << "every second of the recording was shown";
    const Turn &first = turns.front();
    const double stride = (turns.back().knob - first.knob) / (turns.back().second - first.second);
    ASSERT_GT(stride, 5.0);
    // How far the knob is known: half the way between two looks at four times the speed.
    constexpr double kKnown = 0.35;
    for (const Turn &turn : turns) {
        SCOPED_TRACE(testing::Message() << "turn to " << turn.second << " s, faster at " << *faster
                                        << " ms after Play");
        const double expected = first.knob + (turn.second - first.second) * stride;
        EXPECT_NEAR((turn.knob - expected) / stride, 0.0, kKnown);
    }
    EXPECT_EQ(desktop.endWith(SIGTERM, 60s), 0) << desktop.output().toStdString();
}

} // namespace
