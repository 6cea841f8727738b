/*
 * Checks VideoSurface by feeding it frames, either through the sink it makes for a GStreamer
 * pipeline or straight through presentFrame from another thread. Frames arrive off the main thread
 * and show up in framesPresented only later. So each test spins the main event loop with
 * runEventLoopUntil until a count or the pipeline's end is seen. What is shown is checked by
 * grabbing the widget and reading its pixels.
 */
#include "platform/media/VideoSurface.h"

#include "platform/foundation/MainThread.h"
#include "platform/media/BusWatch.h"
#include "platform/media/GStreamer.h"

#include <QPainter>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace lq {
namespace {

// Runs videotestsrc into a surface's sink; the bus watch reports the end on the main thread.
struct TestPicture
{
    // videotestsrc stops after num-buffers frames and then sends the end of stream; the caps pin
    // frames at 320x240 and 100 per second, so 12 frames last about 0.12 s and 100 about one
    // second.
    explicit TestPicture(VideoSurface *surface, int frames)
    {
        EXPECT_TRUE(GStreamer::initialize());
        pipeline = gst_pipeline_new(nullptr);
        GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
        g_object_set(source, "num-buffers", frames, nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        GstCaps *caps = gst_caps_from_string("video/x-raw, width=320, height=240, framerate=100/1");
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        Error error;
        GstElement *sink = VideoSurface::makeSink(surface, &error);
        EXPECT_NE(sink, nullptr) << error.localizedDescription().toStdString();
        gst_bin_add_many(GST_BIN(pipeline), source, filter, sink, nullptr);
        EXPECT_TRUE(gst_element_link_many(source, filter, sink, nullptr));
        // Called on the main thread; an error ends the wait as well, so a broken pipeline does not
        // hold the test for the whole timeout.
        watch = std::make_unique<BusWatch>(pipeline, [this](GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ||
                GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                ended = true;
        });
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    // Stopping the pipeline first ends its streaming; the watch then goes before the pipeline it
    // was made on is released.
    ~TestPicture()
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        watch.reset();
        gst_object_unref(pipeline);
    }

    GstElement *pipeline;
    std::unique_ptr<BusWatch> watch;
    // Set only from the watch's callback and read by the main loop's wait condition.
    bool ended = false;
};

TEST(VideoSurfaceTest, ShowsTheNewestFrameAndReportsTheEndOnTheMainThread)
{
    VideoSurface surface;
    surface.resize(160, 90);
    TestPicture picture(&surface, 12);
    ASSERT_TRUE(runEventLoopUntil([&] { return picture.ended; }, 10s));
    // The end alone does not show every frame was presented, so the count must also reach all 12.
    ASSERT_TRUE(runEventLoopUntil([&] { return surface.framesPresented() == 12; }, 5s));
    // The frame keeps its own size, 320x240, whatever the 160x90 view.
    EXPECT_EQ(surface.frameSize(), QSize(320, 240));
    // Painting in either gravity copes with a view of another shape.
    for (auto gravity :
         {VideoSurface::Gravity::ResizeAspect, VideoSurface::Gravity::ResizeAspectFill}) {
        surface.setGravity(gravity);
        EXPECT_FALSE(surface.grab().isNull());
    }
}

TEST(VideoSurfaceTest, FramesArrivingAfterTheSurfaceIsGoneLandNowhere)
{
    auto surface = std::make_unique<VideoSurface>();
    TestPicture picture(surface.get(), 100);
    ASSERT_TRUE(runEventLoopUntil([&] { return surface->framesPresented() > 0; }, 10s));
    // The surface goes while frames are still streaming (100 frames last about a second); the
    // pipeline must still reach its end.
    surface.reset();
    EXPECT_TRUE(runEventLoopUntil([&] { return picture.ended; }, 10s));
}

// Frames come from a streaming thread already at the size they are shown at; whether a frame
// came before or after the view's last resize or gravity, the view shows the whole frame
// letterboxed, or fills itself with it. The frame: red left half, blue right half, 320x240.
TEST(VideoSurfaceTest, ShowsFramesFittedOrFilledAtEveryViewSize)
{
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    QPainter(&frame).fillRect(0, 0, 160, 240, Qt::red);
    struct Case
    {
        VideoSurface::Gravity gravity;
        QSize view;
        QList<std::pair<QPoint, QColor>> pixels;
    };
    // ResizeAspect at 160x90: scale min(160/320, 90/240) = 0.375 gives 120x90 with 20-pixel black
    // bars, so x 5 is bar, 30 red, 130 blue, 155 bar. ResizeAspectFill: scale max(0.5, 0.375) =
    // 0.5 gives 160x120, cropped top and bottom, red and blue reaching the corners. At 80x120,
    // scale 0.25 gives 80x60 with 30-pixel bars above and below, the halves meeting at x 40.
    const Case cases[] = {
        {VideoSurface::Gravity::ResizeAspect,
         QSize(160, 90),
         {{{5, 45}, Qt::black},
          {{30, 45}, Qt::red},
          {{130, 45}, Qt::blue},
          {{155, 45}, Qt::black}}},
        {VideoSurface::Gravity::ResizeAspectFill,
         QSize(160, 90),
         {{{2, 2}, Qt::red}, {{157, 87}, Qt::blue}}},
        {VideoSurface::Gravity::ResizeAspect,
         QSize(80, 120),
         {{{40, 5}, Qt::black}, {{20, 60}, Qt::red}, {{60, 60}, Qt::blue}, {{40, 115}, Qt::black}}},
    };
    for (const Case &c : cases) {
        for (const bool frameAfterResize : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.view.width() << "x" << c.view.height()
                                            << (frameAfterResize ? ", frame after" : ""));
            VideoSurface surface;
            surface.show();
            // Starting at 320x320 makes the later resize a real change of shape.
            surface.resize(320, 320);
            surface.setGravity(c.gravity);
            const auto present = [&] {
                const uint64_t before = surface.framesPresented();
                // presentFrame runs on a thread of its own, as a streaming thread would call it;
                // joining, then waiting for the count, makes the frame shown before the grab.
                std::thread([&] { surface.presentFrame(frame); }).join();
                ASSERT_TRUE(
                    runEventLoopUntil([&] { return surface.framesPresented() > before; }, 5s));
            };
            if (!frameAfterResize)
                present();
            surface.resize(c.view);
            if (frameAfterResize)
                present();
            const QImage shown = surface.grab().toImage();
            for (const auto &[point, colour] : c.pixels)
                EXPECT_EQ(shown.pixelColor(point), QColor(colour)) << point.x() << "," << point.y();
        }
    }
}

} // namespace
} // namespace lq
