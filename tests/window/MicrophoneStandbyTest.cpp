/*
 * Drives one note window through a fixed sequence of user steps and, after each step, checks
 * whether the test microphone is still delivering buffers. microphoneRuns takes the test source's
 * buffer count as a baseline, then runs the event loop until the count grows or the time limit
 * passes. All steps share the same window and act on the state the previous step left, so the
 * order of the table is part of what is tested.
 */
#include "platform/foundation/MainThread.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/media/TestCaptureSources.h"
#include "platform/ui/ImageButton.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TestDeviceEngines.h"
#include "window/NoteWindowFixture.h"

#include <QCheckBox>

#include <functional>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Whether the test microphone delivers sound within the time given.
bool microphoneRuns(std::chrono::milliseconds within)
{
    // Reads the count afresh on every call, so the polling loop sees buffers that arrive while it
    // waits.
    const auto delivered = [] {
        return lq::TestCaptureSources::deliveredBuffers(lq::GstCaptureDevices::kTestMicrophoneId);
    };
    // Only buffers delivered after this baseline count, so a source that ran earlier but has since
    // stopped answers false.
    const quint64 before = delivered();
    return lq::runEventLoopUntil([&] { return delivered() > before; }, within);
}

// The microphone is open while the note will record sound (Audio ticked, not playing) or while
// the user previews it, and closed otherwise: each step of a user leaves it running or not.
TEST(MicrophoneStandbyTest, TheMicrophoneIsOpenOnlyWhileTheNoteWillRecordSoundOrPreviewsIt)
{
    lq::test::TestDeviceRig rig;
    // key() looks the test id up in reverse to get the device name; it is empty when the map does
    // not hold the id, and the test is then skipped.
    const QString microphone =
        rig.preferences.audioDevices().key(lq::GstCaptureDevices::kTestMicrophoneId);
    if (microphone.isEmpty())
        GTEST_SKIP() << "This machine has no test microphone (GStreamer's test sources).";
    rig.preferences.setSelectedAudioDeviceName(microphone);
    // With video off, only the microphone is opened; the check before the loop relies on this.
    rig.defaults->setBool(u"recordVideo"_s, false);

    lq::test::NoteWindowFixture note(rig.preferences);
    DocumentWindow &w = note.window();
    const auto record = [&] {
        w.recordButton->click();
        // The predicate never succeeds, so this only waits 1.5 s and the take lasts about that
        // long before the second click stops it.
        lq::runEventLoopUntil([] { return false; }, 1500ms);
        w.recordButton->click();
        // A failed ASSERT here returns only from the lambda, so the loop checks HasFatalFailure
        // after each step.
        ASSERT_TRUE(lq::runEventLoopUntil(
            [&] { return note.document->finishedRecordingToFile.load(); }, 20s));
    };
    const auto closeNote = [&] {
        lq::test::ScriptedAlertPresenter alerts;
        alerts.addResponse(1); // Don't Save
        bool closed = false;
        note.document->closeWhenAllowed([&](bool done) { closed = done; });
        ASSERT_TRUE(lq::runEventLoopUntil([&] { return closed; }, 10s));
    };
    // Puts the Audio box into the given state through the controller's kept state rather than a
    // click, as a reopened note would: 0 unticks it and 1 ticks it.
    const auto keptState = [&](int audio) {
        note.controller->setState({{lq::ArchiveValue::string(u"audioCheckBoxState"_s),
                                    lq::ArchiveValue::integer(audio)}});
    };
    const struct
    {
        const char *step;
        std::function<void()> act;
        bool runs;
    } steps[] = {
        {"a new note, Audio ticked by the preferences", [] {}, true},
        {"Audio unticked", [&] { w.audioCheckBox->click(); }, false},
        {"the meter box ticked", [&] { w.audioPreviewCheckBox->click(); }, true},
        {"the meter box unticked", [&] { w.audioPreviewCheckBox->click(); }, false},
        {"Audio ticked again", [&] { w.audioCheckBox->click(); }, true},
        {"Audio unticked as the note kept it", [&] { keptState(0); }, false},
        {"Audio ticked as the note kept it", [&] { keptState(1); }, true},
        {"a take recorded", record, true},
        {"playing", [&] { w.playButton->click(); }, false},
        {"paused", [&] { w.playButton->click(); }, true},
        {"the note closed", closeNote, false},
    };
    ASSERT_FALSE(w.videoCheckBox->isChecked());
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        // Stops here because a fatal failure inside record or closeNote leaves the window in a
        // state the later steps do not expect.
        if (testing::Test::HasFatalFailure())
            return;
        // Stopped at once, while a start may take its time on a loaded machine.
        EXPECT_EQ(microphoneRuns(step.runs ? 10s : 1s), step.runs);
    }
}

} // namespace
