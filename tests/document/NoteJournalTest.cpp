// The journal of a note's unsaved work: a copy of the note's temporary folder, taken as a crash
// would leave it, gives the note back as it was; a damaged or hostile journal gives back what is
// whole in it, within bounds, or is refused.

#include "document/NoteJournal.h"

#include "document/JournalRecovery.h"
#include "document/JournalTestSupport.h"
#include "document/TemporaryFolderClaim.h"
#include "model/WrenTimerSession.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/pdf/PdfTestFiles.h"
#include "support/ImageFixtures.h"

#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Adds a two-page slides PDF to the journal fixture, for steps that record over slides.
class NoteJournalTest : public NoteJournalFixture
{
protected:
    NoteJournalTest()
    {
        EXPECT_TRUE(writePdf(sources.filePath(u"slides.pdf"_s), {{300, 200}, {310, 200}}));
    }
};

// Applies each step in turn, then checks that the note given back from a copy of its folder
// matches the note. It also checks that reading the journal offers changes exactly when the step
// marks the note as changed. Recording happens in one step only, so the note ends with a single
// session.
TEST_F(NoteJournalTest, EveryStepOfTheWorkOnANoteComesBackFromItsFolder)
{
    WrenRecording &recording = note->recordingObject();
    UndoManager &undo = *note->undoManager();
    // The journal cannot take the place of the one before while journalFails holds.
    std::atomic<bool> journalFails = false;
    // Fails only "replace" operations on files whose name begins with the journal's file name, so
    // the note's own saves still succeed while the journal cannot be renewed.
    FailingFileOperations operations([&](const QString &operation, const QString &path) {
        return journalFails && operation == u"replace"_s &&
               QFileInfo(path).fileName().startsWith(QLatin1String(NoteJournal::kFileName));
    });
    // Installed for the whole test; the guard below puts back nullptr only after both notes are
    // closed.
    FileOperations::setCurrent(&operations);
    // The notes' writers ask the operations until the notes are closed.
    const auto closing = qScopeGuard([this] {
        // By the end, recovered has been moved into note and is null, hence the null check; a note
        // closed by a step is skipped.
        for (MyDocument *each : {note.get(), recovered.get()}) {
            if (each && !each->isClosed())
                each->close();
        }
        FileOperations::setCurrent(nullptr);
    });
    const struct Step
    {
        const char *name;
        std::function<void()> act;
        // Only the two steps that come back exactly to the saved note set this to false.
        bool changed = true; // whether a crash offers the note's changes
    } steps[] = {
        {"typed", [&] { type(u"Hello world\nSecond line"_s); }},
        {"recorded while typing, with a slide turned",
         [&] {
             ASSERT_TRUE(recording.addSlides(sources.filePath(u"slides.pdf"_s)));
             ASSERT_TRUE(note->startRecording(true, false));
             type(u" typed while recording"_s);
             note->gotoSlide(2);
             type(u"!"_s);
             ASSERT_TRUE(note->stopRecording());
         }},
        {"a picture pasted",
         [&] {
             TextAttributes picture;
             picture.attachment = TextAttachment{pngBytes(Qt::red), u"red.png"_s, {}};
             // Inserts one object replacement character, U+FFFC, at offset 5, with a zero-length
             // range, carrying a red PNG as its attachment.
             note->replaceCharacters({5, 0}, AttributedString(QString(QChar(0xFFFC)), picture));
         }},
        {"highlighted and listed",
         [&] {
             // Highlights the first five characters in yellow, then makes a list over the first
             // eight.
             note->highlightSelected({{0, 5}}, TextColor::rgb(1.0, 1.0, 0.0));
             note->newList({0, 8}, true);
         }},
        {"undone twice, redone once",
         [&] {
             QCoreApplication::processEvents();
             undo.undo();
             undo.undo();
             undo.redo();
         }},
        {"saved, then changed",
         [&] {
             Error error;
             // Saves under a new path, giving the later "undone back to the save" step a stored
             // note to return to.
             ASSERT_TRUE(note->saveToUrl(sources.filePath(u"Note.lumaquill"_s),
                                         SaveOperation::SaveAs, &error))
                 << error.localizedDescription().toStdString();
             type(u" after the save"_s);
             // Replacing the first three characters with an empty string deletes them.
             note->replaceCharacters({0, 3}, QString());
         }},
        {"undone back to the save",
         [&] {
             QCoreApplication::processEvents();
             // The two undos reverse the typing and the deletion made after the save, so the note
             // matches what it stored.
             undo.undo();
             undo.undo();
             ASSERT_FALSE(note->isDocumentEdited());
         },
         false},
        {"redone", [&] { undo.redo(); }},
        // The journal cannot start over from the save; once it can, it is written anew, whole.
        {"saved as the journal fails, then typed and undone",
         [&] {
             journalFails = true;
             const int shown = alerts.count();
             // The save itself succeeds; the failing journal replace is what shows the one alert
             // waited for below.
             ASSERT_TRUE(note->save(nullptr));
             ASSERT_TRUE(runEventLoopUntil([&] { return alerts.count() == shown + 1; }, 10s));
             type(u"?"_s);
             undo.undo();
             ASSERT_FALSE(note->isDocumentEdited());
             // Once the journal can be written again, a second alert is expected before the step
             // ends.
             journalFails = false;
             ASSERT_TRUE(runEventLoopUntil([&] { return alerts.count() == shown + 2; }, 10s));
         },
         false},
        {"redone again", [&] { undo.redo(); }},
        // The save stores the redone change; the undo came back to the note stored before it.
        {"undone back to the stored note while a save runs",
         [&] {
             QCoreApplication::processEvents();
             std::optional<bool> saved;
             // The completion fills the optional, so an empty optional means the save has not
             // finished.
             note->save([&saved](bool ok, const Error &) { saved = ok; });
             // The save ends on a later turn of the event loop.
             undo.undo();
             ASSERT_FALSE(note->isDocumentEdited());
             ASSERT_TRUE(runEventLoopUntil([&] { return saved.has_value(); }, 10s));
             // The save succeeded, yet the note counts as edited, because it now differs from what
             // that save stored.
             ASSERT_TRUE(*saved && note->isDocumentEdited());
         }},
        // The note given back starts its journal anew from the whole of it.
        {"given back, then changed again",
         [&] {
             note->close();
             // The previous step's check left the given-back note in recovered; it is given a fake
             // window so that view() and type() act on it.
             note = std::move(recovered);
             note->addWindowController(std::make_unique<FakeDocumentWindow>(note->textStorage()));
             // A zero-length selection at offset 2, so "again" is typed there.
             view().setSelectedRange({2, 0});
             type(u"again"_s);
         }},
    };
    for (const Step &step : steps) {
        // Stops at the first step whose own assertions failed, naming it, so later steps do not
        // run on a broken note.
        ASSERT_NO_FATAL_FAILURE(step.act()) << step.name;
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(expectRecovered(step.name));
        // Reads the journal afresh from the note's temporary folder on each call. It offers
        // changes only if a journal can be read and it holds changes.
        const auto offered = [&] {
            const std::optional<JournalRecovery> journal =
                JournalRecovery::read(note->tempRecordingDir, nullptr);
            return journal && journal->hasChanges();
        };
        // Waits up to five seconds for the journal to catch up; the result is ignored and the
        // check below reports any mismatch.
        runEventLoopUntil([&] { return offered() == step.changed; }, 5s);
        EXPECT_EQ(offered(), step.changed) << step.name;
    }
    EXPECT_EQ(note->recordingObject().sessionCount(), 1);
}

// A journal of a new note written record by record, as a hostile or damaged file may hold it.
class JournalFile
{
public:
    // Each file starts with a default Base record, which takes sequence 1.
    JournalFile() { add(journal::Base{}); }
    JournalFile &add(journal::Record record)
    {
        // Sequence numbers rise by one from the last record added, so a copied file goes on from
        // where its original stopped.
        bytes += journal::encode({++sequence, std::move(record)});
        return *this;
    }
    static journal::TextChange typed(uint32_t at, const QString &text)
    {
        // Replaces zero characters at the given offset, which makes the change a pure insertion.
        return {at, 0, AttributedString(text), {}};
    }

    QByteArray bytes = journal::header();
    uint64_t sequence = 0;
};

// The recording's parts as a record: sessions of these lengths, none of them saved.
journal::RecordingState sessionsOf(std::initializer_list<double> lengths)
{
    // Builds a real recording with the given session lengths and archives it without its stamps.
    // Every session is marked unsaved.
    WrenRecording recording;
    for (const double length : lengths)
        recording.addSession(WrenTimerSession::sessionWithLength(length));
    journal::RecordingState parts;
    parts.archive =
        KeyedArchiver::archivedData(ArchiveValue::object(recording.archiveCopyWithoutStamps()));
    parts.sessionsSaved.assign(lengths.size(), false);
    parts.withStamps = false;
    return parts;
}

// A new note given back from a journal a crash left with bytes.
struct GivenBack
{
    bool recovered = false;
    QString text;
    size_t stamps = 0;
    // The journal's damaged() text when the note came back, otherwise the error's description.
    QString problem; // why reading stopped, or why it was refused
};

class HostileJournalTest : public NoteJournalTest
{
protected:
    QString folderWith(const QByteArray &bytes)
    {
        // Incrementing m_copies gives each call its own folder name, so the cases in one test
        // never share a journal.
        const QString folder =
            QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(++m_copies + 3000000));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return folder;
    }

    GivenBack giveBack(const QByteArray &bytes)
    {
        const QString folder = folderWith(bytes);
        // The folder is claimed before it is read, as recoverFrom takes the claim.
        std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(folder);
        Error error;
        std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &error);
        std::unique_ptr<MyDocument> back = MyDocument::create();
        GivenBack given;
        // Recovered only if the journal was read and the note accepted it; the text and stamp
        // count are taken either way.
        given.recovered = journal && back->recoverFrom(*journal, claim, &error);
        given.text = back->textStorage().string();
        given.stamps = back->recordingObject().events().count();
        given.problem = given.recovered ? journal->damaged() : error.localizedDescription();
        // A refused journal must not cost the folder it came from.
        if (!given.recovered) {
            EXPECT_TRUE(QFileInfo::exists(folder)) << "The leftover stays for its recording.";
        }
        back->close();
        return given;
    }
};

TEST_F(HostileJournalTest, ADamagedOrHostileJournalGivesBackWhatIsWholeOrIsRefused)
{
    JournalFile three;
    three.add(JournalFile::typed(0, u"one "_s))
        .add(JournalFile::typed(4, u"two "_s))
        .add(JournalFile::typed(8, u"three"_s));
    const QByteArray whole = three.bytes;
    // Subtracts the encoded size of a record like the last one to find the byte where the last
    // record begins. Six bytes before that lies in the record that types "two ", which is why that
    // case gives back only "one ".
    const qsizetype lastRecord =
        whole.size() - journal::encode({3, JournalFile::typed(8, u"three"_s)}).size();
    // Appends one more record after the three typed ones, on a copy, so whole stays unchanged.
    const auto withRecord = [&](journal::Record record) {
        JournalFile file = three;
        return file.add(std::move(record)).bytes;
    };
    // A key stamp whose offset is NaN, for the "at no moment" case.
    journal::StampFields notANumber{WrenTimeStampTypeKey, 0, std::nan(""), 0};
    const struct Case
    {
        const char *name;
        QByteArray bytes;
        // A nullptr text means refused; a non-null text is what the note must read once it is
        // given back.
        const char *text;    // nullptr: refused
        const char *problem; // what the refusal or the stop says, in part
    } cases[] = {
        {"whole", whole, "one two three", ""},
        {"cut off in its last record", whole.left(whole.size() - 3), "one two ",
         "Its last record is cut off."},
        {"a byte changed in its second record", QByteArray(whole).replace(lastRecord - 6, 1, "X"),
         "one ", "is damaged"},
        {"a record longer than any", whole + QByteArray::fromHex("ffffff7f00000000"),
         "one two three", "has an impossible size"},
        {"a change beyond the text", withRecord(JournalFile::typed(99, u"x"_s)), "one two three",
         "beyond its end"},
        {"a record whose kind was changed",
         whole + journal::encode({9, JournalFile::typed(0, u"z"_s)})
                     .replace(8, 1, QByteArray(1, char(77))),
         "one two three", "is damaged"},
        {"stamps that do not fit the text", withRecord(journal::CharactersReplaced{50, 2, {}}),
         "one two three", "does not fit"},
        {"a stamp at no moment", withRecord(journal::EventInserted{notANumber, false}),
         "one two three", "does not fit"},
        {"a stamp removed that is not there", withRecord(journal::EventRemoved{7}), "one two three",
         "does not fit"},
        {"a picture named by no digest",
         withRecord(journal::TextChange{13, 0, AttributedString(u"x"_s), {{0, 1, "../x", 1}}}),
         "one two three", "cannot be read"},
        {"changes of another version of the note",
         journal::header() + journal::encode({0, journal::Base{u"/nowhere.lumaquill"_s, {}, 0}}),
         nullptr, "another version"},
        {"no journal at all", QByteArray("not a journal at all"), nullptr, "not such a record"},
        {"nothing but a header", journal::header(), nullptr, "damaged at its start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const GivenBack given = giveBack(c.bytes);
        // A case must be recovered exactly when it gives an expected text.
        EXPECT_EQ(given.recovered, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(given.text, QString::fromUtf8(c.text));
        }
        // An empty expected problem is contained in any string, so for the whole journal this
        // check passes whatever damaged() says.
        EXPECT_TRUE(given.problem.contains(QString::fromUtf8(c.problem)))
            << given.problem.toStdString();
    }

    // Gone between its reading and its applying: the note comes back as stored, in the folder
    // the crash left, telling why.
    const QString folder = folderWith(whole);
    std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(folder);
    Error error;
    std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &error);
    ASSERT_TRUE(journal);
    // The journal file is deleted after it was read but before it is applied.
    QFile::remove(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
    std::unique_ptr<MyDocument> back = MyDocument::create();
    EXPECT_TRUE(back->recoverFrom(*journal, claim, &error));
    EXPECT_EQ(back->tempRecordingDir, folder);
    // The note comes back empty, as a new note stored nothing, and damaged() says why.
    EXPECT_TRUE(back->textStorage().string().isEmpty());
    EXPECT_FALSE(journal->damaged().isEmpty());
    back->close();
}

TEST_F(HostileJournalTest, AStampNoNoteCanHoldStopsTheChangesAtItsRecordAndNamesIt)
{
    // A note of one ten-second session, three characters typed in it.
    JournalFile typed;
    // One ten-second session and the text "abc", then three key stamps in session 0 at one, two
    // and three seconds.
    typed.add(sessionsOf({10.0}))
        .add(JournalFile::typed(0, u"abc"_s))
        .add(journal::CharactersReplaced{0,
                                         0,
                                         {{WrenTimeStampTypeKey, 0, 1.0, 0},
                                          {WrenTimeStampTypeKey, 0, 2.0, 1},
                                          {WrenTimeStampTypeKey, 0, 3.0, 2}}});
    // A key stamp in the given session and at the given offset, its last field 3.
    const auto key = [](int32_t session, double offset) {
        return journal::EventInserted{{WrenTimeStampTypeKey, session, offset, 3}, false};
    };
    // A slide stamp four seconds into session 0 that shows the given slide number.
    const auto slide = [](uint32_t number) {
        return journal::EventInserted{{WrenTimeStampTypeSlide, 0, 4.0, number}, false};
    };
    const double longest = JournalRecovery::kLongestSession;
    const struct Case
    {
        const char *name;
        journal::Record record;
        const char *problem; // nullptr: the stamp is kept
        size_t stampsLeft = 3;
    } cases[] = {
        {"at its session's start", key(0, 0.0), nullptr},
        {"as late as any session lasts", key(0, longest), nullptr},
        {"later than any session lasts", key(0, std::nextafter(longest, 2 * longest)),
         "later than any session lasts"},
        {"1e300 seconds into its session", key(0, 1e300), "later than any session lasts"},
        {"five seconds before its session", key(0, -5.0), "before its session began"},
        {"1e300 seconds before its session", key(0, -1e300), "before its session began"},
        {"in a session after the last", key(1, 1.0), "session 1, which the recording"},
        {"in session 2^31-1", key(std::numeric_limits<int32_t>::max(), 1.0),
         "session 2147483647, which the recording"},
        {"in no session at all", key(-2, 1.0), "session -2, which the recording"},
        {"showing slide 2^31-1", slide(uint32_t(std::numeric_limits<int32_t>::max())), nullptr},
        {"showing slide 2^31", slide(uint32_t(1) << 31), "slide 2147483648, which no slides"},
        {"among every stamp, in a session the recording lacks",
         journal::EventsState{
             4, {{WrenTimeStampTypeKey, 0, 1.0, 0}, {WrenTimeStampTypeKey, 5, 2.0, 3}}},
         "session 5, which the recording", 0}, // it stood for the stamps before it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JournalFile file = typed;
        // The byte where the tested record will begin; a refusal must name it.
        const qsizetype position = file.bytes.size();
        // The typing after the record shows whether reading went on past it: "abc!" if it did,
        // "abc" if it stopped.
        file.add(c.record).add(JournalFile::typed(3, u"!"_s));
        const GivenBack given = giveBack(file.bytes);
        // A stamp no note can hold stops the reading but does not refuse the note.
        ASSERT_TRUE(given.recovered) << given.problem.toStdString();
        if (!c.problem) {
            EXPECT_EQ(given.text, u"abc!"_s);
            EXPECT_TRUE(given.problem.isEmpty()) << given.problem.toStdString();
            continue;
        }
        // What came before the record stays; nothing after it is applied.
        EXPECT_EQ(given.text, u"abc"_s);
        EXPECT_EQ(given.stamps, c.stampsLeft);
        EXPECT_TRUE(given.problem.contains(u"at byte %1"_s.arg(position)))
            << given.problem.toStdString();
        EXPECT_TRUE(given.problem.contains(QString::fromUtf8(c.problem)))
            << given.problem.toStdString();
    }
}

// A text record whose bytes, kind and sequence number included, are exactly size.
journal::Record textRecordOfSize(qint64 size)
{
    // Starts 200 characters short of the size. The encoding less 8 bytes is the size measured
    // against the bound. The shortfall or excess is added to the character count, and the record
    // is returned once the two sizes match.
    qsizetype characters = qsizetype(size) - 200;
    for (;;) {
        journal::TextChange change = JournalFile::typed(0, QString(characters, u'a'));
        const qint64 made = journal::encode({1, change}).size() - 8;
        if (made == size)
            return change;
        characters += qsizetype(size - made);
    }
}

// A record of the recording's parts, its archive made to fill exactly size bytes.
journal::Record recordingRecordOfSize(qint64 size)
{
    journal::RecordingState parts = sessionsOf({});
    const qint64 made = journal::encode({1, parts}).size() - 8;
    // Pads the archive with 'r' bytes by exactly the shortfall.
    parts.archive.append(QByteArray(qsizetype(size - made), 'r'));
    return parts;
}

// A change of every stamp at once whose stamps fill exactly size bytes (to the nearest stamp).
journal::Record stampsRecordOfSize(qint64 size)
{
    const qint64 made = journal::encode({1, journal::CharactersReplaced{}}).size() - 8;
    // Counts 20 bytes per stamp and rounds up: for example, 45 bytes left gives 3 stamps.
    const qint64 count = (size - made + 19) / 20;
    return journal::CharactersReplaced{
        0, 0, std::vector<journal::StampFields>(size_t(count), {WrenTimeStampTypeKey, -1, 0, 0})};
}

// A base naming a package whose path fills exactly size bytes.
journal::Record baseOfSize(qint64 size)
{
    const qint64 made = journal::encode({1, journal::Base{u"/"_s, {}, 0}}).size() - 8;
    // Lengthens the path after "/" by the shortfall, one 'b' per byte.
    return journal::Base{u"/"_s + QString(qsizetype(size - made), u'b'), {}, 0};
}

TEST_F(HostileJournalTest, EachKindOfRecordIsReadUpToItsBoundAndNoFurther)
{
    const struct Case
    {
        const char *name;
        qint64 bound;
        std::function<journal::Record(qint64)> ofSize;
    } cases[] = {
        {"the text", journal::kMaxTextRecordSize, textRecordOfSize},
        {"the recording", journal::kMaxRecordingRecordSize, recordingRecordOfSize},
        {"the stamps", journal::kMaxStampsRecordSize, stampsRecordOfSize},
        {"any other", journal::kMaxOtherRecordSize, baseOfSize},
    };
    for (const Case &c : cases) {
        // Each kind is tried at its bound, which must read clean, and one byte over, which must be
        // called an impossible size.
        for (const qint64 size : {c.bound, c.bound + 1}) {
            SCOPED_TRACE(std::string(c.name) + (size > c.bound ? ", just over" : ", at it"));
            JournalFile file;
            // A whole record comes before the sized one, so the journal is still read when that
            // record is refused.
            file.add(JournalFile::typed(0, u"kept"_s)).add(c.ofSize(size));
            const QString folder = folderWith(file.bytes);
            Error error;
            const std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &error);
            ASSERT_TRUE(journal) << error.localizedDescription().toStdString();
            if (size == c.bound) {
                EXPECT_EQ(journal->damaged().toStdString(), "");
            } else {
                EXPECT_TRUE(journal->damaged().contains(u"impossible size"_s))
                    << journal->damaged().toStdString();
            }
            // Removed at once, since some records are large.
            QDir(folder).removeRecursively();
        }
    }
}

TEST_F(HostileJournalTest, AJournalPastTheMostRecordsKeepsItsLeadingOnesAndSaysWhereItStopped)
{
    JournalFile most;
    // The first Base record counts, so the loop leaves exactly kMaxRecords records in the file.
    while (most.sequence < uint64_t(JournalRecovery::kMaxRecords))
        most.add(journal::NullCharacterAdded{0, false});
    JournalFile past = most;
    // The byte where the record past the limit begins; the message must name it.
    const qsizetype stop = past.bytes.size();
    past.add(JournalFile::typed(0, u"past"_s));
    for (const JournalFile *file : {&most, &past}) {
        SCOPED_TRACE(file == &most ? "the most" : "one more");
        Error error;
        const std::optional<JournalRecovery> journal =
            JournalRecovery::read(folderWith(file->bytes), &error);
        ASSERT_TRUE(journal) << error.localizedDescription().toStdString();
        // Both files still offer the changes of their leading records.
        EXPECT_TRUE(journal->hasChanges());
        if (file == &most) {
            EXPECT_EQ(journal->damaged().toStdString(), "");
        } else {
            EXPECT_TRUE(journal->damaged().contains(
                            u"more than %1 changes"_s.arg(JournalRecovery::kMaxRecords)) &&
                        journal->damaged().contains(u"from byte %1 on"_s.arg(stop)))
                << journal->damaged().toStdString();
        }
    }
}

TEST_F(NoteJournalTest, AJournalThatIsALinkIsNotFollowed)
{
    const QString folder =
        QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(3999999));
    ASSERT_TRUE(QDir().mkpath(folder));
    JournalFile elsewhere;
    QFile target(sources.filePath(u"elsewhere"_s));
    // The link target is a valid journal holding only a header and a Base record.
    ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write(elsewhere.bytes) > 0);
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(),
                            QDir(folder).filePath(QLatin1String(NoteJournal::kFileName))));
    Error error;
    // A journal reached through a link is refused, however valid the file it points to.
    EXPECT_FALSE(JournalRecovery::read(folder, &error));
    EXPECT_TRUE(error.localizedDescription().contains(u"cannot be read"_s));
}

} // namespace
} // namespace lq::test
