// The note window's recording and video under a desktop, as a user meets them.

#include "ProgramFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Record and the video pane under a desktop.
class RecordingDesktopTest : public lq::test::ProgramFixture
{
};

bool magenta(QRgb c)
{
    return qRed(c) > 170 && qGreen(c) < 60 && qBlue(c) > 170;
}

bool microphoneListed(const QProcessEnvironment &environment)
{
    QProcess monitor;
    monitor.setProcessEnvironment(environment);
    monitor.start(u"gst-device-monitor-1.0"_s, {u"Audio/Source"_s});
    monitor.waitForFinished(30000);
    return monitor.readAllStandardOutput().contains("Device found");
}

// A new user with no microphone (no sound server, none plugged in) who presses Record is told why
// nothing would be heard, and no take runs unless the user says so.
TEST_F(RecordingDesktopTest, UnderADesktopANewUserWithNoMicrophoneIsToldWhyNothingRecords)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    environment.remove(u"LUMAQUILL_TEST_DEVICES"_s);
    environment.insert(u"PULSE_SERVER"_s, u"unix:"_s + home.filePath(u"no-sound-server"_s));
    environment.insert(u"LUMAQUILL_ALERTS"_s, u"log"_s);
    if (microphoneListed(environment))
        GTEST_SKIP() << "This machine has a microphone without a sound server.";
    lq::test::DesktopSession desktop(environment);
    ASSERT_FALSE(startWithNote(desktop).isEmpty());
    ASSERT_TRUE(desktop.key(u"ctrl+alt+r"_s));
    const QByteArray told =
        "Alert: No microphone is connected, so Luma Quill cannot record sound. | Plug a "
        "microphone in, or choose one in Preferences > Recording, then press Record again.";
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.output().contains(told); }, 30000))
        << desktop.output().toStdString();
    // The answer, Cancel, leaves no take: a note that records would not let the program quit.
    EXPECT_EQ(desktop.quitWith(u"ctrl+q"_s, 60s), 0) << desktop.output().toStdString();
}

// The screen's area as shown now; null when it cannot be read.
QImage shownArea(const lq::test::DesktopSession &desktop, const QRect &area)
{
    const QByteArray bytes = desktop.pixels(area);
    if (bytes.size() != qsizetype(area.width()) * area.height() * 4)
        return {};
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), area.width(), area.height(),
                  area.width() * 4, QImage::Format_RGB32)
        .copy();
}

// The Video box: the rightmost of the media boxes atop the sidebar, just below where the notes
// begin, and so the rightmost white there.
std::optional<QPoint> videoBox(const QImage &window, int notesTop)
{
    for (int x = window.width() - 1; x >= 0; --x) {
        for (int y = notesTop; y < std::min(window.height(), notesTop + 45); ++y) {
            if (window.pixel(x, y) == qRgb(255, 255, 255))
                return QPoint(x - 5, y + 5);
        }
    }
    return std::nullopt;
}

// Whether the area is mostly black.
bool blackBox(const QImage &area)
{
    qsizetype black = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb c = area.pixel(x, y);
            black += qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
        }
    }
    return black * 2 > qsizetype(area.width()) * area.height();
}

// A take of sound alone, then one with the test camera's picture: whenever the recording stands
// still, the video pane shows the picture of where it stands, and where there is none, no picture
// and no black box; so it does after Pause, after a jump while paused and after the promoted
// video window closes.
TEST_F(RecordingDesktopTest, UnderADesktopTheVideoPaneShowsWhereTheRecordingStands)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    lq::test::DesktopSession desktop(environment);
    const QString note = startWithNote(desktop);
    ASSERT_FALSE(note.isEmpty());
    const std::optional<QRect> window = desktop.geometry(note);
    ASSERT_TRUE(window);
    std::optional<int> notesTop;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (notesTop = desktop.firstWhiteRun(*window, window->center().x())).has_value();
        },
        30000));
    const auto take = [&] {
        EXPECT_TRUE(desktop.key(u"ctrl+alt+r"_s));
        QTest::qWait(2500);
        EXPECT_TRUE(desktop.key(u"ctrl+alt+r"_s));
        QTest::qWait(1500);
    };
    take();
    const std::optional<QPoint> box =
        videoBox(shownArea(desktop, *window), *notesTop - window->y());
    ASSERT_TRUE(box);
    ASSERT_TRUE(desktop.click(window->topLeft() + *box));
    take();

    // Where the picture's magenta bar shows, once there.
    std::optional<QRect> bar;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (bar = desktop.areaWhere(magenta)).has_value() && window->contains(*bar); },
        10000))
        << "no picture after the take with pictures";
    const auto shows = [&](const char *when, bool pictured) {
        const bool settled = QTest::qWaitFor(
            [&] {
                const std::optional<QRect> shown = desktop.areaWhere(magenta);
                return (shown && window->contains(*shown)) == pictured &&
                       !blackBox(shownArea(desktop, *bar));
            },
            10000);
        shownArea(desktop, *window)
            .save(QDir(QCoreApplication::applicationDirPath())
                      .filePath(u"desktop-video-pane-%1.png"_s.arg(QLatin1String(when))));
        EXPECT_TRUE(settled) << when;
    };

    ASSERT_TRUE(desktop.key(u"ctrl+alt+p"_s)); // from the start, where there is sound alone
    QTest::qWait(1000);
    ASSERT_TRUE(desktop.key(u"ctrl+alt+s"_s));
    shows("paused in the sound alone", false);

    ASSERT_TRUE(desktop.key(u"ctrl+alt+p"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.areaWhere(magenta).has_value(); }, 10000));
    QTest::qWait(300);
    ASSERT_TRUE(desktop.key(u"ctrl+alt+s"_s));
    shows("paused in the pictures", true);

    // The playhead: its played part in the style's highlight colour, the rest of its groove grey.
    // Clicks near its ends jump there.
    const std::optional<QRect> played =
        desktop.areaWhere([](QRgb c) { return c == qRgb(48, 140, 198); });
    ASSERT_TRUE(played && window->contains(*played));
    const int row = played->center().y();
    const QImage groove = shownArea(desktop, QRect(window->x(), row, window->width(), 1));
    const auto grey = [&](int x) { return groove.pixel(x, 0) == qRgb(167, 167, 167); };
    int end = played->right() - window->x();
    while (end < groove.width() - 1 && !grey(end)) // past the thumb
        ++end;
    while (end < groove.width() - 1 && grey(end + 1))
        ++end;
    ASSERT_TRUE(desktop.click(QPoint(played->left() + 3, row)));
    shows("a jump while paused to the sound alone", false);
    ASSERT_TRUE(desktop.click(QPoint(window->x() + end - 3, row)));
    shows("a jump while paused to the pictures", true);

    // A double click on the picture promotes it into a window of its own.
    const QPoint middle = bar->center();
    ASSERT_TRUE(
        desktop.xdotool({u"mousemove"_s, QString::number(middle.x()), QString::number(middle.y()),
                         u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s}));
    const QStringList promoted = desktop.waitForWindows(u"Video"_s, 1, 30s);
    ASSERT_EQ(promoted.size(), 1);
    ASSERT_TRUE(desktop.waitUntilActive(promoted.first(), 30s));
    ASSERT_TRUE(desktop.key(u"alt+F4"_s));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return desktop.titles() == QStringList{u"Untitled*"_s}; }, 20000));
    shows("the video window closed", true);
    EXPECT_EQ(desktop.endWith(SIGTERM, 60s), 0) << desktop.output().toStdString();
}

} // namespace
