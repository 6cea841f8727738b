/*
 * Checks that a note killed while recording reopens with what its autosaves stored. The second
 * test runs the first as a child test process and passes the package path in an environment
 * variable. The child records one finished session, starts a second, waits for two autosaves,
 * prints "recording" and "autosaved" as it goes, then idles until it is killed. The parent reads
 * those lines, kills the child, reopens the package and checks the sessions and the length of each
 * media file. Without the variable the child test skips itself, so a plain run only runs the
 * parent.
 */
#include "document/PackageMeta.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/media/MediaInfo.h"
#include "platform/ui/ImageButton.h"
#include "support/KilledChild.h"
#include "support/TestDeviceEngines.h"
#include "window/NoteWindowFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The child records into the note stored here until it is killed.
const char *const kChildPackageVariable = "LUMAQUILL_AUTOSAVE_CHILD_PACKAGE";
// The child waits for this many changes of the stored serial number before it prints "autosaved".
constexpr int kAutosavesBeforeKill = 2;

// Returns nothing when the meta file cannot be opened or cannot be unarchived, so a package not
// yet saved has no serial number.
std::optional<uint64_t> storedSerialNumber(const QString &package)
{
    QFile meta(package + u"/meta"_s);
    if (!meta.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<PackageMeta> read = PackageMeta::unarchived(meta.readAll(), nullptr);
    return read ? read->serialNumber : std::nullopt;
}

// The flush matters because standard output to the parent's pipe is fully buffered. Without it, a
// line would only leave at exit, and the kill would lose it.
void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

TEST(AutosaveWhileRecordingTest, ChildRecordsWithAutosaveUntilKilled)
{
    const QString package = qEnvironmentVariable(kChildPackageVariable);
    if (package.isEmpty())
        GTEST_SKIP() << "run by AKilledRecordingNoteOpensWithWhatItsAutosavesStored";
    lq::test::TestDeviceRig rig;
    PrefsController &preferences = rig.preferences;
    const QString microphone =
        preferences.audioDevices().key(lq::GstCaptureDevices::kTestMicrophoneId);
    // An empty name means no device had the test microphone's id. The child prints this instead of
    // failing, so the parent can skip.
    if (microphone.isEmpty()) {
        say("no microphone");
        return;
    }
    preferences.setSelectedAudioDeviceName(microphone);
    // A short autosave delay lets autosaves come within the 30-second waits below.
    lq::Document::setAutosaveDelay(1);

    lq::test::NoteWindowFixture note(preferences);
    note.controller->setAudioState(1);
    note.controller->setVideoState(0);
    // Saving first gives the note a package on disk that autosaves write to and storedSerialNumber
    // reads.
    ASSERT_TRUE(note.document->saveToUrl(package, lq::SaveOperation::SaveAs, nullptr));
    // A finished session, then one that runs until the kill.
    note.window().recordButton->click();
    ASSERT_TRUE(note.document->recording);
    // The condition never holds, so this records for 1.5 s before Stop. That keeps the first file
    // well over the parent's 0.5 s minimum.
    lq::runEventLoopUntil([] { return false; }, 1500ms);
    note.window().recordButton->click();
    // The first session's file is finished before the second session starts.
    ASSERT_TRUE(
        lq::runEventLoopUntil([&] { return note.document->finishedRecordingToFile.load(); }, 20s));
    note.window().recordButton->click();
    ASSERT_TRUE(note.document->recording);
    say("recording");

    // An autosave counts only when the serial number differs from the last one seen and no
    // autosave is still running.
    std::optional<uint64_t> serial = storedSerialNumber(package);
    for (int autosaves = 0; autosaves < kAutosavesBeforeKill;) {
        ASSERT_TRUE(lq::runEventLoopUntil(
            [&] {
                const std::optional<uint64_t> now = storedSerialNumber(package);
                return now && now != serial && !note.document->currentlyAutosaving;
            },
            30s))
            << "no autosave while recording";
        serial = storedSerialNumber(package);
        ++autosaves;
    }
    say("autosaved");
    // Recording and autosaving go on; the parent kills the process once it reads "autosaved".
    lq::runEventLoopUntil([] { return false; }, 60s);
}

TEST(AutosaveWhileRecordingTest, AKilledRecordingNoteOpensWithWhatItsAutosavesStored)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(u"killed.lumaquill"_s);
    lq::test::ChildTestProcess running(
        u"AutosaveWhileRecordingTest.ChildRecordsWithAutosaveUntilKilled"_s,
        {{kChildPackageVariable, package}});
    QProcess &child = running.process();
    QByteArray output;
    const bool ready = lq::runEventLoopUntil(
        [&] {
            // Output is gathered across polls because a line may arrive in pieces.
            output += child.readAllStandardOutput();
            return output.contains("\nautosaved\n") || output.contains("no microphone") ||
                   child.state() == QProcess::NotRunning;
        },
        90s);
    if (output.contains("no microphone")) {
        child.waitForFinished(10000);
        GTEST_SKIP() << "This machine has no test microphone (GStreamer's test sources).";
    }
    // The newlines make "autosaved" match only as a whole line.
    ASSERT_TRUE(ready && output.contains("\nautosaved\n")) << output.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // A killed process reports CrashExit, which shows the child was still running and did not exit
    // by itself.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    const std::unique_ptr<MyDocument> reopened = MyDocument::create();
    ASSERT_NE(reopened, nullptr);
    lq::Error error;
    ASSERT_TRUE(reopened->openUrl(package, &error)) << error.localizedDescription().toStdString();
    const WrenRecording &recording = reopened->recordingObject();
    // The note should hold at least two sessions.
    EXPECT_GE(recording.sessionCount(), 2) << "the finished session and the running one";
    const QStringList files = recording.allRecordingFiles();
    ASSERT_GE(files.size(), 1);
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const std::optional<lq::MediaInfo> info = lq::MediaInfo::probe(file, 10s, &error);
        ASSERT_TRUE(info) << error.localizedDescription().toStdString();
        // Each recorded file must probe within 10 s and last more than half a second.
        EXPECT_GT(info->duration, 0.5);
    }
}

} // namespace
