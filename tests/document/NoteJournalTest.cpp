// The journal of a note's unsaved work: a copy of the note's temporary folder, taken as a crash
// would leave it, gives the note back as it was.

#include "document/NoteJournal.h"

#include "document/JournalRecovery.h"
#include "document/MyDocument.h"
#include "document/TemporaryFolderClaim.h"
#include "document/WrenTextView.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UndoManager.h"
#include "platform/pdf/PdfTestFiles.h"
#include "platform/text/TextArchive.h"
#include "platform/text/TextStorage.h"
#include "shared/AppFolders.h"
#include "support/FakeDocumentWindow.h"
#include "support/FakeEngineFactory.h"
#include "support/ImageFixtures.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TestUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// What a note is, as text: its attributed text (pictures without their file names in a package),
// every stamp in both lists, its sessions and their media, its slides.
std::string stateOf(MyDocument &note)
{
    QStringList lines;
    AttributedString text = note.textStorage().attributedString();
    text.modify({0, text.length()}, [](TextAttributes &attributes) {
        if (attributes.attachment)
            attributes.attachment->imagePath.clear();
    });
    lines << QString::fromLatin1(archivedText(text).toBase64());
    WrenRecording &recording = note.recordingObject();
    for (const WrenTimeStampPtr &stamp : recording.events().getEvents())
        lines << u"%1 %2 %3 %4"_s.arg(stamp->type())
                     .arg(stamp->session())
                     .arg(stamp->offset(), 0, 'g', 17)
                     .arg(stamp->index());
    for (const WrenTimeStampPtr &stamp : recording.events().keyEvents())
        lines << u"key %1 %2"_s.arg(stamp->session()).arg(stamp->offset(), 0, 'g', 17);
    const WrenRecording::RecordingFiles files = recording.recordingFiles();
    for (const WrenRecording::SessionPtr &session : recording.timerSessions()) {
        double length = 0.0;
        session->length(&length);
        lines << u"session %1 %2 %3"_s.arg(length, 0, 'g', 17)
                     .arg(session->hasAudio())
                     .arg(session->hasVideo());
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lines << u"files %1: %2"_s.arg(it.key()).arg(it.value().join(u' '));
    lines << u"slides %1"_s.arg(
        recording.hasSlides()
            ? QString::number(PdfDocument::open(recording.slides().path(), nullptr)->pageCount())
            : u"none"_s);
    return lines.join(u'\n').toStdString();
}

class NoteJournalTest : public testing::Test
{
protected:
    NoteJournalTest()
    {
        EXPECT_TRUE(writePdf(sources.filePath(u"slides.pdf"_s), {{300, 200}, {310, 200}}));
        note = open();
    }
    ~NoteJournalTest() override
    {
        for (MyDocument *each : {note.get(), recovered.get()}) {
            if (each && !each->isClosed()) {
                each->close();
            }
        }
    }

    std::unique_ptr<MyDocument> open()
    {
        std::unique_ptr<MyDocument> made = MyDocument::create();
        made->addWindowController(std::make_unique<FakeDocumentWindow>(made->textStorage()));
        return made;
    }
    WrenTextView &view() const { return *note->windowController()->outlets().textView; }

    void type(const QString &characters)
    {
        for (const QChar c : characters) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&view(), &press);
        }
        QCoreApplication::processEvents();
    }

    // The note a crash would leave now, given back in a new note: its folder copied as it is
    // (the journal's writer may be behind) and recovered as a start does.
    std::unique_ptr<MyDocument> recoverCopy(QString *problem)
    {
        const QString copy =
            QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(++m_copies + 2000000));
        QProcess::execute(u"cp"_s, {u"-a"_s, note->tempRecordingDir, copy});
        std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(copy);
        Error error;
        std::optional<JournalRecovery> journal = JournalRecovery::read(copy, &error);
        std::unique_ptr<MyDocument> back = MyDocument::create();
        const QString package = TemporaryFolderClaim::packageOf(copy);
        if (!journal || (!package.isEmpty() && !back->openUrl(package, &error)) ||
            !back->recoverFrom(*journal, claim, &error)) {
            *problem = error.localizedDescription();
            back->close();
            QDir(copy).removeRecursively();
            return nullptr;
        }
        return back;
    }

    // Waits until a copy gives the note back as it is (the journal is written a moment later).
    void expectRecovered(const char *step)
    {
        SCOPED_TRACE(step);
        const std::string expected = stateOf(*note);
        QString problem;
        runEventLoopUntil(
            [&] {
                if (recovered)
                    recovered->close();
                recovered = recoverCopy(&problem);
                return recovered && stateOf(*recovered) == expected;
            },
            5s);
        ASSERT_TRUE(recovered) << problem.toStdString();
        EXPECT_EQ(stateOf(*recovered), expected);
        EXPECT_TRUE(recovered->isDocumentEdited());
        EXPECT_EQ(recovered->fileUrl(), note->fileUrl());
    }

    FakeEngineFactory engines;
    TestUserDefaults defaults;
    ScriptedAlertPresenter alerts;
    QTemporaryDir sources;
    std::unique_ptr<MyDocument> note;
    std::unique_ptr<MyDocument> recovered;
    int m_copies = 0;
};

TEST_F(NoteJournalTest, EveryStepOfTheWorkOnANoteComesBackFromItsFolder)
{
    WrenRecording &recording = note->recordingObject();
    UndoManager &undo = *note->undoManager();
    const struct Step
    {
        const char *name;
        std::function<void()> act;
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
             note->replaceCharacters({5, 0}, AttributedString(QString(QChar(0xFFFC)), picture));
         }},
        {"highlighted and listed",
         [&] {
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
             ASSERT_TRUE(note->saveToUrl(sources.filePath(u"Note.lumaquill"_s),
                                         SaveOperation::SaveAs, &error))
                 << error.localizedDescription().toStdString();
             type(u" after the save"_s);
             note->replaceCharacters({0, 3}, QString());
         }},
        {"undone past the save",
         [&] {
             QCoreApplication::processEvents();
             undo.undo();
             undo.undo();
         }},
        // The note given back starts its journal anew from the whole of it.
        {"given back, then changed again",
         [&] {
             note->close();
             note = std::move(recovered);
             note->addWindowController(std::make_unique<FakeDocumentWindow>(note->textStorage()));
             view().setSelectedRange({2, 0});
             type(u"again"_s);
         }},
    };
    for (const Step &step : steps) {
        step.act();
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(expectRecovered(step.name));
    }
    EXPECT_EQ(note->recordingObject().sessionCount(), 1);
}

// A journal of a new note written record by record, as a hostile or damaged file may hold it.
class JournalFile
{
public:
    JournalFile() { add(journal::Base{}); }
    JournalFile &add(journal::Record record)
    {
        bytes += journal::encode({++sequence, std::move(record)});
        return *this;
    }
    static journal::TextChange typed(uint32_t at, const QString &text)
    {
        return {at, 0, AttributedString(text), {}};
    }

    QByteArray bytes = journal::header();
    uint64_t sequence = 0;
};

TEST_F(NoteJournalTest, ADamagedOrHostileJournalGivesBackWhatIsWholeOrIsRefused)
{
    JournalFile three;
    three.add(JournalFile::typed(0, u"one "_s))
        .add(JournalFile::typed(4, u"two "_s))
        .add(JournalFile::typed(8, u"three"_s));
    const QByteArray whole = three.bytes;
    const qsizetype lastRecord =
        whole.size() - journal::encode({3, JournalFile::typed(8, u"three"_s)}).size();
    const auto withRecord = [&](journal::Record record) {
        JournalFile file = three;
        return file.add(std::move(record)).bytes;
    };
    journal::StampFields notANumber{WrenTimeStampTypeKey, 0, std::nan(""), 0};
    const struct Case
    {
        const char *name;
        QByteArray bytes;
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
        {"changes of another version of the note",
         journal::header() + journal::encode({0, journal::Base{u"/nowhere.lumaquill"_s, {}, 0}}),
         nullptr, "another version"},
        {"no journal at all", QByteArray("not a journal at all"), nullptr, "not such a record"},
        {"nothing but a header", journal::header(), nullptr, "damaged at its start"},
    };
    const auto leftWith = [&](const QByteArray &bytes) {
        const QString folder =
            QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(++m_copies + 3000000));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return folder;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = leftWith(c.bytes);
        std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(folder);
        Error error;
        std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &error);
        std::unique_ptr<MyDocument> back = MyDocument::create();
        const bool recovered = journal && back->recoverFrom(*journal, claim, &error);
        EXPECT_EQ(recovered, c.text != nullptr);
        if (recovered) {
            EXPECT_EQ(back->textStorage().string(), QString::fromUtf8(c.text));
            EXPECT_TRUE(journal->damaged().contains(QString::fromUtf8(c.problem)))
                << journal->damaged().toStdString();
        } else {
            EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.problem)))
                << error.localizedDescription().toStdString();
            // The leftover stays for the recording it may hold.
            EXPECT_TRUE(QFileInfo::exists(folder));
        }
        back->close();
    }

    // Gone between its reading and its applying: the note comes back as stored, in the folder
    // the crash left, telling why.
    const QString folder = leftWith(whole);
    std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(folder);
    Error error;
    std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &error);
    ASSERT_TRUE(journal);
    QFile::remove(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
    std::unique_ptr<MyDocument> back = MyDocument::create();
    EXPECT_TRUE(back->recoverFrom(*journal, claim, &error));
    EXPECT_EQ(back->tempRecordingDir, folder);
    EXPECT_TRUE(back->textStorage().string().isEmpty());
    EXPECT_FALSE(journal->damaged().isEmpty());
    back->close();
}

TEST_F(NoteJournalTest, AJournalThatIsALinkIsNotFollowed)
{
    const QString folder =
        QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(3999999));
    ASSERT_TRUE(QDir().mkpath(folder));
    JournalFile elsewhere;
    QFile target(sources.filePath(u"elsewhere"_s));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly) && target.write(elsewhere.bytes) > 0);
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(),
                            QDir(folder).filePath(QLatin1String(NoteJournal::kFileName))));
    Error error;
    EXPECT_FALSE(JournalRecovery::read(folder, &error));
    EXPECT_TRUE(error.localizedDescription().contains(u"cannot be read"_s));
}

} // namespace
} // namespace lq::test
