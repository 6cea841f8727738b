// The real program, started as a user starts it.

#include "LockHolder.h"
#include "ProgramFixture.h"
#include "document/MyDocument.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MainThread.h"
#include "platform/pdf/PdfTestFiles.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The tests of this file, with a note recorded, played, saved and read back.
class ProgramTest : public lq::test::ProgramFixture
{
protected:
    // Under a desktop: types, records, plays (when plays) and saves a new note named name, then
    // reads it back from the disk.
    void recordSaveAndReopen(const QString &name, bool plays);
};

TEST_F(ProgramTest, UnderXvfbOneCopyRunsLaterLaunchesHandOverAndQuittingLeavesNothing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    // xvfb-run execs nothing after the program: the signal reaches the program through it.
    first.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 1280x1024x24"), QStringLiteral(LQ_PROGRAM)});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray output;
    // An untitled note opens: its temporary folder is made.
    const auto noteFolderMade = [&] {
        return QDirIterator(home.filePath(QStringLiteral("cache")), {QStringLiteral("lumaquill-*")},
                            QDir::Dirs, QDirIterator::Subdirectories)
            .hasNext();
    };
    const auto runsListensAndHasANote = [&] {
        first.waitForReadyRead(50);
        output += first.readAll();
        return (QFileInfo::exists(socketPath()) && noteFolderMade()) ||
               first.state() == QProcess::NotRunning;
    };
    lq::runEventLoopUntil(runsListensAndHasANote, 60s);
    ASSERT_TRUE(QFileInfo::exists(socketPath())) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(lockPath()));
    EXPECT_TRUE(noteFolderMade());

    const QString slides = home.filePath(QStringLiteral("slides.pdf"));
    ASSERT_TRUE(lq::test::writePdf(slides, {QSize(300, 200)}));
    EXPECT_EQ(launchAgain({slides}), 0);
    const QByteArray expected = "Opening " + slides.toUtf8() + " from another launch.";
    lq::runEventLoopUntil(
        [&] {
            first.waitForReadyRead(50);
            output += first.readAll();
            return output.contains(expected);
        },
        10s);
    EXPECT_TRUE(output.contains(expected)) << output.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the running copy goes on";

    // The program's own children (xvfb-run's shell runs it) take the signal as a quit.
    QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-TERM"), QStringLiteral("-P"),
                                                QString::number(first.processId()),
                                                QStringLiteral("-x"), QStringLiteral("lumaquill")});
    EXPECT_TRUE(first.waitForFinished(30000)) << output.toStdString();
    output += first.readAll();
    EXPECT_EQ(first.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
}

TEST_F(ProgramTest, UnderXvfbQuittingWhileRecordingIsRefusedAndAfterStoppingQuits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    environment.insert(QStringLiteral("LUMAQUILL_ALERTS"), QStringLiteral("log"));
    // Ctrl+Alt+R starts and stops recording from the test microphone; each SIGTERM asks to quit.
    const QString script = home.filePath(QStringLiteral("record-and-quit.sh"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(program="$1"
"$program" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name Untitled | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1
xdotool key --window "$window" ctrl+alt+r
sleep 3
kill -TERM "$pid"
sleep 2
kill -0 "$pid" && echo "still running while recording"
xdotool key --window "$window" ctrl+alt+r
sleep 2
kill -TERM "$pid"
wait "$pid"
echo "program ended with $?"
)");
    file.close();
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
               QStringLiteral("sh"), script, QStringLiteral(LQ_PROGRAM)});
    ASSERT_TRUE(run.waitForFinished(90000));
    const QByteArray output = run.readAll();
    EXPECT_TRUE(output.contains("Alert: I'm sorry, but you cannot close a Luma Quill document "
                                "while it is recording."))
        << output.toStdString();
    EXPECT_TRUE(output.contains("still running while recording")) << output.toStdString();
    EXPECT_TRUE(output.contains("program ended with 0")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
}

struct EngineFamilyRow
{
    const char *name;
    const char *engine; // LUMAQUILL_MEDIA_ENGINE; null for the default
    bool plays;         // the legacy family has no player yet
};

// A new user's first minutes: the keyboard is in the notes at once, a recording made while
// typing plays, and plays again from the start after its end, and the note is saved and read
// back from the disk, with either engine family.
TEST_F(ProgramTest, UnderADesktopANewUserTypesRecordsPlaysSavesAndQuits)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const EngineFamilyRow rows[] = {{"today's engines", nullptr, true},
                                    {"legacy engines", "legacy", false}};
    for (const EngineFamilyRow &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.engine)
            environment.insert(QStringLiteral("LUMAQUILL_MEDIA_ENGINE"),
                               QString::fromLatin1(row.engine));
        recordSaveAndReopen(QString::fromLatin1(row.name), row.plays);
    }
}

void ProgramTest::recordSaveAndReopen(const QString &name, bool plays)
{
    lq::test::DesktopSession desktop(environment);
    const QString window = startWithNote(desktop);
    ASSERT_FALSE(window.isEmpty());
    const auto key = [&](const QString &keys) { return desktop.key(keys); };
    const auto type = [&](const QString &text) { return desktop.type(text); };

    const QString typedAtOnce = QStringLiteral("Typed at once, with spaces.");
    ASSERT_TRUE(type(typedAtOnce));

    // What the clock and the playhead show: the window above the notes (where the caret blinks).
    const std::optional<QRect> frame = desktop.geometry(window);
    ASSERT_TRUE(frame);
    std::optional<int> notesTop;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (notesTop = desktop.firstWhiteRun(*frame, frame->x() + frame->width() * 3 / 5))
                .has_value();
        },
        30000));
    const QRect transport(frame->x(), frame->y(), frame->width(), *notesTop - frame->y() - 2);
    ASSERT_GT(transport.height(), 20);

    const QString typedWhileRecording = QStringLiteral(" Typed while recording.");
    QElapsedTimer recorded;
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+r")));
    recorded.start();
    ASSERT_TRUE(type(typedWhileRecording));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.elapsed() > 3000; }, 10000));
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+r")));
    ASSERT_TRUE(desktop.changingFor(transport, 2500ms, 60s))
        << "the recording stopped (or Record was pressed by a typed space)";

    for (const char *play : {"play", "play again after the end"}) {
        if (!plays)
            break;
        SCOPED_TRACE(play);
        ASSERT_TRUE(key(QStringLiteral("ctrl+alt+p")));
        const std::optional<double> playing = desktop.changingFor(transport, 2500ms, 60s);
        ASSERT_TRUE(playing) << "playback ends";
        EXPECT_GE(*playing, 1.0) << "the clock ran past 0:00:01";
    }

    const QString path = home.filePath(name + QStringLiteral(".lumaquill"));
    ASSERT_NO_FATAL_FAILURE(saveAs(desktop, path, name));
    EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0) << desktop.output().toStdString();

    const std::unique_ptr<MyDocument> saved = MyDocument::create();
    ASSERT_NE(saved, nullptr);
    lq::Error error;
    ASSERT_TRUE(saved->openUrl(path, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(saved->textStorage().string(), typedAtOnce + typedWhileRecording);
    const WrenRecording &recording = saved->recordingObject();
    EXPECT_EQ(recording.sessionCount(), 1) << "Space typed into the notes recorded nothing";
    EXPECT_GT(recording.length(), 2.0);
    EXPECT_LT(recording.length(), 60.0);
    const QStringList files = recording.recordingFiles().value(0);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        EXPECT_TRUE(QFileInfo(QDir(recording.mediaPathWithSession(0)).filePath(file)).isFile())
            << file.toStdString();
    }
    const WrenEvents &events = recording.events();
    for (qsizetype i = typedAtOnce.size(); i < saved->textStorage().length(); ++i)
        EXPECT_NE(events.getEventForCharacter(uint32_t(i), true), nullptr) << i;
}

// Keys typed after whatever the user does elsewhere in the note's window reach the notes: each
// menu opened with Alt and its mnemonic or with a click on its title, closed with Escape or with
// a click on the slide; clicks on the slide and on the camera's picture while recording.
TEST_F(ProgramTest, UnderADesktopKeysTypedAfterMenusAndClicksElsewhereReachTheNotes)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    // The note records the camera too, whose picture shows while it records.
    ASSERT_NO_FATAL_FAILURE(writeSettings({QStringLiteral("recordVideo")}));
    const QString slides = home.filePath(QStringLiteral("slides.pdf"));
    ASSERT_TRUE(lq::test::writePdf(slides, {QSize(400, 300), QSize(400, 300)}));

    const QSize screen(1280, 1000);
    lq::test::DesktopSession desktop(environment, screen);
    const QString window = startWithNote(desktop, {slides});
    ASSERT_FALSE(window.isEmpty());
    QString typed = QStringLiteral("Typed at once.");
    ASSERT_TRUE(desktop.type(typed));
    const auto typeMore = [&](const QString &text) {
        typed += text;
        return desktop.type(text);
    };
    const auto waitFor = [](const std::function<bool()> &shown) {
        return QTest::qWaitFor(shown, 20000);
    };
    // Where the pixels of a colour show once they stood still for a second (the sidebar's
    // sections open, and the camera's picture takes its room, gradually).
    const auto settledArea = [&](const std::function<bool(QRgb)> &colour) {
        std::optional<QRect> area;
        QElapsedTimer still;
        waitFor([&] {
            if (const std::optional<QRect> now = desktop.areaWhere(colour); now != area) {
                area = now;
                still.start();
            }
            return area && still.elapsed() > 1000;
        });
        return area;
    };
    const auto slideColour = [](QRgb c) { return c == qRgb(30, 90, 160); };
    // The green bar of the test camera's picture.
    const auto cameraColour = [](QRgb c) {
        return qRed(c) < 60 && qGreen(c) > 200 && qBlue(c) < 60;
    };

    // The slide drawn in the colour of the tests' slides, and the screen above the notes.
    std::optional<QRect> slide = settledArea(slideColour);
    ASSERT_TRUE(slide);
    const std::optional<QRect> frame = desktop.geometry(window);
    ASSERT_TRUE(frame);
    const std::optional<int> notesTop = desktop.firstWhiteRun(*frame, slide->left() - 100);
    ASSERT_TRUE(notesTop);
    const QRect aboveNotes(0, 0, screen.width(), *notesTop);

    // Alt and the mnemonic open a menu, whose title lights up first; Escape closes it.
    const QString mnemonics = QStringLiteral("fevrwh");
    QList<QRect> titles;
    for (const QChar mnemonic : mnemonics) {
        SCOPED_TRACE(mnemonic.toLatin1());
        const QByteArray closed = desktop.pixels(aboveNotes);
        ASSERT_TRUE(desktop.key(QStringLiteral("alt+") + mnemonic));
        std::optional<QRect> lit;
        ASSERT_TRUE(
            waitFor([&] { return (lit = desktop.topmostChange(aboveNotes, closed)).has_value(); }));
        // A few rows of its highlight.
        titles.append(lit->adjusted(0, 0, 0, 8));
        ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
        ASSERT_TRUE(
            waitFor([&] { return !desktop.topmostChange(aboveNotes, closed).has_value(); }));
        ASSERT_TRUE(typeMore(QStringLiteral(" Escaped %1.").arg(mnemonic)));
    }

    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+alt+r")));
    const std::optional<QRect> camera = settledArea(cameraColour);
    ASSERT_TRUE(camera);
    slide = settledArea(slideColour);
    ASSERT_TRUE(slide);
    ASSERT_TRUE(desktop.click(camera->center()));
    ASSERT_TRUE(typeMore(QStringLiteral(" After a click on the camera.")));
    ASSERT_TRUE(desktop.click(slide->center()));
    ASSERT_TRUE(typeMore(QStringLiteral(" After a click on the slide.")));
    // Each menu opened again, and closed with a click on the slide: its title goes dark again.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QRect title = titles.at(i);
        const QByteArray dark = desktop.pixels(title);
        for (const bool byTitle : {true, false}) {
            SCOPED_TRACE(byTitle ? "a click on the title" : "Alt and the mnemonic");
            ASSERT_TRUE(byTitle ? desktop.click(title.center())
                                : desktop.key(QStringLiteral("alt+") + mnemonics.at(i)));
            ASSERT_TRUE(waitFor([&] { return desktop.pixels(title) != dark; }));
            // Points apart, so that no two clicks make a double click.
            ASSERT_TRUE(desktop.click(slide->topLeft() + QPoint(10 + 10 * i, byTitle ? 10 : 30)));
            ASSERT_TRUE(waitFor([&] { return desktop.pixels(title) == dark; }));
            ASSERT_TRUE(typeMore(QStringLiteral(" Clicked away from %1.").arg(mnemonics.at(i))));
        }
    }
    ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+alt+r")));
    ASSERT_TRUE(desktop.changingFor(aboveNotes, 2500ms, 60s)) << "the recording stopped";

    const QString path = home.filePath(QStringLiteral("typed.lumaquill"));
    ASSERT_NO_FATAL_FAILURE(saveAs(desktop, path, QStringLiteral("typed")));
    EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0) << desktop.output().toStdString();
    const std::unique_ptr<MyDocument> saved = MyDocument::create();
    lq::Error error;
    ASSERT_TRUE(saved->openUrl(path, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(saved->textStorage().string().toStdString(), typed.toStdString());
}

TEST_F(ProgramTest, UnderADesktopASecondNoteCascadesFromTheFirstInsideTheScreen)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QSize screen(1280, 1000);
    lq::test::DesktopSession desktop(environment, screen);
    const QString firstNote = startWithNote(desktop);
    ASSERT_FALSE(firstNote.isEmpty());
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")}));
    const QStringList both = desktop.waitForWindows(QStringLiteral("Untitled"), 2, 60s);
    ASSERT_EQ(both.size(), 2);
    ASSERT_TRUE(desktop.waitUntilActive(both.last(), 30s));
    const std::optional<QRect> older = desktop.geometry(both.first());
    const std::optional<QRect> newer = desktop.geometry(both.last());
    ASSERT_TRUE(older && newer);
    EXPECT_GT(newer->x(), older->x());
    EXPECT_GT(newer->y(), older->y());
    EXPECT_EQ(newer->x() - older->x(), newer->y() - older->y());
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(*newer))
        << newer->x() << "," << newer->y() << " " << newer->width() << "x" << newer->height();
    EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0) << desktop.output().toStdString();
}

TEST_F(ProgramTest, UnderADesktopPreferencesOpenOverTheNoteAndSwapPanesInPlace)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QSize screen(1280, 1000);
    lq::test::DesktopSession desktop(environment, screen);
    const QString noteWindow = startWithNote(desktop);
    ASSERT_FALSE(noteWindow.isEmpty());
    const auto openPreferences = [&] {
        EXPECT_TRUE(desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
        const QStringList shown = desktop.waitForWindows(QStringLiteral("Preferences"), 1, 60s);
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(!shown.isEmpty() && desktop.waitUntilActive(shown.first(), 30s));
        return shown.value(0);
    };
    const QString preferences = openPreferences();
    ASSERT_FALSE(preferences.isEmpty());
    const std::optional<QRect> note = desktop.geometry(noteWindow);
    const std::optional<QRect> general = desktop.geometry(preferences);
    ASSERT_TRUE(note && general);
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(*general));
    // Centred over the note (give or take the title bar).
    EXPECT_LE((general->center() - note->center()).manhattanLength(), 40);

    // Tab to the Recording item and press it: a pane of another height, under the same corner.
    ASSERT_TRUE(
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")}));
    // Once it changed and then stood still: the resize is animated.
    std::optional<QRect> recording = general;
    for (int i = 0; i < 50; ++i) {
        QThread::msleep(100);
        const std::optional<QRect> now = desktop.geometry(preferences);
        if (now == recording && now != general)
            break;
        recording = now;
    }
    ASSERT_TRUE(recording);
    EXPECT_NE(recording->height(), general->height());
    EXPECT_EQ(recording->topLeft(), general->topLeft());

    ASSERT_TRUE(desktop.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(desktop.waitUntilActive(noteWindow, 30s));
    // Shown again in its place with the pane last shown (in another native window: closing
    // gives the native one up).
    EXPECT_EQ(desktop.geometry(openPreferences()), recording);
    ASSERT_TRUE(desktop.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(desktop.waitUntilActive(noteWindow, 30s));
    EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0) << desktop.output().toStdString();
}

// The highlighter's colour chooser is a small tool panel: its close button only, no entry in the
// task bar, the note's window still the active one. Its top edge meets the pen's bottom edge, and
// it keeps there while the user drags the note's window by its title bar.
TEST_F(ProgramTest, UnderADesktopTheHighlighterChooserIsAToolPanelThatFollowsThePen)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QSize screen(1280, 1000);
    lq::test::DesktopSession desktop(environment, screen);
    const QString note = startWithNote(desktop);
    ASSERT_FALSE(note.isEmpty());
    // The yellow of the pen, its first colour.
    const auto penColour = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; };
    std::optional<QRect> pen;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (pen = desktop.areaWhere(penColour)).has_value(); }, 20000));
    ASSERT_TRUE(desktop.click(pen->center(), 3));
    QString chooser;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList shown =
                desktop
                    .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--classname"), QStringLiteral("lumaquill")})
                    .value_or(QString())
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &window : shown)
                chooser = window != note ? window : chooser;
            return !chooser.isEmpty() && desktop.frame(chooser).has_value();
        },
        20000));

    const QString states =
        desktop.property(chooser, QStringLiteral("_NET_WM_STATE")).value_or(QString());
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << states.toStdString();
    const QString actions =
        desktop.property(chooser, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")).value_or(QString());
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << actions.toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("MINIMIZE"))) << actions.toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE"))) << actions.toStdString();
    EXPECT_TRUE(desktop.property(chooser, QStringLiteral("WM_TRANSIENT_FOR"))
                    .value_or(QString())
                    .endsWith(QStringLiteral("0x") + QString::number(note.toULongLong(), 16)));
    EXPECT_EQ(desktop.xdotool({QStringLiteral("getactivewindow")}), note);

    // The pen's yellow ends a few rows above the pen's edge, its drawn button around it.
    const std::optional<QRect> opened = desktop.frame(chooser);
    ASSERT_TRUE(opened);
    EXPECT_GT(opened->top(), pen->bottom());
    EXPECT_LE(opened->top(), pen->bottom() + 8);
    EXPECT_LE(std::abs(opened->center().x() - pen->center().x()), 4);

    const std::optional<QRect> before = desktop.frame(note);
    ASSERT_TRUE(before);
    const QPoint titleBar(before->center().x(), before->top() + 8);
    const QPoint moved(120, 90);
    ASSERT_TRUE(desktop.drag(titleBar, titleBar + moved));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return desktop.frame(note) == before->translated(moved); }, 10000));
    std::optional<QRect> followed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            followed = desktop.frame(chooser);
            // Within a pixel: the chooser's own border is known only once it shows.
            return followed &&
                   (followed->topLeft() - opened->topLeft() - moved).manhattanLength() <= 1;
        },
        10000))
        << "the chooser is at " << (followed ? followed->x() : -1) << ","
        << (followed ? followed->y() : -1);
    EXPECT_EQ(desktop.areaWhere(penColour), pen->translated(moved));
    EXPECT_EQ(desktop.xdotool({QStringLiteral("getactivewindow")}), note);
    EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0) << desktop.output().toStdString();
}

struct LaunchRow
{
    const char *name;
    // The session before ended, as a logout ends it, with an untitled note typed into.
    bool keptNote;
    // A private XDG_RUNTIME_DIR; without one, the temporary folder holds a folder open to everyone
    // named as the hand-over's folder of earlier versions, as another user may have made it.
    bool runtimeFolder;
    QStringList atStart; // the files of the launch that starts the program
    // The files of a launch while it runs, after the user typed into the note; none for no such
    // launch.
    QStringList later;
    const char *titles; // of the program's windows at the end, oldest first
    int takes;          // the media files the notes took in
};

// Each file given at a launch opens once, in the one copy that runs: a medium given at the start
// goes into a new note at once, with no question, also beside a note that the last end kept; a
// later launch hands its file over to the running copy and ends, also without a runtime folder.
TEST_F(ProgramTest, UnderADesktopTheFileOfEachLaunchOpensOnceInTheCopyThatRuns)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QString talk = home.filePath(QStringLiteral("talk.m4a"));
    ASSERT_TRUE(
        QFile::copy(lq::test::MediaFixtures::path(lq::test::MediaFixture::AacM4a, 2.0), talk));
    const QString lecture = home.filePath(QStringLiteral("Lecture.lumaquill"));
    ASSERT_NO_FATAL_FAILURE(writeNote(lecture, QStringLiteral("Saved before.")));
    const LaunchRow rows[] = {
        {"a medium at the start", false, true, {talk}, {}, "Untitled*", 1},
        {"a medium at the start, a note kept", true, true, {talk}, {}, "Untitled* | Untitled*", 1},
        // Later launches, without a runtime folder. The question comes only now, with a note in
        // use, and the medium waits for its answer.
        {"a note later", false, false, {}, {lecture}, "Untitled* | Lecture", 0},
        {"a medium later", false, false, {}, {talk}, "Untitled* | Importing talk.m4a", 0},
    };
    // With no spaces in its path, which xvfb-run would split.
    const QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/lumaquill-launches-XXXXXX"));
    const QString madeFirst = temporary.filePath(QStringLiteral("lumaquill-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkdir(madeFirst));
    ASSERT_TRUE(QFile::setPermissions(madeFirst, QFileDevice::Permissions(0x7777)));
    const QProcessEnvironment everyRow = environment;
    for (const LaunchRow &row : rows) {
        SCOPED_TRACE(row.name);
        // A user of their own.
        for (const char *folder : {"config", "data", "cache"}) {
            QDir(home.filePath(QLatin1String(folder))).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(home.filePath(QLatin1String(folder))));
        }
        environment = everyRow;
        if (!row.runtimeFolder) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        }
        if (row.keptNote) {
            lq::test::DesktopSession before(environment);
            ASSERT_FALSE(startWithNote(before).isEmpty());
            ASSERT_TRUE(before.type(QStringLiteral("Kept at the end.")));
            ASSERT_EQ(before.endWith(SIGTERM, 60s), 0) << before.output().toStdString();
        }
        lq::test::DesktopSession desktop(environment);
        ASSERT_TRUE(desktop.start(QStringLiteral(LQ_PROGRAM), row.atStart))
            << desktop.output().toStdString();
        if (!row.later.isEmpty()) {
            const QStringList notes = desktop.waitForWindows(QStringLiteral("Untitled"), 1, 60s);
            ASSERT_EQ(notes.size(), 1);
            ASSERT_TRUE(desktop.waitUntilActive(notes.first(), 30s));
            ASSERT_TRUE(desktop.type(QStringLiteral("Typed first.")));
            EXPECT_EQ(desktop.launchAgain(row.later, 30s), 0) << desktop.output().toStdString();
        }
        EXPECT_EQ(settledTitles(desktop), row.titles) << desktop.output().toStdString();
        QDirIterator takes(home.filePath(QStringLiteral("cache")), {QStringLiteral("recording-*")},
                           QDir::Files, QDirIterator::Subdirectories);
        int taken = 0;
        for (; takes.hasNext(); takes.next())
            ++taken;
        EXPECT_EQ(taken, row.takes);
        EXPECT_EQ(desktop.endWith(SIGTERM, 60s), 0) << desktop.output().toStdString();
    }
}

// A note's package is a folder, but File > Open takes its typed path as the note and opens it.
TEST_F(ProgramTest, UnderADesktopFileOpenOpensTheNoteWhosePathIsTyped)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QString lecture = home.filePath(QStringLiteral("Lecture.lumaquill"));
    ASSERT_NO_FATAL_FAILURE(writeNote(lecture, QStringLiteral("Saved before.")));
    lq::test::DesktopSession desktop(environment);
    const QString note = startWithNote(desktop);
    ASSERT_FALSE(note.isEmpty());
    // An untitled note left as it came would give its window to the note opened.
    ASSERT_TRUE(desktop.type(QStringLiteral("Typed first.")));
    for (const QString &typed : {lecture, lecture + QLatin1Char('/')}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+o")));
        const QStringList panels = desktop.waitForWindows(QStringLiteral("Open"), 1, 30s);
        ASSERT_EQ(panels.size(), 1);
        ASSERT_TRUE(desktop.waitUntilActive(panels.first(), 30s));
        ASSERT_TRUE(desktop.type(typed));
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        EXPECT_EQ(settledTitles(desktop), "Untitled* | Lecture");
        // Closed again, for the next row.
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+w")));
        ASSERT_TRUE(desktop.waitUntilActive(note, 30s));
    }
    EXPECT_EQ(desktop.endWith(SIGTERM, 60s), 0) << desktop.output().toStdString();
}

// Escape on an open list in Preferences closes the list alone; the next Escape, or Ctrl+W,
// closes the window.
TEST_F(ProgramTest, UnderADesktopEscapeOnAnOpenListInPreferencesClosesTheListAlone)
{
    if (const QString missing = lq::test::DesktopSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    lq::test::DesktopSession desktop(environment);
    const QString note = startWithNote(desktop);
    ASSERT_FALSE(note.isEmpty());
    const auto openPreferences = [&] {
        EXPECT_TRUE(desktop.key(QStringLiteral("ctrl+comma")));
        const QStringList shown = desktop.waitForWindows(QStringLiteral("Preferences"), 1, 30s);
        EXPECT_TRUE(shown.size() == 1 && desktop.waitUntilActive(shown.first(), 30s));
        return shown.value(0);
    };
    // The Recording pane, which shows again when the window opens again.
    ASSERT_FALSE(openPreferences().isEmpty());
    ASSERT_TRUE(desktop.key(QStringLiteral("Tab")));
    ASSERT_TRUE(desktop.key(QStringLiteral("space")));
    for (const char *close : {"Escape", "ctrl+w"}) {
        SCOPED_TRACE(close);
        const QString preferences = openPreferences();
        ASSERT_FALSE(preferences.isEmpty());
        // Its Microphone list, opened.
        ASSERT_TRUE(desktop.key(QStringLiteral("alt+m")));
        ASSERT_TRUE(desktop.key(QStringLiteral("alt+Down")));
        // The list's window has no title of its own.
        const QString withList = QStringLiteral("Untitled | Preferences | Luma Quill");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return desktop.titles().join(QStringLiteral(" | ")) == withList; }, 20000));
        ASSERT_TRUE(desktop.key(QStringLiteral("Escape")));
        EXPECT_EQ(settledTitles(desktop), "Untitled | Preferences");
        EXPECT_TRUE(desktop.waitUntilActive(preferences, 30s));
        ASSERT_TRUE(desktop.key(QLatin1String(close)));
        EXPECT_TRUE(desktop.waitUntilActive(note, 30s));
        EXPECT_EQ(settledTitles(desktop), "Untitled");
    }
    EXPECT_EQ(desktop.quitWith(QStringLiteral("ctrl+q"), 60s), 0) << desktop.output().toStdString();
}

// Help and the version are answered, with no display, and Qt's own options reach Qt; a line the
// program cannot read ends it with status 2, with nothing forwarded and nothing started.
TEST_F(ProgramTest, TheCommandLineAnswersHelpAndTheVersionAndLeavesQtItsOptions)
{
    environment.remove(QStringLiteral("DISPLAY"));
    const QByteArray version = "Luma Quill " + lq::Bundle::shortVersion().toUtf8() + "\n";
    const struct
    {
        const char *name;
        QStringList arguments;
        int status;
        QList<QByteArray> said;    // in the output
        QList<QByteArray> notSaid; // nowhere in it
    } cases[] = {
        // With no display to connect to, Qt would end a program that made its application.
        {"help",
         {u"--help"_s, u"-platform"_s, u"xcb"_s},
         0,
         {"--search <TEXT>", "-v, --version", "-h, --help", "[files...]", "-platform"},
         {"<executable_name>"}},
        {"short help among Qt's options", {u"-style"_s, u"fusion"_s, u"-h"_s}, 0, {"--search"}, {}},
        {"version", {u"-platform"_s, u"xcb"_s, u"--version"_s}, 0, {version}, {"Usage"}},
        {"short version", {u"-v"_s}, 0, {version}, {}},
        {"Qt's options are Qt's",
         {u"-platform"_s, u"offscreen"_s, u"-style"_s, u"fusion"_s, u"-reverse"_s, u"--unknown"_s},
         2,
         {"Unknown option 'unknown'"},
         {"platform", "style", "reverse"}},
        {"a search without its text", {u"--search"_s}, 2, {"--search"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray output;
        EXPECT_EQ(launchAgain(c.arguments, &output), c.status) << output.toStdString();
        for (const QByteArray &text : c.said)
            EXPECT_TRUE(output.contains(text))
                << text.toStdString() << " in " << output.toStdString();
        for (const QByteArray &text : c.notSaid)
            EXPECT_FALSE(output.contains(text))
                << text.toStdString() << " in " << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(socketPath()));
    }
}

TEST_F(ProgramTest, AFailedStartUpStepEndsTheProgramBeforeItRuns)
{
    environment.insert(QStringLiteral("LUMAQUILL_ALERTS"), QStringLiteral("log"));
    QFile plain(home.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case
    {
        const char *name;
        QString dataHome;
        bool holdLock;
        const char *alert;
    };
    const Case cases[] = {
        {"the data folder cannot be made", plain.fileName() + QStringLiteral("/share"), false,
         "Alert: Error creating Support directory: "},
        {"another copy holds the lock and does not answer",
         home.filePath(QStringLiteral("data/new")), true,
         "Alert: Error: Luma Quill is already running | This copy of Luma Quill will now exit."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), c.dataHome);
        std::optional<lq::test::LockHolder> holder;
        if (c.holdLock) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(lockPath()).path()));
            holder.emplace(lockPath());
            ASSERT_TRUE(holder->locked());
        }
        QByteArray output;
        EXPECT_EQ(launchAgain({}, &output), 1);
        EXPECT_TRUE(output.contains(c.alert)) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(socketPath())) << "the event loop never ran";
        if (c.holdLock) {
            EXPECT_TRUE(QFileInfo::exists(lockPath())) << "the running copy's lock stays";
            holder.reset();
        }
    }
}

TEST(DesktopFilesTest, TheDesktopEntryAndTheNoteTypeAreValid)
{
    const QString data = QStringLiteral(LQ_SOURCE_DIR "/data");
    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-utils is not installed";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validate, {data + QStringLiteral("/lumaquill.desktop")});
    ASSERT_TRUE(check.waitForFinished());
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_TRUE(check.readAll().trimmed().isEmpty());

    QTemporaryDir mime;
    ASSERT_TRUE(QDir().mkpath(mime.filePath(QStringLiteral("packages"))));
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("/lumaquill.xml"),
                            mime.filePath(QStringLiteral("packages/lumaquill.xml"))));
    EXPECT_EQ(QProcess::execute(QStringLiteral("update-mime-database"), {mime.path()}), 0);
    QFile globs(mime.filePath(QStringLiteral("globs2")));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(globs.readAll().contains("application/x-lumaquill-note:*.lumaquill"));
}

} // namespace
