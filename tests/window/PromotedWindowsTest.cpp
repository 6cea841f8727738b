/*
 * Tests how the slides and video panes move between the main window's sidebar and their own
 * promoted windows, and how the View menu, zoom commands and beeps respond. The fixture shows the
 * main window and makes one video view with a 4:3 natural size, which each test hands to the
 * controller. Tests check placement by looking at which widget the view's parent is: the sidebar
 * video area or the video window's content view. Most cases run as tables under SCOPED_TRACE. Some
 * tests also save window pictures to the build folder for a person to inspect.
 */
#include "PanesFixture.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/ImageButton.h"
#include "support/FakeUiServices.h"
#include "support/WidgetPictures.h"
#include "window/DragFileView.h"
#include "window/LQVideoView.h"
#include "window/PDFMiniView.h"
#include "window/PromotedWindow.h"
#include "window/QTCaptureMiniView.h"
#include "window/QTMovieMiniView.h"
#include "window/SidebarSection.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

using namespace Qt::StringLiterals;

class PromotedWindowsTest : public lq::test::PanesTest
{
protected:
    // Showing the window here means every test starts with a visible main window, so placement and
    // layout depend on the window being on screen.
    PromotedWindowsTest()
    {
        // 640 by 480 gives a 4:3 natural size, which the zoom tests later expect the promoted
        // window to keep.
        video->setNaturalSize(QSizeF(640, 480));
        window().show();
    }

    // QPointer becomes null if the view was already destroyed along with a parent, and deleting a
    // null pointer does nothing, so this never frees the view twice.
    ~PromotedWindowsTest() override { delete video.data(); }

    QWidget *sidebarVideoArea() const { return window().videoDisplayView; }
    bool inSidebar() const { return video->parentWidget() == sidebarVideoArea(); }
    bool inVideoWindow() const
    {
        // A video window that is hidden still holds the view in its content view, so this is true
        // both when the view is promoted and when it is parked out of sight.
        return video->parentWidget() == controller->videoWindow().contentView();
    }

    void openVideoSection(bool open) const { window().videoSectionView->setExpanded(open); }

    // Held through a QPointer so the fixture can tell whether the view outlived the windows it was
    // reparented into.
    QPointer<LQVideoView> video = new LQVideoView;
    lq::test::CountingBeeper beeper;
};

// The view goes to the sidebar only when its section is open and the video window is hidden;
// otherwise it goes into the video window.
TEST_F(PromotedWindowsTest, TheVideoViewGoesToTheSidebarOnlyWhileItsSectionIsOpen)
{
    const struct
    {
        const char *name;
        bool sectionOpen;
        bool windowShown;
        bool expectSidebar;
    } cases[] = {
        {"section open", true, false, true},
        {"section shut: parked", false, false, false},
        {"window shown", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The section state and window visibility are set before setVideoView, because placement
        // is decided when the view is handed over.
        openVideoSection(c.sectionOpen);
        controller->videoWindow().setVisible(c.windowShown);
        controller->setVideoView(video);
        EXPECT_EQ(inSidebar(), c.expectSidebar);
        EXPECT_EQ(inVideoWindow(), !c.expectSidebar);
        EXPECT_EQ(video->controller(), controller.get());
        // Hiding the window after each case makes every case start with the video window hidden.
        controller->videoWindow().hide();
    }
    // Nothing left in the sidebar when the view goes.
    openVideoSection(true);
    controller->setVideoView(video);
    // Clearing the view must also remove it from the sidebar area, leaving that area with no
    // direct child widgets.
    controller->setVideoView(nullptr);
    EXPECT_TRUE(sidebarVideoArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
}

// In a window of 900 by 620 points with its menus and every section open, the video and the
// slide share the sidebar's height, each in its proportions, and the slide controls stay in
// sight.
TEST_F(PromotedWindowsTest, OpenPanesShareTheSidebarInTheProportionsOfTheirVideoOrSlides)
{
    // The menu bar takes height from a 620-point window, which makes the sidebar harder to fit.
    mainMenu.attachTo(window().menuBar());
    window().resize(900, 620);
    controller->setSlidesPath(makeSlides(4));
    controller->showSlide(1);
    const struct
    {
        const char *name;
        std::optional<QSizeF> natural;
        double videoRatio;
    } cases[] = {
        {"wide video", QSizeF(1280, 720), 16.0 / 9},
        {"unknown size", std::nullopt, 16.0 / 9},
        {"square video", QSizeF(480, 480), 1.0},
        {"standard video", QSizeF(640, 480), 4.0 / 3},
    };
    // Controls are checked against the scroll area's viewport, the part of the sidebar that is
    // actually in view.
    const QWidget *sidebar = window().mediaSideBar->viewport();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A nullopt natural size is expected to fall back to 16:9, the same as the wide case.
        video->setNaturalSize(c.natural);
        controller->expandAudioSection();
        controller->expandVideoSection();
        window().slidesSectionView->setExpanded(true);
        controller->setVideoView(video);
        // The predicate is always false, so this simply runs the event loop for the full 20 ms and
        // lets layouts settle before any sizes are measured.
        lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(20));
        const auto ratioOf = [](const QWidget *view) {
            return double(view->width()) / view->height();
        };
        EXPECT_NEAR(ratioOf(video), c.videoRatio, 0.02);
        // Whatever the video's shape, the slide area is expected to keep a 4:3 ratio within 0.02.
        EXPECT_NEAR(ratioOf(window().slidesDropTarget), 400.0 / 300.0, 0.02);
        EXPECT_GE(video->height(), 60);
        for (const QWidget *control : {static_cast<QWidget *>(window().prevSlideButton),
                                       static_cast<QWidget *>(window().nextSlideButton),
                                       static_cast<QWidget *>(window().slideNumField),
                                       static_cast<QWidget *>(window().totalSlidesField)}) {
            // The control's origin is mapped into viewport coordinates so the test can check that
            // the whole control lies within the visible part of the sidebar and is not scrolled
            // off.
            const QRect shown(control->mapTo(sidebar, QPoint(0, 0)), control->size());
            EXPECT_TRUE(control->isVisible() && sidebar->rect().contains(shown))
                << control->metaObject()->className();
        }
    }
    // Slides are numbered from 1 here, so showSlide(1) with four slides reads as "Slide 1 of 4".
    EXPECT_EQ(window().totalSlidesField->text(), u"Slide 1 of 4"_s);
    // The page is rendered asynchronously, so the test waits up to 5 s before grabbing the
    // picture.
    ASSERT_TRUE(lq::runEventLoopUntil([&] { return window().slidesPDFMiniView->pageReady(); },
                                      std::chrono::seconds(5)));
    EXPECT_TRUE(window().mediaSideBar->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(u"sidebar-900x620.png"_s)));
}

TEST_F(PromotedWindowsTest, DoubleClickPromotesTheVideoAndClosingBringsItBack)
{
    const struct
    {
        const char *name;
        bool sectionOpen;
        bool backInSidebar;
    } cases[] = {{"section open", true, true}, {"section shut", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openVideoSection(true);
        controller->setVideoView(video);
        QTest::mouseDClick(video, Qt::LeftButton);
        EXPECT_TRUE(controller->videoWindow().isVisible());
        EXPECT_TRUE(inVideoWindow());
        // The tooltip that invites a double-click is expected to be cleared while the view is
        // promoted and restored after the window closes.
        EXPECT_TRUE(video->toolTip().isEmpty());
        EXPECT_TRUE(viewItems().contains(u"Close Video Window"_s));
        // The section is opened or shut while the view is promoted, so the close path has to
        // decide where the view goes.
        openVideoSection(c.sectionOpen);
        controller->videoWindow().close();
        EXPECT_EQ(inSidebar(), c.backInSidebar);
        EXPECT_EQ(inVideoWindow(), !c.backInSidebar);
        EXPECT_EQ(video->toolTip(), u"Double-click to promote Video to its own window."_s);
        EXPECT_TRUE(viewItems().contains(u"Promote Video to Window"_s));
    }
}

TEST_F(PromotedWindowsTest, TheLegacyEnginesVideoViewsArePromotedAlike)
{
    // These views are owned by unique_ptrs and passed as plain QWidget pointers, so promotion must
    // not depend on the LQVideoView type.
    std::unique_ptr<QWidget> capture = std::make_unique<QTCaptureMiniView>();
    std::unique_ptr<QWidget> movie = std::make_unique<QTMovieMiniView>();
    openVideoSection(true);
    window().show();
    for (QWidget *view : {capture.get(), movie.get()}) {
        SCOPED_TRACE(view->metaObject()->className());
        controller->setVideoView(view);
        QTest::mouseDClick(view, Qt::LeftButton);
        EXPECT_EQ(view->parentWidget(), controller->videoWindow().contentView());
        controller->videoWindow().close();
        EXPECT_EQ(view->parentWidget(), sidebarVideoArea());
    }
    // The controller lets go of the last view before the unique_ptrs delete both views at the end
    // of scope.
    controller->setVideoView(nullptr);
}

TEST_F(PromotedWindowsTest, DoubleClickOnTheSlidePromotesTheSlides)
{
    controller->setSlidesPath(makeSlides(2));
    controller->showSlide(2);
    window().slidesSectionView->setExpanded(true);
    QTest::mouseDClick(window().slidesPDFMiniView, Qt::LeftButton);
    EXPECT_TRUE(controller->slidesWindow().isVisible());
    // showSlide(2) puts the promoted view on page 1, so page indices are zero-based while slide
    // numbers start at 1.
    EXPECT_EQ(controller->slidesPDFView().currentPage(), 1);
    EXPECT_TRUE(viewItems().contains(u"Close Slides Window"_s));
    // The sidebar keeps its slide.
    EXPECT_TRUE(window().slidesPDFMiniView->isVisible());
}

TEST_F(PromotedWindowsTest, TheVideoDisclosureParksAndBringsBackTheView)
{
    openVideoSection(true);
    controller->setVideoView(video);
    QTest::mouseClick(window().videoSectionView->disclosureButton(), Qt::LeftButton);
    EXPECT_TRUE(inVideoWindow());
    EXPECT_FALSE(controller->videoWindow().isVisible());
    QTest::mouseClick(window().videoSectionView->disclosureButton(), Qt::LeftButton);
    EXPECT_TRUE(inSidebar());
}

TEST_F(PromotedWindowsTest, TheViewMenuItemsPromoteAndCloseForTheActiveWindow)
{
    // The main window is activated first so the View menu items act for it; items are matched by
    // their exact text.
    const auto trigger = [this](const QString &title) {
        window().activateWindow();
        // A failed ASSERT here ends only this lambda, and the test continues after it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        for (QAction *item : mainMenu.menuTitled(u"View"_s)->actions()) {
            if (item->text() == title)
                item->trigger();
        }
    };
    const struct
    {
        const char *name;
        PromotedWindow *window;
        QString promote;
        QString close;
    } cases[] = {
        {"slides", &controller->slidesWindow(), u"Promote Slides to Window"_s,
         u"Close Slides Window"_s},
        {"video", &controller->videoWindow(), u"Promote Video to Window"_s,
         u"Close Video Window"_s},
    };
    // Without slides or a video to show, the items are refused when they fire.
    for (const auto &c : cases) {
        // With nothing to show, a promote item is refused and its window stays hidden; the final
        // beep check shows that these refusals make no beep.
        trigger(c.promote);
        EXPECT_FALSE(c.window->isVisible()) << c.name;
    }
    controller->setSlidesPath(makeSlides(2));
    controller->setVideoView(video);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        trigger(c.promote);
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_TRUE(viewItems().contains(c.close));
        trigger(c.close);
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_TRUE(viewItems().contains(c.promote));
    }
    EXPECT_EQ(beeper.beeps, 0);
}

// The zoom items appear only while a promoted window is the key window: slides get two and video
// gets three, including Zoom to Actual Size.
TEST_F(PromotedWindowsTest, ZoomItemsAreInTheViewMenuOnlyWhileAPromotedWindowIsActive)
{
    const QStringList promote{u"Promote Slides to Window"_s, u"Promote Video to Window"_s};
    const struct
    {
        const char *name;
        PromotedWindow *window;
        QStringList added;
    } cases[] = {
        {"slides", &controller->slidesWindow(), {u"Zoom In"_s, u"Zoom Out"_s}},
        {"video",
         &controller->videoWindow(),
         {u"Zoom In"_s, u"Zoom Out"_s, u"Zoom to Actual Size"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Twice in a row still adds one set.
        controller->windowKeyChanged(c.window, true);
        controller->windowKeyChanged(c.window, true);
        EXPECT_EQ(viewItems(), promote + c.added);
        // While a promoted window is key, the smaller action loses its shortcut so Ctrl+Minus can
        // reach Zoom Out; the shortcut comes back when the window stops being key.
        EXPECT_TRUE(smaller->shortcut().isEmpty());
        controller->windowKeyChanged(c.window, false);
        EXPECT_EQ(viewItems(), promote);
        EXPECT_EQ(smaller->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    }
    // A null key window leaves only the two promote items.
    controller->windowKeyChanged(nullptr, true);
    EXPECT_EQ(viewItems(), promote);
}

TEST_F(PromotedWindowsTest, AControllerGoingWithAnActiveWindowTakesItsZoomItems)
{
    controller->setVideoView(video);
    controller->moveVideoToWindowAndShow(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->videoWindow()));
    ASSERT_TRUE(viewItems().contains(u"Zoom In"_s));
    // Destroying the controller while its video window is active must still remove the zoom items
    // and give the smaller action back Ctrl+Minus.
    controller.reset();
    EXPECT_FALSE(viewItems().contains(u"Zoom In"_s));
    EXPECT_EQ(smaller->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
}

TEST_F(PromotedWindowsTest, CtrlMinusInTheActiveVideoWindowZoomsOutNotTheFont)
{
    int smallerFired = 0;
    QObject::connect(smaller, &QAction::triggered, [&] { ++smallerFired; });
    openVideoSection(true);
    controller->setVideoView(video);
    controller->moveVideoToWindowAndShow(true);
    PromotedWindow &videoWindow = controller->videoWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&videoWindow));
    EXPECT_TRUE(viewItems().contains(u"Zoom Out"_s));
    videoWindow.setContentSize(QSize(400, 300));
    QTest::keyClick(&videoWindow, Qt::Key_Minus, Qt::ControlModifier);
    // These numbers match each side divided by 1.4 and rounded: 400/1.4 ≈ 285.7 becomes 286 and
    // 300/1.4 ≈ 214.3 becomes 214. The font action must not fire.
    EXPECT_EQ(videoWindow.contentSize(), QSize(286, 214));
    EXPECT_EQ(smallerFired, 0);
}

TEST_F(PromotedWindowsTest, VideoZoomStopsAtTheScreenAndAtTheMinimumWidthWithABeep)
{
    openVideoSection(true);
    controller->setVideoView(video);
    controller->moveVideoToWindowAndShow(true);
    PromotedWindow &videoWindow = controller->videoWindow();
    videoWindow.setContentSize(QSize(400, 300));
    const QSize screen = videoWindow.screen()->availableGeometry().size();
    QSize last;
    // The loop stops at the first beep. last holds the size before the refused step, which must
    // leave the content size unchanged.
    for (int step = 0; step < 10 && beeper.beeps == 0; ++step) {
        last = videoWindow.contentSize();
        controller->zoomVideoIn();
    }
    EXPECT_EQ(beeper.beeps, 1);
    EXPECT_EQ(videoWindow.contentSize(), last);
    EXPECT_LE(videoWindow.frameGeometry().width(), screen.width());
    EXPECT_LE(videoWindow.frameGeometry().height(), screen.height());
    // Zooming keeps the 400 by 300 starting aspect of 4:3 within 0.01.
    EXPECT_NEAR(double(last.width()) / last.height(), 4.0 / 3, 0.01);

    for (int step = 0; step < 20 && beeper.beeps == 1; ++step) {
        last = videoWindow.contentSize();
        controller->zoomVideoOut();
    }
    EXPECT_EQ(beeper.beeps, 2);
    EXPECT_EQ(videoWindow.contentSize(), last);
    // The last accepted width is at least 80, but one more step of 1.4 would take it under 80, so
    // that step is refused with a beep.
    EXPECT_LT(last.width() / 1.4, 80.0);
    EXPECT_GE(last.width(), 80);
}

TEST_F(PromotedWindowsTest, ActualSizeNeedsAKnownNaturalSize)
{
    openVideoSection(true);
    controller->setVideoView(video);
    controller->moveVideoToWindowAndShow(true);
    PromotedWindow &videoWindow = controller->videoWindow();
    const struct
    {
        const char *name;
        std::optional<QSizeF> natural;
        QSize expected;
        int beeps;
    } cases[] = {
        {"known", QSizeF(320, 240), QSize(320, 240), 0},
        {"empty", QSizeF(0, 0), QSize(500, 300), 1},
        {"unknown", std::nullopt, QSize(500, 300), 1},
    };
    // Only a known, non-empty natural size is applied. An empty or unknown size leaves the 500 by
    // 300 content unchanged and beeps once.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        videoWindow.setContentSize(QSize(500, 300));
        video->setNaturalSize(c.natural);
        // The beep count is reset so that each case counts only its own beeps.
        beeper.beeps = 0;
        controller->zoomVideoNatural();
        EXPECT_EQ(videoWindow.contentSize(), c.expected);
        EXPECT_EQ(beeper.beeps, c.beeps);
    }
}

TEST_F(PromotedWindowsTest, SlidesZoomThePageOnceTheWindowFillsTheScreen)
{
    controller->setSlidesPath(makeSlides(2));
    controller->showSlide(1);
    controller->promoteSlidesToWindow();
    PromotedWindow &slidesWindow = controller->slidesWindow();
    PdfView &view = controller->slidesPDFView();
    // Zoom level stays 0 while zooming grows the window. It becomes 1 once the window can grow no
    // further and the page itself starts to scale.
    for (int step = 0; step < 10 && controller->slidesZoomLevel() == 0; ++step)
        controller->zoomSlidesIn();
    ASSERT_EQ(controller->slidesZoomLevel(), 1);
    const double zoomed = view.scaleFactor();
    controller->zoomSlidesIn();
    EXPECT_EQ(controller->slidesZoomLevel(), 2);
    // Each level above 0 multiplies the page scale by PdfView::kZoomStep, and zooming out divides
    // it back.
    EXPECT_NEAR(view.scaleFactor(), zoomed * PdfView::kZoomStep, 1e-9);

    controller->zoomSlidesOut();
    EXPECT_EQ(controller->slidesZoomLevel(), 1);
    EXPECT_NEAR(view.scaleFactor(), zoomed, 1e-9);
    controller->zoomSlidesOut();
    EXPECT_EQ(controller->slidesZoomLevel(), 0);
    // Back at level 0, the window's content matches the size of the first page's row.
    EXPECT_EQ(slidesWindow.contentSize(), view.rowSizeForPage(0));
    // Then the window itself shrinks, the page fitted to it.
    const QSize before = slidesWindow.contentSize();
    // Zooming out past level 0 shrinks the window itself, with the page set to auto-scale to fit.
    controller->zoomSlidesOut();
    EXPECT_LT(slidesWindow.contentSize().width(), before.width());
    EXPECT_TRUE(view.autoScales());
    EXPECT_EQ(beeper.beeps, 0);
}

// Adds slides, turns them with undo and redo, promotes the slides and the video, and keeps
// pictures of the windows in the build folder.
TEST_F(PromotedWindowsTest, PicturesOfTheWindowWithSlidesAndWithVideo)
{
    controller->setSlidesPath(makeSlides(4));
    controller->expandSlidesSection();
    controller->showSlide(1);
    // Showing slide 1, then 2, then 3 with the event loop running between turns; undo goes back to
    // 2, redo goes to 3, and undo goes back to 2, which the check confirms.
    for (const uint32_t slide : {2u, 3u}) {
        controller->showSlide(slide);
        lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    document->undoManager()->undo();
    document->undoManager()->redo();
    document->undoManager()->undo();
    EXPECT_EQ(controller->slideNum(), 2u);

    // A solid-coloured child fills the video view, so the promoted video window's picture has
    // content and more than one colour.
    auto *picture = new QWidget(video);
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, QColor(200, 120, 40));
    picture->setPalette(palette);
    controller->expandVideoSection();
    controller->setVideoView(video);
    const auto settled = [this] {
        // Grabbing is only useful once the sidebar's page has rendered and is not hidden.
        return window().slidesPDFMiniView->pageReady() && !window().slidesPDFMiniView->isHidden();
    };
    ASSERT_TRUE(lq::runEventLoopUntil(settled, std::chrono::seconds(5)));
    lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(600));
    const QDir out(QCoreApplication::applicationDirPath());
    const QImage withSlides = window().grab().toImage();
    // More than eight colours shows the grab caught real rendered content rather than a flat fill.
    EXPECT_GT(lq::test::colourCount(withSlides), 8);
    EXPECT_TRUE(withSlides.save(out.filePath(u"window-with-slides-and-video.png"_s)));
    EXPECT_TRUE(lq::test::picture(window(), 2.0)
                    .save(out.filePath(u"window-with-slides-and-video@2x.png"_s)));

    controller->promoteSlidesToWindow();
    // The mini view's double-click handler is called directly to promote the video alongside the
    // slides.
    controller->QTMiniViewDoubleClicked();
    PdfView &promoted = controller->slidesPDFView();
    // The promoted slide view renders on its own, so the test waits for its page before grabbing.
    ASSERT_TRUE(
        lq::runEventLoopUntil([&] { return promoted.pageReady(); }, std::chrono::seconds(5)));
    const QImage slides = controller->slidesWindow().grab().toImage();
    const QImage videoPicture = controller->videoWindow().grab().toImage();
    EXPECT_GT(lq::test::colourCount(slides), 8);
    EXPECT_GT(lq::test::colourCount(videoPicture), 1);
    EXPECT_TRUE(slides.save(out.filePath(u"slides-window.png"_s)));
    EXPECT_TRUE(videoPicture.save(out.filePath(u"video-window.png"_s)));
    EXPECT_TRUE(window().grab().toImage().save(out.filePath(u"window-after-promotion.png"_s)));
}

} // namespace
