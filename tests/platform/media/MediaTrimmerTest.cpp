/*
 * Checks MediaTrimmer::trim, which cuts the files of one recording at a moment given in seconds
 * and writes what came before as one QuickTime movie. Each test works in a folder of its own under
 * the fixtures' folder, made in SetUp. A written cut is measured three ways: by its probed length,
 * by a discoverer and by decoding it to the end. Its streams are compared with what copying or
 * encoding again gives. Failing cases swap in file operations that fail at a chosen step, or fill
 * a small disk, and then check that the files are byte for byte as before and that no file was
 * added or left behind.
 */
#include "platform/media/MediaTrimmer.h"

#include "platform/foundation/FileOperations.h"
#include "platform/media/MediaInfo.h"
#include "support/FolderContents.h"
#include "support/IndependentReading.h"
#include "support/MediaFixtures.h"
#include "support/SmallTmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using lq::MediaInfo;
using lq::MediaTrimmer;
using lq::test::MediaFixture;
using lq::test::MediaFixtures;
namespace CodecId = lq::CodecId;

namespace {

// Passed to every probe and trim that does not test a limit of its own; the failure case given one
// millisecond shows the trim keeps to the limit it is given.
constexpr std::chrono::seconds kTimeLimit{60};
// Sound is cut to the sample; encoded again, AAC frames and the encoder's priming round it a
// little: within one frame of sound.
constexpr double kCutTolerance = 0.025;

// Fixture that gives each test a folder of its own, so the files of one test never meet another's.
class MediaTrimmerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is named after the test, e.g. trimmed-KeepsExactlyWhatCameBeforeTheCut; the
        // ASSERT below ends the test before any case runs if it cannot be made.
        m_folder =
            MediaFixtures::folder() + QStringLiteral("/trimmed-") +
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    // Hidden files count too, so a dot-named temporary file a trim leaves behind shows up; sorting
    // by name lets lists taken before and after be compared with EXPECT_EQ.
    QStringList folderEntries() const
    {
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

    // Three copies of a fixture, as the files of one recording.
    QStringList threeFiles(MediaFixture fixture, double seconds) const
    {
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            // Named part-0, part-1, part-2, with no extension to go by.
            files.append(path(QStringLiteral("part-%1").arg(i)));
            EXPECT_TRUE(QFile::copy(MediaFixtures::path(fixture, seconds), files.last()));
        }
        return files;
    }

    QString m_folder;
};

// The error is not looked at: callers only need to know whether the probe gave an answer.
std::optional<MediaInfo> probed(const QString &path)
{
    lq::Error error;
    return MediaInfo::probe(path, kTimeLimit, &error);
}

// Sound streams first, then video, each in the order the probe lists them; the expected lists in
// the cases follow the same order.
QStringList codecsOf(const MediaInfo &info)
{
    QStringList codecs;
    for (const auto &audio : info.audioStreams)
        codecs.append(audio.codec);
    for (const auto &video : info.videoStreams)
        codecs.append(video.codec);
    return codecs;
}

// No movie has a negative length, so -1 can mark the cases whose expected length is the sum of the
// sources' lengths.
constexpr double kEverything = -1.0;
// The fixtures' pictures last a tenth of a second; one of them may cross the cut.
constexpr double kOnePicture = 0.1;

// One cut. sources is a function so that each case makes its files afresh after the previous case
// deleted its own; at is the moment of the cut in seconds.
struct CutCase
{
    const char *name;
    std::function<QStringList()> sources;
    double at;
    double length; // of the movie written; kEverything: as long as the sources together
    QStringList codecs;
};

TEST_F(MediaTrimmerTest, KeepsExactlyWhatCameBeforeTheCut)
{
    const QStringList avc{CodecId::kAac, CodecId::kH264};
    // Read as three files of two seconds each, the cuts below fall in the file their names say:
    // 1.05 s in the first (0–2 s), 4.5 s and 4.45 s in the third (4–6 s).
    const auto session = [](bool cutOff) {
        return [cutOff] { return MediaFixtures::recordedSession(3, 2.0, cutOff); };
    };
    // Copies of one fixture in this test's folder, made only when the case runs.
    const auto copies = [this](MediaFixture fixture) {
        return [this, fixture] { return threeFiles(fixture, 2.0); };
    };
    const CutCase cases[] = {
        // Copied: the streams stay as they were.
        {"a recorded session, in its last file", session(false), 4.5, 4.5, avc},
        {"a recorded session, in its first file", session(false), 1.05, 1.05, avc},
        {"a recorded session, whole", session(false), 100.0, kEverything, avc},
        {"a session whose last file a crash cut off", session(true), 4.45, 4.45, avc},
        {"pictures and sound", copies(MediaFixture::H264AacMov), 3.05, 3.05, avc},
        {"sound", copies(MediaFixture::AacMov), 4.55, 4.55, {CodecId::kAac}},
        {"linear sound", copies(MediaFixture::LpcmMov), 2.5, 2.5, {CodecId::kLinearPcm}},
        {"two picture tracks",
         copies(MediaFixture::TwoH264Mov),
         3.05,
         3.05,
         {CodecId::kH264, CodecId::kH264}},
        // Encoded again: the first sound and video streams, as AAC and H.264.
        {"files that differ",
         [this] {
             // The middle file is swapped for ALAC sound, so the three no longer match and the cut
             // is encoded again, to AAC.
             QStringList files = threeFiles(MediaFixture::AacMov, 2.0);
             EXPECT_TRUE(QFile::remove(files[1]));
             EXPECT_TRUE(QFile::copy(MediaFixtures::path(MediaFixture::AlacMov, 2.0), files[1]));
             return files;
         },
         3.5,
         3.5,
         {CodecId::kAac}},
        {"sound that is no movie", copies(MediaFixture::Mp3), 2.5, 2.5, {CodecId::kAac}},
    };
    for (const CutCase &cutCase : cases) {
        SCOPED_TRACE(cutCase.name);
        // Made here, inside the case's trace, so that a failed copy is reported against this case.
        const QStringList files = cutCase.sources();
        const QString destination = path(QStringLiteral("cut.mov"));
        lq::Error error;
        ASSERT_TRUE(MediaTrimmer::trim(files, cutCase.at, destination, kTimeLimit, &error))
            << error.localizedDescription().toStdString();
        double length = cutCase.length;
        // A cut past the end (100 s here) keeps everything, so the expected length is the sum of
        // the sources' probed durations.
        if (length == kEverything) {
            length = 0.0;
            for (const QString &file : files)
                length += probed(file).value_or(MediaInfo()).duration;
        }
        const std::optional<MediaInfo> written = probed(destination);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->container, QStringLiteral("video/quicktime"));
        EXPECT_EQ(codecsOf(*written), cutCase.codecs);
        // Three measures must agree: the length the container states, the one a discoverer finds,
        // and where decoding ends below. Sound must end within one AAC frame of the cut, pictures
        // within one picture of it.
        EXPECT_NEAR(written->duration, length, kCutTolerance);
        EXPECT_NEAR(lq::test::discoveredDuration(destination).value_or(-1.0), length,
                    kCutTolerance);
        const lq::test::DecodedEnds decoded = lq::test::decodeToTheEnd(
            destination, !written->audioStreams.isEmpty(), !written->videoStreams.isEmpty());
        if (!written->audioStreams.isEmpty()) {
            EXPECT_NEAR(decoded.sound.value_or(-1.0), length, kCutTolerance);
        }
        if (!written->videoStreams.isEmpty()) {
            EXPECT_NEAR(decoded.pictures.value_or(-1.0), length, kOnePicture);
        }
        // Only files made in this folder are removed; files outside it, such as a recorded
        // session's, are left for the cases after.
        for (const QString &file : files) {
            if (file.startsWith(m_folder)) {
                ASSERT_TRUE(QFile::remove(file));
            }
        }
        ASSERT_TRUE(QFile::remove(destination));
        EXPECT_EQ(folderEntries(), QStringList()); // no temporary file left
    }
}

// A movie with the tracks and no samples, which the media info reads as one of no length.
TEST_F(MediaTrimmerTest, CutAtTheBeginningWritesAMovieWithoutSamples)
{
    const QString destination = path(QStringLiteral("cut.mov"));
    lq::Error error;
    ASSERT_TRUE(MediaTrimmer::trim(MediaFixtures::recordedSession(3, 2.0), 0.0, destination,
                                   kTimeLimit, &error))
        << error.localizedDescription().toStdString();
    const std::optional<MediaInfo> written = probed(destination);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->duration, 0.0);
    EXPECT_EQ(codecsOf(*written), (QStringList{CodecId::kAac, CodecId::kH264}));
    // 8192 bytes bound a movie that holds only the descriptions of its two tracks.
    EXPECT_LT(QFileInfo(destination).size(), 8192);
}

// The warnings GLib's object system logs while it lives.
class GObjectWarnings
{
public:
    // Installs a handler for warnings and criticals of the GLib-GObject log domain, with this
    // object as its user data; the object must stay where it is while the handler is set, which
    // its mutex, neither copyable nor movable, already ensures.
    GObjectWarnings()
        : m_handler(g_log_set_handler(
              "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
              [](const gchar *, GLogLevelFlags, const gchar *message, gpointer self) {
                  auto *warnings = static_cast<GObjectWarnings *>(self);
                  // The lock is needed because GLib can log from any thread, such as a pipeline's
                  // streaming threads, while the test thread reads messages().
                  const std::lock_guard lock(warnings->m_mutex);
                  warnings->m_messages.append(QString::fromUtf8(message));
              },
              this))
    {}
    // Removing the handler here keeps GLib from calling into a destroyed object.
    ~GObjectWarnings() { g_log_remove_handler("GLib-GObject", m_handler); }
    QStringList messages() const
    {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
    // The id g_log_set_handler returned, needed to remove this very handler.
    guint m_handler;
};

// A crop of a long take gives the check of its cut more time than the media probe's discoverer
// takes (an hour): the check runs within the longest limit the discoverer has, and nothing warns.
TEST_F(MediaTrimmerTest, TheCheckOfACutTakesTimeLimitsPastAnHour)
{
    // 3601 s is the first whole second past an hour; 7200 s is two hours.
    for (const std::chrono::seconds timeLimit :
         {std::chrono::seconds(3601), std::chrono::seconds(7200)}) {
        SCOPED_TRACE(timeLimit.count());
        const QString destination = path(QStringLiteral("cut.mov"));
        // Made anew for each limit before its trim, so only the warnings logged during that trim
        // are collected.
        const GObjectWarnings warnings;
        lq::Error error;
        ASSERT_TRUE(MediaTrimmer::trim(MediaFixtures::recordedSession(3, 2.0), 4.5, destination,
                                       timeLimit, &error))
            << error.localizedDescription().toStdString();
        EXPECT_TRUE(warnings.messages().isEmpty())
            << warnings.messages().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QFile::remove(destination));
    }
}

TEST_F(MediaTrimmerTest, ADiskThatFillsUpLeavesTheFilesAsTheyWere)
{
    const QStringList session = MediaFixtures::recordedSession(3, 2.0);
    qint64 size = 0;
    for (const QString &file : session)
        size += QFileInfo(file).size();
    // Room for the copies plus half as much again: with sources of 600 KB the disk holds 900 KB,
    // leaving 300 KB, less than a cut that keeps the whole session needs.
    lq::test::SmallTmpfs disk(size + size / 2);
    // If the small tmpfs cannot be mounted, the test is skipped with the reason rather than
    // failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    QStringList files;
    for (const QString &file : session) {
        files.append(QDir(disk.path()).filePath(QFileInfo(file).fileName()));
        ASSERT_TRUE(QFile::copy(file, files.last()));
    }
    // Every file's name and bytes, taken after the copies and before the trim.
    const QMap<QString, QByteArray> before = lq::test::folderContents(disk.path());
    lq::Error error;
    // The destination is the first source itself, and 100 s is past the end, so the trim must
    // write a whole movie over a file it also reads.
    EXPECT_FALSE(MediaTrimmer::trim(files, 100.0, files[0], kTimeLimit, &error));
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Could not write")))
        << error.localizedDescription().toStdString();
    // Neither a partial movie nor a changed source may remain.
    EXPECT_EQ(lq::test::folderContents(disk.path()), before);
}

TEST_F(MediaTrimmerTest, FailuresLeaveTheFilesAsTheyWere)
{
    const QStringList files = threeFiles(MediaFixture::AacMov, 1.0);
    // Thirteen bytes repeated 100 times: text with no media in it.
    const QString notMedia = path(QStringLiteral("notes.txt"));
    {
        QFile file(notMedia);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Not a movie.\n").repeated(100));
    }
    // Every case writes over part-0, one of the sources, so its bytes are kept to show that a
    // failure leaves it untouched.
    const QString destination = path(QStringLiteral("part-0"));
    QFile original(destination);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // The folder as it was, to compare with after each case.
    const QStringList entries = folderEntries();

    // AAC next to ALAC, so these cases take the path that encodes again, as the mixed files do in
    // the first test.
    const QStringList differing{files[0], MediaFixtures::path(MediaFixture::AlacMov, 1.0)};
    struct FailureCase
    {
        const char *name;
        QStringList sources;
        double at;
        const char *failingStep; // of the file operations; none: they work
        std::chrono::milliseconds timeLimit = kTimeLimit;
    };
    // Bad input first (no files, a negative or NaN moment, a source that is no media or does not
    // exist), then failing file operations on the copying and on the encoding path, then encoding
    // given 1 ms.
    const FailureCase cases[] = {
        {"no files", {}, 1.0, nullptr},
        {"negative moment", files, -1.0, nullptr},
        {"not a number", files, std::nan(""), nullptr},
        {"a file that is no media", {files[0], notMedia}, 1.5, nullptr},
        {"a missing file", {files[0], path(QStringLiteral("gone.mov"))}, 1.5, nullptr},
        {"the copy cannot be published", files, 1.5, "replace"},
        {"the copy cannot be synced", files, 1.5, "sync"},
        {"the encoded cut cannot be published", differing, 1.5, "replace"},
        {"the encoding runs out of time", differing, 1.5, nullptr, std::chrono::milliseconds(1)},
    };
    for (const FailureCase &failureCase : cases) {
        SCOPED_TRACE(failureCase.name);
        const char *step = failureCase.failingStep;
        // Fails exactly the named operation, on any path; a null step fails nothing, so those
        // cases fail on their input alone.
        lq::FailingFileOperations failing([step](const QString &operation, const QString &) {
            return step && operation == QLatin1String(step);
        });
        // Installed just around the trim and put back before any ASSERT, so an early return cannot
        // leave the failing operations current for later cases.
        lq::FileOperations *previous = lq::FileOperations::setCurrent(&failing);
        lq::Error error;
        const bool trimmed = MediaTrimmer::trim(failureCase.sources, failureCase.at, destination,
                                                failureCase.timeLimit, &error);
        lq::FileOperations::setCurrent(previous);
        EXPECT_FALSE(trimmed);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_EQ(folderEntries(), entries);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), before);
        original.close();
    }
}

} // namespace
