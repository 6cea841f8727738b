/*
 * Checks adding slides through the note's media-command interface, as a window pane would. It
 * covers four things: how the answer to the replace, append or insert question decides where the
 * new pages go, that no question is asked when the note has no slides, that a failed add shows an
 * alert with the file's path and keeps the old slides, and that adding and removing are separate
 * undo steps. The fixture writes two readable PDFs with distinct page sizes and one damaged PDF
 * into a temporary folder. A scripted alert presenter records every alert and answers each with
 * the next queued button.
 */
#include "document/EditingTestSupport.h"
#include "document/NoteMediaCommands.h"
#include "platform/pdf/PdfTestFiles.h"
#include "support/LogCapture.h"
#include "support/ScriptedAlertPresenter.h"

#include <QApplication>

namespace {

using lq::test::EditingTest;
using lq::test::pageSizesOf;
using lq::test::writeContents;
using lq::test::writePdf;
using namespace Qt::StringLiterals;

// Every page size differs, so the page order read back shows which set came first.
const QList<QSize> kOldPages{{300, 200}, {310, 200}};
const QList<QSize> kNewPages{{400, 500}, {410, 500}, {420, 500}};

class SlidesCommandTest : public EditingTest
{
protected:
    SlidesCommandTest()
    {
        EXPECT_TRUE(writePdf(sources.filePath(u"old.pdf"_s), kOldPages));
        EXPECT_TRUE(writePdf(sources.filePath(u"new.pdf"_s), kNewPages));
        // A PDF header followed by an unfinished object, so the slides reader cannot take it as a
        // PDF.
        EXPECT_TRUE(writeContents(sources.filePath(u"damaged.pdf"_s), "%PDF-1.4\n1 0 obj <<"));
    }

    QString source(const QString &name) const { return sources.filePath(name); }
    // The window's panes reach the note through this interface.
    NoteMediaCommands &pane() const { return *document; }

    QTemporaryDir sources;
    // Answers questions in the order their responses were queued; its count lets a test tell how
    // many alerts a call showed.
    lq::test::ScriptedAlertPresenter alerts;
    lq::test::LogCapture log;
};

TEST_F(SlidesCommandTest, TheAnswerToTheQuestionDecidesWhereTheNewPagesGo)
{
    struct Case
    {
        bool withSlides;
        int button;
        QList<QSize> pages;
    };
    // A button of -1 queues no answer, because a note without slides is never asked. Otherwise
    // button 0 keeps only the new pages, 1 gives old then new, and 2 gives new then old.
    const Case cases[] = {
        {false, -1, kNewPages},
        {true, 0, kNewPages},             // Replace
        {true, 1, kOldPages + kNewPages}, // Append
        {true, 2, kNewPages + kOldPages}, // Insert
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.withSlides << " " << c.button);
        open(u"abc"_s);
        if (c.withSlides) {
            ASSERT_TRUE(recording().addSlides(source(u"old.pdf"_s)));
        }
        // Taken before the add, so the check below counts only alerts this add showed.
        const int shownBefore = alerts.count();
        if (c.button >= 0)
            alerts.addResponse(c.button);

        pane().addSlides(source(u"new.pdf"_s));

        EXPECT_EQ(pageSizesOf(recording().slides().path()), c.pages);
        // One alert, the question, when slides were already there; none when there were none.
        ASSERT_EQ(alerts.count(), shownBefore + (c.withSlides ? 1 : 0));
        if (c.withSlides) {
            const lq::AlertRequest &question = alerts.last().request;
            EXPECT_EQ(question.messageText,
                      u"Would you like to replace the current slides, append to the end of them, "
                      "or insert the new slides at the beginning?"_s);
            EXPECT_TRUE(question.informativeText.isEmpty());
            EXPECT_EQ(question.buttons, QStringList({u"Replace"_s, u"Append"_s, u"Insert"_s}));
        }
    }
}

TEST_F(SlidesCommandTest, AFailedAddIsToldWithThePathAndKeepsTheSlides)
{
    open(u"abc"_s);
    ASSERT_TRUE(recording().addSlides(source(u"old.pdf"_s)));
    const QString path = source(u"damaged.pdf"_s);

    pane().addSlides(path);

    // The old page sizes are still there, so the damaged file left the existing slides in place.
    EXPECT_EQ(pageSizesOf(recording().slides().path()), kOldPages);
    const lq::AlertRequest &failure = alerts.last().request;
    EXPECT_EQ(failure.messageText, u"Error adding slides file %1."_s.arg(path));
    EXPECT_EQ(failure.informativeText,
              u"Please make sure a PDF viewer can display the file through the file manager, "
              "restart Luma Quill, and try again. Also, remember that only valid PDF files may "
              "be added."_s);
    EXPECT_EQ(failure.buttons, QStringList{u"OK"_s});
}

TEST_F(SlidesCommandTest, AddingFromThePaneIsOneUndoStepAndRemovingIsAnother)
{
    open(u"abc"_s);
    lq::UndoManager &undo = *document->undoManager();

    pane().addSlides(source(u"new.pdf"_s));
    // Lets queued events run before the slides and the undo title are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recording().hasSlides());
    // The note had no slides, so no question was asked.
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(undo.undoMenuItemTitle(), u"Undo Add Slides"_s);

    document->removeSlides();
    QCoreApplication::processEvents();
    EXPECT_FALSE(recording().hasSlides());
    EXPECT_EQ(undo.undoMenuItemTitle(), u"Undo Remove Slides"_s);

    // The first undo reverses the removal and brings back the pages of new.pdf; the second
    // reverses the add.
    undo.undo();
    EXPECT_EQ(pageSizesOf(recording().slides().path()), kNewPages);
    undo.undo();
    EXPECT_FALSE(recording().hasSlides());
}

} // namespace
