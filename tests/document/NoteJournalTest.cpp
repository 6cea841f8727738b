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
    };
    for (const Step &step : steps) {
        step.act();
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(expectRecovered(step.name));
    }
    EXPECT_EQ(recording.sessionCount(), 1);
}

} // namespace
} // namespace lq::test
