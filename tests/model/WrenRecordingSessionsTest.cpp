/*
 * Tests starting and stopping recording sessions on a WrenRecording wired to a scripted recording
 * engine, a test controller and owner, a clock the tests move forward, and a temporary media
 * folder. The SessionsTest constructor connects the recording to these helpers before any test
 * runs, and recordSession drives one start, clock advance and stop. The checks cover where each
 * session begins on the timeline, which media files it keeps, and how the recording copes with
 * refused starts, failed or nested stops, engine errors and spin-up. CallRecorderTest turns on the
 * call recorder, so a start runs a script and a stop asks a scripted file panel for the media.
 */
#include "model/WrenEvents.h"
#include "model/WrenRecordingTestSupport.h"
#include "shared/RecordingErrors.h"
#include "shared/ScopedEnvironment.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedPanelPresenter.h"
#include "support/ScriptedScriptRunner.h"
#include "support/TestLeakSuppressions.h"
#include "support/TestUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

using lq::test::MediaFixture;
using lq::test::MediaFixtures;

// Keeps every reported message in order and ignores the flag, so tests can count or read errors
// after the fact.
class CollectingErrorHandler final : public BMRecordingErrorHandler
{
public:
    void recordingErrorOccurred(const QString &message, bool) override { messages.append(message); }
    QStringList messages;
};

// The members are declared with defaults first and errors before recording, so both are built
// before the recording and destroyed after it, and the handler pointer stays valid for the
// recording's whole life.
class SessionsTest : public lq::test::RecordingTestBase
{
protected:
    SessionsTest()
    {
        recording.setTempDir(tempDir.path());
        recording.setOwner(&owner);
        recording.setErrorHandler(&errors);
        recording.loadController(&controller);
    }

    // The most recently created engine; a test that builds a second WrenRecording takes its engine
    // right after construction, before another one can replace it.
    lq::test::FakeRecSession &engine() { return *engines.lastRecordingEngine; }

    // Records a session of seconds.
    void recordSession(bool audio, bool video, double seconds)
    {
        // A failed ASSERT here only returns from this helper, so later checks in the calling test
        // still run on whatever state was left.
        ASSERT_TRUE(recording.startSession(audio, video));
        clock.advance(seconds);
        ASSERT_TRUE(recording.stopSession());
    }

    lq::test::TestUserDefaults defaults;
    CollectingErrorHandler errors;
    WrenRecording recording;
};

// Sessions of 4 s and 6 s place the third at the epoch plus 10 s, and its engine stem uses index 2
// even though session 1 had no media.
TEST_F(SessionsTest, SessionsStartInOrderAtTheEndOfTheTimeline)
{
    recordSession(true, false, 4.0);
    recordSession(false, false, 6.0);
    ASSERT_TRUE(recording.startSession(true, false));
    EXPECT_EQ(engine().stem(), QDir(tempDir.path()).filePath(QStringLiteral("recording-2.")));
    const auto sessions = recording.timerSessions();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[2]->clockTime(), lq::clockEpoch().addingTimeInterval(10.0));
    EXPECT_EQ(recording.currentSession(), 2);
    EXPECT_TRUE(recording.recording());
    // Only the audio session 0 owns a file; the typing-only session 1 has no entry but still
    // records its 6 s length.
    EXPECT_EQ(recording.recordingFiles().value(0),
              QStringList{QStringLiteral("recording-0.0.mov")});
    EXPECT_FALSE(recording.recordingFiles().contains(1));
    EXPECT_EQ(recording.events().sessionLengths().value(1), 6.0f);
    // The level change reaches the controller only after the event loop runs, so the observed list
    // is cleared first and checked after processEvents.
    controller.observed.clear();
    engine().setAudioLevel(-20.0f);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.observed, QStringList{QStringLiteral("audioLevel")});
}

// The engine refuses to start, so no session is created and the engine's level reports are no
// longer forwarded to the controller.
TEST_F(SessionsTest, RefusedStartLeavesNothingBehind)
{
    engine().script.startRecording = false;
    EXPECT_FALSE(recording.startSession(true, true));
    EXPECT_EQ(recording.currentSession(), -1);
    EXPECT_EQ(recording.sessionCount(), 0);
    EXPECT_FALSE(recording.recording());
    EXPECT_FALSE(recording.videoRecorded());
    controller.observed.clear();
    engine().setAudioLevel(-20.0f);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.observed.isEmpty());

    // A missing media folder refuses the start too.
    engine().script.startRecording = true;
    // A folder that does not exist makes the start fail, even though the engine itself would now
    // agree to start.
    recording.setTempDir(tempDir.filePath(QStringLiteral("gone")));
    EXPECT_FALSE(recording.startSession(true, false));
    EXPECT_EQ(recording.sessionCount(), 0);
}

// With neither audio nor video, the engine is never started, nothing spins up and no file is
// waited for, so the owner hears of the finish at once.
TEST_F(SessionsTest, TypingOnlySessionNeedsNoEngineAndNoFileWait)
{
    recordSession(false, false, 5.0);
    EXPECT_FALSE(engine().calls.contains(QStringLiteral("startRecording")));
    EXPECT_FALSE(recording.recordingSpinningUp());
    EXPECT_TRUE(recording.recordingFiles().isEmpty());
    EXPECT_EQ(owner.finishedRecording, QList<bool>{true});
    // Phase 2 leaves the new session current at its end.
    EXPECT_EQ(recording.currentSession(), 0);
    // The session's clock reads exactly the 5 s the test clock advanced.
    double now = 0.0;
    ASSERT_TRUE(recording.session(0)->nowInterval(&now));
    EXPECT_DOUBLE_EQ(now, 5.0);
}

// The session still gets its length from the clock, but with no file list it is marked as having
// neither audio nor video.
TEST_F(SessionsTest, EngineWithoutAFileListLeavesTimeButNoMedia)
{
    engine().script.reportsFilesOnStop = false;
    recordSession(true, true, 5.0);
    const auto session = recording.session(0);
    EXPECT_FALSE(session->hasAudio());
    EXPECT_FALSE(session->hasVideo());
    double length = 0.0;
    ASSERT_TRUE(session->length(&length));
    EXPECT_DOUBLE_EQ(length, 5.0);
    EXPECT_FALSE(recording.recordingFiles().contains(0));
}

TEST_F(SessionsTest, FailedEngineStopIsRetriedAndNeverLocksIn)
{
    // Runs once with the second stop succeeding and once with it failing as well; either way the
    // recording must end.
    for (const bool secondStopWorks : {true, false}) {
        SCOPED_TRACE(secondStopWorks);
        WrenRecording other;
        other.setTempDir(tempDir.path());
        other.setErrorHandler(&errors);
        lq::test::FakeRecSession &otherEngine = *engines.lastRecordingEngine;
        errors.messages.clear();
        ASSERT_TRUE(other.startSession(true, false));
        clock.advance(3.0);
        otherEngine.script.stopRecording = false;
        // A refused stop keeps the session recording and current, so the user can try again.
        EXPECT_FALSE(other.stopSession());
        EXPECT_TRUE(other.recording());
        EXPECT_EQ(other.currentSession(), 0);

        otherEngine.script.stopRecording = secondStopWorks;
        EXPECT_TRUE(other.stopSession());
        EXPECT_FALSE(other.recording());
        // Only a successful engine stop brings media; when the retry also fails, the session ends
        // anyway and a single error is reported.
        EXPECT_EQ(other.session(0)->hasAudio(), secondStopWorks);
        EXPECT_EQ(other.recordingFiles().contains(0), secondStopWorks);
        EXPECT_EQ(errors.messages.size(), secondStopWorks ? 0 : 1);
        // Recording can begin again.
        otherEngine.script.stopRecording = true;
        otherEngine.failRecording();
        // A typing-only session needs no engine, which shows the recording did not stay stuck in
        // its recording state.
        EXPECT_TRUE(other.startSession(false, false));
        EXPECT_TRUE(other.stopSession());
    }
}

TEST_F(SessionsTest, SecondStartWhileRecordingChangesNothing)
{
    struct Case
    {
        const char *name;
        bool audio;
    };
    // Runs once for a typing-only session and once for an engine session, since only the latter
    // starts the engine.
    for (const Case &c : {Case{"typing only", false}, Case{"with the engine", true}}) {
        SCOPED_TRACE(c.name);
        const int32_t index = recording.sessionCount();
        ASSERT_TRUE(recording.startSession(c.audio, false));
        const qsizetype engineStarts = engine().calls.count(QStringLiteral("startRecording"));
        clock.advance(2.0);
        // Both kinds of repeated start are refused without adding a session or starting the engine
        // again.
        for (const bool audio : {false, true})
            EXPECT_FALSE(recording.startSession(audio, false));
        EXPECT_EQ(recording.sessionCount(), index + 1);
        EXPECT_EQ(recording.currentSession(), index);
        EXPECT_TRUE(recording.recording());
        EXPECT_EQ(recording.session(index)->mode(), WrenTimerSession::Recording);
        EXPECT_EQ(engine().calls.count(QStringLiteral("startRecording")), engineStarts);

        clock.advance(3.0);
        ASSERT_TRUE(recording.stopSession());
        EXPECT_FALSE(recording.recording());
        EXPECT_FALSE(engine().currentlyRecording());
        // The 2 s before the refused starts and the 3 s after them add up to one 5 s session.
        EXPECT_EQ(recording.events().sessionLengths().value(index), 5.0f);
        EXPECT_EQ(recording.recordingFiles().contains(index), c.audio);
    }
}

// Because the engine's reported time is fixed at 1.0, two readings 11 s apart on the test clock
// look like a stall. The stall check then triggers a nested stop, which must be refused while the
// outer stop is still running.
TEST_F(SessionsTest, StopAskedForDuringAStopDoesNothing)
{
    // The engine's time stands still, so the stall watch trips inside the stop and asks the
    // window to stop, which asks the recording again.
    engine().script.nowInterval = 1.0;
    ASSERT_TRUE(recording.startSession(true, false));
    double now = 0.0;
    for (int reading = 0; reading < 2; ++reading) // the watch notes the time and the moment
        ASSERT_TRUE(recording.session(0)->nowInterval(&now));
    clock.advance(11.0);
    std::optional<bool> nestedStop;
    controller.onStopRecording = [&] { nestedStop = recording.stopSession(); };
    ASSERT_TRUE(recording.stopSession());
    ASSERT_TRUE(nestedStop.has_value());
    EXPECT_FALSE(*nestedStop);
    // The engine is stopped only once and never asked to prepare a save, yet the outer stop still
    // keeps the session's file.
    EXPECT_EQ(engine().calls.count(QStringLiteral("stopRecording")), 1);
    EXPECT_EQ(engine().calls.count(QStringLiteral("prepareToSave")), 0);
    EXPECT_EQ(recording.recordingFiles().value(0),
              QStringList{QStringLiteral("recording-0.0.mov")});
    EXPECT_TRUE(recording.session(0)->hasAudio());
    EXPECT_FALSE(recording.recording());
    EXPECT_EQ(recording.currentSession(), 0);
    EXPECT_EQ(recording.sessionCount(), 1);
}

// A refused start does not mark video as recorded; after a successful start, the same capture view
// is shared by the recording, the controller and the engine.
TEST_F(SessionsTest, VideoCountsAsRecordedOnlyOnceTheEngineRuns)
{
    engine().script.startRecording = false;
    EXPECT_FALSE(recording.startSession(false, true));
    EXPECT_FALSE(recording.videoRecorded());
    engine().script.startRecording = true;
    ASSERT_TRUE(recording.startSession(false, true));
    EXPECT_TRUE(recording.videoRecorded());
    EXPECT_NE(recording.captureView(), nullptr);
    EXPECT_EQ(controller.videoView, recording.captureView());
    EXPECT_EQ(engine().captureView(), recording.captureView());
}

// Spinning up lasts until the engine reports that writing began, also for an engine whose media
// begin at the press, whose session's time runs meanwhile and goes on from its first sample.
TEST_F(SessionsTest, EngineStartReportsEndSpinningUp)
{
    // When media start at the press, the session's time keeps running during spin-up and the first
    // sample is reported at 2.0 s; otherwise time begins at 0 when writing starts.
    for (const bool fromStart : {false, true}) {
        SCOPED_TRACE(fromStart ? "media from the press" : "media from the first write");
        engine().script.reportsStartAtOnce = false;
        engine().script.capturesFromStart = fromStart;
        ASSERT_TRUE(recording.startSession(true, false));
        EXPECT_TRUE(recording.recordingSpinningUp());
        clock.advance(2.0);
        engine().reportWritingStarted(fromStart ? 2.0 : 0.0);
        EXPECT_FALSE(recording.recordingSpinningUp());
        double now = -1.0;
        ASSERT_TRUE(recording.session(recording.sessionCount() - 1)->nowInterval(&now));
        EXPECT_EQ(now, fromStart ? 2.0 : 0.0);
        ASSERT_TRUE(recording.stopSession());
    }

    // An engine that reports from inside its start leaves nothing spinning.
    engine().script.reportsStartAtOnce = true;
    ASSERT_TRUE(recording.startSession(true, false));
    EXPECT_FALSE(recording.recordingSpinningUp());
}

TEST_F(SessionsTest, EngineErrorStopsTheRecordingOnce)
{
    ASSERT_TRUE(recording.startSession(true, false));
    // Two error reports from the engine produce only one stop request to the controller.
    engine().failRecording();
    engine().failRecording();
    EXPECT_EQ(controller.calls.count(QStringLiteral("stopRecording")), 1);
    // The controller stops the session; what the engine wrote before the error stays.
    ASSERT_TRUE(recording.stopSession());
    EXPECT_EQ(recording.recordingFiles().value(0),
              QStringList{QStringLiteral("recording-0.0.mov")});

    // Without a controller the session is stopped directly.
    WrenRecording other;
    other.setTempDir(tempDir.path());
    ASSERT_TRUE(other.startSession(true, false));
    engines.lastRecordingEngine->failRecording();
    EXPECT_FALSE(other.recording());
}

// Turns on the call recorder and points HOME at the temporary folder, so folder lookups start
// empty in every test.
class CallRecorderTest : public SessionsTest
{
protected:
    CallRecorderTest()
    {
        defaults->setBool(QStringLiteral("useCallRecorder"), true);
        // "Saved Calls" is looked for in the home folder's Videos: each test starts without it.
        home.set("HOME", tempDir.path());
    }

    // Built from the movies location, which follows the HOME set in the constructor.
    QString savedCalls() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation))
            .filePath(QStringLiteral("Saved Calls"));
    }

    ScopedEnvironment home;
    lq::test::ScriptedPanelPresenter panels;
};

// No ScriptedScriptRunner exists here, so the script cannot run; with the warning suppressed, the
// only alert is the failure itself.
TEST_F(CallRecorderTest, WithoutScriptingTheStartFailsHonestly)
{
    defaults->setBool(QStringLiteral("suppressCallRecorderWarning"), true);
    EXPECT_FALSE(recording.startSession(true, false));
    EXPECT_EQ(recording.sessionCount(), 0);
    EXPECT_EQ(recording.currentSession(), -1);
    EXPECT_EQ(alerts.last().request.messageText, QStringLiteral("Failed to communicate"));
    EXPECT_EQ(alerts.last().request.informativeText,
              QStringLiteral("Failed to communicate with Skype. Aborting."));
}

// A queued response of button 1 cancels the warning; the flag says whether its suppress box was
// ticked.
TEST_F(CallRecorderTest, WarningDecidesAndItsBoxIsRemembered)
{
    lq::test::ScriptedScriptRunner scripts;
    alerts.addResponse(1, false);
    // An unticked cancel stores nothing and runs no script.
    EXPECT_FALSE(recording.startSession(true, false));
    EXPECT_EQ(recording.currentSession(), -1);
    EXPECT_TRUE(scripts.runs().isEmpty());
    EXPECT_FALSE(defaults->contains(QStringLiteral("suppressCallRecorderWarning")));

    alerts.addResponse(1, true); // cancelled, but the box was ticked
    EXPECT_FALSE(recording.startSession(true, false));
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("suppressCallRecorderWarning")));

    // With the warning now suppressed and no response queued, the start runs the start script
    // once, does not start the engine and records with the call recorder.
    ASSERT_TRUE(recording.startSession(true, true));
    ASSERT_EQ(scripts.runs().size(), 1);
    EXPECT_EQ(scripts.runs()[0].application, QStringLiteral("Skype"));
    EXPECT_EQ(scripts.runs()[0].source,
              QStringLiteral("tell application \"Skype\"\n\t\u00abevent CLreStrt\u00bb\nend tell"));
    EXPECT_FALSE(engine().calls.contains(QStringLiteral("startRecording")));
    EXPECT_TRUE(recording.usingCallRecorder());
}

TEST_F(CallRecorderTest, PickedFileBecomesTheSessionsMedia)
{
    const QString movie = MediaFixtures::path(MediaFixture::H264AacMov, 5.0);
    ASSERT_FALSE(movie.isEmpty());
    lq::test::ScriptedScriptRunner scripts;
    defaults->setBool(QStringLiteral("suppressCallRecorderWarning"), true);
    // An earlier import already took the plain name for another session.
    owner.undo.disableUndoRegistration();
    recording.addSession(finishedSession(1.0, true, false));
    recording.setRecordingFiles(QStringList{QStringLiteral("recording-1.mov")}, 0);
    owner.undo.enableUndoRegistration();
    panels.choose(movie);
    // The 16 s session against a 5 s file does not raise the length question.
    recordSession(true, false, 16.0); // 11 s longer than the file: no question

    EXPECT_EQ(scripts.runs().size(), 2);
    EXPECT_TRUE(scripts.runs()[1].source.contains(QStringLiteral("CLreStop")));
    ASSERT_EQ(panels.shown().size(), 1);
    EXPECT_EQ(panels.shown()[0].title, QStringLiteral("Select Skype recording"));
    EXPECT_EQ(panels.shown()[0].nameFieldLabel, QStringLiteral("Skype recording:"));
    EXPECT_EQ(alerts.count(), 0);
    // Session 0 already uses the plain name recording-1.mov, so the file picked for session 1 is
    // copied in as recording-1-1.mov.
    EXPECT_EQ(recording.recordingFiles().value(1),
              QStringList{QStringLiteral("recording-1-1.mov")});
    EXPECT_EQ(recording.recordingFiles().value(0), QStringList{QStringLiteral("recording-1.mov")});
    EXPECT_TRUE(QFileInfo(tempDir.filePath(QStringLiteral("recording-1-1.mov"))).isFile());
    const auto session = recording.session(1);
    EXPECT_TRUE(session->hasAudio());
    EXPECT_TRUE(session->hasVideo());
    EXPECT_EQ(owner.fileAccesses, 1);
    // The folder of the picked file is remembered as the panel's next starting folder.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("callRecorderLastSelectedDir")),
              QFileInfo(movie).absolutePath());
}

TEST_F(CallRecorderTest, FileOfAnotherLengthBringsTheQuestion)
{
    const QString movie = MediaFixtures::path(MediaFixture::AacMov, 5.0);
    ASSERT_FALSE(movie.isEmpty());
    lq::test::ScriptedScriptRunner scripts;
    defaults->setBool(QStringLiteral("suppressCallRecorderWarning"), true);
    struct Case
    {
        const char *name;
        QList<int> answers; // to the length question, in turn
        int panelsShown;
        bool taken;
    };
    // Each answer is queued together with one panel choice: picking again shows the panel a second
    // time, while aborting or proceeding ends the question.
    const Case cases[] = {
        {"pick again, then abort", {0, 1}, 2, false},
        {"proceed anyway", {2}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = alerts.count();
        const qsizetype panelsBefore = panels.shown().size();
        for (int answer : c.answers) {
            panels.choose(movie);
            alerts.addResponse(answer);
        }
        // A 26 s session against a 5 s file is 21 s apart, so the alert warns that the file is too
        // short.
        recordSession(true, false, 26.0); // 21 s longer than the file
        const int32_t index = recording.sessionCount() - 1;
        EXPECT_EQ(alerts.count() - before, c.answers.size());
        EXPECT_EQ(alerts.last().request.messageText,
                  QStringLiteral("Are you sure this is the right file?"));
        EXPECT_TRUE(alerts.last().request.informativeText.contains(QStringLiteral("too short")));
        EXPECT_EQ(panels.shown().size() - panelsBefore, c.panelsShown);
        // The file is taken, and gives audio only, just when the user proceeds; the movie has no
        // video track either way.
        EXPECT_EQ(recording.recordingFiles().contains(index), c.taken);
        EXPECT_EQ(recording.session(index)->hasAudio(), c.taken);
        EXPECT_FALSE(recording.session(index)->hasVideo());
    }
}

TEST_F(CallRecorderTest, PanelStartsInSavedCallsAndAnInvalidFileIsNamed)
{
    // Once Saved Calls exists, the panel opens there instead of in any remembered folder.
    ASSERT_TRUE(QDir().mkpath(savedCalls()));
    lq::test::ScriptedScriptRunner scripts;
    defaults->setBool(QStringLiteral("suppressCallRecorderWarning"), true);
    const QString junk = tempDir.filePath(QStringLiteral("junk.mov"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    panels.choose(junk);
    // The invalid-file alert offers Pick again at 0 and Abort at 1, so this response aborts and
    // the session keeps no media.
    alerts.addResponse(1); // abort
    recordSession(true, false, 5.0);
    ASSERT_EQ(panels.shown().size(), 1);
    EXPECT_EQ(panels.shown()[0].directory, savedCalls());
    EXPECT_EQ(alerts.last().request.buttons,
              (QStringList{QStringLiteral("Pick again"), QStringLiteral("Abort")}));
    EXPECT_TRUE(alerts.last().request.informativeText.startsWith(
        QStringLiteral("The file you chose (junk.mov) does not appear to be a valid movie file")));
    EXPECT_FALSE(recording.recordingFiles().contains(0));
}

} // namespace
