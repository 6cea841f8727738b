/*
 * Drives a full note window built by NoteWindowFixture on fake services: the transport buttons,
 * their menu items and shortcuts, the controller's item validation, a revert while recording or
 * playing, and Record with missing devices. transportOf turns the buttons' images and enabled
 * states, the playhead, the boxes and the recording and playing flags into one string. Each step
 * can then be checked against an expected string. The fixture starts with one microphone
 * connected, and the fake engines' scripts decide whether a recording start succeeds and whether
 * it writes files.
 */
#include "platform/ui/ImageButton.h"
#include "platform/ui/MainMenu.h"
#include "shared/AppFolders.h"
#include "support/ScriptedAlertPresenter.h"
#include "window/AudioMeter.h"
#include "window/DocumentMenus.h"
#include "window/NoteWindowFixture.h"
#include "window/PromotedWindow.h"
#include "window/TimerBarSlider.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <string>

namespace {

using namespace Qt::StringLiterals;

const lq::CaptureDevice kMicrophone{u"mic-1"_s, u"Microphone"_s, lq::CaptureDeviceKind::Audio, true,
                                    false};

// What the window shows of the transport: per button its image (the image tells the code), then
// the playhead, the boxes and the flags of the note and the window.
std::string transportOf(lq::test::NoteWindowFixture &note)
{
    // Buttons are listed in a fixed order and disabled ones are marked, so the expected strings in
    // the tests depend on this order.
    DocumentWindow &w = note.window();
    std::string shown;
    for (lq::ImageButton *button :
         {w.recordButton, w.backButton, w.playButton, w.ffButton, w.rwButton, w.pauseButton})
        shown += button->imageName().toStdString() + (button->isEnabled() ? " " : "(off) ");
    // isVisibleTo measures visibility relative to the window, so the check works whether or not
    // the window itself is shown.
    shown += w.playhead->isVisibleTo(&w) ? "playhead " : "";
    shown += w.audioCheckBox->isEnabled() ? "boxes " : "";
    shown += w.audioPreviewCheckBox->isEnabled() ? "previews " : "";
    shown += note.document->recording ? "note-recording " : "";
    shown += note.controller->recording() ? "window-recording " : "";
    shown += note.document->playing ? "playing" : "";
    return shown;
}

class TransportActionsTest : public testing::Test, protected lq::test::FakeNoteServices
{
protected:
    // The device change is announced before any window is built, so every note starts with the
    // microphone available.
    TransportActionsTest()
    {
        devices.setDevices({kMicrophone});
        preferences.devicesChanged();
    }
};

TEST_F(TransportActionsTest, TheButtonsDriveTheNoteAndTheWindowFollowsOnlyWhatItAccepted)
{
    lq::test::NoteWindowFixture note(preferences);
    DocumentWindow &w = note.window();
    note.controller->setAudioState(1);
    ASSERT_EQ(w.audioCheckBox->checkState(), Qt::Checked);
    const std::string idle = transportOf(note);
    struct Step
    {
        const char *name;
        std::function<void()> act;
        std::string shown; // empty: as before the step
    };
    // The flag goes on the engine made last, so it applies to the next start of this note's
    // recording.
    const auto refuseStart = [&] { engines.lastRecordingEngine->script.startRecording = false; };
    const auto acceptStart = [&] { engines.lastRecordingEngine->script.startRecording = true; };
    const std::string recording =
        "LUMArecord-active LUMAreplay-disabled(off) LUMAplay-disabled(off) "
        "LUMAfast_forward-disabled(off) LUMArewind-disabled(off) LUMApause note-recording "
        "window-recording ";
    const std::string stopped = "LUMArecord LUMAreplay-disabled(off) LUMAplay "
                                "LUMAfast_forward-disabled(off) LUMArewind-disabled(off) "
                                "LUMApause-disabled(off) playhead boxes previews ";
    const std::string playing = "LUMArecord-disabled(off) LUMAreplay LUMAplay-active "
                                "LUMAfast_forward LUMArewind LUMApause playhead boxes playing";
    // A refused record leaves the idle string unchanged. The first two starts each make a session,
    // stopped once by Record and once by Pause. Play, fast forward and rewind keep playing while
    // marking the active button. Play again stops, which is waited for before the state is read.
    const Step steps[] = {
        {"record refused",
         [&] {
             refuseStart();
             w.recordButton->click();
         },
         ""},
        {"record",
         [&] {
             acceptStart();
             w.recordButton->click();
         },
         recording},
        {"record again stops", [&] { w.recordButton->click(); }, stopped},
        {"record", [&] { w.recordButton->click(); }, recording},
        {"pause stops a recording", [&] { w.pauseButton->click(); }, stopped},
        {"play", [&] { w.playButton->click(); }, playing},
        {"fast forward", [&] { w.ffButton->click(); },
         "LUMArecord-disabled(off) LUMAreplay LUMAplay-active LUMAfast_forward-active LUMArewind "
         "LUMApause playhead boxes playing"},
        {"rewind", [&] { w.rwButton->click(); },
         "LUMArecord-disabled(off) LUMAreplay LUMAplay-active LUMAfast_forward "
         "LUMArewind-active LUMApause playhead boxes playing"},
        {"play again pauses; the buttons follow the stop",
         [&] {
             w.playButton->click();
             lq::runEventLoopUntil([&] { return !note.document->playing; },
                                   std::chrono::seconds(5));
         },
         stopped},
    };
    // An empty expected string means the step must leave the transport exactly as the previous
    // step did.
    std::string before = idle;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const std::string expected = step.shown.empty() ? before : step.shown;
        EXPECT_EQ(transportOf(note), expected);
        before = transportOf(note);
    }
    // Two sessions: the refused start made none.
    EXPECT_EQ(note.recording().sessionCount(), 2);
}

TEST_F(TransportActionsTest, MenuItemsFollowTheButtonsAndTheirShortcutsCheckAgain)
{
    lq::MainMenu menu;
    // The previous menu is restored only after the inner block has destroyed the note window whose
    // menu bar is attached to this menu.
    lq::MainMenu *previous = lq::MainMenu::setCurrent(&menu);
    installDocumentMenus(menu);
    {
        lq::test::NoteWindowFixture note(preferences);
        DocumentWindow &w = note.window();
        auto *bar = new QMenuBar(&w);
        w.setMenuBar(bar);
        menu.attachTo(bar);
        bar->show();
        QMenu *recordingMenu = menu.menuTitled(u"Recording"_s);
        ASSERT_NE(recordingMenu, nullptr);
        // Looks through every menu for an action with that object name and gives null if none has
        // it.
        const auto item = [&](const char *name) {
            for (QMenu *m : menu.menus())
                if (QAction *a = m->findChild<QAction *>(QLatin1String(name)))
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        for (const char *name :
             {"pressRecordButton", "pressPlayButton", "pressPauseButton", "pressBackButton",
              "pressRWButton", "pressFFButton", "editLockClicked", "collapseButtonPressed"})
            ASSERT_NE(item(name), nullptr) << name;
        // Items are enabled or disabled when their menu is about to show, so the signal is emitted
        // before reading and the hide signal after.
        const auto enabledWhenShown = [&](const char *name) {
            Q_EMIT recordingMenu->aboutToShow();
            const bool enabled = item(name)->isEnabled();
            Q_EMIT recordingMenu->aboutToHide();
            return enabled;
        };
        struct Case
        {
            const char *name;
            bool enabled;
        };
        // Idle without a recording: only Record can be pressed.
        for (const Case &c : {Case{"pressRecordButton", true},
                              {"pressPlayButton", false},
                              {"pressPauseButton", false},
                              {"pressBackButton", false},
                              {"pressRWButton", false},
                              {"pressFFButton", false}})
            EXPECT_EQ(enabledWhenShown(c.name), c.enabled) << c.name;

        // A shortcut whose button is disabled does nothing; one whose button is enabled clicks it.
        QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        // Play is disabled with no recording, so its shortcut does nothing, while Record's
        // shortcut starts a recording.
        EXPECT_FALSE(note.document->playing);
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(note.document->recording);
        EXPECT_EQ(lq::MainMenu::plainTitle(item("pressRecordButton")->text()), u"Stop Recording"_s);
        EXPECT_TRUE(enabledWhenShown("pressPauseButton"));
        item("pressPauseButton")->trigger();
        EXPECT_FALSE(note.document->recording);
        // The progress window of the stop took the focus for a moment.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

        // The edit lock and the sidebar answer their items.
        const int32_t mode = note.document->playbackMode;
        // The edit lock item must change the playback mode, and the sidebar item must change the
        // collapse button's image.
        item("editLockClicked")->trigger();
        EXPECT_NE(note.document->playbackMode, mode);
        const QString image = w.collapseButton->property("imageName").toString();
        item("collapseButtonPressed")->trigger();
        EXPECT_NE(w.collapseButton->property("imageName").toString(), image);
    }
    lq::MainMenu::setCurrent(previous);
}

} // namespace

namespace {

// Zoom items are always enabled, the video item only when the video display view has a child
// widget, and Play and an empty name are refused here.
TEST_F(TransportActionsTest, TheWindowAnswersForItsZoomAndVideoItemsOnly)
{
    lq::test::NoteWindowFixture note(preferences);
    struct Case
    {
        const char *action;
        bool withVideo;
        bool enabled;
    };
    const Case cases[] = {
        {"zoomVideoIn", false, true},
        {"zoomVideoOut", false, true},
        {"zoomVideoNatural", false, true},
        {"zoomSlidesIn", false, true},
        {"zoomSlidesOut", false, true},
        {"videoMenuItemSelected", false, false},
        {"videoMenuItemSelected", true, true},
        {"pressPlayButton", true, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // The child widget is deleted at the end of each case, which removes it from the video
        // view before the next case.
        std::unique_ptr<QWidget> video;
        if (c.withVideo)
            video = std::make_unique<QWidget>(note.window().videoDisplayView);
        QAction item;
        item.setObjectName(QLatin1String(c.action));
        EXPECT_EQ(note.controller->validateUserInterfaceItem(&item), c.enabled);
    }
}

TEST_F(TransportActionsTest, ARevertStopsWhatRunsAndLeavesANoteThatRecordsAndCloses)
{
    enum Running { Nothing, Playback, Recording };
    // With the stored note damaged, nothing changes.
    const std::pair<Running, bool> cases[] = {
        {Nothing, false}, {Playback, false}, {Recording, false}, {Recording, true}};
    // Counts the subfolders of the cache folder, so a revert can be checked to leave their number
    // unchanged.
    const auto cacheFolders = [] {
        return QDir(appCachePath().value()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    QTemporaryDir folder;
    for (const auto &[running, damaged] : cases) {
        SCOPED_TRACE(testing::Message() << running << damaged);
        lq::test::NoteWindowFixture note(preferences);
        DocumentWindow &w = note.window();
        note.controller->setAudioState(1);
        // With files written, the two clicks below make one session that is saved into the
        // package.
        engines.lastRecordingEngine->script.createsFiles = true;
        w.recordButton->click();
        w.recordButton->click();
        // The package name comes from the enum values, so Recording with damage is "2-1".
        const QString package = folder.filePath(u"%1-%2"_s.arg(running).arg(damaged));
        ASSERT_TRUE(note.document->saveToUrl(package, lq::SaveOperation::SaveAs, nullptr));
        if (damaged)
            QFile(package + u"/recording"_s).resize(0);
        if (running != Nothing)
            (running == Playback ? w.playButton : w.recordButton)->click();
        const QString oldFolder = note.document->tempRecordingDir;
        const qsizetype folders = cacheFolders();

        // A good package reverts: the old temporary folder is gone and whatever was running is
        // stopped. A damaged one is refused, keeps its folder and keeps recording if it was.
        // Playback is stopped either way.
        EXPECT_EQ(note.document->revertToContentsOfUrl(package, nullptr), !damaged);
        EXPECT_EQ(cacheFolders(), folders);
        EXPECT_EQ(QFileInfo::exists(oldFolder), damaged);
        EXPECT_EQ(note.document->recording || note.controller->recording(), damaged);
        EXPECT_FALSE(note.document->playing);

        // Stopped if need be, it records again, and closes with its promoted windows.
        engines.lastRecordingEngine->script.createsFiles = true;
        // A recording still running needs one extra press to stop it, giving three presses and
        // three sessions instead of two and two.
        for (int press = damaged ? 3 : 2; press > 0; --press)
            w.recordButton->click();
        EXPECT_EQ(note.recording().sessionCount(), damaged ? 3 : 2);
        note.controller->moveVideoToWindowAndShow(true);
        bool closed = false;
        // The callback's flag is polled for up to ten seconds, and the video window shown just
        // before must be hidden once the note has closed.
        note.document->closeWhenAllowed([&](bool done) { closed = done; });
        EXPECT_TRUE(lq::runEventLoopUntil([&] { return closed; }, std::chrono::seconds(10)));
        EXPECT_FALSE(note.controller->videoWindow().isVisible());
    }
}

// Record never starts a take that is silent or without its pictures unknown to the user: with no
// microphone the user is asked first, and a box a note kept ticked follows the devices here.
TEST_F(TransportActionsTest, RecordWithoutAMicrophoneAsksAndABoxTheNoteKeptFollowsTheDevices)
{
    const lq::CaptureDevice camera{u"cam-1"_s, u"Camera"_s, lq::CaptureDeviceKind::Video, true,
                                   false};
    // Without a microphone, answer 0 cancels, while answer 1 starts a take in which the engine
    // runs only if a camera and a ticked video box give it pictures. With a microphone there is no
    // question and the boxes follow the connected devices: audio only when ticked, video only with
    // a camera.
    const struct
    {
        const char *name;
        QList<lq::CaptureDevice> connected;
        int audioKept, videoKept;  // the boxes as the note kept them
        std::optional<int> answer; // to the question; none: no question
        bool takes;
        bool audio, video; // what the engine records; neither: no engine runs
    } cases[] = {
        {"no microphone: cancel", {}, 1, 0, 0, false, false, false},
        {"no microphone: record without sound", {}, 1, 0, 1, true, false, false},
        {"no microphone, a camera: record pictures", {camera}, 0, 1, 1, true, false, true},
        {"a microphone the user left unticked", {kMicrophone}, 0, 0, {}, true, false, false},
        {"Video kept ticked, no camera", {kMicrophone}, 1, 1, {}, true, true, false},
        {"Video kept ticked, a camera", {kMicrophone, camera}, 1, 1, {}, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        devices.setDevices(c.connected);
        preferences.devicesChanged();
        // Each case gets its own scripted presenter and a note built after the device change, so
        // no state carries over between cases.
        lq::test::ScriptedAlertPresenter alerts;
        if (c.answer)
            alerts.addResponse(*c.answer);
        lq::test::NoteWindowFixture note(preferences);
        note.controller->setState({
            {lq::ArchiveValue::string(u"audioCheckBoxState"_s),
             lq::ArchiveValue::integer(c.audioKept)},
            {lq::ArchiveValue::string(u"videoCheckBoxState"_s),
             lq::ArchiveValue::integer(c.videoKept)},
        });
        DocumentWindow &w = note.window();
        EXPECT_EQ(w.audioCheckBox->isChecked(), c.audio);
        EXPECT_EQ(w.videoCheckBox->isChecked(), c.video);
        w.recordButton->click();
        ASSERT_EQ(alerts.count(), c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(alerts.last().request.messageText,
                      u"No microphone is connected, so Luma Quill cannot record sound."_s);
            EXPECT_EQ(alerts.last().request.informativeText,
                      u"Plug a microphone in, or choose one in Preferences > Recording, then "
                      u"press Record again."_s);
            EXPECT_EQ(alerts.last().sheetWindow, &w);
        }
        EXPECT_EQ(note.document->recording, c.takes);
        EXPECT_EQ(note.controller->recording(), c.takes);
        const lq::test::FakeRecSession *engine = engines.lastRecordingEngine;
        const bool engineRuns = c.audio || c.video;
        // The null check covers cases where no engine was ever made; engineRuns is true exactly
        // when audio or video is ticked.
        ASSERT_EQ(engine && engine->calls.contains(u"startRecording"_s), engineRuns);
        if (engineRuns) {
            EXPECT_EQ(engine->recordsAudio(), c.audio);
            EXPECT_EQ(engine->recordsVideo(), c.video);
        }
        // A take that started is stopped, and the engine pointer is cleared so that the next case
        // cannot see this engine.
        if (c.takes)
            w.recordButton->click();
        engines.lastRecordingEngine = nullptr;
    }
}

} // namespace
