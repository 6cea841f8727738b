/*
 * Tests of how LumaDocumentController opens, replaces, places, titles and closes MyDocument notes,
 * using the fixture's controller, defaults, folder, alerts and helpers. Most tests are
 * table-driven. Each row sets up some state, makes one controller or document call and checks the
 * outcome under a SCOPED_TRACE that names the row. Rows run in order inside one test, so state
 * left by an earlier row can matter.
 */
#include "AppTestSupport.h"
#include "document/WrenTextView.h"
#include "platform/document/Document.h"
#include "platform/foundation/MainThread.h"
#include "shared/AppFolders.h"

#include <QDir>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>

#include <functional>

namespace lq::test {
namespace {

using namespace Qt::StringLiterals;

// Absent defaults give 900 seconds. Numbers below 60 (30 and -5) become 60, and 120.7 becomes 120.
// Text and byte-array values are not taken as numbers and fall back to 900.
TEST_F(DocumentControllerTest, TheAutosaveDelayComesFromTheDefaults)
{
    const struct
    {
        const char *name;
        QVariant stored;
        int seconds;
    } cases[] = {
        {"absent", QVariant(), 900},
        {"30", QVariant(30), 60},
        {"60", QVariant(60), 60},
        {"120", QVariant(120), 120},
        {"120.7 seconds", QVariant(120.7), 120},
        {"negative", QVariant(-5), 60},
        {"a string", QVariant(QStringLiteral("120")), 900},
        {"data", QVariant(QByteArray("120")), 900},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(QLatin1String(LumaDocumentController::kAutosavingDelayKey), c.stored);
        EXPECT_EQ(LumaDocumentController::autosavingDelayFromDefaults(), c.seconds);
        // Building a controller is what the next check relies on: Document::autosaveDelay must
        // then hold the same seconds as the static reader.
        LumaDocumentController made([](MyDocument &) {});
        EXPECT_EQ(Document::autosaveDelay(), c.seconds);
    }
}

// Only the start-up note that nobody has touched gives way to the opened file. Untouched leaves 1
// note. Edited or recording leaves 2. A second untitled note opened first leaves 3, because the
// start-up note stays beside it.
TEST_F(DocumentControllerTest, OnlyAnUntouchedStartUpNoteIsReplacedByAnOpenedFile)
{
    const struct
    {
        const char *name;
        std::function<void(LumaDocumentController &, MyDocument &initial)> before;
        bool initialStays;
        size_t notesAfter;
    } cases[] = {
        {"untouched", [](auto &, MyDocument &) {}, false, 1},
        {"edited",
         [](auto &, MyDocument &initial) { initial.updateChangeCount(Document::ChangeKind::Done); },
         true, 2},
        {"recording, not yet marked edited",
         [](auto &, MyDocument &initial) { initial.recording = true; }, true, 2},
        {"a second document was added first",
         [](LumaDocumentController &c, MyDocument &) { c.openUntitledDocumentAndDisplay(false); },
         true, 3},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh controller, so no earlier row's notes are counted. The factory
        // gives every note a FakeDocumentWindow so it can be displayed.
        controller = std::make_unique<LumaDocumentController>([](MyDocument &note) {
            note.addWindowController(std::make_unique<FakeDocumentWindow>(note.textStorage()));
        });
        // The round number makes every row's file distinct, so no row opens a note that is already
        // open.
        const QString saved = savedNote(QStringLiteral("saved-%1.lumaquill").arg(++round));
        MyDocument *initial = controller->openUntitledDocumentAndDisplay(true);
        ASSERT_NE(initial, nullptr);
        c.before(*controller, *initial);
        ASSERT_NE(open(saved), nullptr);
        const std::vector<MyDocument *> notes = controller->notes();
        EXPECT_EQ(notes.size(), c.notesAfter);
        EXPECT_EQ(std::find(notes.begin(), notes.end(), initial) != notes.end(), c.initialStays);
        // A recording note refuses to close (see ARecordingNoteRefusesToCloseAndToQuit). The flag
        // is cleared so the next row can replace the controller.
        if (c.initialStays)
            initial->recording = false;
        // Later openings close nothing.
        const size_t before = controller->notes().size();
        // Reusing the round number keeps this file name apart from the earlier rows' "later"
        // files.
        ASSERT_NE(open(savedNote(QStringLiteral("later-%1.lumaquill").arg(round))), nullptr);
        EXPECT_EQ(controller->notes().size(), before + 1);
    }
}

// The steps build on each other. "[*]" is Qt's placeholder for the modified mark, and its
// visibility follows isWindowModified. Saving as Talk.lumaquill names the window without the
// extension and clears the modified flag.
TEST_F(DocumentControllerTest, TheWindowTitleNamesTheNoteAndMarksChanges)
{
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    QMainWindow *window = fakeWindow(*note).window();
    const QString path = folder.filePath(QStringLiteral("Talk.lumaquill"));
    const struct
    {
        const char *name;
        std::function<void()> step;
        QString title;
        bool modified;
    } cases[] = {
        {"untitled", [] {}, QStringLiteral("Untitled[*]"), false},
        {"edited", [&] { note->updateChangeCount(Document::ChangeKind::Done); },
         QStringLiteral("Untitled[*]"), true},
        {"saved", [&] { ASSERT_TRUE(note->saveToUrl(path, SaveOperation::SaveAs, nullptr)); },
         QStringLiteral("Talk[*]"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(window->isWindowModified(), c.modified);
    }
}

TEST_F(DocumentControllerTest, ASecondUntitledNoteNeverReplacesTheFirst)
{
    MyDocument *first = controller->openUntitledDocumentAndDisplay(true);
    MyDocument *second = controller->openUntitledDocumentAndDisplay(true);
    EXPECT_EQ(controller->notes(), (std::vector<MyDocument *>{first, second}));
}

TEST_F(DocumentControllerTest, NewWindowsCascadeAndANoteKeepsItsStoredPlace)
{
    // This is the outer frame, title bar included, which is what cascading is measured against.
    const auto frameOf = [](const MyDocument *note) {
        return note->windowController()->outlets().window->frameGeometry();
    };
    const auto nextStep = [](const QRect &frame, const QMainWindow *window) {
        // The title bar height is the gap between the frame's top and the client area's top. For
        // example, with a 30-pixel bar and a first frame at (100,100), the next window is expected
        // at (130,130).
        const int titleBar = window->geometry().top() - frame.top();
        return frame.topLeft() + QPoint(titleBar, titleBar);
    };
    MyDocument *first = controller->openUntitledDocumentAndDisplay(true);
    const QRect firstFrame = frameOf(first);
    MyDocument *second = controller->openUntitledDocumentAndDisplay(true);
    const QRect secondFrame = frameOf(second);
    EXPECT_EQ(secondFrame.topLeft(),
              nextStep(firstFrame, first->windowController()->outlets().window));
    EXPECT_TRUE(first->windowController()->outlets().window->screen()->availableGeometry().contains(
        secondFrame));

    // Saved from a window placed elsewhere, a note opens where it was.
    const QString path = folder.filePath(QStringLiteral("Placed.lumaquill"));
    {
        // This document is not held by the controller. Saving it records its window's place, and
        // the scope destroys it before the same path is opened through the controller.
        const std::unique_ptr<MyDocument> placed = MyDocument::create();
        placed->addWindowController(std::make_unique<FakeDocumentWindow>(placed->textStorage()));
        QMainWindow *window = placed->windowController()->outlets().window;
        window->move(secondFrame.topLeft() + QPoint(60, 10));
        window->show();
        ASSERT_TRUE(placed->saveToUrl(path, SaveOperation::SaveAs, nullptr));
    }
    // This is the moved position from above: second frame's top-left plus (60,10).
    const QPoint stored = secondFrame.topLeft() + QPoint(60, 10);
    const auto *third = qobject_cast<MyDocument *>(open(path));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(frameOf(third).topLeft(), stored);
}

// The search for "sun" ignores case and selects "Sun" at offset 17, length 3. The completion sets
// the selection to {0,0}, so finding {17,3} afterwards shows the search ran after the completion.
// The second round reopens the same note, reports it as already open and leaves one note.
TEST_F(DocumentControllerTest, TheSearchRunsAfterTheCallersCompletionAlsoInAnOpenNote)
{
    const QString path = savedNote(QStringLiteral("search.lumaquill"),
                                   QStringLiteral("The moon and the Sun and the MOON"));
    for (const char *round : {"opened now", "already open"}) {
        SCOPED_TRACE(round);
        TextRange atCompletion{-1, -1};
        MyDocument *note = nullptr;
        bool wasOpen = false;
        controller->openDocument(
            path, true,
            [&](Document *document, bool alreadyOpen, const Error &) {
                note = qobject_cast<MyDocument *>(document);
                ASSERT_NE(note, nullptr);
                note->textView()->setSelectedRange(TextRange{0, 0});
                atCompletion = note->textView()->selectedRange();
                wasOpen = alreadyOpen;
            },
            QStringLiteral("sun"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(wasOpen, std::string(round) == "already open");
        EXPECT_EQ(atCompletion, (TextRange{0, 0}));
        EXPECT_EQ(note->textView()->selectedRange(), (TextRange{17, 3}));
    }
    EXPECT_EQ(controller->notes().size(), 1u);
}

TEST_F(DocumentControllerTest, FoldersOpenAsNotesAndOtherFilesAreRefused)
{
    const QString plainFolder = folder.filePath(QStringLiteral("plain folder"));
    ASSERT_TRUE(QDir().mkpath(plainFolder));
    const QString text = folder.filePath(QStringLiteral("list.txt"));
    // Opening for writing creates an empty file; its kind, not its content, gets it refused.
    QFile(text).open(QIODevice::WriteOnly);
    // Files that do not exist are named by their full path in the message; existing ones only by
    // their file name.
    const QString gone = folder.filePath(QStringLiteral("gone"));
    const struct
    {
        QString path;
        QString told;
    } cases[] = {
        {plainFolder, u"“plain folder” is not a note that Luma Quill can open."_s},
        {text,
         u"“list.txt” cannot be opened because Luma Quill does not open files of this kind."_s},
        {gone + u".lumaquill"_s,
         u"“%1.lumaquill” cannot be opened because it does not exist."_s.arg(gone)},
        {gone + u".pdf"_s, u"“%1.pdf” cannot be opened because it does not exist."_s.arg(gone)},
    };
    // A note that fails to open leaves no temporary folder behind.
    const auto cacheEntries = [] {
        // Entries in the app cache folder are counted before and after, so a failed open that
        // leaves a folder behind changes the count.
        return QDir(*appCachePath(), {}, QDir::NoSort, QDir::AllEntries | QDir::NoDotAndDotDot)
            .count();
    };
    const uint entriesBefore = cacheEntries();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Error error;
        EXPECT_EQ(open(c.path, {}, &error), nullptr);
        // Every refusal, whatever its cause, reports error code -4.
        EXPECT_EQ(error.code(), -4);
        EXPECT_EQ(error.localizedDescription(), c.told);
    }
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_EQ(cacheEntries(), entriesBefore);
}

// Closing all notes, closing one note, and closing its window each return false. Each shows
// exactly one alert and keeps both notes. Once recording stops, closing all succeeds.
TEST_F(DocumentControllerTest, ARecordingNoteRefusesToCloseAndToQuit)
{
    MyDocument *first = controller->openUntitledDocumentAndDisplay(true);
    MyDocument *second = controller->openUntitledDocumentAndDisplay(true);
    second->recording = true;
    const std::function<bool()> attempts[] = {
        [&] { return controller->closeAllDocuments(); },
        [&] { return controller->performClose(second); },
        [&] { return fakeWindow(*second).window()->close(); },
    };
    for (const auto &attempt : attempts) {
        const int shown = alerts.count();
        EXPECT_FALSE(attempt());
        // The predicate never holds, so this just runs the event loop for 20 ms. That lets an
        // alert posted through the loop appear before it is counted.
        runEventLoopUntil([] { return false; }, std::chrono::milliseconds(20));
        ASSERT_EQ(alerts.count(), shown + 1);
        EXPECT_EQ(alerts.last().request.messageText,
                  QStringLiteral("I'm sorry, but you cannot close a Luma Quill document while it "
                                 "is recording."));
        EXPECT_EQ(alerts.last().request.informativeText,
                  QStringLiteral("If you want to close this document, you need to stop recording "
                                 "first."));
        EXPECT_EQ(controller->notes(), (std::vector<MyDocument *>{first, second}));
    }
    second->recording = false;
    EXPECT_TRUE(controller->closeAllDocuments());
    EXPECT_TRUE(controller->documents().empty());
}

// The answer 2 cancels and 1 discards, as the row names say. The cancel row must come first: after
// the discard row the note is gone.
TEST_F(DocumentControllerTest, ClosingAnEditedUntitledWindowAsksAndTheLastOneEndsTheProgram)
{
    const struct
    {
        const char *name;
        int answer;
        bool closes;
    } cases[] = {{"cancel", 2, false}, {"don't save", 1, true}};
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    // The text and the change count make the untitled note edited, so closing it has to ask.
    note->textStorage().replaceCharacters(TextRange{0, 0}, QStringLiteral("kept"));
    note->updateChangeCount(Document::ChangeKind::Done);
    QSignalSpy lastClosed(controller.get(), &LumaDocumentController::lastNoteClosed);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int shown = alerts.count();
        alerts.addResponse(c.answer);
        fakeWindow(*note).window()->close();
        // In the cancel row the signal never comes, so this waits the full 300 ms before checking.
        runEventLoopUntil([&] { return !lastClosed.isEmpty(); }, std::chrono::milliseconds(300));
        EXPECT_EQ(alerts.count(), shown + 1);
        EXPECT_EQ(lastClosed.count(), c.closes ? 1 : 0);
        EXPECT_EQ(controller->documents().empty(), c.closes);
    }
}

} // namespace
} // namespace lq::test
