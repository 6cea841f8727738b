// The slides and the video promoted into windows of their own, their View menu items and zoom.
#include "document/WrenTextView.h"
#include "platform/media/NaturalSizeHolder.h"
#include "platform/ui/Beeper.h"
#include "platform/ui/MainMenu.h"
#include "shared/MenuTitles.h"
#include "window/AspectRatioSource.h"
#include "window/DocumentWindow.h"
#include "window/PagingKeys.h"
#include "window/PdfView.h"
#include "window/PromotedWindow.h"
#include "window/RecordingController.h"
#include "window/WindowZoom.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>

namespace {

using namespace Qt::StringLiterals;

// Menu and item titles are matched through MainMenu::plainTitle; each promote title swaps with its
// close title as the window opens and closes.
const QString kViewMenu = u"View"_s;
const QString kFontMenu = u"Font"_s;
const QString kSmaller = u"Smaller"_s;
const QString kPromoteSlides = u"Promote Slides to Window"_s;
const QString kCloseSlides = u"Close Slides Window"_s;
const QString kPromoteVideo = u"Promote Video to Window"_s;
const QString kCloseVideo = u"Close Video Window"_s;
const QString kZoomIn = u"Zoom In"_s;
const QString kZoomOut = u"Zoom Out"_s;
const QString kZoomToActualSize = u"Zoom to Actual Size"_s;
// A dynamic property set on each window so that controllerOfWindow can find the controller from
// any of its windows.
const char *const kControllerProperty = "lqRecordingController";

QMenu *mainMenuTitled(const QString &title)
{
    const lq::MainMenu *menu = lq::MainMenu::current();
    // Returns null when there is no main menu or no menu with this title.
    return menu ? menu->menuTitled(title) : nullptr;
}

// Returns the first item whose plain title matches, or null for a null menu or no match.
QAction *itemTitled(const QMenu *menu, const QString &title)
{
    if (!menu)
        return nullptr;
    for (QAction *item : menu->actions()) {
        if (lq::MainMenu::plainTitle(item->text()) == title)
            return item;
    }
    return nullptr;
}

void bringToFront(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

// The largest content size the window can take on its screen; none without a screen.
std::optional<QSizeF> largestContentSize(const PromotedWindow &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return std::nullopt;
    // frameExtra is the window frame's decoration and chrome is the window minus its content. For
    // example, an available area of 1920x1040 with 0x28 frame and 0x40 chrome leaves a content
    // size of up to 1920x972.
    const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
    const QSize chrome = window.size() - window.contentSize();
    return QSizeF(screen->availableGeometry().size() - frameExtra - chrome);
}

// The natural size of the video in the window, when its view knows it.
std::optional<QSizeF> naturalSizeOf(const PromotedWindow &window)
{
    const QList<QWidget *> views = window.contentSubviews();
    // Only the first content subview is asked, through a dynamic_cast; a view that is not a
    // NaturalSizeSource gives nullopt.
    const auto *holder =
        views.isEmpty() ? nullptr : dynamic_cast<const lq::NaturalSizeSource *>(views.first());
    return holder ? holder->naturalSize() : std::nullopt;
}

// The proportions a zoomed video window keeps: its view's own answer when it gives one,
// otherwise those of the video's natural size.
std::optional<double> aspectRatioOf(const PromotedWindow &window)
{
    const QList<QWidget *> views = window.contentSubviews();
    // When the first view is an AspectRatioSource, its answer is returned as it is, even an empty
    // one, without falling back to the natural size.
    if (const auto *view =
            views.isEmpty() ? nullptr : dynamic_cast<const AspectRatioSource *>(views.first()))
        return view->aspectRatio();
    const std::optional<QSizeF> natural = naturalSizeOf(window);
    // The ratio is width over height; for example, 1920x1080 gives about 1.78.
    return natural ? std::optional(natural->width() / natural->height()) : std::nullopt;
}

// Adds the View menu's promote items once for all windows; each acts for the active window.
void addPromoteItems()
{
    lq::MainMenu *mainMenu = lq::MainMenu::current();
    if (!mainMenu)
        return;
    QMenu *view = mainMenu->menuTitled(kViewMenu);
    // The View menu is created when the main menu has none.
    if (!view)
        view = mainMenu->addMenu(kViewMenu);
    // Validated by the active window's controller when the menu shows and again when it fires.
    const auto answers = [](const QAction *action) {
        // Passing nullptr resolves the controller of whichever window is active at call time.
        const RecordingController *controller = RecordingController::controllerOfWindow(nullptr);
        return controller && controller->validateUserInterfaceItem(action);
    };
    const auto add = [view, answers](const QString &promote, const QString &close,
                                     const QString &name, void (RecordingController::*selected)()) {
        // Either title being present means the items already exist, so only the first call adds
        // them.
        if (itemTitled(view, promote) || itemTitled(view, close))
            return;
        QAction *action = view->addAction(promote);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, view, [action, answers, selected] {
            // The triggered handler validates again against the current active window, because
            // shortcuts fire while the menu is closed.
            if (answers(action))
                (RecordingController::controllerOfWindow(nullptr)->*selected)();
        });
        QObject::connect(view, &QMenu::aboutToShow, action,
                         [action, answers] { action->setEnabled(answers(action)); });
        // On hide the item is enabled again, so a shortcut still reaches the triggered handler,
        // which does its own check.
        QObject::connect(view, &QMenu::aboutToHide, action, [action] { action->setEnabled(true); });
    };
    // These object names are the ones validateUserInterfaceItem recognizes.
    add(kPromoteSlides, kCloseSlides, QStringLiteral("slidesMenuItemSelected"),
        &RecordingController::slidesMenuItemSelected);
    add(kPromoteVideo, kCloseVideo, QStringLiteral("videoMenuItemSelected"),
        &RecordingController::videoMenuItemSelected);
}

} // namespace

void RecordingController::buildPromotedWindows()
{
    addPromoteItems();
    m_slidesWindow = std::make_unique<PromotedWindow>(tr("Slides"));
    m_videoWindow = std::make_unique<PromotedWindow>(tr("Video"));
    m_slidesPDFView = new PdfView;
    m_slidesWindow->setContentSubview(m_slidesPDFView);
    addPagingKeys(*m_slidesWindow, *m_slidesPDFView);
    for (QWidget *window :
         {static_cast<QWidget *>(m_window.get()), static_cast<QWidget *>(m_slidesWindow.get()),
          static_cast<QWidget *>(m_videoWindow.get())}) {
        // All three windows point at this controller, so controllerOfWindow resolves it from
        // whichever one is active.
        window->setProperty(kControllerProperty, QVariant::fromValue<QObject *>(this));
    }
    for (PromotedWindow *window : {m_slidesWindow.get(), m_videoWindow.get()}) {
        // Typing in either promoted window goes to the main window's text view.
        window->setTypingTarget(m_window->textView);
        connect(window, &PromotedWindow::willClose, this, &RecordingController::windowClosing);
        connect(window, &PromotedWindow::keyChanged, this, &RecordingController::windowKeyChanged);
    }
}

void RecordingController::closePromotedWindows()
{
    // The zoom items are removed first so that the Font menu's Smaller shortcut comes back.
    removeZoomItems();
    m_slidesWindow->close();
    m_videoWindow->close();
}

RecordingController *RecordingController::controllerOfWindow(QWidget *widget)
{
    // The widget's top-level window is used, or the active window when widget is null; the
    // qobject_cast gives null when the property is missing.
    QWidget *window = widget ? widget->window() : QApplication::activeWindow();
    if (!window)
        return nullptr;
    return qobject_cast<RecordingController *>(
        window->property(kControllerProperty).value<QObject *>());
}

void RecordingController::moveVideoToWindowAndShow(bool show)
{
    const QList<QWidget *> views =
        m_window->videoDisplayView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The view is moved only when the display area holds exactly one; otherwise the window is
    // shown with whatever content it already has.
    if (views.size() == 1) {
        QWidget *view = views.first();
        m_videoWindow->setContentSubview(view);
        // This clears the double-click hint that windowClosing puts on the view in the main
        // window.
        view->setToolTip(QString());
    }
    // With show false the view is only moved, and the menu title stays as it is.
    if (show) {
        bringToFront(*m_videoWindow);
        switchMenuTitle(kViewMenu, kPromoteVideo, kCloseVideo);
    }
}

void RecordingController::promoteSlidesToWindow()
{
    switchMenuTitle(kViewMenu, kPromoteSlides, kCloseSlides);
    bringToFront(*m_slidesWindow);
}

void RecordingController::slidesMenuItemSelected()
{
    const QMenu *view = mainMenuTitled(kViewMenu);
    if (!view) {
        lq::beep();
        return;
    }
    // The current title decides the action: a promote title opens the window; otherwise the window
    // is closed, and windowClosing restores the title.
    if (itemTitled(view, kPromoteSlides))
        promoteSlidesToWindow();
    else
        m_slidesWindow->close();
}

void RecordingController::videoMenuItemSelected()
{
    const QMenu *view = mainMenuTitled(kViewMenu);
    if (!view) {
        lq::beep();
        return;
    }
    if (itemTitled(view, kPromoteVideo))
        moveVideoToWindowAndShow(true);
    else
        m_videoWindow->close();
}

void RecordingController::windowClosing(PromotedWindow *window)
{
    if (window == m_videoWindow.get()) {
        const QList<QWidget *> views = m_videoWindow->contentSubviews();
        // When the video window closes, its single view is handed back to the main window through
        // setVideoView and gets the double-click hint.
        if (views.size() == 1) {
            QWidget *view = views.first();
            setVideoView(view, true);
            view->setToolTip(tr("Double-click to promote Video to its own window."));
        }
        switchMenuTitle(kViewMenu, kCloseVideo, kPromoteVideo);
    } else if (window == m_slidesWindow.get()) {
        switchMenuTitle(kViewMenu, kCloseSlides, kPromoteSlides);
    }
}

void RecordingController::windowKeyChanged(PromotedWindow *window, bool key)
{
    // Key changes from any other window are ignored.
    if (window != m_slidesWindow.get() && window != m_videoWindow.get())
        return;
    if (key)
        addZoomItems(window);
    else
        removeZoomItems();
}

void RecordingController::addZoomItems(PromotedWindow *window)
{
    // Becoming active twice in a row leaves one set of items.
    removeZoomItems();
    // Two actions with one shortcut would fire neither.
    if (QAction *smaller = itemTitled(mainMenuTitled(kFontMenu), kSmaller))
        smaller->setShortcut(QKeySequence());
    QMenu *view = mainMenuTitled(kViewMenu);
    if (!view)
        return;
    const bool slides = window == m_slidesWindow.get();
    const auto add = [&](const QString &title, QKeyCombination key,
                         void (RecordingController::*zoom)()) {
        QAction *item = view->addAction(title);
        item->setShortcut(QKeySequence(key));
        connect(item, &QAction::triggered, this, zoom);
        // The items are held as QPointers, so removeZoomItems can delete them safely even if the
        // menu has already deleted them.
        m_zoomItems.append(item);
    };
    add(kZoomIn, Qt::CTRL | Qt::Key_Equal,
        slides ? &RecordingController::zoomSlidesIn : &RecordingController::zoomVideoIn);
    add(kZoomOut, Qt::CTRL | Qt::Key_Minus,
        slides ? &RecordingController::zoomSlidesOut : &RecordingController::zoomVideoOut);
    // Only the video window gets Zoom to Actual Size.
    if (!slides)
        add(kZoomToActualSize, Qt::CTRL | Qt::Key_1, &RecordingController::zoomVideoNatural);
}

void RecordingController::removeZoomItems()
{
    // With no items there is nothing to undo, and the Smaller shortcut is left alone.
    if (m_zoomItems.isEmpty())
        return;
    for (const QPointer<QAction> &item : std::as_const(m_zoomItems))
        delete item.data();
    m_zoomItems.clear();
    if (QAction *smaller = itemTitled(mainMenuTitled(kFontMenu), kSmaller))
        smaller->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
}

void RecordingController::zoomSlidesIn()
{
    zoomIn(*m_slidesWindow, true);
}

void RecordingController::zoomSlidesOut()
{
    zoomOut(*m_slidesWindow, true);
}

void RecordingController::zoomVideoIn()
{
    zoomIn(*m_videoWindow, false);
}

void RecordingController::zoomVideoOut()
{
    zoomOut(*m_videoWindow, false);
}

void RecordingController::zoomIn(PromotedWindow &window, bool slides)
{
    const std::optional<QSizeF> largest = largestContentSize(window);
    const window_zoom::ZoomIn zoom =
        window_zoom::zoomedIn(QSizeF(window.contentSize()), largest, slides, aspectRatioOf(window));
    const QRect visible = window.screen() ? window.screen()->availableGeometry() : QRect();
    // Notes whether the window already extended past the screen's right edge before resizing.
    const bool wasBeyondRight = window.frameGeometry().right() > visible.right();
    window.setContentSize(zoom.size.toSize());
    // Only a window that fit before and now overhangs is shifted left by the overhang; for
    // example, a right edge of 1950 against 1919 moves it 31 left. Without a screen, largest is
    // empty and nothing moves.
    if (largest && !wasBeyondRight) {
        const int beyond = window.frameGeometry().right() - visible.right();
        if (beyond > 0)
            window.move(window.pos() - QPoint(beyond, 0));
    }
    if (!zoom.atLimit)
        return;
    // Once the window is at the screen limit, slides zoom inside the PDF view instead and count a
    // level, while video only beeps.
    if (slides) {
        m_slidesPDFView->zoomIn();
        ++m_slidesZoomLevel;
    } else {
        lq::beep();
    }
}

void RecordingController::zoomOut(PromotedWindow &window, bool slides)
{
    // PDF zoom levels taken past the window limit are undone first; at level zero the window is
    // sized to the current page's row.
    if (slides && m_slidesZoomLevel > 0) {
        m_slidesPDFView->zoomOut();
        if (--m_slidesZoomLevel == 0)
            window.setContentSize(m_slidesPDFView->rowSizeForPage(m_slidesPDFView->currentPage()));
        return;
    }
    const std::optional<QSizeF> wanted =
        window_zoom::zoomedOut(QSizeF(window.contentSize()), !slides);
    // When there is no smaller size, or the PDF view cannot zoom out, the window only beeps and
    // stays as it is.
    if (!wanted || (slides && !m_slidesPDFView->canZoomOut())) {
        lq::beep();
        return;
    }
    if (slides)
        m_slidesPDFView->setAutoScales(true);
    window.setContentSize(wanted->toSize());
}

void RecordingController::zoomVideoNatural()
{
    // The natural size and the screen limit are each passed through as optionals.
    const std::optional<window_zoom::NaturalZoom> zoom = window_zoom::zoomedToNatural(
        naturalSizeOf(*m_videoWindow), largestContentSize(*m_videoWindow));
    // An unknown or empty natural size leaves the window as it is.
    if (!zoom) {
        lq::beep();
        return;
    }
    m_videoWindow->setContentSize(zoom->size.toSize());
    // Even when a size is applied, zoomedToNatural can ask for a beep as well.
    if (zoom->beep)
        lq::beep();
}
