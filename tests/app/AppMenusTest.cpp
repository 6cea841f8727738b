/*
 * Checks the application menus that AppMenus builds into a MainMenu made current for each test:
 * mnemonics, item order and shortcuts, Undo and Redo titles that follow the focused note, Edit
 * commands reaching the focused widget, File commands on the active note, and file panels that
 * take a note's package as one file. Tests drive the menus through trigger, which finds an item by
 * its plain title and triggers it. They read the menus through shownTitles, which focuses a
 * widget, opens the menu and records each title. Timed event-loop runs let steps such as a closing
 * undo step or a save finish before the checks.
 */
#include "app/AppMenus.h"

#include "AppTestSupport.h"
#include "document/WrenTextView.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/MainMenu.h"
#include "support/ModalWatcher.h"
#include "support/ScriptedPanelPresenter.h"
#include "window/DocumentMenus.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// mainMenu is declared before menus, so it is built first and destroyed last; menus is built
// before mainMenu becomes current and also takes the controller from DocumentControllerTest.
class AppMenusTest : public DocumentControllerTest
{
protected:
    AppMenusTest() { MainMenu::setCurrent(&mainMenu); }
    // Cleared in the destructor body, before the members are destroyed, so a destroyed menu never
    // stays current.
    ~AppMenusTest() override { MainMenu::setCurrent(nullptr); }

    // Compares titles after MainMenu::plainTitle, so callers pass "Undo Typing" for "&Undo
    // Typing", and triggers the first match. ASSERT and FAIL here end only this helper, so the
    // calling test goes on after a missing menu or item.
    void trigger(const QString &menuTitle, const QString &item)
    {
        QMenu *menu = mainMenu.menuTitled(menuTitle);
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (MainMenu::plainTitle(action->text()) == item) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no item " << item.toStdString();
    }

    // The window is shown and made active before setFocus, since focus set in an inactive window
    // does not make the widget QApplication's focus widget. The one-second wait is not checked
    // here, so callers that depend on focus assert it themselves.
    static void focus(QWidget *widget)
    {
        widget->window()->show();
        QApplication::setActiveWindow(widget->window());
        widget->setFocus();
        runEventLoopUntil([widget] { return QApplication::focusWidget() == widget; }, 1s);
    }

    // The titles a menu shows, as the user sees it open while typing in typingIn.
    QStringList shownTitles(const QString &menuTitle, QWidget *typingIn)
    {
        focus(typingIn);
        QMenu *menu = mainMenu.menuTitled(menuTitle);
        // Opened as the user opens it before the titles are read; a disabled item gets " (off)"
        // appended, so a list reads like {"&Undo (off)", "&Redo (off)"}.
        menu->popup(QPoint(0, 0));
        QStringList titles;
        for (const QAction *action : menu->actions())
            titles.append(action->isEnabled() ? action->text() : action->text() + u" (off)"_s);
        menu->hide();
        // The offscreen platform gives the keyboard back to no one.
        focus(typingIn);
        return titles;
    }

    MainMenu mainMenu;
    AppMenus menus{mainMenu, *controller, nullptr};
};

TEST_F(AppMenusTest, TheMenusFollowTheDesktopsConventions)
{
    installDocumentMenus(mainMenu);
    for (const QMenu *menu : mainMenu.menus()) {
        SCOPED_TRACE(menu->title().toStdString());
        EXPECT_NE(MainMenu::plainTitle(menu->title()), menu->title()) << "a mnemonic";
    }
    const QList<QAction *> file = mainMenu.menuTitled(u"File"_s)->actions();
    ASSERT_GE(file.size(), 2);
    EXPECT_TRUE(file.at(file.size() - 2)->isSeparator());
    EXPECT_EQ(file.last()->text(), u"&Quit"_s);
    // Returns an empty sequence for a missing item, so the checks below fail as a plain
    // comparison.
    const auto shortcut = [&](const QString &title) {
        for (const QAction *action : file) {
            if (MainMenu::plainTitle(action->text()) == title)
                return action->shortcut();
        }
        return QKeySequence();
    };
    EXPECT_EQ(shortcut(u"Save As…"_s), QKeySequence(u"Ctrl+Shift+S"_s));
    EXPECT_EQ(shortcut(u"Quit"_s), QKeySequence(u"Ctrl+Q"_s));
    // Edit ends with Preferences, after the notes' own items.
    const QList<QAction *> edit = mainMenu.menuTitled(u"Edit"_s)->actions();
    ASSERT_GE(edit.size(), 2);
    EXPECT_TRUE(edit.at(edit.size() - 2)->isSeparator());
    EXPECT_EQ(edit.last()->text(), u"Pr&eferences…"_s);
    EXPECT_EQ(edit.last()->shortcut(), QKeySequence(u"Ctrl+,"_s));
}

TEST_F(AppMenusTest, UndoAndRedoNameTheNotesStep)
{
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    QWidget *typingIn = note->textView();
    const QStringList nothingToUndo{u"&Undo (off)"_s, u"&Redo (off)"_s};
    EXPECT_EQ(shownTitles(u"Edit"_s, typingIn).mid(0, 2), nothingToUndo);

    QTest::keyClicks(nullptr, u"Hi"_s);
    // The predicate never holds, so this only runs the event loop for 20 ms.
    runEventLoopUntil([] { return false; }, 20ms); // the typing step closes
    EXPECT_EQ(shownTitles(u"Edit"_s, typingIn).mid(0, 2),
              (QStringList{u"&Undo Typing"_s, u"&Redo (off)"_s}));

    trigger(u"Edit"_s, u"Undo Typing"_s);
    EXPECT_EQ(note->textStorage().string(), QString());
    EXPECT_EQ(shownTitles(u"Edit"_s, typingIn).mid(0, 2),
              (QStringList{u"&Undo (off)"_s, u"&Redo Typing"_s}));

    // A step the note names itself, with a mark that must show as it is.
    UndoManager *undo = note->lq::Document::undoManager();
    // An undo action that does nothing is enough to make a step the menu can name.
    undo->registerUndo(this, [] {});
    undo->setActionName(u"Import Audio/Video & Slides"_s);
    runEventLoopUntil([] { return false; }, 20ms);
    // In a Qt action's text "&&" shows one literal ampersand, so the name's "&" appears doubled
    // while the mnemonic stays on Undo.
    EXPECT_EQ(shownTitles(u"Edit"_s, typingIn).mid(0, 2),
              (QStringList{u"&Undo Import Audio/Video && Slides"_s, u"&Redo (off)"_s}));

    // Outside the notes the items are the focused field's own.
    QLineEdit field;
    typingIn = &field;
    EXPECT_EQ(shownTitles(u"Edit"_s, typingIn).mid(0, 2), (QStringList{u"&Undo"_s, u"&Redo"_s}));
}

TEST_F(AppMenusTest, EditCommandsReachTheFocusedTextField)
{
    QLineEdit field;
    QPushButton button(QStringLiteral("button"));
    button.setFocusPolicy(Qt::StrongFocus);
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    ASSERT_NE(note, nullptr);
    note->replaceCharacters(TextRange{0, 0}, QStringLiteral("hello"));
    runEventLoopUntil([] { return false; }, 20ms); // the undo step closes
    // The cases run in order on shared widgets: the notes' Undo removes the "hello" typed above
    // and Redo restores it. In the field, Select All, Cut and Paste twice turn "ab" into "abab",
    // and pasting a copied "xy" over its own selection leaves "xy".
    const struct
    {
        const char *name;
        QWidget *target;
        std::function<void()> before;
        QStringList items;
        std::function<QString()> result;
        QString expected;
    } cases[] = {
        {"select all in the notes",
         note->textView(),
         [] {},
         {QStringLiteral("Select All")},
         [&] { return note->textView()->textCursor().selectedText(); },
         QStringLiteral("hello")},
        {"undo in the notes goes through the note",
         note->textView(),
         [] {},
         {QStringLiteral("Undo")},
         [&] { return note->textStorage().string(); },
         QString()},
        {"redo in the notes",
         note->textView(),
         [] {},
         {QStringLiteral("Redo")},
         [&] { return note->textStorage().string(); },
         QStringLiteral("hello")},
        {"cut and paste twice in a field",
         &field,
         [&] { field.setText(QStringLiteral("ab")); },
         {QStringLiteral("Select All"), QStringLiteral("Cut"), QStringLiteral("Paste"),
          QStringLiteral("Paste")},
         [&] { return field.text(); },
         QStringLiteral("abab")},
        {"copy leaves the field",
         &field,
         [&] { field.setText(QStringLiteral("xy")); },
         {QStringLiteral("Select All"), QStringLiteral("Copy"), QStringLiteral("Paste")},
         [&] { return field.text(); },
         QStringLiteral("xy")},
        {"a widget without text is left alone",
         &button,
         [] {},
         {QStringLiteral("Select All"), QStringLiteral("Paste"), QStringLiteral("Undo")},
         [&] { return button.text(); },
         QStringLiteral("button")},
    };
    // A command a widget does not answer is not sent to it (Qt would warn of a missing method).
    static QStringList warnings;
    // Static because qInstallMessageHandler takes a plain function pointer, so the lambda cannot
    // capture; cleared because a static outlives a single run.
    warnings.clear();
    // The handler keeps only the matching warnings and passes no message on to previous until
    // previous is put back after the loop.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg && text.contains(QLatin1String("No such method")))
                warnings.append(text);
        });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        focus(c.target);
        ASSERT_EQ(QApplication::focusWidget(), c.target);
        for (const QString &item : c.items)
            trigger(QStringLiteral("Edit"), item);
        EXPECT_EQ(c.result(), c.expected);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AppMenusTest, FileCommandsActOnTheActiveNote)
{
    ScriptedPanelPresenter panels;
    MyDocument *note = controller->openUntitledDocumentAndDisplay(true);
    focus(note->textView());
    ASSERT_EQ(controller->currentNote(), note);

    const QString path = folder.filePath(QStringLiteral("Saved.lumaquill"));
    // The untitled note's Save asks for a path, which this scripted choice answers; the save ends
    // later, hence the wait of up to ten seconds.
    panels.choose(path);
    trigger(QStringLiteral("File"), QStringLiteral("Save"));
    EXPECT_TRUE(runEventLoopUntil([&] { return note->fileUrl() == path; }, 10s));

    note->replaceCharacters(TextRange{0, 0}, QStringLiteral("changed"));
    runEventLoopUntil([] { return false; }, 20ms);
    ASSERT_TRUE(note->isDocumentEdited());
    // The queued answers make the first Revert pick Cancel (1), which keeps "changed", and the
    // second pick Revert (0), which restores the saved empty text.
    alerts.addResponse(1); // Cancel
    trigger(QStringLiteral("File"), QStringLiteral("Revert"));
    EXPECT_EQ(note->textStorage().string(), QStringLiteral("changed"));
    alerts.addResponse(0); // Revert
    trigger(QStringLiteral("File"), QStringLiteral("Revert"));
    EXPECT_EQ(note->textStorage().string(), QString());

    trigger(QStringLiteral("File"), QStringLiteral("New"));
    EXPECT_EQ(controller->notes().size(), 2u);
    // Focused again after New so that Close acts on this note and the new one is left.
    focus(note->textView());
    trigger(QStringLiteral("File"), QStringLiteral("Close"));
    EXPECT_EQ(controller->notes().size(), 1u);
    EXPECT_NE(controller->notes().front(), note);
}

// A note's package is a document in every panel: typed, or chosen in the list, it is taken as the
// note, never entered, and a save over it asks first.
TEST_F(AppMenusTest, ANotesPackageIsTakenAsAFileInEveryPanel)
{
    const QString lecture = savedNote(u"Lecture.lumaquill"_s);
    const struct
    {
        const char *name;
        const char *item;
        QString typed; // empty: chosen in the list
    } cases[] = {
        {"typed in the open panel", "Open…", lecture},
        {"chosen in the save panel", "Save As…", QString()},
        {"typed in the save panel", "Save As…", u"Lecture"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        focus(controller->openUntitledDocumentAndDisplay(true)->textView());
        // Runs inside the modal file panel that trigger opens: the panel is pointed at the
        // fixture's folder, and for a save a handler is queued to answer the replace question with
        // Yes.
        whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            dialog->setDirectory(folder.path());
            if (dialog->acceptMode() == QFileDialog::AcceptSave)
                whenModalShown<QMessageBox>(
                    [](QMessageBox *replace) { replace->button(QMessageBox::Yes)->click(); });
            auto *list = dialog->findChild<QListView *>(u"listView"_s);
            auto *field = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            if (c.typed.isEmpty())
                list->setCurrentIndex(
                    qobject_cast<QFileSystemModel *>(list->model())->index(lecture));
            else
                field->setText(c.typed);
            // If Return enters the package as a folder, the panel stays open; a two-second timer
            // then rejects it, so the test goes on and the wait below fails.
            QTest::keyClick(c.typed.isEmpty() ? static_cast<QWidget *>(list) : field,
                            Qt::Key_Return);
            // Still shown: it entered the package.
            QTimer::singleShot(2s, dialog, [dialog] { dialog->reject(); });
        });
        trigger(u"File"_s, QString::fromUtf8(c.item));
        // A save ends on its own thread.
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return qobject_cast<MyDocument *>(controller->documentForUrl(lecture)); }, 10s));
        // Every note is closed so the next case starts with none open.
        for (MyDocument *note : controller->notes())
            controller->closeDocument(note);
    }
}

} // namespace
} // namespace lq::test
