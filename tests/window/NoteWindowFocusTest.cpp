// The keyboard comes back to the notes after whatever the user does elsewhere in the window: a
// click on the slide or the video, a menu closed with or without a command, a field's Return or
// Escape. The slides turn from the keyboard through the windows' actions.

#include "document/WrenTextView.h"
#include "platform/pdf/PdfTestFiles.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/MainMenu.h"
#include "window/DocumentMenus.h"
#include "window/LQVideoView.h"
#include "window/NoteWindowFixture.h"
#include "window/PDFMiniView.h"
#include "window/PromotedWindow.h"
#include "window/QTCaptureMiniView.h"
#include "window/QTMovieMiniView.h"
#include "window/SidebarSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

using namespace Qt::StringLiterals;

// A note with three slides in its window, under the program's menus as start-up makes them.
class NoteWindowFocusTest : public testing::Test, protected lq::test::FakeNoteServices
{
protected:
    NoteWindowFocusTest()
    {
        for (const QString &title : {u"&File"_s, u"&Edit"_s, u"&View"_s, u"&Recording"_s})
            mainMenu.addMenu(title);
        for (const QString &title : {u"&Window"_s, u"&Help"_s})
            mainMenu.addMenu(title)->addAction(u"Item"_s);
        previousMenu = lq::MainMenu::setCurrent(&mainMenu);
        installDocumentMenus(mainMenu);
        note = std::make_unique<lq::test::NoteWindowFixture>(preferences);
        mainMenu.attachTo(window().menuBar());
        const QString slides = folder.filePath(u"slides.pdf"_s);
        EXPECT_TRUE(lq::test::writePdf(slides, QList<QSize>(3, QSize(400, 300))));
        note->document->addSlides(slides);
        // Its progress window took the activation.
        note->activate();
        window().videoSectionView->setExpanded(true);
    }
    ~NoteWindowFocusTest() override
    {
        note.reset();
        QThreadPool::globalInstance()->waitForDone();
        lq::MainMenu::setCurrent(previousMenu);
    }

    DocumentWindow &window() const { return note->window(); }

    // Types to whatever has the keyboard, as the user does: the notes take every key.
    void typeAndFindInTheNotes(const QString &text)
    {
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), window().textView);
        QTest::keyClicks(nullptr, text);
        typed += text;
        EXPECT_EQ(note->document->textStorage().string(), typed);
    }

    // A click as the window system delivers it: to an open menu first, which it closes.
    static void clickOn(QWidget &widget, QPoint at)
    {
        QTest::mouseClick(widget.window()->windowHandle(), Qt::LeftButton, {},
                          widget.mapTo(widget.window(), at));
    }

    // Once the sections have opened and the sidebar has settled, a click at the widget's centre.
    static void clickWhereShown(QWidget &widget)
    {
        QWidget &top = *widget.window();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QWidget *hit = top.childAt(widget.mapTo(&top, widget.rect().center()));
            return hit == &widget || widget.isAncestorOf(hit);
        }));
        clickOn(widget, widget.rect().center());
    }

    lq::MainMenu mainMenu;
    lq::MainMenu *previousMenu = nullptr;
    QTemporaryDir folder;
    std::unique_ptr<lq::test::NoteWindowFixture> note;
    QString typed;
};

TEST_F(NoteWindowFocusTest, AfterClicksMenusAndFieldsTheNotesHaveTheKeyboard)
{
    DocumentWindow &w = window();
    QMenuBar &bar = *w.menuBar();
    std::vector<std::unique_ptr<QWidget>> videos;
    const auto showVideo = [&](QWidget *view) {
        videos.emplace_back(view);
        note->controller->setVideoView(view, false);
        return view;
    };
    struct Act
    {
        QString name;
        std::function<void()> act;
    };
    const auto click = [](QWidget *view) { clickWhereShown(*view); };
    QList<Act> acts = {
        {u"a click on the slide"_s, [&] { click(w.slidesPDFMiniView); }},
        {u"a click on the video"_s, [&] { click(showVideo(new LQVideoView)); }},
        {u"a click on the legacy camera's view"_s,
         [&] { click(showVideo(new QTCaptureMiniView)); }},
        {u"a click on the legacy movie's view"_s, [&] { click(showVideo(new QTMovieMiniView)); }},
    };
    struct Way
    {
        QString name;
        std::function<void(QMenu &)> act;
    };
    const Way opens[] = {
        {u"Alt+mnemonic"_s,
         [&w](QMenu &menu) {
             const QChar mnemonic = menu.title().at(menu.title().indexOf(u'&') + 1);
             QTest::keyClick(&w, Qt::Key(mnemonic.toUpper().unicode()), Qt::AltModifier);
         }},
        {u"a click on its title"_s,
         [&bar](QMenu &menu) { clickOn(bar, bar.actionGeometry(menu.menuAction()).center()); }},
    };
    const Way closes[] = {
        {u"Escape"_s, [&w](QMenu &) { QTest::keyClick(w.windowHandle(), Qt::Key_Escape); }},
        {u"a click on the slide"_s,
         [&w](QMenu &) {
             clickOn(*w.slidesPDFMiniView, {5, 5});
         }},
    };
    for (QMenu *menu : mainMenu.menus()) {
        for (const Way &open : opens) {
            for (const Way &close : closes) {
                acts.append({lq::MainMenu::plainTitle(menu->title()) + u": "_s + open.name +
                                 u", "_s + close.name,
                             [menu, open, close] {
                                 open.act(*menu);
                                 EXPECT_EQ(QApplication::activePopupWidget(), menu);
                                 close.act(*menu);
                             }});
            }
        }
    }
    const auto enter = [](QLineEdit *field, const QString &text, Qt::Key key) {
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), field) << "a field takes typed values";
        QTest::keyClicks(nullptr, text);
        QTest::keyClick(static_cast<QWidget *>(nullptr), key);
    };
    acts += {
        {u"Return in the speed field"_s, [&] { enter(w.speedTextField, u"2"_s, Qt::Key_Return); }},
        {u"Escape in the speed field"_s, [&] { enter(w.speedTextField, u"3"_s, Qt::Key_Escape); }},
        {u"Return in the slide number field"_s,
         [&] { enter(w.slideNumField, u"2"_s, Qt::Key_Return); }},
        {u"Escape in the slide number field"_s,
         [&] { enter(w.slideNumField, u"3"_s, Qt::Key_Escape); }},
        {u"a menu command that hides the field holding the keyboard"_s,
         [&] {
             QTest::mouseClick(w.slideNumField, Qt::LeftButton);
             QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier);
             QMenu *view = mainMenu.menuTitled(u"View"_s);
             view->setActiveAction(view->findChild<QAction *>(u"collapseButtonPressed"_s));
             QTest::keyClick(w.windowHandle(), Qt::Key_Return);
             EXPECT_TRUE(w.slideNumField->visibleRegion().isEmpty());
         }},
    };
    typeAndFindInTheNotes(u"Notes"_s);
    for (const Act &a : acts) {
        SCOPED_TRACE(a.name.toStdString());
        a.act();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The offscreen platform leaves the activation with a menu that closed, where a desktop
        // gives it back to the window.
        if (!w.isActiveWindow())
            note->activate();
        typeAndFindInTheNotes(u" and"_s);
    }
    EXPECT_EQ(note->controller->slideNum(), 2u) << "Return entered the slide number, Escape not";
    EXPECT_FALSE(note->controller->slidesWindow().isVisible()) << "no click was a double click";

    // Besides the notes, a click gives the keyboard only to the fields that take typed values.
    QList<QWidget *> takers;
    for (QWidget *top : std::initializer_list<QWidget *>{&w, &note->controller->slidesWindow(),
                                                         &note->controller->videoWindow()}) {
        for (QWidget *widget : top->findChildren<QWidget *>()) {
            if ((widget->focusPolicy() & Qt::ClickFocus) && !widget->focusProxy())
                takers.append(widget);
        }
    }
    std::sort(takers.begin(), takers.end());
    QList<QWidget *> fields{w.textView, w.speedTextField, w.slideNumField};
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(takers, fields);
}

// A field the user typed into gives the keyboard back to the notes at a click on any control of
// the window that takes none (a button, enabled or not, a box, the information bar), and at
// Escape, which takes back what was typed.
TEST_F(NoteWindowFocusTest, AFieldGivesTheKeyboardBackAtAClickOnAControlAndAtEscape)
{
    DocumentWindow &w = window();
    const auto click = [](QWidget *control) { return [control] { clickWhereShown(*control); }; };
    const struct
    {
        const char *name;
        std::function<void()> act;
        bool takesBack;
    } ends[] = {
        {"Pause, disabled", click(w.pauseButton), false},
        {"Slower", click(w.speedMinusButton), false},
        {"the Audio box", click(w.audioCheckBox), false},
        {"Preview camera", click(w.videoPreviewCheckBox), false},
        {"the next slide", click(w.nextSlideButton), false},
        {"the note's date in the information bar", click(w.notesDateField), false},
        {"the character count", click(w.charCountField), false},
        {"Escape", [] { QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape); }, true},
    };
    typeAndFindInTheNotes(u"Notes"_s);
    for (lq::NumberField *field : {w.speedTextField, w.slideNumField}) {
        for (const auto &end : ends) {
            SCOPED_TRACE(testing::Message()
                         << (field == w.speedTextField ? "speed: " : "slide: ") << end.name);
            const QString shown = field->text();
            clickWhereShown(*field);
            ASSERT_EQ(QApplication::focusWidget(), field);
            QTest::keyClicks(nullptr, u"3"_s);
            end.act();
            if (end.takesBack) {
                EXPECT_EQ(field->text(), shown);
            }
            typeAndFindInTheNotes(u" and"_s);
            field->setText(shown);
        }
    }
}

TEST_F(NoteWindowFocusTest, TheSlidesTurnFromTheKeyboardThroughTheWindowsActions)
{
    PromotedWindow &slides = note->controller->slidesWindow();
    const struct
    {
        const char *name;
        QWidget *window; // null: the widget that has the keyboard
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t slide;
    } cases[] = {
        {"Space in the notes is a space", nullptr, Qt::Key_Space, {}, 1},
        {"Ctrl+Alt+Page Down in the notes", &window(), Qt::Key_PageDown,
         Qt::ControlModifier | Qt::AltModifier, 2},
        {"Ctrl+Alt+Page Up in the notes", &window(), Qt::Key_PageUp,
         Qt::ControlModifier | Qt::AltModifier, 1},
        {"Page Down in the slides window", &slides, Qt::Key_PageDown, {}, 2},
        {"Space", &slides, Qt::Key_Space, {}, 3},
        {"past the last", &slides, Qt::Key_Right, {}, 3},
        {"Home", &slides, Qt::Key_Home, {}, 1},
        {"End", &slides, Qt::Key_End, {}, 3},
        {"Up", &slides, Qt::Key_Up, {}, 2},
        {"Ctrl+Alt+Page Up in the slides window", &slides, Qt::Key_PageUp,
         Qt::ControlModifier | Qt::AltModifier, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.window == &slides && !slides.isActiveWindow()) {
            note->controller->promoteSlidesToWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&slides));
        }
        QTest::keyClick(c.window, c.key, c.modifiers);
        EXPECT_EQ(note->controller->slideNum(), c.slide);
    }
    EXPECT_EQ(note->document->textStorage().string(), u" "_s);

    // Its menu bar keeps no keyboard after a menu closed with Escape.
    QTest::keyClick(&slides, Qt::Key_V, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(slides.windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(slides.focusWidget(), nullptr);
}

} // namespace
