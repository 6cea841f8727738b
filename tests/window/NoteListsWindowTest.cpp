// Lists and the highlighter in the program's note window, driven by its buttons and menus.
#include "document/BMColorPicker.h"
#include "document/WrenTextView.h"
#include "platform/foundation/UndoManager.h"
#include "platform/text/TextFont.h"
#include "platform/ui/MainMenu.h"
#include "preferences/PrefsController.h"
#include "support/WidgetPictures.h"
#include "window/DocumentMenus.h"
#include "window/DocumentWindow.h"
#include "window/NoteWindowFixture.h"

#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(NoteListsWindowTest, TheListButtonMenusAndPenMakeListsAndHighlights)
{
    lq::test::FakeNoteServices services;
    PrefsController &preferences = services.preferences;
    lq::MainMenu mainMenu;
    lq::MainMenu *previousMenu = lq::MainMenu::setCurrent(&mainMenu);
    installDocumentMenus(mainMenu);
    const auto item = [&](const char *name) {
        return mainMenu.menuTitled(u"Edit"_s)->findChild<QAction *>(QLatin1String(name));
    };
    {
        lq::test::NoteWindowFixture note(preferences);
        DocumentWindow &window = note.window();
        WrenTextView *view = window.textView;
        view->setFocus();
        for (const QString &line : {u"Groceries"_s, u"milk"_s, u"bread"_s, u"eggs"_s}) {
            QTest::keyClicks(view, line);
            QTest::keyClick(view, Qt::Key_Return);
        }
        QTest::keyClicks(view, u"Call the shop"_s);

        // "Groceries\n" is 10 characters, so {10, 15} covers "milk\nbread\neggs" (4 + 1 + 5 + 1 +
        // 4 = 15); the Alt-click turns these three lines into a numbered list.
        view->setSelectedRange({10, 15});
        QTest::mouseClick(window.listButton, Qt::LeftButton, Qt::AltModifier);
        // Numbering adds "\tN.\t" (4 characters) to each of the three lines, so the last line now
        // starts at 38 and 42 puts the caret inside "Call the shop".
        view->setSelectedRange({42, 0});
        item("toggleList")->trigger();
        // After the bullet is added, "\t2.\t" runs from 19 to 22, so {23, 5} selects "bread"; the
        // check at 25 falls inside that word.
        view->setSelectedRange({23, 5});
        // Judging by the expected background, a click at (5, 5) on the picker highlights the
        // selection in yellow.
        QTest::mouseClick(window.colorPicker, Qt::LeftButton, {}, {5, 5});
        QCoreApplication::processEvents();

        EXPECT_EQ(note.document->textStorage().string().toStdString(),
                  "Groceries\n\t1.\tmilk\n\t2.\tbread\n\t3.\teggs\n\t•\tCall the shop");
        EXPECT_EQ(note.document->textStorage().attributesAt(25).backgroundColor,
                  lq::TextColor::rgb(1, 1, 0));
        // The selection collapses to the end of the highlighted word, 23 + 5 = 28.
        EXPECT_EQ(view->selectedRange(), (lq::TextRange{28, 0}));
        EXPECT_EQ(window.listButton->toolTip(), u"Remove list - Ctrl+L"_s);
        EXPECT_EQ(item("toggleList")->text(), u"Remove List"_s);
        EXPECT_EQ(item("toggleHighlight")->text(), u"Un-highlight Selection"_s);

        // While the note is not editable, the list button shows its inactive image.
        note.document->setEditable(false);
        EXPECT_EQ(window.listButton->property("imageName").toString(), u"LUMAlist_no-inactive"_s);
        note.document->setEditable(true);
        // Offset 0 lies in "Groceries", which is not in a list, so the tooltip and menu switch
        // back to offering to start a list.
        view->setSelectedRange({0, 0});
        QCoreApplication::processEvents();
        EXPECT_EQ(window.listButton->toolTip(),
                  u"Start a list - Ctrl+L\n(Alt-click for a numbered list)"_s);
        EXPECT_EQ(item("toggleNumberedList")->text(), u"Quick Numbered List"_s);
        view->setSelectedRange({28, 0});

        // The picture is saved next to the test binary for inspection; more than 8 colours shows
        // that the window was actually painted.
        const QImage shot = lq::test::picture(window, 1.0);
        shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(u"NoteWindowLists.png"_s));
        EXPECT_GT(lq::test::colourCount(shot), 8);
    }
    // The inner block has already destroyed the note window, so the previous menu becomes current
    // only after nothing uses the test menu any more.
    lq::MainMenu::setCurrent(previousMenu);
}

// A list started first in an empty note keeps the note's font for all that is typed, in the
// window and in the note read back from its file.
TEST(NoteListsWindowTest, AListStartedInAnEmptyNoteKeepsTheNotesFont)
{
    lq::test::FakeNoteServices services;
    // An explicit family and size make a fall-back to another font easy to detect, both on screen
    // and in the stored attributes.
    const QFont noteFont(u"DejaVu Serif"_s, 17);
    services.preferences.setCurrentDefaultFont(noteFont);
    const lq::TextFont wanted = lq::textFontFromQFont(noteFont);
    lq::MainMenu mainMenu;
    lq::MainMenu *previousMenu = lq::MainMenu::setCurrent(&mainMenu);
    installDocumentMenus(mainMenu);
    QTemporaryDir folder;
    const struct
    {
        const char *list; // the Edit menu's item
        bool undone;      // the list is undone before the typing
        const char *text;
    } cases[] = {
        {"toggleList", false, "\t•\tmilk\nafter\n"},
        {"toggleNumberedList", false, "\t1.\tmilk\nafter\n"},
        {"toggleList", true, "milk\n\nafter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The name comes from the case's index in the array, e.g. 0.lumaquill, so each case saves
        // to a file of its own.
        const QString path = folder.filePath(QString::number(&c - cases) + u".lumaquill"_s);
        {
            lq::test::NoteWindowFixture note(services.preferences);
            WrenTextView *view = note.window().textView;
            view->setFocus();
            // The list is started before any text is typed, which is the case under test: an empty
            // note whose first action is a list.
            mainMenu.menuTitled(u"Edit"_s)->findChild<QAction *>(QLatin1String(c.list))->trigger();
            if (c.undone) {
                QCoreApplication::processEvents(); // the step closes
                // Undoing removes the list again, so the third case checks that the font survives
                // an undone list as well.
                note.document->undoManager()->undo();
            }
            QTest::keyClicks(view, u"milk"_s);
            QTest::keyClick(view, Qt::Key_Return);
            QTest::keyClick(view, Qt::Key_Return);
            QTest::keyClicks(view, u"after"_s);
            // The expected texts show what the two Returns do: in the list cases the second Return
            // ends the list, and in the undone case it leaves an empty line.
            ASSERT_EQ(note.document->textStorage().string().toStdString(), c.text);
            // Walks every fragment of every block, so any run of text typed with another family
            // fails with its own text in the message.
            for (QTextBlock line = view->document()->begin(); line.isValid(); line = line.next()) {
                for (auto run = line.begin(); !run.atEnd(); ++run) {
                    EXPECT_EQ(run.fragment().charFormat().font().family(), noteFont.family())
                        << "on screen: " << run.fragment().text().toStdString();
                }
            }
            lq::test::picture(*view, 1.0)
                .save(QDir(QCoreApplication::applicationDirPath())
                          .filePath(u"list-in-the-notes-font-%1.png"_s)
                          .arg(&c - cases));
            ASSERT_TRUE(note.document->saveToUrl(path, lq::SaveOperation::SaveAs, nullptr));
        }
        // A fresh document reads the saved file, so the check covers what was stored and not the
        // window's state.
        const std::unique_ptr<MyDocument> saved = MyDocument::create();
        ASSERT_TRUE(saved->openUrl(path, nullptr));
        const lq::TextStorage &text = saved->textStorage();
        // wanted is the QFont converted to the stored font type, so each character must carry the
        // whole font, not only the family.
        for (qsizetype i = 0; i < text.length(); ++i)
            EXPECT_EQ(text.attributesAt(i).font, wanted) << "stored, at " << i;
    }
    // Clears the default font so the preferences that later tests share do not keep it.
    services.preferences.setCurrentDefaultFont(std::nullopt);
    lq::MainMenu::setCurrent(previousMenu);
}

} // namespace
