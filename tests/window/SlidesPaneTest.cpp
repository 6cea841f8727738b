/*
 * Tests the document window's slides pane through the PanesTest fixture: turning slides, undoing
 * turns, alerts for unreadable slides, sorting added files, and turns requested by the user, by
 * playback or from another thread. Shown captures what the pane displays, so one comparison checks
 * the slide number, the total label, both buttons and the mini view page together. Each test loads
 * generated PDFs with makeSlides and reads the recorded command calls and alerts.
 * ReenteringAlertPresenter replaces the current alert presenter for its lifetime and asks for a
 * turn from inside the modal alert.
 */
#include "PanesFixture.h"
#include "model/WrenRecording.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/ImageButton.h"
#include "support/FakeUiServices.h"
#include "window/PDFMiniView.h"
#include "window/SidebarSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

namespace {

using namespace Qt::StringLiterals;
using lq::test::PanesTest;

// What the pane shows: the slide, the total field, and which buttons are enabled.
struct Shown
{
    // The controller's slide number, counted from 1 in these tests, with 0 when no slide is shown.
    uint32_t slide;
    QString total;
    bool previous;
    bool next;
    // The mini view's page is counted from 0, so slide 2 shows as page 1.
    int miniViewPage;

    bool operator==(const Shown &) const = default;
};

// GoogleTest finds this overload to print a Shown in failure messages instead of raw bytes.
void PrintTo(const Shown &s, std::ostream *os)
{
    *os << s.slide << " \"" << s.total.toStdString() << "\" prev " << s.previous << " next "
        << s.next << " page " << s.miniViewPage;
}

class SlidesPaneTest : public PanesTest
{
protected:
    Shown shown() const
    {
        return {controller->slideNum(), window().totalSlidesField->text(),
                window().prevSlideButton->isEnabled(), window().nextSlideButton->isEnabled(),
                window().slidesPDFMiniView->currentPage()};
    }

    lq::UndoManager &undo() const { return *document->undoManager(); }

    // Closes the undo group of this event-loop pass, as the next pass would.
    void endPass() const
    {
        // The predicate is never true, so the loop runs for 5 ms. The undo test relies on this so
        // that turns 1, 2 and 3 are undone one at a time.
        lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(5));
    }
};

TEST_F(SlidesPaneTest, TurnsShowTheSlideAndRefusedTurnsChangeNothing)
{
    controller->setSlidesPath(makeSlides(3));
    // With three slides and slide 2 already shown, asking for 2 again, 0 or 4 returns false and
    // leaves everything as it was. Slide 3 disables Next and slide 1 disables Previous.
    const struct
    {
        uint32_t asked;
        bool answer;
        Shown after;
    } steps[] = {
        {2, true, {2, u"Slide 2 of 3"_s, true, true, 1}},
        {2, false, {2, u"Slide 2 of 3"_s, true, true, 1}},
        {0, false, {2, u"Slide 2 of 3"_s, true, true, 1}},
        {4, false, {2, u"Slide 2 of 3"_s, true, true, 1}},
        {3, true, {3, u"Slide 3 of 3"_s, true, false, 2}},
        {1, true, {1, u"Slide 1 of 3"_s, false, true, 0}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.asked);
        EXPECT_EQ(controller->showSlide(step.asked), step.answer);
        EXPECT_EQ(shown(), step.after);
    }
    // The slides window's view is at page 0 here, which matches the last step's slide 1.
    EXPECT_FALSE(window().slidesPDFMiniView->isHidden());
    EXPECT_EQ(controller->slidesPDFView().currentPage(), 0);
}

TEST_F(SlidesPaneTest, TurnsUndoAndRedoAndRefusedTurnsLeaveNoStep)
{
    controller->setSlidesPath(makeSlides(3));
    for (const uint32_t slide : {1u, 2u, 3u}) {
        controller->showSlide(slide);
        endPass();
    }
    // The change count is cleared so that the edited flag checked below reflects only the refused
    // turns that follow.
    document->updateChangeCount(lq::Document::ChangeKind::Cleared);
    // Out of range, or already shown: no step, the note not edited.
    for (const uint32_t refused : {0u, 3u, 4u, 0xFFFFFFFFu}) {
        controller->showSlide(refused);
        endPass();
    }
    EXPECT_FALSE(document->isDocumentEdited());
    // The undo title still names the last real turn, so refused turns added no step of their own.
    EXPECT_EQ(undo().undoMenuItemTitle(), u"Undo Change Slide"_s);
    // Starting at slide 3: undo gives 2, undo gives 1, redo gives 2, redo gives 3, after which
    // nothing is left to redo.
    const struct
    {
        const char *step;
        bool isUndo;
        uint32_t slide;
    } steps[] = {{"undo", true, 2}, {"undo", true, 1}, {"redo", false, 2}, {"redo", false, 3}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.isUndo ? undo().undo() : undo().redo();
        endPass();
        EXPECT_EQ(controller->slideNum(), s.slide);
    }
    EXPECT_FALSE(undo().canRedo());
}

// A turn from gotoSlide with false still changes the slide but must leave no undo step.
TEST_F(SlidesPaneTest, PlaybackTurnsCannotBeUndone)
{
    controller->setSlidesPath(makeSlides(3));
    controller->gotoSlide(2, false);
    endPass();
    EXPECT_EQ(controller->slideNum(), 2u);
    EXPECT_FALSE(undo().canUndo());
}

// Shows the alert and, while it is up, asks for another turn, as a timer firing in the alert's
// event loop would.
class ReenteringAlertPresenter : public lq::AlertPresenter
{
public:
    // setCurrent returns the presenter it replaces, and the destructor puts it back, so the
    // replacement lasts exactly one loop pass of the test.
    explicit ReenteringAlertPresenter(RecordingController &controller)
        : m_controller(controller), m_previous(AlertPresenter::setCurrent(this))
    {}
    ~ReenteringAlertPresenter() override { AlertPresenter::setCurrent(m_previous); }

    // Records the request, then asks for slide 3 while the alert is still running, and answers
    // with a default response.
    lq::AlertResponse runModal(const lq::AlertRequest &request) override
    {
        shown.append(request);
        m_controller.showSlide(3, false);
        return {};
    }
    void beginSheet(const lq::AlertRequest &, QWidget *,
                    std::function<void(const lq::AlertResponse &)>) override
    {}

    QList<lq::AlertRequest> shown;

private:
    RecordingController &m_controller;
    lq::AlertPresenter *m_previous;
};

// One file is never created and the other has only a PDF header, so both fail to load.
TEST_F(SlidesPaneTest, UnreadableSlidesAlertOncePerAttemptAndNeverTwiceAtOnce)
{
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {{"missing", temp.filePath(u"gone.pdf"_s)},
                 {"corrupt", makeFile(u"broken.pdf"_s, "%PDF-1.4 nothing else")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReenteringAlertPresenter presenter(*controller);
        controller->setSlidesPath(c.path);
        EXPECT_FALSE(controller->showSlide(2));
        EXPECT_FALSE(controller->showSlide(2));
        // Exactly two alerts means one per showSlide call and none from the nested turn requested
        // inside runModal.
        ASSERT_EQ(presenter.shown.size(), 2);
        EXPECT_EQ(presenter.shown[0].messageText, u"Error initializing slides."_s);
        EXPECT_EQ(presenter.shown[0].informativeText,
                  u"The slides are missing or corrupt. Please re-add the slides if you still have "
                  "the original."_s);
        EXPECT_EQ(presenter.shown[0].buttons, QStringList{u"OK"_s});
        // After the failure no slide is shown and the total label stays hidden.
        EXPECT_EQ(controller->slideNum(), 0u);
        EXPECT_TRUE(window().totalSlidesField->isHidden());
    }
}

// The capitalised name is routed to slides too, so the extension is matched without regard to
// case. A text file is neither slides nor media and produces no call and no alert.
TEST_F(SlidesPaneTest, AddedFilesGoToSlidesOrMediaByKind)
{
    const QString pdf = makeSlides(2, u"talk.pdf"_s);
    const QString movie = makeFile(u"clip.mov"_s);
    const QString shouted = makeFile(u"TALK.PDF"_s);
    const struct
    {
        const char *name;
        QString path;
        QStringList calls;
    } cases[] = {
        {"slides", pdf, {u"addSlides:"_s + pdf}},
        {"media", movie, {u"importMediaFromFile:"_s + movie}},
        {"text", makeFile(u"notes.txt"_s), {}},
        {"slides named in capitals", shouted, {u"addSlides:"_s + shouted}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        commands.calls.clear();
        controller->addPath(c.path);
        EXPECT_EQ(commands.calls, c.calls);
    }
    EXPECT_EQ(alerts.count(), 0);
}

// addResponse queues the index of the button the alert will answer with: 0 is OK and opens
// nothing, while 1 is Help and opens one help page.
TEST_F(SlidesPaneTest, SlidesThatAreNoPdfAreRefusedWithHelp)
{
    lq::test::RecordingHelpBook help;
    const struct
    {
        const char *name;
        int button;
        QStringList pages;
    } cases[] = {{"OK", 0, {}}, {"Help", 1, {u"recordingslides.html"_s}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        help.pages.clear();
        alerts.addResponse(c.button);
        controller->addSlides(makeFile(u"talk.key"_s));
        EXPECT_EQ(alerts.last().request.messageText,
                  u"I'm sorry, but Luma Quill can only import PDF slides."_s);
        EXPECT_EQ(alerts.last().request.informativeText,
                  u"For information on importing slides that are not already in the PDF "
                  "format, click Help below."_s);
        EXPECT_EQ(alerts.last().request.buttons, (QStringList{u"OK"_s, u"Help"_s}));
        EXPECT_EQ(help.pages, c.pages);
        EXPECT_TRUE(commands.calls.isEmpty());
    }
}

// Five slides, starting at slide 1, with each action building on the slide left by the one before.
// Only user turns that change the slide record one gotoSlide call. A repeated slide, out-of-range
// or non-numeric typing, Previous at slide 1 and a playback turn record nothing. The field is
// emptied after every case.
TEST_F(SlidesPaneTest, UserTurnsTellTheNoteOnceAndBadNumbersAreRefused)
{
    controller->setSlidesPath(makeSlides(5));
    controller->showSlide(1);
    window().show();
    const auto typeInField = [this](const QString &text) {
        QTest::keyClicks(window().slideNumField, text);
        QTest::keyClick(window().slideNumField, Qt::Key_Return);
    };
    const struct
    {
        const char *name;
        std::function<void()> act;
        uint32_t slide;
        QStringList calls;
    } cases[] = {
        {"next button",
         [this] { QTest::mouseClick(window().nextSlideButton, Qt::LeftButton); },
         2,
         {u"gotoSlide:2"_s}},
        {"previous button",
         [this] { QTest::mouseClick(window().prevSlideButton, Qt::LeftButton); },
         1,
         {u"gotoSlide:1"_s}},
        {"previous at the first slide", [this] { controller->prevSlideButtonPressed(); }, 1, {}},
        {"field", [&] { typeInField(u"4"_s); }, 4, {u"gotoSlide:4"_s}},
        {"field, same slide", [&] { typeInField(u"4"_s); }, 4, {}},
        {"field, negative", [&] { typeInField(u"-3"_s); }, 4, {}},
        {"field, zero", [&] { typeInField(u"0"_s); }, 4, {}},
        {"field, beyond the last", [&] { typeInField(u"6"_s); }, 4, {}},
        {"field, not a number", [&] { typeInField(u"five"_s); }, 4, {}},
        {"the wheel on the mini view",
         [this] {
             // An angle delta of -120 is one downward wheel notch, which moves from slide 4 to
             // slide 5.
             QWheelEvent notch(QPointF(9, 9), QPointF(9, 9), {}, QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(window().slidesPDFMiniView, &notch);
         },
         5,
         {u"gotoSlide:5"_s}},
        {"paging the slides window's view",
         [this] { controller->slidesPDFView().turnToPage(3); },
         4,
         {u"gotoSlide:4"_s}},
        {"turn from playback", [this] { controller->gotoSlide(2, false); }, 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        commands.calls.clear();
        c.act();
        EXPECT_EQ(controller->slideNum(), c.slide);
        EXPECT_EQ(commands.calls, c.calls);
        EXPECT_TRUE(window().slideNumField->text().isEmpty());
    }
}

// Before removal a slide is shown and the field holds text, so each check below shows a cleared
// value rather than one that was never set.
TEST_F(SlidesPaneTest, RemovingTheSlidesEmptiesThePane)
{
    controller->setSlidesPath(makeSlides(3));
    controller->showSlide(2);
    window().slideNumField->setText(u"3"_s);
    controller->removeSlidesFile();
    EXPECT_EQ(controller->slideNum(), 0u);
    EXPECT_TRUE(controller->slidesPath().isEmpty());
    EXPECT_TRUE(window().slideNumField->text().isEmpty());
    EXPECT_TRUE(window().totalSlidesField->isHidden());
    EXPECT_FALSE(window().prevSlideButton->isEnabled());
    EXPECT_FALSE(window().nextSlideButton->isEnabled());
    EXPECT_TRUE(window().slidesPDFMiniView->isHidden());
    EXPECT_EQ(window().slidesPDFMiniView->document(), nullptr);
    EXPECT_EQ(controller->slidesPDFView().document(), nullptr);
    EXPECT_FALSE(controller->showSlide(1));
}

// The thread has finished but the slide is still 0, because the turn only takes effect when the
// GUI thread's event loop runs.
TEST_F(SlidesPaneTest, TurnsAskedFromAnotherThreadAreMadeOnTheGuiThread)
{
    controller->setSlidesPath(makeSlides(3));
    std::unique_ptr<QThread> player(QThread::create([this] { controller->gotoSlide(3, false); }));
    player->start();
    player->wait();
    EXPECT_EQ(controller->slideNum(), 0u);
    EXPECT_TRUE(lq::runEventLoopUntil([this] { return controller->slideNum() == 3; },
                                      std::chrono::seconds(5)));
}

// Storing an empty QVariant removes the key, which gives the "absent" case. Only an explicit false
// keeps the section shut when the box is ticked. setVideoState(0) at the end of each case unticks
// the box for the next one.
TEST_F(SlidesPaneTest, TickingABoxOpensItsSectionUnlessTheDefaultSaysNo)
{
    const struct
    {
        const char *name;
        std::optional<bool> autoExpand;
        bool opens;
    } cases[] = {{"absent", std::nullopt, true}, {"YES", true, true}, {"NO", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(u"autoExpandVideo"_s, QVariant());
        if (c.autoExpand)
            defaults->setBool(u"autoExpandVideo"_s, *c.autoExpand);
        window().videoSectionView->setExpanded(false);
        controller->setVideoState(1);
        EXPECT_EQ(window().videoSectionView->expanded(), c.opens);
        controller->setVideoState(0);
    }
}

} // namespace
