/*
 * Puts the commands of a note's window into the application's main menu. Each Command pairs a
 * check with an action. installDocumentMenus makes one QAction per command in the menu the command
 * names, creating that menu when the main menu has none of that title. At run time every item
 * works on the note of the active window: opening a menu enables each item by its check, and a
 * triggered item, whether from the menu or a shortcut, checks again and only then runs.
 */
#include "window/DocumentMenus.h"

#include "document/MyDocument.h"
#include "model/WrenRecording.h"
#include "platform/ui/MainMenu.h"
#include "shared/MenuTitles.h"
#include "window/FindSlidesController.h"
#include "window/RecordingController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include <functional>

namespace {

using Button = MyDocument::TransportButton;

// One command of a note's window: what it does, and when it may.
struct Command
{
    // These are source strings marked with QT_TRANSLATE_NOOP and translated when the item is
    // installed; menu names the main-menu menu the item goes into.
    const char *menu;
    const char *title;
    const char *objectName;
    QKeySequence shortcut;
    // Whether the command may run for this note now. It is called when the menu opens and again
    // before each run.
    std::function<bool(MyDocument &)> validate;
    std::function<void(MyDocument &)> run;
    // The number the note finds the item by to retitle it (0: none).
    int tag = 0;
};

// The controller of the active window (a note's own window, or later a window it promoted).
RecordingController *activeController()
{
    // Commands act on whichever window is active when they run, so one set of menu items serves
    // every note's window.
    return RecordingController::controllerOfWindow(QApplication::activeWindow());
}

MyDocument *activeNote()
{
    RecordingController *controller = activeController();
    // Null when there is no controller, which leaves every item disabled and makes every trigger
    // do nothing.
    return controller ? &controller->document() : nullptr;
}

Command press(const char *title, const char *objectName, Qt::Key key, Button button)
{
    // All transport commands share the Recording menu and Ctrl+Alt with a key: Start Playback, for
    // one, is Ctrl+Alt+P.
    return {QT_TRANSLATE_NOOP("DocumentMenus", "Recording"),
            title,
            objectName,
            QKeySequence(Qt::CTRL | Qt::ALT | key),
            [button](MyDocument &note) {
                // Runnable only while the note has that transport button and the button is
                // enabled, so the menu follows the window's own buttons.
                const QAbstractButton *b = note.transportButton(button);
                return b && b->isEnabled();
            },
            [button](MyDocument &note) { note.pressButton(button); }};
}

QList<Command> commands()
{
    // Checks shared by several commands below; idle is captured again where a check builds on it.
    const auto always = [](MyDocument &) { return true; };
    // Neither recording nor playing.
    const auto idle = [](MyDocument &note) { return !note.recording && !note.playing; };
    const auto editable = [](MyDocument &note) { return note.editable(); };
    return {
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Start Recording"), "pressRecordButton", Qt::Key_R,
              Button::Record),
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Start Playback"), "pressPlayButton", Qt::Key_P,
              Button::Play),
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Pause"), "pressPauseButton", Qt::Key_S,
              Button::Pause),
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Back"), "pressBackButton", Qt::Key_B,
              Button::Back),
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Rewind"), "pressRWButton", Qt::Key_Left,
              Button::Rewind),
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Fast Forward"), "pressFFButton", Qt::Key_Right,
              Button::FastForward),
        // The slide takes no keyboard: the slides turn from the notes with these.
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Previous Slide"), "pressPrevSlideButton",
              Qt::Key_PageUp, Button::PreviousSlide),
        press(QT_TRANSLATE_NOOP("DocumentMenus", "Next Slide"), "pressNextSlideButton",
              Qt::Key_PageDown, Button::NextSlide),
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Import Audio/Video…"),
         "openImportMediaDialog",
         {},
         idle,
         [](MyDocument &note) { note.openImportMediaDialog(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Add Slides…"),
         "openAddSlidesDialog",
         {},
         always,
         [](MyDocument &note) { note.openAddSlidesDialog(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Share for the Web…"),
         "openExportWebDialog",
         {},
         [](MyDocument &note) { return note.shareable(); },
         [](MyDocument &note) { note.openExportWebDialog(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Remove Slides"),
         "removeSlides",
         {},
         [](MyDocument &note) { return note.recordingObject().hasSlides(); },
         [](MyDocument &note) { note.removeSlides(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Forget All Slide Changes"),
         "forgetAllSlideChanges",
         {},
         [](MyDocument &note) {
             // The slides path comes from the active window's controller, not from the note passed
             // in. With no active controller, the item is off.
             const RecordingController *controller = activeController();
             return !note.playing && controller && !controller->slidesPath().isEmpty();
         },
         [](MyDocument &note) { note.forgetAllSlideChanges(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Export Text…"),
         "openExportTextDialog",
         {},
         always,
         [](MyDocument &note) { note.openExportTextDialog(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Export Slides…"),
         "openExportSlidesDialog",
         {},
         [](MyDocument &) {
             // Exporting slides needs only a slides path and is allowed during playback, unlike
             // forgetting slide changes above.
             const RecordingController *controller = activeController();
             return controller && !controller->slidesPath().isEmpty();
         },
         [](MyDocument &note) { note.openExportSlidesDialog(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "File"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Export Audio/Video…"),
         "openExportMediaDialog",
         {},
         [idle](MyDocument &note) {
             // Needs the note idle and holding audio or video, so a note of slides and text alone
             // cannot export media.
             return idle(note) &&
                    (note.recordingObject().hasAudio() || note.recordingObject().hasVideo());
         },
         [](MyDocument &note) { note.openExportMediaDialog(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Recording"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Crop Recording at Playhead…"),
         "trimRecordingFromNow",
         {},
         [idle](MyDocument &note) { return idle(note) && note.recordingObject().length() > 0; },
         [](MyDocument &note) { note.trimRecordingFromNow(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Edit"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Lock or Unlock Text During Playback"),
         "editLockClicked",
         {},
         always,
         [](MyDocument &note) { note.editLockClicked(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Edit"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Link…"),
         "showLinkPanel",
         {},
         editable,
         [](MyDocument &note) { note.showLinkPanel(); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Edit"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Quick List"), "toggleList",
         QKeySequence(Qt::CTRL | Qt::Key_L), editable,
         [](MyDocument &note) { note.toggleList(false); }, MyDocument::kQuickListTag},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Edit"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Quick Numbered List"), "toggleNumberedList",
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), editable,
         [](MyDocument &note) { note.toggleList(true); }, MyDocument::kQuickNumberedListTag},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Edit"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Highlight Selection"), "toggleHighlight",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), editable,
         [](MyDocument &note) { note.toggleHighlight(); }, MyDocument::kHighlightTag},
        {QT_TRANSLATE_NOOP("DocumentMenus", "Edit"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Find in Slides…"),
         "findSlidesMenuItemSelected",
         {},
         [](MyDocument &note) { return note.recordingObject().hasSlides(); },
         [](MyDocument &note) { FindSlidesController::sharedController().showWindow(&note); }},
        {QT_TRANSLATE_NOOP("DocumentMenus", "View"),
         QT_TRANSLATE_NOOP("DocumentMenus", "Hide or Show Media Sidebar"),
         "collapseButtonPressed",
         {},
         always,
         [](MyDocument &note) { note.collapseButtonPressed(); }},
    };
}

QString translated(const char *text)
{
    // Uses the same context the strings were marked under, so their translations are found.
    return QCoreApplication::translate("DocumentMenus", text);
}

QMenu *menuTitled(lq::MainMenu &mainMenu, const QString &title)
{
    QMenu *menu = mainMenu.menuTitled(title);
    // Reuses the menu of that title when the main menu has one, so commands naming one menu share
    // it and a menu made elsewhere is extended.
    return menu ? menu : mainMenu.addMenu(title);
}

} // namespace

void installDocumentMenus(lq::MainMenu &mainMenu)
{
    for (const Command &command : commands()) {
        QMenu *menu = menuTitled(mainMenu, translated(command.menu));
        // The action is parented to its menu, so the action, and the connections that use it as
        // context, go when the menu does.
        auto *action = new QAction(translated(command.title), menu);
        lq::MainMenu::addItem(*menu, action);
        action->setObjectName(QLatin1String(command.objectName));
        // An empty sequence leaves the item without a shortcut.
        action->setShortcut(command.shortcut);
        if (command.tag)
            action->setProperty(kMenuItemTagProperty, command.tag);
        // Copied out of the command, because the list commands() returned is gone once the loop
        // ends, while these lambdas live on.
        const auto validate = command.validate;
        const auto run = command.run;
        // Shown: each item says whether the active note can do it now.
        QObject::connect(menu, &QMenu::aboutToShow, action, [action, validate] {
            MyDocument *note = activeNote();
            // Enabled only for the menu's showing. A disabled QAction also ignores its shortcut,
            // which is why hiding the menu enables every item again.
            action->setEnabled(note && validate(*note));
        });
        // Hidden: shortcuts reach the check below whatever the menu showed.
        QObject::connect(menu, &QMenu::aboutToHide, action, [action] { action->setEnabled(true); });
        // A shortcut fires without the menu, so the action checks again.
        QObject::connect(action, &QAction::triggered, action, [validate, run] {
            // The active window may have changed since the menu last opened, so the note is looked
            // up again at run time.
            MyDocument *note = activeNote();
            if (note && validate(*note))
                run(*note);
        });
    }
}
