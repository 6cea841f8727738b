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
#include "window/PromotedWindow.h"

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
    const QString camera = preferences.videoDevices().key(lq::GstCaptureDevices::kTestCameraId);
    if (camera.isEmpty())
        GTEST_SKIP() << "This machine has no test camera (GStreamer's test sources).";
    preferences.setSelectedVideoDeviceName(camera);
    QTemporaryDir folder;
    const QString package = folder.filePath(u"video.lumaquill"_s);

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
             lq::runEventLoopUntil([] { return false; }, 1500ms);
             window().recordButton->click();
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
        EXPECT_TRUE(lq::runEventLoopUntil(
            [&] {
                shown = window().videoDisplayView->grab().toImage();
                return lq::test::colourCount(shown) > 8;
            },
            10s));
        shown.save(
            QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(step.picture)));
    }
}

// What the pane shows: the share of it that is black, and whether it holds the test camera's
// picture (its magenta bar).
struct PaneLook
{
    double black = 0.0;
    bool picture = false;
};

PaneLook lookOf(const QImage &shown)
{
    PaneLook look;
    qsizetype black = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y);
            black += qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
            look.picture = look.picture || (qRed(c) > 170 && qGreen(c) < 60 && qBlue(c) > 170);
        }
    }
    look.black = shown.isNull() ? 0.0 : double(black) / (qsizetype(shown.width()) * shown.height());
    return look;
}

// A take of sound alone, then one with pictures: whenever the recording stands still, the pane
// shows the picture of where it stands, and where there is none, no picture, never a black box.
TEST(VideoPaneTest, ThePaneShowsWhereTheRecordingStandsAfterPauseJumpsAndTheVideoWindow)
{
    lq::test::TestDeviceRig rig;
    PrefsController &preferences = rig.preferences;
    ProgramVideoViews views;
    const QString camera = preferences.videoDevices().key(lq::GstCaptureDevices::kTestCameraId);
    if (camera.isEmpty())
        GTEST_SKIP() << "This machine has no test camera (GStreamer's test sources).";
    preferences.setSelectedVideoDeviceName(camera);
    lq::test::NoteWindowFixture note(preferences);
    DocumentWindow &window = note.window();
    const auto take = [&](bool video, std::chrono::milliseconds length) {
        note.controller->setVideoState(video ? 1 : 0);
        window.recordButton->click();
        ASSERT_TRUE(note.document->recording);
        lq::runEventLoopUntil([] { return false; }, length);
        note.document->finishedRecordingToFile = false;
        window.recordButton->click();
        ASSERT_TRUE(lq::runEventLoopUntil(
            [&] { return note.document->finishedRecordingToFile.load(); }, 20s));
    };
    ASSERT_NO_FATAL_FAILURE(take(false, 1500ms));
    ASSERT_NO_FATAL_FAILURE(take(true, 2500ms));
    const auto pauseIn = [&](int32_t session) {
        window.playButton->click();
        ASSERT_TRUE(lq::runEventLoopUntil(
            [&] { return note.recording().currentSession() == session; }, 10s));
        lq::runEventLoopUntil([] { return false; }, 600ms);
        window.pauseButton->click();
    };
    const struct
    {
        const char *name;
        std::function<void()> act;
        bool picture;
    } steps[] = {
        {"after the take with pictures", [] {}, true},
        {"paused in the sound alone", [&] { pauseIn(0); }, false},
        {"a jump while paused to the pictures", [&] { note.recording().jumpToPercentage(80.0f); },
         true},
        {"the video window closed",
         [&] {
             note.controller->moveVideoToWindowAndShow(true);
             lq::runEventLoopUntil([] { return false; }, 300ms);
             note.controller->videoWindow().close();
         },
         true},
        {"a jump while paused to the sound alone",
         [&] { note.recording().jumpToPercentage(20.0f); }, false},
        {"paused in the pictures", [&] { pauseIn(1); }, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_FALSE(note.document->playing);
        PaneLook look;
        QImage shown;
        // The picture or its absence settles within a moment.
        lq::runEventLoopUntil(
            [&] {
                shown = window.videoDisplayView->grab().toImage();
                look = lookOf(shown);
                return look.picture == step.picture && look.black < 0.5;
            },
            5s);
        EXPECT_EQ(look.picture, step.picture);
        EXPECT_LT(look.black, 0.5) << "a black box";
        shown.save(QDir(QCoreApplication::applicationDirPath())
                       .filePath(u"video-pane-%1.png"_s.arg(QLatin1String(step.name))));
    }
}

} // namespace
