// Finding text in the slides of a note: counts, the buttons, wrapping, Go, the keys that hand
// back to the note, and following the note through changed slides and closing.
#include "document/MyDocument.h"
#include "document/WrenTextView.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/pdf/PdfTestFiles.h"
#include "platform/ui/MainMenu.h"
#include "support/FakeCaptureDevices.h"
#include "support/FakeEngineFactory.h"
#include "support/FakeNoteMediaCommands.h"
#include "support/FakeUpdater.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TestUserDefaults.h"
#include "window/FindSlidesController.h"
#include "window/NoteWindowFixture.h"
#include "window/PDFMiniView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>

#include <functional>
#include <thread>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The fixture has fake devices, engines and alerts, and a main menu of its own. It keeps notes in
// windows and one find window, whose current note is whatever `current` points to.
class FindSlidesTest : public testing::Test
{
protected:
    // The fixture's menu becomes current here, and the destructor puts the previous one back.
    FindSlidesTest() { previousMenu = lq::MainMenu::setCurrent(&mainMenu); }
    ~FindSlidesTest() override
    {
        // The find window goes first, while the notes it may still name exist, then the notes.
        // Waiting for the global thread pool afterwards keeps queued work from outliving the
        // fixture.
        find.reset();
        notes.clear();
        QThreadPool::globalInstance()->waitForDone();
        lq::MainMenu::setCurrent(previousMenu);
    }

    // A note in its window with slides whose pages show texts.
    MyDocument &noteWithSlides(const QStringList &texts)
    {
        // The vector keeps each note's window alive, so notes.back() is always the note just made.
        notes.push_back(std::make_unique<lq::test::NoteWindowFixture>(preferences));
        MyDocument &note = *notes.back()->document;
        // With no texts the note gets no slides at all.
        if (!texts.isEmpty()) {
            // The count of notes names the file, so the third note writes slides-3.pdf and no two
            // notes share a PDF.
            const QString pdf = temp.filePath(u"slides-%1.pdf"_s.arg(notes.size()));
            EXPECT_TRUE(
                lq::test::writePdf(pdf, QList<QSize>(texts.size(), QSize(400, 300)), texts));
            note.addSlides(pdf);
        }
        return note;
    }

    // Types text over the field's text as the user does, and waits for the count.
    void type(const QString &text)
    {
        QLineEdit &field = *find->findTextField;
        // With the text selected, typed keys replace it; an empty text becomes one Backspace that
        // clears the field.
        field.selectAll();
        if (text.isEmpty())
            QTest::keyClick(&field, Qt::Key_Backspace);
        else
            QTest::keyClicks(&field, text);
        // This waits for the count to appear. For an empty text it waits for nothing, since the
        // count stays hidden.
        lq::runEventLoopUntil([&] { return text.isEmpty() || find->foundTextField->isVisible(); },
                              5s);
    }

    lq::test::TestUserDefaults defaults;
    lq::test::FakeCaptureDevices devices;
    lq::test::FakeUpdater updater;
    PrefsController preferences{PrefsController::Services{&devices, &updater}};
    lq::test::FakeEngineFactory engines;
    lq::test::ScriptedAlertPresenter alerts;
    lq::MainMenu mainMenu;
    lq::MainMenu *previousMenu = nullptr;
    QTemporaryDir temp;
    std::vector<std::unique_ptr<lq::test::NoteWindowFixture>> notes;
    // This is what the find controller's callback returns; it stays null until a test sets it.
    MyDocument *current = nullptr;
    std::unique_ptr<FindSlidesController> find =
        std::make_unique<FindSlidesController>([this] { return current; });
};

// "alpha" matches all three pages whatever the case, "beta" matches pages 1 and 2, and "intro"
// only page 0.
const QStringList kTalk{u"Alpha intro"_s, u"alpha beta"_s, u"ALPHA beta"_s};

TEST_F(FindSlidesTest, TheCountAndTheButtonsFollowTheTextTyped)
{
    MyDocument &note = noteWithSlides(kTalk);
    find->showWindow(&note);
    // Each case types over the one before. The page is the first match's page, counted from 0, so
    // "beta" shows page 1. Next and Previous need more than one match: "intro" enables Go alone.
    // "gamma" shows a count of 0 but no slide.
    const struct
    {
        const char *text;
        const char *count; // null: hidden
        bool go;
        bool stepping;
        int page; // -1: no slide shown
    } cases[] = {
        {"intro", "1 occurrence found", true, false, 0},
        {"beta", "2 occurrences found", true, true, 1},
        {"alpha", "3 occurrences found", true, true, 0},
        {"gamma", "0 occurrences found", false, false, -1},
        {"", nullptr, false, false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        type(QString::fromUtf8(c.text));
        EXPECT_EQ(find->foundTextField->isVisible(), c.count != nullptr);
        if (c.count) {
            EXPECT_EQ(find->foundTextField->text(), QString::fromUtf8(c.count));
        }
        EXPECT_EQ(find->goButton->isEnabled(), c.go);
        EXPECT_EQ(find->nextButton->isEnabled(), c.stepping);
        EXPECT_EQ(find->prevButton->isEnabled(), c.stepping);
        EXPECT_EQ(find->slidesView->document() != nullptr, c.page >= 0);
        if (c.page >= 0) {
            EXPECT_EQ(find->slidesView->currentPage(), c.page);
            EXPECT_EQ(find->slidesView->highlight().page, c.page);
            EXPECT_FALSE(find->slidesView->highlight().bounds.isEmpty());
        }
    }
    // The picture is saved beside the test program only once the page is ready, so it does not
    // come out blank.
    type(u"alpha"_s);
    find->resize(420, 380);
    ASSERT_TRUE(lq::runEventLoopUntil([&] { return find->slidesView->pageReady(); }, 5s));
    EXPECT_TRUE(
        find->grab().save(QCoreApplication::applicationDirPath() + u"/find-in-slides.png"_s));
}

TEST_F(FindSlidesTest, NextAndPreviousWrapRoundTheSlides)
{
    MyDocument &note = noteWithSlides(kTalk);
    find->showWindow(&note);
    type(u"alpha"_s);
    // From page 0, Next goes to 1, then 2, then wraps to 0. Previous from 0 wraps to 2, then goes
    // to 1.
    const struct
    {
        QPushButton *button;
        int page;
    } steps[] = {{find->nextButton, 1},
                 {find->nextButton, 2},
                 {find->nextButton, 0},
                 {find->prevButton, 2},
                 {find->prevButton, 1}};
    for (const auto &step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        EXPECT_EQ(find->slidesView->currentPage(), step.page);
        EXPECT_EQ(find->slidesView->highlight().page, step.page);
    }
}

TEST_F(FindSlidesTest, GoShowsTheSlideInTheNoteAsTheUsersOwnTurn)
{
    MyDocument &note = noteWithSlides(kTalk);
    lq::test::FakeNoteMediaCommands commands;
    notes.back()->controller->setNoteCommands(&commands);
    find->showWindow(&note);
    type(u"beta"_s);
    // "beta" starts at page 1, and Previous wraps to page 2. The note is then told slide 3, since
    // slides are counted from 1.
    QTest::mouseClick(find->prevButton, Qt::LeftButton);
    QTest::mouseClick(find->goButton, Qt::LeftButton);
    EXPECT_EQ(notes.back()->window().slidesPDFMiniView->currentPage(), 2);
    // Told to the note, which stamps it while recording.
    EXPECT_EQ(commands.calls, QStringList{u"gotoSlide:3"_s});
    // Go goes into the note's undo history as "Change Slide" and closes the find window.
    EXPECT_EQ(note.undoManager()->undoActionName(), u"Change Slide"_s);
    EXPECT_FALSE(find->isVisible());
}

// Each time the window shows, what is typed goes into its find field; however it was left, the
// note has the keyboard again.
TEST_F(FindSlidesTest, ReturnGoesToTheMatchAndEscapeClosesEitherGivingTheNoteTheKeyboard)
{
    MyDocument &note = noteWithSlides(kTalk);
    DocumentWindow &noteWindow = notes.back()->window();
    // With a null widget, QTest sends the key to the widget that has the keyboard, as a user's key
    // press would.
    const auto press = [](Qt::Key key) {
        return [key] { QTest::keyClick(static_cast<QWidget *>(nullptr), key); };
    };
    // The limit of five Tabs keeps this from looping forever if Go never takes the focus.
    const auto goFromTheKeyboard = [&] {
        for (int tabs = 0; tabs < 5 && QApplication::focusWidget() != find->goButton; ++tabs)
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
    };
    // The cases run in order on one note. Escape goes nowhere, so its expected page is the 2 left
    // by the case before it.
    const struct
    {
        const char *name;
        QString text;
        std::function<void()> leave;
        int page;
    } cases[] = {
        // A click on Next leaves the keyboard in the field.
        {"Return after Next", u"beta"_s, press(Qt::Key_Return), 2},
        {"Escape", u"intro"_s, press(Qt::Key_Escape), 2},
        {"Go by Tab and Space", u"alpha"_s, goFromTheKeyboard, 1},
        {"Return after Go", u"beta"_s, press(Qt::Key_Return), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        find->showWindow(&note);
        ASSERT_TRUE(QTest::qWaitForWindowActive(find.get()));
        // Each time the window shows, its find field must have the keyboard.
        EXPECT_EQ(QApplication::focusWidget(), find->findTextField);
        find->findTextField->selectAll();
        // The keys go to whatever has the focus, so the check after this shows they reached the
        // field.
        QTest::keyClicks(static_cast<QWidget *>(nullptr), c.text);
        EXPECT_EQ(find->findTextField->text(), c.text);
        lq::runEventLoopUntil([&] { return find->foundTextField->isVisible(); }, 5s);
        // Next is clicked with the mouse, which leaves the keyboard in the field for the keys that
        // follow.
        QTest::mouseClick(find->nextButton, Qt::LeftButton);
        c.leave();
        EXPECT_FALSE(find->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&noteWindow));
        // However the window was left, the note's text view has the keyboard again.
        EXPECT_EQ(QApplication::focusWidget(), noteWindow.textView);
        EXPECT_EQ(noteWindow.slidesPDFMiniView->currentPage(), c.page);
    }
}

TEST_F(FindSlidesTest, ANoteWithoutSlidesOrWhoseSlidesGoEmptiesTheWindow)
{
    MyDocument &without = noteWithSlides({});
    // The slides file is overwritten with bytes that are no PDF, and slides_changed is posted with
    // the note as its object.
    const auto spoil = [](MyDocument &note) {
        QFile slides(note.recordingObject().slidesFileName());
        ASSERT_TRUE(slides.open(QIODevice::WriteOnly | QIODevice::Truncate));
        slides.write("no longer a PDF");
        slides.close();
        lq::NotificationCenter::defaultCenter().post(u"slides_changed"_s,
                                                     static_cast<const RecordingOwner *>(&note));
    };
    const struct
    {
        const char *name;
        std::function<void(MyDocument &)> act;
        bool keepsNote;
    } cases[] = {
        {"slides removed", [](MyDocument &note) { note.removeSlides(); }, false},
        {"another note without slides", [&](MyDocument &) { find->showWindow(&without); }, false},
        {"slides no longer readable", spoil, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes a fresh note with slides. Earlier notes stay alive until the fixture
        // ends.
        MyDocument &note = noteWithSlides(kTalk);
        find->showWindow(&note);
        type(u"alpha"_s);
        c.act(note);
        // Up to 2 s are allowed, since the view may drop its document only after queued events
        // run.
        lq::runEventLoopUntil([&] { return !find->slidesView->document(); }, 2s);
        EXPECT_EQ(find->currentDoc(), c.keepsNote ? &note : nullptr);
        EXPECT_FALSE(find->foundTextField->isVisible());
        EXPECT_FALSE(find->goButton->isEnabled());
        EXPECT_FALSE(find->nextButton->isEnabled());
        EXPECT_EQ(find->slidesView->document(), nullptr);
    }
}

TEST_F(FindSlidesTest, AClosingNoteIsLetGoAndTheCurrentOneSearched)
{
    const struct
    {
        const char *name;
        bool deleted;   // the note is gone before the queued work runs
        bool nextIsNew; // the controller then names another note; else still the closed one
    } cases[] = {{"posted from a worker, note deleted", true, true},
                 {"closed, still named current", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MyDocument &closing = noteWithSlides(kTalk);
        MyDocument &next = noteWithSlides({u"alpha alpha"_s});
        find->showWindow(&closing);
        type(u"alpha"_s);
        current = c.nextIsNew ? &next : &closing;
        if (c.deleted) {
            // The closing notification comes from another thread, which is joined. The note is
            // then deleted before the event loop runs, so the handling queued for the main thread
            // meets a note that is gone.
            std::thread([&] {
                lq::NotificationCenter::defaultCenter().post(
                    QLatin1String(MyDocument::kDocumentClosingNotification),
                    static_cast<const QObject *>(&closing));
            }).join();
            // The closing note is second from the end because the next note was made after it.
            notes.erase(notes.end() - 2);
        } else {
            closing.close();
        }
        // A closed note that the controller still names must not be taken up again, so nothing is
        // current.
        MyDocument *const expected = c.nextIsNew ? &next : nullptr;
        EXPECT_TRUE(lq::runEventLoopUntil([&] { return find->currentDoc() == expected; }, 2s));
        if (c.nextIsNew) {
            EXPECT_TRUE(
                lq::runEventLoopUntil([&] { return find->foundTextField->isVisible(); }, 5s));
            // The next note has one page holding "alpha" twice, so the count is 2, not the number
            // of pages.
            EXPECT_EQ(find->foundTextField->text(), u"2 occurrences found"_s);
        }
        // Cleared so that no note is named when the next case begins.
        current = nullptr;
    }
}

} // namespace
