// A note's recording played through the real sound path after what users do between recording
// and playing: saving, saving again, reverting, and reopening what a crash left.

#include "app/CrashRecovery.h"
#include "app/LumaDocumentController.h"
#include "document/MyDocument.h"
#include "engines/LQEngineFactory.h"
#include "engines/avf/LQPlayerSession.h"
#include "engines/avf/LQRecordingSession.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/text/TextRange.h"
#include "preferences/PrefsController.h"
#include "shared/ScopedEnvironment.h"
#include "soundserver/SoundPipelines.h"
#include "soundserver/ToneAnalysis.h"
#include "support/FakeDocumentWindow.h"
#include "support/FakeUpdater.h"
#include "support/PrivateSoundServer.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TestDeviceEngines.h"
#include "support/TestUserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace lq::test {
namespace {

// Played into the sink while the note records its monitor.
constexpr double kSinkTone = 660.0;
// Recorded once the engine writes.
constexpr auto kTake = 4s;
// What the user does before pressing Play (a name typed, an offer read): long enough for the
// sound to be that late when the player waited for it.
constexpr auto kBeforePlaying = 2s;
// Listened to from the moment Play is pressed.
constexpr auto kListening = 1500ms;
// The null sink takes up the low latency of the monitor's capture at its next wake-up, at most
// two seconds later; until then a new stream waits for it, as no real sound card does.
constexpr auto kSinkSettles = 2500ms;

class NotePlaybackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.isRunning())
            GTEST_SKIP() << server.failure().toStdString();
        // The system's own output and the machine's devices, which now are the private server's.
        environment.unset("LUMAQUILL_AUDIO_OUTPUT");
        environment.unset("LUMAQUILL_TEST_DEVICES");
        m_devices = std::make_unique<GstCaptureDevices>();
        m_preferences = std::make_unique<PrefsController>(
            PrefsController::Services{m_devices.get(), &m_updater});
        for (const CaptureDevice &device : m_devices->devices(CaptureDeviceKind::Audio)) {
            if (device.displayName == PrivateSoundServer::kMonitorName)
                m_monitor = device.uniqueId;
        }
        ASSERT_FALSE(m_monitor.isEmpty()) << "the sink's monitor is not listed";
        m_preferences->setSelectedAudioDeviceName(m_preferences->audioDevices().key(m_monitor));
        // The note's engines: today's, recording the sink's monitor.
        m_engines = std::make_unique<TestDeviceEngines>(
            LQRecordingSession::Services{m_preferences.get(), m_devices.get()});

        // Everything that reaches the sink from now on.
        Error error;
        GstElement *source = GstCaptureDevices::makeSource(m_monitor, &error);
        ASSERT_TRUE(source) << error.localizedDescription().toStdString();
        QString why;
        m_capture = SoundCapture::record(source, &why);
        ASSERT_TRUE(m_capture) << why.toStdString();
        runEventLoopUntil([] { return false; }, kSinkSettles);
    }

    // A new note with a window, which records kTake of the tone played into the sink.
    static std::unique_ptr<MyDocument> recordedNote()
    {
        std::unique_ptr<MyDocument> note = MyDocument::create();
        if (!note)
            return nullptr;
        note->addWindowController(std::make_unique<FakeDocumentWindow>(note->textStorage()));
        QString why;
        const auto tone = TonePlayer::play(kSinkTone, &why);
        EXPECT_TRUE(tone) << why.toStdString();
        if (!tone || !note->startRecording(true, false))
            return nullptr;
        WrenRecording &recording = note->recordingObject();
        EXPECT_TRUE(runEventLoopUntil([&] { return !recording.recordingSpinningUp(); }, 10s));
        runEventLoopUntil([] { return false; }, kTake);
        note->finishedRecordingToFile = false;
        EXPECT_TRUE(note->stopRecording());
        EXPECT_TRUE(runEventLoopUntil([&] { return note->finishedRecordingToFile.load(); }, 15s));
        EXPECT_EQ(recording.sessionCount(), 1);
        return note;
    }

    // What the user does between recording and playing.
    enum class After {
        Nothing,
        SaveAs,
        SaveAgain, // the media move into the package, and the player over to them
        Revert,
        // The note's folder and journal, as a crash leaves them, offered at the next start and
        // opened: an untitled note's, and a saved note's with a change since.
        Crash,
        SaveAsThenCrash,
    };

    // The note that plays once the user did that to the note recorded (which a crash takes);
    // null when it failed.
    MyDocument *afterRecording(After after, std::unique_ptr<MyDocument> &recorded,
                               std::unique_ptr<LumaDocumentController> &controller,
                               const QString &path)
    {
        Error error;
        MyDocument &note = *recorded;
        switch (after) {
        case After::Nothing:
            break;
        case After::SaveAs:
        case After::SaveAgain:
        case After::Revert:
            if (!note.saveToUrl(path, SaveOperation::SaveAs, &error))
                break;
            if (after == After::SaveAgain) {
                type(note, QStringLiteral(" more"));
                note.save(&error);
            } else if (after == After::Revert) {
                type(note, QStringLiteral(" dropped"));
                note.revertToContentsOfUrl(path, &error);
            }
            break;
        case After::SaveAsThenCrash:
            if (!note.saveToUrl(path, SaveOperation::SaveAs, &error))
                break;
            type(note, QStringLiteral(" kept"));
            [[fallthrough]];
        case After::Crash:
            runEventLoopUntil([] { return false; }, 1500ms); // the journal written
            recorded.reset();
            controller = std::make_unique<LumaDocumentController>([](MyDocument &opened) {
                opened.addWindowController(
                    std::make_unique<FakeDocumentWindow>(opened.textStorage()));
            });
            alerts.addResponse(0); // Open
            crash_recovery::offerWhatWasLeft(*controller);
            EXPECT_EQ(controller->notes().size(), 1u);
            return controller->notes().empty() ? nullptr : controller->notes().front();
        }
        EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        return error.isNull() ? &note : nullptr;
    }

    // Typed as the user does; the change counts once the event loop turns.
    static void type(MyDocument &note, const QString &text)
    {
        note.replaceCharacters(TextRange{note.textStorage().length(), 0}, text);
        runEventLoopUntil([&note] { return note.isDocumentEdited(); }, 2s);
    }

    // What reached the sink from the moment Play was pressed, and how far the recording's
    // clock went meanwhile, in seconds.
    struct Heard
    {
        std::vector<float> samples;
        double played = 0.0;
    };
    Heard playAndListen(MyDocument &note)
    {
        runEventLoopUntil([] { return false; }, kBeforePlaying);
        const std::size_t pressed = m_capture->taken();
        EXPECT_TRUE(note.startPlaying());
        runEventLoopUntil([] { return false; }, kListening);
        WrenRecording &recording = note.recordingObject();
        Heard heard{m_capture->takenSince(pressed),
                    recording.percentageDone() / 100.0 * recording.length()};
        EXPECT_TRUE(note.pausePlaying());
        return heard;
    }

    PrivateSoundServer server;
    ScopedEnvironment environment;
    TestUserDefaults defaults;
    ScriptedAlertPresenter alerts;

private:
    FakeUpdater m_updater;
    std::unique_ptr<GstCaptureDevices> m_devices;
    std::unique_ptr<PrefsController> m_preferences;
    QString m_monitor;
    std::unique_ptr<TestDeviceEngines> m_engines;
    std::unique_ptr<SoundCapture> m_capture;
};

// A note that recorded from the server's microphone plays at once, whatever the user did since:
// the first Play after the first save of a new note used to give silence for as long as the
// player had waited, its clock standing at the start.
TEST_F(NotePlaybackTest, ANoteRecordedPlaysAtOnceAfterASaveARevertOrACrash)
{
    const struct
    {
        const char *name;
        After after;
    } rows[] = {
        {"never saved", After::Nothing},
        {"saved as a new note", After::SaveAs},
        {"saved again", After::SaveAgain},
        {"reverted", After::Revert},
        {"reopened from the crash offer", After::Crash},
        {"saved, then reopened from the crash offer", After::SaveAsThenCrash},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folders;
        ScopedEnvironment ownFolders;
        ownFolders.set("XDG_CACHE_HOME", folders.filePath(QStringLiteral("cache")));
        ownFolders.set("XDG_DATA_HOME", folders.filePath(QStringLiteral("data")));
        std::unique_ptr<LumaDocumentController> controller;
        std::unique_ptr<MyDocument> recorded = recordedNote();
        ASSERT_TRUE(recorded);
        MyDocument *note = afterRecording(row.after, recorded, controller,
                                          folders.filePath(QStringLiteral("Lecture.lumaquill")));
        ASSERT_TRUE(note);
        ASSERT_EQ(note->recordingObject().sessionCount(), 1);
        ASSERT_GT(note->recordingObject().length(), 3.0);

        const Heard heard = playAndListen(*note);
        const std::optional<double> heardAt =
            secondsUntilTone(heard.samples, kAnalysisRate, kSinkTone);
        ASSERT_TRUE(heardAt) << measureTone(heard.samples, kAnalysisRate, kSinkTone).soundSeconds
                             << " s of sound, none of it the tone recorded";
        // Half the wait before Play: the first stream on a fresh sink may start late now and then.
        EXPECT_LT(*heardAt, 1.0);
        // Most of it: on a loaded machine the sound may break up now and then.
        EXPECT_GT(measureTone(heard.samples, kAnalysisRate, kSinkTone).toneSeconds, 0.8);
        EXPECT_NEAR(heard.played, std::chrono::duration<double>(kListening).count(), 0.5)
            << "the recording's clock";
        if (recorded)
            recorded->close();
        controller.reset();
    }
}

} // namespace
} // namespace lq::test
