/*
 * Checks the legacy engine's joining of partial recording files. In the first test, a take split
 * into thirteen files ends as its first file, holding the joined sound, plus its last, while
 * twelve files stay apart. Failures come from a FailingFileOperations installed as the current
 * file operations, or from a save that arrives mid-join; every failing case keeps all files and
 * the recorded lengths. A second test plants a join record and checks that settling removes the
 * record, at most one expected file, and nothing in a sibling folder. A third checks that missing
 * files share one wait and are left out of a save.
 */
#include "LegacyRig.h"
#include "engines/legacy/PartialFileJoinRecord.h"
#include "platform/foundation/FileOperations.h"
#include "support/FolderContents.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

using namespace std::chrono_literals;
using lq::test::LegacyRig;

namespace {

// How a row disturbs the join: not at all, through file operations that fail the calls a predicate
// picks, or through a save started while the join is held back.
enum class Interference { None, FailingFiles, SaveDuringJoin };

// Lets a save come while the join waits to put its result in place: the test holds a read lock
// of its own until the save has asked the join to give up.
QStringList saveDuringJoin(WrenRecordingSession &engine)
{
    // The test's own reader keeps the join from getting the lock as a writer, so the join stalls
    // just before it puts its result in place.
    RWLock &lock = engine.partialFiles().lock();
    lock.acquireReader();
    engine.startMerge();
    // Waiting until a writer is queued proves the join has reached that point before the save
    // starts.
    EXPECT_TRUE(lq::runEventLoopUntil([&] { return lock.state().waitingWriters > 0; }, 10s));
    QStringList saved;
    // The save runs on its own thread so that this thread can keep polling for the cancel while
    // holding the read lock.
    std::thread save([&] { engine.prepareToSave(&saved); });
    // The read lock is released only after cancelMerging reports success, so the join gives up
    // instead of finishing.
    while (!engine.cancelMerging())
        std::this_thread::sleep_for(1ms);
    lock.releaseReader();
    save.join();
    return saved;
}

TEST(PartialFileJoinTest, ThirteenFilesJoinIntoTheFirstAndEveryFailureKeepsThemAll)
{
    const struct
    {
        const char *name;
        int files;
        Interference interference;
        // Left empty for rows that inject no failure.
        lq::FailingFileOperations::FailurePredicate fails;
        bool joins;
    } rows[] = {
        {"twelve files", 12, Interference::None, {}, false},
        {"thirteen files join", 13, Interference::None, {}, true},
        {"failing replace", 13, Interference::FailingFiles,
         [](const QString &operation, const QString &) { return operation == "replace"; }, false},
        {"the join's record not written", 13, Interference::FailingFiles,
         [](const QString &operation, const QString &) { return operation == "writeFile"; }, false},
        // The folder's sync after the replace's rename: the joined file is in place.
        {"a replace failing once done", 13, Interference::FailingFiles,
         [](const QString &operation, const QString &path) {
             // Fails only the sync of a directory with no -tmp file left, which is after the
             // rename has used it up, so the joined file already stands and must be kept.
             return operation == "sync" && QFileInfo(path).isDir() &&
                    QDir(path).entryList({"*-tmp"}).isEmpty();
         },
         true},
        {"save during the join", 13, Interference::SaveDuringJoin, {}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LegacyRig legacy;
        auto &rig = legacy.rig;
        ASSERT_TRUE(rig.start(true, false));
        // start opens the first file and each save starts another, so 12 passes give 13 files
        // after stop.
        for (int i = 1; i < row.files; ++i)
            legacy.recordAndSave(300ms);
        QStringList files;
        ASSERT_TRUE(rig.stop(&files));
        ASSERT_EQ(files.size(), row.files);
        // The lengths are copied before the join so that failing rows can check they are
        // unchanged.
        const QList<double> lengths = *rig.engine.lengths();
        ASSERT_EQ(lengths.size(), row.files - 1);

        // Built for every row but installed only for FailingFiles rows.
        lq::FailingFileOperations failing(row.fails);
        if (row.interference == Interference::FailingFiles)
            lq::FileOperations::setCurrent(&failing);
        if (row.interference == Interference::SaveDuringJoin) {
            EXPECT_EQ(saveDuringJoin(rig.engine), files);
        } else {
            rig.engine.startMerge();
            // The predicate never holds, so the event loop simply runs for 50 ms and lets queued
            // join work proceed before the wait.
            lq::runEventLoopUntil([] { return false; }, 50ms);
        }
        rig.engine.waitForJoin();
        // Removes the failing operations before the folder is read and before the next row.
        lq::FileOperations::setCurrent(nullptr);
        EXPECT_FALSE(rig.engine.merging());

        const QStringList kept = row.joins ? QStringList{files.first(), files.last()} : files;
        EXPECT_EQ(legacy.partialNames(), kept);
        QStringList left = QDir(rig.folder.path()).entryList(QDir::Files);
        QStringList sortedKept = kept;
        left.sort();
        sortedKept.sort();
        EXPECT_EQ(left, sortedKept);
        if (!row.joins) {
            EXPECT_EQ(*rig.engine.lengths(), lengths);
            continue;
        }
        const double joined = std::accumulate(lengths.begin(), lengths.end(), 0.0);
        EXPECT_EQ(rig.engine.lengths()->size(), 1);
        // For example, with 12 takes of about 0.3 s, joined is about 3.6 s. The stored length may
        // differ by 0.05 s and the probed duration by 0.1 s.
        EXPECT_NEAR(rig.engine.lengths()->value(0), joined, 0.05);
        const auto info = rig.probe(files.first());
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, joined, 0.1);
    }
}

TEST(PartialFileJoinTest, ASettledJoinLosesNothingAndADamagedRecordChangesNothingElse)
{
    enum Arrangement { Written, Bytes, RecordLink, PartLink };
    const QString first = "recording-0.0.mov";
    const QStringList both{first, "recording-0.1.mov"};
    const struct
    {
        const char *name;
        Arrangement arrangement;
        QStringList parts;
        bool inPlace; // the first file is the joined one
        // The one file settling should delete; left empty when only the record may go.
        QString removed;
    } rows[] = {
        {"a join in place", Written, both, true, "recording-0.1.mov"},
        {"a join not in place", Written, both, false, "recording-0.0.mov-tmp"},
        {"bytes that are no record", Bytes, {}, true, {}},
        {"a name climbing out", Written, {first, "../other/recording-0.1.mov"}, true, {}},
        {"the first named twice", Written, both + QStringList{first}, true, {}},
        {"a joined file that is a link", PartLink, both, true, {}},
        {"a record that is a link", RecordLink, both, true, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        const QDir dir(root.path());
        ASSERT_TRUE(dir.mkdir("note") && dir.mkdir("other"));
        const QString folder = dir.filePath("note");
        // Each file holds its own path as content, so any overwrite or swap shows up in the folder
        // contents compared below.
        for (const char *name : {"note/recording-0.0.mov", "note/recording-0.0.mov-tmp",
                                 "note/recording-0.1.mov", "other/recording-0.1.mov"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(name) > 0);
        }
        const PartialFileJoinRecord record{
            row.parts, lq::FileIdentity::of(folder + "/" + (row.inPlace ? first : first + "-tmp"))};
        const QString recordPath = PartialFileJoinRecord::path(folder);
        lq::Error error;
        const QString other = dir.filePath("other");
        bool arranged = false;
        switch (row.arrangement) {
        // A part is replaced by a link to the same name in the sibling folder.
        case PartLink:
            arranged = QFile::remove(folder + "/recording-0.1.mov") &&
                       QFile::link(other + "/recording-0.1.mov", folder + "/recording-0.1.mov") &&
                       record.write(folder, &error);
            break;
        case RecordLink: // to a join's record elsewhere
            arranged = record.write(other, &error) &&
                       QFile::link(PartialFileJoinRecord::path(other), recordPath);
            break;
        case Bytes:
            // Raw bytes, not a record written by PartialFileJoinRecord.
            arranged = lq::FileOperations::current().writeFile(recordPath, "\x01\n\n\n\n", &error);
            break;
        case Written:
            arranged = record.write(folder, &error);
        }
        ASSERT_TRUE(arranged);
        auto expected = lq::test::folderContents(folder);
        // After settling, the folder should hold everything but the record and the one removed
        // file.
        expected.remove(QFileInfo(recordPath).fileName());
        expected.remove(row.removed);
        const auto elsewhere = lq::test::folderContents(other);

        EXPECT_TRUE(PartialFileJoin::settleInterruptedJoin(folder).isEmpty());
        // Checked both ways so that a dangling link left behind would also fail.
        EXPECT_FALSE(QFileInfo(recordPath).exists() || QFileInfo(recordPath).isSymLink());
        EXPECT_EQ(lq::test::folderContents(folder), expected);
        // The sibling folder must be unchanged, so neither links nor names with ../ reach outside
        // the note folder.
        EXPECT_EQ(lq::test::folderContents(other), elsewhere);
    }
}

TEST(PartialFileJoinTest, AMissingFileIsWaitedForOnceAndLeftOut)
{
    LegacyRig legacy;
    auto &rig = legacy.rig;
    rig.engine.partialFiles().setMissingFileWait(300ms);
    ASSERT_TRUE(rig.start(true, false));
    legacy.recordAndSave(300ms);
    legacy.recordAndSave(300ms);
    QStringList files;
    ASSERT_TRUE(rig.stop(&files));
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(QFile::remove(rig.path(files[0])));
    ASSERT_TRUE(QFile::remove(rig.path(files[1])));
    QElapsedTimer clock;
    clock.start();
    QStringList saved;
    // Each missing file may be waited for 300 ms, so two separate waits would take at least 600
    // ms; staying below that bound shows one shared wait.
    EXPECT_TRUE(rig.engine.prepareToSave(&saved));
    // Both missing files share one wait.
    EXPECT_LT(clock.elapsed(), 600);
    EXPECT_EQ(saved, QStringList{files[2]});
}

} // namespace
