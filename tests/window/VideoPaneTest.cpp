// The video pane of a note recorded with the test camera shows a picture whenever the recording
// stands still with video to show.
#include "document/MyDocument.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/ui/ImageButton.h"
#include "support/TestDeviceEngines.h"
#include "support/WidgetPictures.h"
#include "window/LQVideoViewFactory.h"
#include "window/NoteWindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The program's video views while it lives.
struct ProgramVideoViews
{
    // Making the factory current here means every video view created while this object lives comes
    // from it; the destructor clears the pointer before the member factory is destroyed.
    ProgramVideoViews() { VideoViewFactory::setCurrent(&factory); }
    ~ProgramVideoViews() { VideoViewFactory::setCurrent(nullptr); }
    LQVideoViewFactory factory;
};

// After a take, after the camera's preview, and in the note reopened, the pane shows the
// recorded picture, never a black one.
TEST(VideoPaneTest, TheRecordedPictureShowsAfterATakeThePreviewAndReopening)
{
    lq::test::TestDeviceRig rig;
    PrefsController &preferences = rig.preferences;
    ProgramVideoViews views;
    // key() gives the device name mapped to the test camera id, or an empty string when no device
    // has that id, which is why the test skips.
    const QString camera = preferences.videoDevices().key(lq::GstCaptureDevices::kTestCameraId);
    if (camera.isEmpty())
        GTEST_SKIP() << "This machine has no test camera (GStreamer's test sources).";
    preferences.setSelectedVideoDeviceName(camera);
    QTemporaryDir folder;
    const QString package = folder.filePath(u"video.lumaquill"_s);

    // Kept behind a pointer so the reopening step can destroy and replace it; the window lambda
    // reads through note on every call and so follows the replacement.
    auto note = std::make_unique<lq::test::NoteWindowFixture>(preferences);
    const auto window = [&]() -> DocumentWindow & { return note->window(); };
    note->controller->setAudioState(0);
    note->controller->setVideoState(1);
    const auto clickPreview = [&] {
        QCheckBox *box = window().videoPreviewCheckBox;
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    };
    const struct
    {
        const char *name;
        const char *picture;
        std::function<void()> act;
    } steps[] = {
        {"a take stopped", "video-pane-after-a-take.png",
         [&] {
             window().recordButton->click();
             ASSERT_TRUE(note->document->recording);
             // A predicate that never holds makes this run the event loop for the whole 1.5 s, so
             // the camera records frames before the stop.
             lq::runEventLoopUntil([] { return false; }, 1500ms);
             window().recordButton->click();
             // Stopping finishes asynchronously; the document's flag turns true only once the
             // recording is written to file.
             ASSERT_TRUE(lq::runEventLoopUntil(
                 [&] { return note->document->finishedRecordingToFile.load(); }, 20s));
         }},
        {"the preview stopped", "video-pane-after-the-preview.png",
         [&] {
             clickPreview();
             lq::runEventLoopUntil([] { return false; }, 500ms);
             clickPreview();
         }},
        {"the note reopened", "video-pane-reopened.png",
         [&] {
             ASSERT_TRUE(note->document->saveToUrl(package, lq::SaveOperation::SaveAs, nullptr));
             // The first window is destroyed before the saved package is reopened, so the next
             // step sees only the reopened note.
             note.reset();
             std::unique_ptr<MyDocument> reopened = MyDocument::create();
             ASSERT_TRUE(reopened->openUrl(package, nullptr));
             note = std::make_unique<lq::test::NoteWindowFixture>(preferences, std::move(reopened));
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QImage shown;
        // Painting can lag, so the grab is retried; more than 8 colours counts as a picture, while
        // an all-black grab has 1 colour and keeps waiting.
        EXPECT_TRUE(lq::runEventLoopUntil(
            [&] {
                shown = window().videoDisplayView->grab().toImage();
                return lq::test::colourCount(shown) > 8;
            },
            10s));
        // Saved beside the test binary even when the check failed, since EXPECT_TRUE lets the loop
        // go on.
        shown.save(
            QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(step.picture)));
    }
}

} // namespace
