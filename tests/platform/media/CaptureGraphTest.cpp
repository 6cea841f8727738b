#include "platform/media/CaptureGraph.h"

#include "platform/foundation/MainThread.h"
#include "platform/media/BackgroundTaskPool.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/TestCaptureSources.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

using namespace std::chrono_literals;

namespace lq {
namespace {

using Kind = CaptureGraph::Kind;

QString outputPath(const QString &name)
{
    const QString path = QDir(test::MediaFixtures::folder()).filePath(name);
    QFile::remove(path);
    return path;
}

void runFor(std::chrono::milliseconds time)
{
    runEventLoopUntil([] { return false; }, time);
}

std::optional<MediaInfo> probe(const QString &path)
{
    Error error;
    auto info = MediaInfo::probe(path, 10s, &error);
    EXPECT_TRUE(info) << path.toStdString() << ": " << error.localizedDescription().toStdString();
    return info;
}

struct Thread
{
    QString name;
    int niceness;
};

// The process's threads by their ids.
std::map<QString, Thread> threads()
{
    std::map<QString, Thread> threads;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (task.startsWith(QLatin1Char('.')) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        // After the name: state, then the 17th field on is the niceness.
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (open >= 0 && fields.size() > 16)
            threads[task] = {line.mid(open + 1, close - open - 1), fields[16].toInt()};
    }
    return threads;
}

// Records the given inputs into one file and collects what the graph reports.
struct Recording
{
    CaptureGraph graph;
    QList<QString> started;
    QList<std::pair<QString, Error>> finished;

    Recording()
    {
        QObject::connect(&graph, &CaptureGraph::fileStarted,
                         [this](const QString &path) { started.append(path); });
        QObject::connect(&graph, &CaptureGraph::fileFinished,
                         [this](const QString &path, const Error &error) {
                             finished.append({path, error});
                         });
    }

    bool start(const QString &path)
    {
        Error error;
        const bool ok = graph.startRecording(path, &error);
        EXPECT_TRUE(ok) << error.localizedDescription().toStdString();
        return ok && runEventLoopUntil([this] { return !started.isEmpty(); }, 5s);
    }

    bool stop()
    {
        const qsizetype before = finished.size();
        graph.stopRecording();
        return runEventLoopUntil([&] { return finished.size() > before; }, 10s);
    }
};

TEST(CaptureEncodingTest, TokensChooseEncoderRateAndChannels)
{
    const QString aac = QStringLiteral("avenc_aac");
    EXPECT_EQ(AudioEncoding::forToken(QStringLiteral("32")), (AudioEncoding{aac, 32000, 1}));
    EXPECT_EQ(AudioEncoding::forToken(QStringLiteral("256")), (AudioEncoding{aac, 256000, 0}));
    EXPECT_EQ(AudioEncoding::forToken(QStringLiteral("lossless")),
              (AudioEncoding{QStringLiteral("avenc_alac"), 0, 0}));
    for (const char *unknown : {"", "96", "Lossless", "64k"})
        EXPECT_EQ(AudioEncoding::forToken(QString::fromLatin1(unknown)),
                  (AudioEncoding{aac, 0, 0}));
    EXPECT_EQ(VideoEncoding::forToken(QStringLiteral("low")),
              (VideoEncoding{QSize(160, 120), 200}));
    EXPECT_EQ(VideoEncoding::forToken(QStringLiteral("hd")),
              (VideoEncoding{QSize(1280, 720), 3000}));
    EXPECT_EQ(VideoEncoding::forToken(QStringLiteral("HD")), VideoEncoding{});
}

TEST(CaptureGraphTest, MeanLevelClampsSilenceAndBadValues)
{
    EXPECT_FALSE(CaptureGraph::meanLevel({}));
    EXPECT_DOUBLE_EQ(*CaptureGraph::meanLevel({-20.0, -40.0}), -30.0);
    // Digital silence reads -700 dB; clamped, it weighs no more than -160.
    EXPECT_DOUBLE_EQ(*CaptureGraph::meanLevel({-700.0, -20.0}), -90.0);
    EXPECT_DOUBLE_EQ(*CaptureGraph::meanLevel({std::nan(""), -INFINITY}), -160.0);
}

TEST(RecordedDurationTest, CountsFromTheFileStartPausesForASwitchAndTellsWhatTheClosedFileHolds)
{
    RecordedDuration duration;
    EXPECT_FALSE(duration.seconds());
    duration.reach(5'000'000'000); // data before any file began
    EXPECT_FALSE(duration.seconds());
    duration.startFile(4'900'000'000);
    EXPECT_NEAR(*duration.seconds(), 0.1, 1e-9);
    duration.reach(4'950'000'000); // a late buffer of a slower stream
    duration.reach(5'200'000'000);
    EXPECT_NEAR(*duration.seconds(), 0.3, 1e-9);
    duration.awaitNextFile();
    duration.reach(5'300'000'000); // still the old file's data
    EXPECT_FALSE(duration.seconds());
    EXPECT_FALSE(duration.closedFileSeconds());
    // The writer's split lags behind the data that entered: the old file holds all up to where
    // the new one began, and the two together all that entered.
    duration.startFile(5'250'000'000);
    EXPECT_NEAR(*duration.closedFileSeconds(), 0.35, 1e-9);
    EXPECT_NEAR(*duration.seconds(), 0.05, 1e-9);
    duration.reach(5'400'000'000);
    EXPECT_NEAR(*duration.seconds(), 0.15, 1e-9);
    duration.reset();
    EXPECT_FALSE(duration.seconds());
    EXPECT_FALSE(duration.closedFileSeconds());
}

TEST(CaptureGraphTest, RecordsSoundAndPictureIntoOneFile)
{
    Recording recording;
    recording.graph.addInput(Kind::Audio, GstCaptureDevices::kTestMicrophoneId, false);
    recording.graph.addInput(Kind::Video, GstCaptureDevices::kTestCameraId, false);
    recording.graph.setVideoEncoding(VideoEncoding::forToken(QStringLiteral("medium")));
    const QString path = outputPath(QStringLiteral("graph-av.mov"));
    ASSERT_TRUE(recording.start(path));
    runFor(1000ms);
    const std::optional<double> recorded = recording.graph.recordedDurationOfCurrentFile();
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(recording.stop());
    EXPECT_EQ(recording.started, QList<QString>{path});
    ASSERT_EQ(recording.finished.size(), 1);
    EXPECT_EQ(recording.finished[0].first, path);
    EXPECT_TRUE(recording.finished[0].second.isNull());
    const auto info = probe(path);
    ASSERT_TRUE(info);
    EXPECT_GE(info->duration, *recorded - 0.05);
    ASSERT_EQ(info->audioStreams.size(), 1);
    ASSERT_EQ(info->videoStreams.size(), 1);
    EXPECT_EQ(info->videoStreams[0].codec, CodecId::kH264);
    EXPECT_EQ(info->videoStreams[0].width, 320);
    EXPECT_EQ(info->videoStreams[0].height, 240);
}

// A recording joins the inputs as they run and holds from the moment it was asked for, whether
// the inputs ran a while or start with it; the inputs run on for the next recording, which holds
// from its start too. Pictures count from the start once their input ran (a test camera may
// give its first picture before a recording started with it is cut).
TEST(CaptureGraphTest, EveryRecordingHoldsFromItsStartAndTheInputsRunOn)
{
    const struct
    {
        const char *name;
        bool camera;
        bool running;                  // the inputs ran before the first recording
        std::optional<bool> fromStart; // none: either
    } rows[] = {
        {"sound, started with the recording", false, false, true},
        {"sound, running a while", false, true, true},
        {"sound and pictures, started with the recording", true, false, std::nullopt},
        {"sound and pictures, running a while", true, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Recording recording;
        recording.graph.addInput(Kind::Audio, GstCaptureDevices::kTestMicrophoneId, false);
        if (row.camera)
            recording.graph.addInput(Kind::Video, GstCaptureDevices::kTestCameraId, false);
        if (row.running) {
            Error error;
            ASSERT_TRUE(recording.graph.start(&error));
            runFor(500ms);
        }
        for (int take = 1; take <= 2; ++take) {
            SCOPED_TRACE(testing::Message() << "take " << take);
            const QString path = outputPath(QStringLiteral("graph-take-%1.mov").arg(take));
            QElapsedTimer pressed;
            pressed.start();
            ASSERT_TRUE(recording.start(path));
            if (take > 1 || row.fromStart) {
                EXPECT_EQ(recording.graph.recordsFromStart(), take > 1 || *row.fromStart);
            }
            runEventLoopUntil([&] { return pressed.elapsed() >= 1000; }, 5s);
            const double asked = double(pressed.elapsed()) / 1000.0;
            ASSERT_TRUE(recording.stop());
            EXPECT_TRUE(recording.graph.isRunning());
            const auto info = probe(path);
            ASSERT_TRUE(info);
            EXPECT_NEAR(info->duration, asked, 0.15);
        }
    }
}

// What comes after the inputs (the meter's and preview's branches, the encoders, the writer)
// runs behind the interface, so that it cannot keep a key press waiting; the inputs themselves
// run as the interface does, also in the graph after one that recorded (no thread that ran
// behind is taken again).
TEST(CaptureGraphTest, OnlyTheInputsRunAsTheInterfaceDoes)
{
    for (const char *round : {"first", "second"}) {
        SCOPED_TRACE(round);
        const std::map<QString, Thread> before = threads();
        Recording recording;
        recording.graph.addInput(Kind::Audio, GstCaptureDevices::kTestMicrophoneId, false);
        recording.graph.addInput(Kind::Video, GstCaptureDevices::kTestCameraId, false);
        ASSERT_TRUE(recording.start(outputPath(QStringLiteral("graph-niceness.mov"))));
        runFor(300ms);
        // Threads of the graph's own elements after the tees, which all start with it.
        static const QRegularExpression afterTheInputs(
            QStringLiteral("^(queue|multiqueue|qtmux)[0-9]+:src$"));
        int inputs = 0;
        int behind = 0;
        for (const auto &[id, thread] : threads()) {
            SCOPED_TRACE(thread.name.toStdString());
            if (thread.name.contains(QLatin1String("testsrc"))) {
                ++inputs;
                EXPECT_EQ(thread.niceness, 0);
            } else if (!before.contains(id) && afterTheInputs.match(thread.name).hasMatch()) {
                ++behind;
                EXPECT_EQ(thread.niceness, BackgroundTaskPool::kNiceness);
            }
        }
        // Idle threads of GStreamer's pool keep the names of the inputs they ran before.
        EXPECT_GE(inputs, 2);
        // A queue for each branch (meter, preview, two encoders) and the writer's own.
        EXPECT_GE(behind, 5);
        ASSERT_TRUE(recording.stop());
    }
}

} // namespace
} // namespace lq
