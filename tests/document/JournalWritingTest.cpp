// The journal's writing on the days it exists for: writes that fail and a disk that fills up
// (every word typed comes back once the disk takes writes again, and the window says so twice),
// a note holding a big picture, a recording started and stopped in a large note, a journal that
// outgrows its note.

#include "document/JournalRecords.h"
#include "document/JournalTestSupport.h"
#include "model/WrenTimerSession.h"
#include "platform/foundation/FileOperations.h"
#include "support/CountingFileOperations.h"
#include "support/KilledChild.h"
#include "support/SmallTmpfs.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>
#include <cstdio>

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The child run reads this variable for the name of the Fault it should suffer; when it is not
// set, the child test skips.
constexpr char kFaultVariable[] = "LQ_JOURNAL_FAULT";
const QString kCannotBeWritten = u"Your unsaved changes cannot be written to the disk."_s;
const QString kSafeAgain = u"Your unsaved changes are kept safe on the disk again."_s;

// What fails while a fault lasts: the calls on the journal's files (the journal, the one that
// takes its place, the pictures beside it).
const struct Fault
{
    // The name doubles as the value passed through kFaultVariable. A fault that holds from the
    // start fails before any words are typed, so the child never types "first " and the given-back
    // text lacks it.
    const char *name;
    QStringList operations;
    bool fromTheStart; // else from a moment after the first words
    const char *text;  // what is given back
} kFaults[] = {
    {"a write cut short by a full disk", {u"append"_s}, false, "first during after"},
    {"a write cut short that cannot be cut back nor written anew",
     {u"append"_s, u"truncate"_s, u"writeFile"_s},
     false,
     "first during after"},
    {"EIO on sync", {u"sync"_s}, false, "first during after"},
    {"a rename that fails", {u"replace"_s}, true, "during after"},
};

class JournalWritingTest : public NoteJournalFixture
{
protected:
    // Waits until the writer has written all there is (the file and the pictures are still
    // for a while).
    static void settle()
    {
        // The predicate never holds, so this always waits the full 900 ms while the event loop
        // keeps running.
        runEventLoopUntil([] { return false; }, 900ms);
    }
    // Used in scope guards declared after the CountingFileOperations, so the notes close while the
    // counting operations are still alive.
    void closeNotes()
    {
        for (MyDocument *each : {note.get(), recovered.get()}) {
            if (each && !each->isClosed())
                each->close();
        }
    }

    // Waits up to 10 s for at least count alerts to have been shown.
    bool alertsReach(int count)
    {
        return runEventLoopUntil([&] { return alerts.count() >= count; }, 10s);
    }
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const ScriptedAlertPresenter::Shown &shown : alerts.shown())
            texts << shown.request.messageText;
        return texts;
    }
};

// Runs only in a child process that the kill test starts with kFaultVariable set. It prints its
// folder, its alerts and "typed" for the parent to read, then idles until it is killed.
TEST_F(JournalWritingTest, ChildTypesThroughAFault)
{
    const QString name = qEnvironmentVariable(kFaultVariable);
    if (name.isEmpty())
        GTEST_SKIP() << "run by EveryWordTypedThroughAFailingWriteComesBackAfterAKill";
    const Fault *fault = nullptr;
    for (const Fault &each : kFaults) {
        if (QString::fromUtf8(each.name) == name)
            fault = &each;
    }
    ASSERT_TRUE(fault);
    // Set on this thread and read inside the operations' predicate, so it is atomic.
    std::atomic<bool> failing = fault->fromTheStart;
    // An operation fails only while failing is set, only if the fault lists it, and only on a path
    // whose file name contains the journal's file name, such as the journal itself or a file
    // taking its place.
    FailingFileOperations operations([&](const QString &operation, const QString &path) {
        return failing && fault->operations.contains(operation) &&
               QFileInfo(path).fileName().contains(QLatin1String(NoteJournal::kFileName));
    });
    FileOperations::setCurrent(&operations);
    // The note's writer asks the operations until the note is closed.
    const auto closing = qScopeGuard([this] {
        note->close();
        FileOperations::setCurrent(nullptr);
    });
    // The fixture's note was opened before these operations became current, so it is reopened, and
    // the new note's writer then uses them.
    note->close();
    note = open();
    std::printf("folder %s\n", qPrintable(note->tempRecordingDir));
    if (!fault->fromTheStart) {
        type(u"first "_s);
        settle();
        failing = true;
    }
    type(u"during "_s);
    // The first alert comes from the failing writes. Clearing failing lets a later write succeed,
    // which brings the second alert.
    ASSERT_TRUE(alertsReach(1));
    failing = false;
    ASSERT_TRUE(alertsReach(2));
    type(u"after"_s);
    settle();
    for (const QString &text : alertTexts())
        std::printf("alert %s\n", qPrintable(text));
    // "typed" is the line the parent waits for before killing. stdout is flushed so every line
    // reaches the parent first.
    std::printf("typed\n");
    std::fflush(stdout);
    // Killed here.
    runEventLoopUntil([] { return false; }, 60s);
}

// For each fault, the child is killed at once after "typed". Its temporary folder is then
// recovered, and must give back exactly the fault's text, with exactly the two alerts in order.
TEST_F(JournalWritingTest, EveryWordTypedThroughAFailingWriteComesBackAfterAKill)
{
    for (const Fault &fault : kFaults) {
        SCOPED_TRACE(fault.name);
        ChildTestProcess child(u"JournalWritingTest.ChildTypesThroughAFault"_s,
                               {{kFaultVariable, QString::fromUtf8(fault.name)}});
        ASSERT_TRUE(child.waitForLine("typed", 60s)) << child.output().toStdString();
        ASSERT_TRUE(child.killAfter(0ms));
        QString folder;
        QStringList shown;
        for (const QByteArray &line : child.output().split('\n')) {
            // mid(7) drops "folder " and mid(6) drops "alert ".
            if (line.startsWith("folder "))
                folder = QString::fromLocal8Bit(line.mid(7));
            else if (line.startsWith("alert "))
                shown << QString::fromLocal8Bit(line.mid(6));
        }
        EXPECT_EQ(shown, QStringList({kCannotBeWritten, kSafeAgain}));
        QString problem;
        recovered = recoverFrom(folder, &problem);
        ASSERT_TRUE(recovered) << problem.toStdString();
        EXPECT_EQ(recovered->textStorage().string(), QString::fromUtf8(fault.text));
        recovered->close();
    }
}

TEST_F(JournalWritingTest, EveryWordTypedOntoAFullDiskComesBackOnceThereIsRoom)
{
    // A 1 MiB (1 << 20) disk; the test skips where one cannot be mounted.
    SmallTmpfs disk(qint64(1) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.whyNot());
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME points at the small disk only while the note opens, so that its temporary
    // folder is made there; the assertion below checks this.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(disk.path()));
    note->close();
    note = open();
    qputenv("XDG_CACHE_HOME", cache);
    ASSERT_TRUE(note->tempRecordingDir.startsWith(disk.path()));

    type(u"first "_s);
    settle();
    QFile filler(QDir(disk.path()).filePath(u"filler"_s));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    // Fills the disk in 4 KiB blocks until a write or a flush fails.
    while (filler.write(block) == block.size() && filler.flush())
        ;
    // More than the pages the journal has room in.
    const QString during = QString(20000, u'd');
    // Inserted at 6, right after "first ".
    note->replaceCharacters({6, 0}, during);
    ASSERT_TRUE(alertsReach(1));
    // Removing the filler frees room, so the writer's next attempt succeeds and shows the second
    // alert.
    filler.close();
    ASSERT_TRUE(filler.remove());
    ASSERT_TRUE(alertsReach(2));
    EXPECT_EQ(alertTexts(), QStringList({kCannotBeWritten, kSafeAgain}));
    type(u"after"_s);
    ASSERT_NO_FATAL_FAILURE(expectRecovered("typed before, during and after the full disk"));
    EXPECT_EQ(recovered->textStorage().string(), u"first "_s + during + u"after"_s);
    note->close();
}

TEST_F(JournalWritingTest, APictureIsWrittenOnceHoweverMuchIsTypedAroundIt)
{
    // Counts the bytes written through the current operations, from its creation and after each
    // reset.
    CountingFileOperations counting;
    const auto closing = qScopeGuard([this] { closeNotes(); });
    note->close();
    note = open();
    // An 8 MiB (8 << 20) picture, attached as one U+FFFC character at 0.
    const QByteArray picture(qsizetype(8) << 20, 'p');
    TextAttributes attributes;
    attributes.attachment = TextAttachment{picture, u"big.png"_s, {}};
    note->replaceCharacters({0, 0}, AttributedString(QString(QChar(0xFFFC)), attributes));
    settle();
    // Types "around it" ten times, 300 ms apart, then settles.
    const auto typedAround = [&] {
        for (int word = 0; word < 10; ++word) {
            type(u"around it"_s);
            runEventLoopUntil([] { return false; }, 300ms);
        }
        settle();
    };
    const struct Step
    {
        const char *name;
        std::function<void()> act;
    } steps[] = {
        {"100 characters typed", typedAround},
        {"saved, then 100 more typed",
         [&] {
             Error error;
             ASSERT_TRUE(note->saveToUrl(sources.filePath(u"Picture.lumaquill"_s),
                                         SaveOperation::SaveAs, &error));
             settle();
             counting.reset();
             typedAround();
         }},
    };
    // Measured from the picture's insert: at least its size, and less than 64 KiB more, so the
    // picture is written once with little else.
    EXPECT_GE(counting.written(), picture.size());
    EXPECT_LT(counting.written(), picture.size() + (qint64(64) << 10));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (recovered)
            recovered->close();
        // After each reset, typing and the save-as must each write under 64 KiB, so the picture is
        // never written again.
        counting.reset();
        step.act();
        EXPECT_LT(counting.written(), qint64(64) << 10);
        ASSERT_NO_FATAL_FAILURE(expectRecovered(step.name));
    }
    // Exactly one file with the picture prefix, hidden or not, remains in the temporary folder.
    const QStringList pictures =
        QDir(note->tempRecordingDir)
            .entryList({QLatin1String(journal::kPictureFilePrefix) + u"*"_s},
                       QDir::Files | QDir::Hidden);
    EXPECT_EQ(pictures.size(), 1) << pictures.join(u' ').toStdString();
}

TEST_F(JournalWritingTest, ARecordingStartedAndStoppedInALargeNoteWritesOnlyWhatChanged)
{
    // 2 * 10^5 characters, each stamped in one session, stored.
    constexpr qsizetype kCharacters = 200000;
    QString text;
    for (qsizetype i = 0; i < kCharacters; ++i)
        text += i % 60 == 59 ? u'\n' : u'x';
    note->textStorage().replaceCharacters({0, 0}, text);
    WrenEvents::StampList stamps;
    for (qsizetype i = 0; i < kCharacters; ++i)
        stamps.push_back(WrenTimeStamp::initWithKey(uint32_t(i), 0, double(i) * 0.01));
    // The stamps go in outside undo, so the setup leaves nothing to undo.
    note->undoManager()->disableUndoRegistration();
    note->recordingObject().events().replaceCharacters(0, 0, stamps);
    note->undoManager()->enableUndoRegistration();
    note->recordingObject().addSession(WrenTimerSession::sessionWithLength(kCharacters * 0.01));
    const QString package = sources.filePath(u"Large.lumaquill"_s);
    Error error;
    ASSERT_TRUE(note->saveToUrl(package, SaveOperation::SaveAs, &error));
    note->close();

    CountingFileOperations counting;
    const auto closing = qScopeGuard([this] { closeNotes(); });
    // Reopened while counting is current and settled, then reset, so that only the recording's
    // writes are measured.
    note = MyDocument::create();
    ASSERT_TRUE(note->openUrl(package, &error)) << error.localizedDescription().toStdString();
    note->addWindowController(std::make_unique<FakeDocumentWindow>(note->textStorage()));
    settle();
    counting.reset();
    // The caret at the end makes " live" an append.
    view().setSelectedRange({kCharacters, 0});
    ASSERT_TRUE(note->startRecording(true, false));
    type(u" live"_s);
    ASSERT_TRUE(note->stopRecording());
    settle();
    // The new session, its length and its file, and five stamps: nothing of the 2 * 10^5.
    EXPECT_LT(counting.written(), qint64(64) << 10);
    ASSERT_NO_FATAL_FAILURE(expectRecovered("recorded and stopped"));
}

TEST_F(JournalWritingTest, AJournalThatOutgrowsItsNoteIsWrittenAnewAndGivesTheNoteBack)
{
    type(u"kept"_s);
    // Three rounds write more than the journal may grow beyond the small note left.
    const QString pasted(qsizetype(1500000), u'p');
    for (int round = 0; round < 3; ++round) {
        note->replaceCharacters({4, 0}, pasted);
        settle();
        note->replaceCharacters({4, pasted.size()}, QString());
        settle();
    }
    type(u"!"_s);
    ASSERT_NO_FATAL_FAILURE(expectRecovered("pasted and taken out three times"));
    // The file ends under 64 KiB, though over 9 million characters passed through it, so it was
    // written anew rather than only grown.
    EXPECT_LT(
        QFileInfo(QDir(note->tempRecordingDir).filePath(QLatin1String(NoteJournal::kFileName)))
            .size(),
        qint64(64) << 10);
}

} // namespace
} // namespace lq::test
