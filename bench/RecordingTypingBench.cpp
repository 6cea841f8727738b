// Typing into the real note window while a recording really runs: the program's own recording
// engine over GStreamer's test microphone (and test camera, its picture shown in the window)
// through the capture graph, encoders and writer, spelling checked as by default. The note's
// text is stamped throughout, the caret in the middle; each key goes through the application to
// the focused text view and is timed to the end of the next paint of its viewport. Keys come
// 20 ms apart, so that a run spans seconds of capture: the level measurements, the clock's ticks
// and the preview's pictures land between and on the keys.
//
// Arguments: the note's shape (2,000 or 20,000 paragraphs of 50 characters, or one paragraph of
// 10^5 or 10^6 characters with or without pictures) and what is recorded (sound, or sound and
// picture). Run it beside `stress-ng --cpu 8` for a machine whose every core is busy.

#include "platform/foundation/MainThread.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/ui/ImageButton.h"
#include "support/KeyTyping.h"
#include "support/NoteShapes.h"
#include "support/TestDeviceEngines.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

enum Capture { Sound, SoundAndPicture };

constexpr int kPauseBetweenKeysMs = 20;

void BM_TypeWhileRecording(benchmark::State &state)
{
    useTemporaryFolders();
    qputenv("LUMAQUILL_TEST_DEVICES", "1");
    const auto shape = NoteShape(state.range(0));
    const bool picture = Capture(state.range(1)) == SoundAndPicture;
    lq::test::TestDeviceRig rig;
    rig.defaults->setBool(QStringLiteral("checkSpellingByDefault"), true);
    PrefsController &preferences = rig.preferences;
    const QString microphone =
        preferences.audioDevices().key(lq::GstCaptureDevices::kTestMicrophoneId);
    const QString camera = preferences.videoDevices().key(lq::GstCaptureDevices::kTestCameraId);
    if (microphone.isEmpty() || camera.isEmpty()) {
        state.SkipWithError("This machine has no test devices (GStreamer's test sources).");
        return;
    }
    preferences.setSelectedAudioDeviceName(microphone);
    preferences.setSelectedVideoDeviceName(camera);

    std::unique_ptr<MyDocument> document = MyDocument::create();
    RecordingController *controller = openNoteWindow(state, *document, preferences);
    if (!controller)
        return;
    DocumentWindow &window = controller->window();
    controller->setAudioState(1);
    controller->setVideoState(picture ? 1 : 0);
    window.recordButton->click();
    const auto recordedTime = [&] {
        double seconds = 0.0;
        LQRecSession *engine = document->recordingObject().recordingSession();
        return document->recording && engine && engine->nowInterval(&seconds);
    };
    if (!lq::runEventLoopUntil(recordedTime, 10s)) {
        state.SkipWithError("The note did not start recording.");
        return;
    }
    QElapsedTimer recording;
    recording.start();
    loadStampedNote(*document, shape);
    WrenTextView &view = *document->textView();
    putCaretInTheMiddle(view);

    typeKeys(state, view, {}, kPauseBetweenKeysMs);
    window.recordButton->click();
    const double wall = double(recording.elapsed()) / 1000.0;
    if (!lq::runEventLoopUntil([&] { return document->finishedRecordingToFile.load(); }, 20s))
        state.SkipWithError("The recording did not finish.");
    // What a loaded machine cost the recording: seconds missing from it.
    state.counters["missing_s"] = wall - document->recordingObject().length();
}

BENCHMARK(BM_TypeWhileRecording)
    ->ArgsProduct({{Paragraphs2000, Paragraphs20000, OneParagraph100k, OneParagraph1M,
                    OneParagraph100kPictures, OneParagraph1MPictures},
                   {Sound, SoundAndPicture}})
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

} // namespace
