// What a start offers back of the program's last end: autosaved untitled notes, and the notes and
// recordings a crash left in the notes' temporary folders.

#include "app/CrashRecovery.h"

#include "AppTestSupport.h"
#include "app/LaunchOpening.h"
#include "document/JournalRecovery.h"
#include "document/JournalText.h"
#include "document/PackageTestSupport.h"
#include "engines/LQMediaFileNames.h"
#include "engines/avf/MediaEngineFactory.h"
#include "engines/legacy/PartialFileJoin.h"
#include "engines/legacy/PartialFiles.h"
#include "engines/legacy/WrenRecordingSession.h"
#include "model/ImportedMovie.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UndoManager.h"
#include "platform/pdf/PdfTestFiles.h"
#include "platform/ui/QtAlertPresenter.h"
#include "shared/ScopedEnvironment.h"
#include "support/FakeRecSession.h"
#include "support/KilledChild.h"
#include "support/MediaFixtures.h"
#include "support/ModalWatcher.h"
#include "support/RecordingRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>

#include <cstdio>
#include <functional>
#include <thread>

namespace lq::test {
namespace {

using namespace std::chrono_literals;

constexpr char kChildFolderVariable[] = "LQ_CRASH_RECOVERY_CHILD_FOLDER";
constexpr char kLegacyChildFolderVariable[] = "LQ_CRASH_RECOVERY_LEGACY_CHILD_FOLDER";
constexpr char kStoredNoteChildFolderVariable[] = "LQ_CRASH_RECOVERY_STORED_NOTE_CHILD_FOLDER";

// The offers' answers.
constexpr int kOpen = 0;
constexpr int kDiscard = 1;

// The program's folders under a root of the test's, which a child started by the test shares;
// the engines of today's media stack record and play.
class CrashRecoveryTest : public DocumentControllerTest
{
protected:
    CrashRecoveryTest() { useFoldersUnder(root.path()); }
    void useFoldersUnder(const QString &root)
    {
        environment.set("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
        environment.set("XDG_DATA_HOME", root + QStringLiteral("/data"));
    }
    // A new start of the program: a fresh document controller offers what was left.
    void start()
    {
        controller = std::make_unique<LumaDocumentController>([](MyDocument &note) {
            note.addWindowController(std::make_unique<FakeDocumentWindow>(note.textStorage()));
        });
        crash_recovery::offerWhatWasLeft(*controller);
    }
    // A take of each length, as sessions 0, 1, ... record them, in the note's temporary folder.
    static void addTakes(const MyDocument &note, const QList<double> &takes)
    {
        for (qsizetype i = 0; i < takes.size(); ++i)
            ASSERT_TRUE(
                QFile::copy(MediaFixtures::path(MediaFixture::AacMov, takes[i]),
                            note.tempRecordingDir + "/recording-" + QString::number(i) + ".0.mov"));
    }
    // Typed as the user does; the change counts once the event loop turns.
    static void type(MyDocument &note, const QString &text)
    {
        note.replaceCharacters(TextRange{note.textStorage().length(), 0}, text);
        runEventLoopUntil([&note] { return note.isDocumentEdited(); }, 2s);
    }

    // The notes' temporary folders that a crash left.
    static QStringList leftoverFolders(const QString &root)
    {
        const QDir cache(root + QStringLiteral("/cache/Luma Quill"));
        QStringList folders;
        for (const QString &name : cache.entryList({QStringLiteral("lumaquill-*")}, QDir::Dirs))
            folders << cache.filePath(name);
        return folders;
    }
    static QStringList autosavedNotes()
    {
        return QDir(Document::autosaveFolder())
            .entryList({QStringLiteral("*.lumaquill")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    ScopedEnvironment environment;
    MediaEngineFactory engines;
    const struct Restore
    {
        LQEngineFactory *previous;
        ~Restore() { LQEngineFactory::setCurrent(previous); }
    } restoreEngines{LQEngineFactory::setCurrent(&engines)};
};

// What the child below is to do, as the parent writes it into the child's folder.
struct KilledNote
{
    const char *name;
    bool withFile;
    bool legacyEngines;
    bool recording;
};

// Milliseconds on the machine's monotonic clock, which every process reads alike.
qint64 monotonicMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString casePath(const QString &folder)
{
    return folder + QStringLiteral("/case");
}
QString typedPath(const QString &folder)
{
    return folder + QStringLiteral("/typed");
}

// What the child typed, as it logged it: each character or slide turn with the moment (monotonic
// milliseconds) it was done, after a first line with the moment the recording's media began.
struct TypedLog
{
    qint64 mediaBegan = 0;
    QString text;                // every character typed
    std::vector<qint64> typedAt; // per character
    std::vector<qint64> turnsAt; // per slide turn

    static TypedLog read(const QString &path)
    {
        TypedLog log;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return log;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 2)
                continue;
            const qint64 at = fields[1].toLongLong();
            if (fields[0] == "began")
                log.mediaBegan = at;
            else if (fields[0] == "turn")
                log.turnsAt.push_back(at);
            else if (fields[0].size() == 1) {
                log.text += QLatin1Char(fields[0][0]);
                log.typedAt.push_back(at);
            }
        }
        return log;
    }
    qint64 last() const { return typedAt.empty() ? mediaBegan : typedAt.back(); }
};

// Run by the test below in a process of its own: a note (untitled, or saved first) records from
// the test microphone, or not, and autosaves every second while the child types a character every
// 40 ms and turns a slide every 25, logging each, until it is killed (at the earliest a second
// into the typing).
TEST_F(CrashRecoveryTest, ChildRecordsAndTypesUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kChildFolderVariable))
        GTEST_SKIP() << "run by ANoteCutOffByAKillComesBackWithWhatWasTypedAndRecorded";
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    useFoldersUnder(folder);
    QFile kind(casePath(folder));
    ASSERT_TRUE(kind.open(QIODevice::ReadOnly));
    const QList<QByteArray> what = kind.readAll().split(' ');
    const bool withFile = what.value(0) == "file";
    const bool recording = what.value(1) == "recording";
    Document::setAutosaveDelay(1);
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(writePdf(folder + QStringLiteral("/slides.pdf"), {{300, 200}, {310, 200}}));
    ASSERT_TRUE(note->recordingObject().addSlides(folder + QStringLiteral("/slides.pdf")));
    if (withFile) {
        ASSERT_TRUE(note->saveToUrl(folder + QStringLiteral("/Lecture.lumaquill"),
                                    SaveOperation::SaveAs, nullptr));
    }
    if (recording) {
        ASSERT_TRUE(note->startRecording(true, false));
    }
    QFile typed(typedPath(folder));
    ASSERT_TRUE(typed.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const auto log = [&typed](const QByteArray &what) {
        typed.write(what + ' ' + QByteArray::number(monotonicMillis()) + '\n');
    };
    // The media's time runs from its first sample written.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return !recording ||
                   QDir(note->tempRecordingDir).entryList({"recording-0.*.mov"}).size() > 0;
        },
        10s));
    log("began");
    for (int i = 0;; ++i) {
        // The parent's random wait starts once more than a second has been typed.
        if (i == 30) {
            std::printf("typing\n");
            std::fflush(stdout);
        }
        // Typed as the user does, so that it is stamped.
        const QByteArray character(1, char('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(character));
        QCoreApplication::sendEvent(note->textView(), &press);
        log(character);
        if (i % 25 == 24) {
            note->gotoSlide(uint32_t(1 + (i / 25) % 2));
            log("turn");
        }
        runEventLoopUntil([] { return false; }, 40ms);
    }
}

TEST_F(CrashRecoveryTest, ANoteCutOffByAKillComesBackWithWhatWasTypedAndRecorded)
{
    const KilledNote cases[] = {
        {"untitled", false, false, true},
        {"with a file", true, false, true},
        {"untitled, older engines", false, true, true},
        {"with a file, older engines", true, true, true},
        {"with a file, not recording", true, false, false},
    };
    for (const KilledNote &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        useFoldersUnder(caseRoot.path());
        environment.set("LUMAQUILL_MEDIA_ENGINE",
                        c.legacyEngines ? QStringLiteral("legacy") : QStringLiteral("modern"));
        QFile kind(casePath(caseRoot.path()));
        ASSERT_TRUE(kind.open(QIODevice::WriteOnly) &&
                    kind.write(QByteArray(c.withFile ? "file" : "new") +
                               (c.recording ? " recording" : " idle")) > 0);
        kind.close();
        ASSERT_NO_FATAL_FAILURE(
            killChildAtRandom(QStringLiteral("CrashRecoveryTest.ChildRecordsAndTypesUntilKilled"),
                              kChildFolderVariable, caseRoot.path(), 4000, "typing\n"));
        const TypedLog typed = TypedLog::read(typedPath(caseRoot.path()));
        const QString package = caseRoot.filePath(QStringLiteral("Lecture.lumaquill"));
        const QMap<QString, QString> stored =
            c.withFile ? treeOf(package) : QMap<QString, QString>();

        // Every question answered with its default: Open. An untitled note's is the one message
        // box the user sees; a note with a file may first be offered a newer copy that a save
        // killed half-way left.
        const int alertsBefore = alerts.count();
        QtAlertPresenter messageBoxes;
        QStringList messages;
        if (!c.withFile) {
            AlertPresenter::setCurrent(&messageBoxes);
            whenModalShown<QMessageBox>([&](QMessageBox *box) {
                EXPECT_TRUE(box->grab().save(caseRoot.filePath(QStringLiteral("offer.png"))));
                messages.append(box->text());
                box->defaultButton()->click();
            });
        }
        start();
        AlertPresenter::setCurrent(&alerts);
        for (const ScriptedAlertPresenter::Shown &shown : alerts.shown().mid(alertsBefore))
            messages.append(shown.request.messageText);
        const auto offers = messages.count(
            c.withFile
                ? QStringLiteral("Luma Quill found changes to “Lecture” that were not saved.")
                : QStringLiteral("Luma Quill found an untitled note that was not saved."));
        // A note that did not record and was saved a moment before the end has nothing to
        // give back: the stored note holds all the checks below ask for.
        EXPECT_EQ(offers, c.recording || !c.withFile ? 1 : offers)
            << messages.join(u'|').toStdString();
        if (offers == 0) {
            ASSERT_TRUE(c.withFile && open(package));
        }
        ASSERT_EQ(controller->notes().size(), 1u) << messages.join(u'|').toStdString();
        MyDocument &note = *controller->notes().front();
        EXPECT_EQ(note.fileUrl(), c.withFile ? package : QString());
        EXPECT_EQ(note.isDocumentEdited(), offers == 1);
        // Everything typed up to a second before the end, and nothing that was not typed.
        const QString text = note.textStorage().string();
        const auto kept = std::count_if(typed.typedAt.begin(), typed.typedAt.end(),
                                        [&](qint64 at) { return at < typed.last() - 1000; });
        EXPECT_GE(text.size(), kept) << text.toStdString();
        EXPECT_TRUE(typed.text.startsWith(text)) << text.toStdString();
        // Every character typed while recording stamped; a package read back keeps no entries
        // after the last stamped character.
        const WrenEvents &events = note.recordingObject().events();
        if (c.recording) {
            ASSERT_EQ(events.keyEvents().size(), size_t(text.size()));
        }
        ASSERT_LE(events.keyEvents().size(), size_t(text.size()));
        for (const WrenTimeStampPtr &stamp : events.keyEvents())
            EXPECT_EQ(stamp->session(), c.recording ? 0 : -1);
        // Turns are stamped while recording.
        const auto turns = c.recording
                               ? std::count_if(typed.turnsAt.begin(), typed.turnsAt.end(),
                                               [&](qint64 at) { return at < typed.last() - 1000; })
                               : 0;
        int slideStamps = 0;
        for (const WrenTimeStampPtr &stamp : events.getEvents())
            slideStamps += stamp->type() == WrenTimeStampTypeSlide ? 1 : 0;
        EXPECT_GE(slideStamps, turns);
        // The whole take, to within a second of the end.
        const WrenRecording &recording = note.recordingObject();
        ASSERT_EQ(recording.sessionCount(), c.recording ? 1 : 0);
        if (c.recording) {
            EXPECT_NEAR(recording.length(), (typed.last() - typed.mediaBegan) / 1000.0, 1.0);
        }
        EXPECT_TRUE(recording.hasSlides());
        // The stored note is as the crash left it until the user saves.
        if (c.withFile) {
            EXPECT_EQ(treeOf(package), stored);
        }
        controller.reset();
    }
}

TEST_F(CrashRecoveryTest, AStartLooksAtTheFoldersNoRunningNoteHolds)
{
    const struct
    {
        const char *name;
        QList<double> takes; // seconds of each recording-<i>.0.mov in the temporary folder
        double stored;       // seconds of the package's recording-0.0.mov; 0: never saved
        bool running;        // the note runs on, autosaved, instead of being cut off
        int answer;          // -1: nothing is offered
        const char *offer;
    } cases[] = {
        {"a running note's", {2.0}, 0.0, true, -1, ""},
        {"empty: cut off before it recorded", {}, 0.0, false, -1, ""},
        {"every take stored in the package", {2.0}, 2.0, false, -1, ""},
        {"a take longer than the package's, discarded",
         {2.0},
         1.0,
         false,
         1,
         "Luma Quill found changes to “Saved” that were not saved."},
        {"two takes never stored, opened",
         {1.0, 2.0},
         0.0,
         false,
         0,
         "Luma Quill found an untitled note that was not saved."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        useFoldersUnder(caseRoot.path());
        std::unique_ptr<MyDocument> note = MyDocument::create();
        const QString left = note->tempRecordingDir;
        ASSERT_NO_FATAL_FAILURE(addTakes(*note, c.takes));
        const QString package = caseRoot.filePath(QStringLiteral("Saved.lumaquill"));
        if (c.stored > 0.0) {
            ASSERT_TRUE(note->saveToUrl(package, SaveOperation::SaveAs, nullptr));
            ASSERT_TRUE(QFile::copy(MediaFixtures::path(MediaFixture::AacMov, c.stored),
                                    package + "/recording-0.0.mov"));
        }
        if (c.running)
            ASSERT_TRUE(note->saveToUrl({}, SaveOperation::AutosaveElsewhere, nullptr));
        else
            note.reset(); // as a crash leaves it
        const int alertsBefore = alerts.count();
        if (c.answer >= 0)
            alerts.addResponse(c.answer);

        start();
        ASSERT_EQ(alerts.count(), alertsBefore + (c.answer >= 0 ? 1 : 0));
        EXPECT_TRUE(c.answer < 0 ||
                    (alerts.last().request.messageText == QString::fromUtf8(c.offer) &&
                     alerts.last().request.buttons ==
                         QStringList{QStringLiteral("Open"), QStringLiteral("Discard")}));
        // A note opened takes the folder over; one discarded leaves nothing.
        EXPECT_EQ(QFileInfo::exists(left), c.running || c.answer == 0);
        ASSERT_EQ(controller->notes().size(), c.answer == 0 ? 1u : 0u);
        if (c.answer == 0) {
            const WrenRecording &opened = controller->notes().front()->recordingObject();
            EXPECT_EQ(opened.sessionCount(), c.takes.size());
            EXPECT_NEAR(opened.length(), 3.0, 0.2);
        }
        controller.reset();
    }
}

TEST_F(CrashRecoveryTest, ChangesThatCannotBeReadBackAreToldAndTheirRecordingStillOffered)
{
    const struct
    {
        const char *name;
        bool withTake;
        const char *told;
    } cases[] = {
        {"with a take", true, "Luma Quill found a recording that was not saved."},
        {"without", false,
         "Luma Quill found changes to an untitled note that it cannot read back."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        useFoldersUnder(caseRoot.path());
        std::unique_ptr<MyDocument> note = MyDocument::create();
        ASSERT_NO_FATAL_FAILURE(addTakes(*note, c.withTake ? QList<double>{2.0} : QList<double>{}));
        QFile journal(note->tempRecordingDir + QStringLiteral("/.journal"));
        note.reset(); // as a crash leaves it
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly) && journal.write("garbage") > 0);
        journal.close();
        const int alertsBefore = alerts.count();

        start();
        ASSERT_EQ(alerts.count(), alertsBefore + 1);
        EXPECT_EQ(alerts.last().request.messageText, QString::fromUtf8(c.told));
        EXPECT_TRUE(alerts.last().request.informativeText.contains(
            QStringLiteral("cannot be read because it is not such a record")))
            << alerts.last().request.informativeText.toStdString();
        EXPECT_EQ(controller->notes().size(), c.withTake ? 1u : 0u);
        controller.reset();
    }
}

// Thirteen partial files of the legacy engine whose join a kill cuts off at one file operation,
// from which on nothing reaches the disk; the next start gives the take back whole and once.
TEST_F(CrashRecoveryTest, ALegacyJoinCutOffAtAnyStepGivesTheTakeBackWholeAndOnce)
{
    const struct
    {
        const char *name;
        QString killedAt; // the operation, on any file or on killedOn
        QString killedOn;
        // A joined file that the start cannot remove.
        QString failsAtStart;
        // Notes that cannot be read back, so that the media are offered alone.
        bool notesLost;
    } cases[] = {
        {"not cut off", {}, {}, {}, false},
        {"before the record", "writeFile", {}, {}, false},
        {"before the joined file is put in place", "replace", {}, {}, false},
        {"once it is in place", "remove", {}, {}, false},
        {"midway through the removals", "remove", "recording-0.6.mov", {}, false},
        {"then a removal failing", "remove", "recording-0.6.mov", "recording-0.9.mov", false},
        {"then a removal failing, the notes lost", "remove", "recording-0.6.mov",
         "recording-0.9.mov", true},
        {"before the record is removed", "remove", ".partial-file-join", {}, false},
    };
    const QStringList session = MediaFixtures::recordedSession(13, 0.5, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        useFoldersUnder(caseRoot.path());
        std::unique_ptr<MyDocument> note = MyDocument::create();
        const QString folder = note->tempRecordingDir;
        PartialFiles files;
        files.begin(LQMediaFileNames::sessionStem(folder, 0));
        for (const QString &part : session)
            ASSERT_TRUE(QFile::copy(part, files.nextFile()));
        bool killed = false;
        FailingFileOperations kill([&](const QString &operation, const QString &path) {
            return killed = killed || (operation == c.killedAt &&
                                       (c.killedOn.isEmpty() || path.endsWith(c.killedOn)));
        });
        FileOperations::setCurrent(&kill);
        FakeRecSession engine;
        PartialFileJoin join(files, engine);
        EXPECT_TRUE(join.start());
        join.wait();
        FailingFileOperations failing([&](const QString &operation, const QString &path) {
            return operation == "remove" && !c.failsAtStart.isEmpty() &&
                   path.endsWith(c.failsAtStart);
        });
        FileOperations::setCurrent(&failing);
        note.reset();
        QFile journal(folder + QStringLiteral("/.journal"));
        EXPECT_TRUE(!c.notesLost ||
                    (journal.open(QIODevice::WriteOnly) && journal.write("garbage") > 0));
        journal.close();

        alerts.addResponse(0); // Open
        start();
        FileOperations::setCurrent(nullptr);
        ASSERT_EQ(controller->notes().size(), 1u);
        EXPECT_NEAR(controller->notes().front()->recordingObject().length(), 12 * 0.5 + 0.25, 0.3);
        // Kept while a joined file stays beside it, in a folder given back as the note's.
        EXPECT_EQ(QFileInfo::exists(folder + "/.partial-file-join"),
                  !c.failsAtStart.isEmpty() && !c.notesLost);
        controller.reset();
    }
}

// Each removal of a media file takes a while, so that a kill falls inside a join more often.
class SlowRemovals final : public LocalFileOperations
{
public:
    bool remove(const QString &path, Error *error) override
    {
        if (LQMediaFileNames::isMediaFileName(QFileInfo(path).fileName()))
            std::this_thread::sleep_for(200ms);
        return LocalFileOperations::remove(path, error);
    }
};

// Run by the test below in a process of its own: records with the legacy engine into a note's
// temporary folder, switching to a new partial file every 0.3 s as a save does and joining
// them as a save does from the thirteenth on; says when the first join begins and how long it
// has recorded then, and goes on until it is killed.
TEST_F(CrashRecoveryTest, ChildRecordsWithTheLegacyEngineUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kLegacyChildFolderVariable))
        GTEST_SKIP() << "run by ALegacyRecordingKilledAroundAJoinComesBackAtItsLength";
    const QString shared = qEnvironmentVariable(kLegacyChildFolderVariable);
    useFoldersUnder(shared);
    environment.set("LUMAQUILL_MEDIA_ENGINE", QStringLiteral("legacy"));
    SlowRemovals slow;
    FileOperations::setCurrent(&slow);
    const std::unique_ptr<MyDocument> note = MyDocument::create();
    RecordingRigFor<WrenRecordingSession> rig;
    ASSERT_TRUE(rig.engine.startRecording(LQMediaFileNames::sessionStem(note->tempRecordingDir, 0),
                                          true, false));
    ASSERT_TRUE(runEventLoopUntil([&] { return !rig.owner.started.isEmpty(); }, 10s));
    QElapsedTimer recorded;
    recorded.start();
    for (int saves = 1;; ++saves) {
        runEventLoopUntil([] { return false; }, 300ms);
        ASSERT_TRUE(rig.engine.prepareToSave(nullptr));
        runEventLoopUntil([&] { return !rig.engine.currentlySaving(); }, 10s);
        rig.engine.startMerge();
        if (saves != PartialFileJoin::kThreshold - 1)
            continue;
        QFile time(shared + QStringLiteral("/recorded"));
        ASSERT_TRUE(time.open(QIODevice::WriteOnly) &&
                    time.write(QByteArray::number(recorded.elapsed())));
        time.close();
        std::printf("joining\n");
        std::fflush(stdout);
    }
}

TEST_F(CrashRecoveryTest, ALegacyRecordingKilledAroundAJoinComesBackAtItsLength)
{
    int waited = 0;
    ASSERT_NO_FATAL_FAILURE(
        waited = killChildAtRandom(
            QStringLiteral("CrashRecoveryTest.ChildRecordsWithTheLegacyEngineUntilKilled"),
            kLegacyChildFolderVariable, root.path(), 2000, "joining\n"));
    QFile time(root.filePath(QStringLiteral("recorded")));
    ASSERT_TRUE(time.open(QIODevice::ReadOnly));
    const double recordedAtKill = (time.readAll().toDouble() + waited) / 1000.0;

    alerts.addResponse(0); // Open
    start();
    ASSERT_EQ(controller->notes().size(), 1u);
    EXPECT_NEAR(controller->notes().front()->recordingObject().length(), recordedAtKill, 1.0);
}

// What the child below does to the note it opened again, as the parent writes it into the
// child's folder.
enum class Then { Type, CropAndUndo, TypeAndUndo, UndoThenType, UndoThenRedo };

QString thenPath(const QString &folder)
{
    return folder + QStringLiteral("/then");
}

// Run by the test below in a process of its own: saves a note as "Lecture" with the words
// "stored words", opens it again and does what it is told (types more into it, crops its
// recording, undoes and redoes), and waits to be killed once its journal holds it.
TEST_F(CrashRecoveryTest, ChildChangesASavedNoteUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kStoredNoteChildFolderVariable))
        GTEST_SKIP() << "run by ChangesToANoteMovedRenamedOrChangedSinceAreGivenBack";
    const QString folder = qEnvironmentVariable(kStoredNoteChildFolderVariable);
    useFoldersUnder(folder);
    const Then then = Then(readBytes(thenPath(folder)).toInt());
    const QString typed = QStringLiteral(" typed after the save");
    MyDocument *saved = controller->openUntitledDocumentAndDisplay(true);
    if (then == Then::CropAndUndo) {
        Error error;
        const std::optional<ImportedMovie> movie =
            ImportedMovie::open(MediaFixtures::path(MediaFixture::AacMov, 2.0), &error);
        ASSERT_TRUE(movie && saved->recordingObject().insertMedia(*movie, 0, false, &error))
            << error.localizedDescription().toStdString();
    }
    type(*saved, QStringLiteral("stored words"));
    const QString package = folder + QStringLiteral("/Lecture.lumaquill");
    ASSERT_TRUE(saved->saveToUrl(package, SaveOperation::SaveAs, nullptr));
    // Changed once it is opened again.
    ASSERT_TRUE(controller->closeDocument(saved));
    auto *note = qobject_cast<MyDocument *>(open(package));
    ASSERT_TRUE(note);
    WrenRecording &recording = note->recordingObject();
    UndoManager &undo = *note->undoManager();
    // Waits until the journal tells that the note has changes, or has none.
    const auto journalSays = [&note](bool changed) {
        return runEventLoopUntil(
            [&] {
                const std::optional<JournalRecovery> journal =
                    JournalRecovery::read(note->tempRecordingDir, nullptr);
                return journal && journal->hasChanges() == changed;
            },
            10s);
    };
    ASSERT_TRUE(journalSays(false));
    if (then == Then::CropAndUndo) {
        ASSERT_TRUE(recording.playSession(0, 1.0, std::nullopt, std::nullopt, true));
        ASSERT_TRUE(recording.trimFromNow());
    } else {
        type(*note, typed);
    }
    if (then != Then::Type) {
        ASSERT_TRUE(journalSays(true));
        QCoreApplication::processEvents(); // the step closes
        undo.undo();
        ASSERT_FALSE(note->isDocumentEdited());
        ASSERT_TRUE(journalSays(false));
    }
    if (then == Then::UndoThenType)
        type(*note, typed);
    if (then == Then::UndoThenRedo)
        undo.redo();
    const bool changed = then != Then::CropAndUndo && then != Then::TypeAndUndo;
    ASSERT_TRUE(journalSays(changed));
    if (!changed) // a moment more, for a change that comes late
        runEventLoopUntil([] { return false; }, 500ms);
    std::printf("ready\n");
    std::fflush(stdout);
    runEventLoopUntil([] { return false; }, 60s);
}

TEST_F(CrashRecoveryTest, ChangesToANoteMovedRenamedOrChangedSinceAreGivenBack)
{
    const QString typedAfterTheSave = QStringLiteral(" typed after the save");
    const QString gap = QString::fromUtf16(JournalText::kGapMark);
    const auto rewriteWithTheSameBytes = [](const QString &file) {
        const QByteArray bytes = readBytes(file);
        ASSERT_TRUE(QFile::remove(file));
        writeBytes(file, bytes);
    };
    const auto copyAndBack = [](const QString &package, const QString &root) {
        const QString away = root + QStringLiteral("/away.lumaquill");
        ASSERT_TRUE(FileOperations::current().copy(package, away, nullptr));
        ASSERT_TRUE(QDir(package).removeRecursively());
        ASSERT_TRUE(FileOperations::current().copy(away, package, nullptr));
        ASSERT_TRUE(QDir(away).removeRecursively());
    };
    const auto saveAnother = [](const QString &package, const QString &text) {
        const std::unique_ptr<MyDocument> other = MyDocument::create();
        ASSERT_TRUE(QFileInfo::exists(package) ? other->openUrl(package, nullptr)
                                               : other->textStorage().length() == 0);
        other->replaceCharacters({other->textStorage().length(), 0}, text);
        ASSERT_TRUE(other->saveToUrl(package, SaveOperation::SaveAs, nullptr));
        other->close();
    };
    const struct Case
    {
        const char *name;
        Then then;
        std::function<void(const QString &package, const QString &root)> change;
        const char *storedAt; // where the note is stored after the change; nullptr: nowhere
        int answer;           // -1: nothing offered
        const char *offerSays;
        const char *reopened; // the note's file once it is given back; "": untitled; nullptr: none
        bool complete;        // the whole text, or what was typed after the save
    } cases[] = {
        {"left as it was",
         Then::Type,
         {},
         "Lecture",
         kOpen,
         "Open reopens the note with them, as it was then",
         "Lecture",
         true},
        {"its recording rewritten with the same bytes", Then::Type,
         [&](const QString &package, const QString &) {
             rewriteWithTheSameBytes(package + QStringLiteral("/recording"));
         },
         "Lecture", kOpen, "Open reopens the note with them", "Lecture", true},
        {"copied away and back", Then::Type, copyAndBack, "Lecture", kOpen,
         "Open reopens the note with them", "Lecture", true},
        {"renamed", Then::Type,
         [](const QString &package, const QString &root) {
             ASSERT_TRUE(QDir().rename(package, root + QStringLiteral("/Talk.lumaquill")));
         },
         "Talk", kOpen, "The note is now named “Talk”. Open reopens the note with them", "Talk",
         true},
        {"moved to another folder", Then::Type,
         [](const QString &package, const QString &root) {
             ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("elsewhere")));
             ASSERT_TRUE(
                 QDir().rename(package, root + QStringLiteral("/elsewhere/Lecture.lumaquill")));
         },
         "elsewhere/Lecture", kOpen,
         "is no longer in “%1”: it was moved, renamed or deleted. Open puts what was typed since "
         "it was last saved into a new untitled note, marked as not complete; “Lecture” stays as "
         "it is.",
         "", false},
        {"deleted", Then::Type,
         [](const QString &package, const QString &) {
             ASSERT_TRUE(QDir(package).removeRecursively());
         },
         nullptr, kOpen, "it was moved, renamed or deleted", "", false},
        {"replaced by another note", Then::Type,
         [&](const QString &package, const QString &) {
             ASSERT_TRUE(QDir(package).removeRecursively());
             saveAnother(package, QStringLiteral("another note"));
         },
         "Lecture", kOpen,
         "“Lecture” was changed since, by another save or another program, so they cannot be put "
         "back into it.",
         "", false},
        {"saved again by another window", Then::Type,
         [&](const QString &package, const QString &) {
             saveAnother(package, QStringLiteral(" and elsewhere"));
         },
         "Lecture", kOpen, "was changed since", "", false},
        {"its text changed by another program", Then::Type,
         [](const QString &package, const QString &) {
             QFile text(package + QStringLiteral("/text"));
             ASSERT_TRUE(text.open(QIODevice::Append) && text.write("x") == 1);
         },
         "Lecture", kOpen, "was changed since", "", false},
        {"its recording cropped, then the crop undone",
         Then::CropAndUndo,
         {},
         "Lecture",
         -1,
         "",
         nullptr,
         false},
        {"typing undone", Then::TypeAndUndo, {}, "Lecture", -1, "", nullptr, false},
        {"undone, then typed", Then::UndoThenType, {}, "Lecture", kOpen, "Open", "Lecture", true},
        {"undone, then redone", Then::UndoThenRedo, {}, "Lecture", kOpen, "Open", "Lecture", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        useFoldersUnder(caseRoot.path());
        writeBytes(thenPath(caseRoot.path()), QByteArray::number(int(c.then)));
        {
            ChildTestProcess child(
                QStringLiteral("CrashRecoveryTest.ChildChangesASavedNoteUntilKilled"),
                {{kStoredNoteChildFolderVariable, caseRoot.path()}});
            ASSERT_TRUE(child.waitForLine("ready", 60s)) << child.output().toStdString();
            ASSERT_TRUE(child.killAfter(0ms));
        }
        const QStringList leftovers = leftoverFolders(caseRoot.path());
        ASSERT_EQ(leftovers.size(), 1);
        Error error;
        const std::optional<JournalRecovery> journal = JournalRecovery::read(leftovers[0], &error);
        ASSERT_TRUE(journal) << error.localizedDescription().toStdString();
        EXPECT_EQ(journal->hasChanges(), c.answer >= 0);
        const QString package = caseRoot.filePath(QStringLiteral("Lecture.lumaquill"));
        if (c.change) {
            ASSERT_NO_FATAL_FAILURE(c.change(package, caseRoot.path()));
        }
        const QString storedAt =
            c.storedAt
                ? caseRoot.filePath(QString::fromUtf8(c.storedAt) + QStringLiteral(".lumaquill"))
                : QString();
        const QMap<QString, QString> stored =
            c.storedAt ? treeOf(storedAt) : QMap<QString, QString>();
        const int alertsBefore = alerts.count();
        if (c.answer >= 0)
            alerts.addResponse(c.answer);

        start();
        ASSERT_EQ(alerts.count(), alertsBefore + (c.answer >= 0 ? 1 : 0));
        if (c.answer >= 0) {
            const AlertRequest offer = alerts.last().request;
            EXPECT_EQ(offer.messageText,
                      QStringLiteral("Luma Quill found changes to “Lecture” that were not saved."));
            QString says = QString::fromUtf8(c.offerSays);
            says.replace(QStringLiteral("%1"), QDir::toNativeSeparators(caseRoot.path()));
            EXPECT_TRUE(offer.informativeText.contains(says))
                << offer.informativeText.toStdString();
        }
        ASSERT_EQ(controller->notes().size(), c.reopened ? 1u : 0u);
        if (c.reopened) {
            MyDocument &note = *controller->notes().front();
            EXPECT_EQ(note.fileUrl(), *c.reopened
                                          ? caseRoot.filePath(QString::fromUtf8(c.reopened) +
                                                              QStringLiteral(".lumaquill"))
                                          : QString());
            const QString text = note.textStorage().string();
            if (c.complete) {
                EXPECT_EQ(text, QStringLiteral("stored words") + typedAfterTheSave);
            } else {
                EXPECT_TRUE(text.startsWith(QStringLiteral("Not complete: ")) &&
                            text.endsWith(QLatin1Char('\n') + gap + typedAfterTheSave))
                    << text.toStdString();
            }
            EXPECT_TRUE(note.isDocumentEdited());
        }
        // The leftover goes once what it gave back is kept in an untitled note's copy, or when it
        // is discarded; a note reopened from its file takes it over.
        const bool untitled = c.reopened && !*c.reopened;
        EXPECT_EQ(QFileInfo::exists(leftovers[0]), c.reopened && *c.reopened);
        EXPECT_EQ(autosavedNotes().size(), untitled ? 1 : 0);
        // The stored note is as the change left it.
        if (c.storedAt) {
            EXPECT_EQ(treeOf(storedAt), stored);
        }
        controller.reset();
    }
}

// Notes saved before and their leftovers made in this process, as a crash leaves them.
TEST_F(CrashRecoveryTest, LeftoversOfOneNoteReopenItOnceAndGiveBackTheOthersText)
{
    const struct Case
    {
        const char *name;
        QStringList typedInWindows; // each window cut off, the oldest first
        bool olderMeta;             // the note's "meta" as builds before named no save
        bool openAlready;           // the note is open when the start offers
        int answer;
        const char *offerSays;
        const char *reopenedText; // of the note from its file; nullptr: none
        QStringList untitledTexts;
    } cases[] = {
        {"its meta written by an earlier build",
         {QStringLiteral(" typed")},
         true,
         false,
         kOpen,
         "Open reopens the note with them",
         "stored typed",
         {}},
        {"two windows",
         {QStringLiteral(" first"), QStringLiteral(" second")},
         false,
         false,
         kOpen,
         "It was changed in 2 windows that were cut off",
         "stored second",
         {QStringLiteral("stored first")}},
        {"two windows, discarded",
         {QStringLiteral(" first"), QStringLiteral(" second")},
         false,
         false,
         kDiscard,
         "Discard leaves the note as it was last saved.",
         nullptr,
         {}},
        {"open already",
         {QStringLiteral(" typed")},
         false,
         true,
         kOpen,
         "“Lecture” is open already, so they cannot be put back into it. Open puts its text as it "
         "was then into a new untitled note; “Lecture” stays as it is.",
         "stored",
         {QStringLiteral("stored typed")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseRoot;
        useFoldersUnder(caseRoot.path());
        const QString package = caseRoot.filePath(QStringLiteral("Lecture.lumaquill"));
        {
            const std::unique_ptr<MyDocument> note = MyDocument::create();
            note->replaceCharacters({0, 0}, QStringLiteral("stored"));
            ASSERT_TRUE(note->saveToUrl(package, SaveOperation::SaveAs, nullptr));
            note->close();
        }
        if (c.olderMeta) {
            PackageMeta meta = metaOf(package);
            meta.saveIdentifier.reset();
            ASSERT_TRUE(QFile::remove(package + QStringLiteral("/meta")));
            writeBytes(package + QStringLiteral("/meta"), meta.archivedData());
        }
        QStringList leftovers;
        for (const QString &typed : c.typedInWindows) {
            std::unique_ptr<MyDocument> window = MyDocument::create();
            ASSERT_TRUE(window->openUrl(package, nullptr));
            window->replaceCharacters({window->textStorage().length(), 0}, typed);
            leftovers << window->tempRecordingDir;
            ASSERT_TRUE(runEventLoopUntil(
                [&] {
                    return readBytes(leftovers.back() + QStringLiteral("/.journal"))
                        .contains(typed.trimmed().toUtf8());
                },
                5s));
            window.reset();                                // as a crash leaves it
            runEventLoopUntil([] { return false; }, 20ms); // the later one is later
        }
        const int alertsBefore = alerts.count();
        alerts.addResponse(c.answer);

        controller = std::make_unique<LumaDocumentController>([](MyDocument &note) {
            note.addWindowController(std::make_unique<FakeDocumentWindow>(note.textStorage()));
        });
        if (c.openAlready) {
            ASSERT_TRUE(open(package));
        }
        crash_recovery::offerWhatWasLeft(*controller);
        ASSERT_EQ(alerts.count(), alertsBefore + 1);
        EXPECT_EQ(alerts.last().request.messageText,
                  QStringLiteral("Luma Quill found changes to “Lecture” that were not saved."));
        EXPECT_TRUE(alerts.last().request.informativeText.contains(QString::fromUtf8(c.offerSays)))
            << alerts.last().request.informativeText.toStdString();
        QStringList fromFile;
        QStringList untitled;
        for (MyDocument *note : controller->notes()) {
            if (note->fileUrl().isEmpty()) {
                untitled << note->textStorage().string();
                continue;
            }
            EXPECT_EQ(note->fileUrl(), package);
            fromFile << note->textStorage().string();
        }
        EXPECT_EQ(fromFile,
                  c.reopenedText ? QStringList{QString::fromUtf8(c.reopenedText)} : QStringList());
        EXPECT_EQ(untitled, c.untitledTexts);
        // Only the later leftover stays, as the reopened note's.
        QStringList left;
        for (const QString &folder : leftovers) {
            if (QFileInfo::exists(folder))
                left << folder;
        }
        EXPECT_EQ(left,
                  c.reopenedText && !c.openAlready ? QStringList{leftovers.back()} : QStringList());
        controller.reset();
    }
}

// A file given at launch goes into a new note at once, never asking which note takes it, also
// when a crash left a note, which is given back beside it and may hold the file already.
TEST_F(CrashRecoveryTest, AFileGivenAtLaunchGoesIntoANewNoteBeforeANoteIsGivenBack)
{
    std::unique_ptr<MyDocument> left = MyDocument::create();
    ASSERT_NO_FATAL_FAILURE(addTakes(*left, {1.0}));
    left.reset();          // as a crash leaves it
    alerts.addResponse(0); // Open
    const QString media = MediaFixtures::path(MediaFixture::AacM4a, 1.0);
    ASSERT_TRUE(openAtLaunch(*controller, {{media}, QString()}));
    const std::vector<MyDocument *> notes = controller->notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(fakeWindow(*notes.front()).calls.filter(QStringLiteral("addPath:")),
              QStringList{QStringLiteral("addPath:") + media});
    EXPECT_TRUE(fakeWindow(*notes.back()).calls.filter(QStringLiteral("addPath:")).isEmpty());
}

TEST_F(CrashRecoveryTest, AnUntitledNoteKeptAtTheEndReopensEditedUntilItIsNotSaved)
{
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    type(*note, QStringLiteral("kept at the end"));
    // A quit by a signal keeps the changes, at every end; a Don't Save of the user does not.
    for (int end = 0; end < 2; ++end) {
        ASSERT_TRUE(controller->closeDocument(note, LumaDocumentController::Asking::Nobody));
        start();
        ASSERT_EQ(controller->notes().size(), 1u);
        note = controller->notes().front();
        EXPECT_EQ(note->textStorage().string(), QStringLiteral("kept at the end"));
        EXPECT_TRUE(note->fileUrl().isEmpty() && note->isDocumentEdited());
    }
    alerts.addResponse(1);
    ASSERT_TRUE(controller->closeDocument(note));
    EXPECT_EQ(alerts.last().request.buttons.value(1), QStringLiteral("&Don't Save"));
    start();
    EXPECT_TRUE(controller->notes().empty());
    EXPECT_TRUE(QDir(Document::autosaveFolder()).isEmpty());
}

} // namespace
} // namespace lq::test
