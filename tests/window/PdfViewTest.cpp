/*
 * Tests the slide PDF's page store and the view on it. SlidesPages draws pages on the global
 * thread pool, keeps each image by page and width, and hands results to a callback on the GUI
 * thread tied to a context object; PdfView turns pages, reports only the paging the user does, and
 * zooms in steps. The fixture writes a three-page PDF of 400 by 300, 300 by 400 and 400 by 300
 * points, and waits for the pool on teardown so no drawing outlives it.
 */
#include "window/PdfView.h"

#include "platform/foundation/MainThread.h"
#include "platform/pdf/PdfTestFiles.h"
#include "window/SlidesPages.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class PdfViewTest : public testing::Test
{
protected:
    PdfViewTest()
    {
        const QString path = folder.filePath(u"slides.pdf"_s);
        EXPECT_TRUE(lq::test::writePdf(path, {QSize(400, 300), QSize(300, 400), QSize(400, 300)}));
        lq::Error error;
        pages = SlidesPages::open(path, &error);
        EXPECT_NE(pages, nullptr);
    }
    ~PdfViewTest() override { QThreadPool::globalInstance()->waitForDone(); }

    QTemporaryDir folder;
    std::shared_ptr<SlidesPages> pages;
};

TEST_F(PdfViewTest, PagesAreDrawnOffTheGuiThreadOnceForEachPageAndWidth)
{
    // Requests run in order, each relying on the cache the earlier ones left: the second asks for
    // exactly what the first drew.
    const struct
    {
        const char *name;
        int page;
        int width;
        bool drawnBefore;
    } requests[] = {
        {"first page", 0, 200, false},
        {"again", 0, 200, true},
        {"another width", 0, 300, false},
        {"another page", 1, 200, false},
    };
    for (const auto &r : requests) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pages->cachedImage(r.page, r.width).isNull(), !r.drawnBefore);
        QImage handed;
        bool onGuiThread = false;
        QObject context;
        pages->requestImage(r.page, r.width, &context, [&](const QImage &image) {
            handed = image;
            onGuiThread = lq::isMainThread();
        });
        // Only a page drawn before is handed over at once.
        EXPECT_EQ(!handed.isNull(), r.drawnBefore);
        // Otherwise the image comes later from the pool, delivered through the event loop.
        ASSERT_TRUE(
            lq::runEventLoopUntil([&] { return !handed.isNull(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(onGuiThread);
        EXPECT_EQ(handed.width(), r.width);
        const QSizeF points = pages->pageSize(r.page);
        // Height follows the page's proportions: page 0 at 400 by 300 points drawn 200 wide is 150
        // high, give or take a pixel of rounding.
        EXPECT_NEAR(handed.height(), r.width * points.height() / points.width(), 1.0);
    }
}

TEST_F(PdfViewTest, AnImageForAViewThatWentIsDropped)
{
    bool handed = false;
    {
        QObject context;
        // The context dies at the end of this block, before the page can have been drawn.
        pages->requestImage(2, 120, &context, [&](const QImage &) { handed = true; });
    }
    QThreadPool::globalInstance()->waitForDone();
    // The predicate never holds, so this just runs the event loop for 20 ms to deliver anything
    // queued.
    lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(handed);
}

TEST_F(PdfViewTest, OnlyTheUsersPagingIsReported)
{
    PdfView view;
    view.resize(200, 150);
    view.setDocument(pages);
    QSignalSpy paged(&view, &PdfView::pageChanged);
    // Cases run in order, each from the page the last one left: goToPage moves without a signal,
    // while turnToPage and the wheel report the page reached; a request outside the pages leaves
    // the page as it is and reports nothing.
    const struct
    {
        const char *name;
        std::function<void()> act;
        int page;
        QList<int> reported;
    } cases[] = {
        {"program turn", [&] { view.goToPage(2); }, 2, {}},
        {"turn past the last page", [&] { view.turnToPage(3); }, 2, {}},
        {"wheel back",
         [&] {
             // One notch: a vertical angle delta of +120, which turns back one page, from 2 to 1.
             QWheelEvent notch(QPointF(9, 9), QPointF(9, 9), {}, QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(&view, &notch);
         },
         1,
         {1}},
        {"turn to the first page", [&] { view.turnToPage(0); }, 0, {0}},
        {"turn before the first page", [&] { view.turnToPage(-1); }, 0, {}},
        {"program turn out of range", [&] { view.goToPage(3); }, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        paged.clear();
        c.act();
        EXPECT_EQ(view.currentPage(), c.page);
        QList<int> reported;
        for (const QList<QVariant> &signal : paged)
            reported.append(signal.first().toInt());
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(PdfViewTest, ZoomStepsScaleThePageAndAutoscaleFitsItAgain)
{
    PdfView view;
    view.resize(408, 308);
    view.setDocument(pages);
    // 400 by 300 points fit exactly inside the margins.
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.0);
    EXPECT_EQ(view.rowSizeForPage(0), QSize(408, 308));
    view.zoomIn();
    view.zoomIn();
    EXPECT_FALSE(view.autoScales());
    EXPECT_DOUBLE_EQ(view.scaleFactor(), PdfView::kZoomStep * PdfView::kZoomStep);
    // Page 1 is 300 by 400 points; its row is the scaled page plus the same 8 pixels each way.
    EXPECT_EQ(view.rowSizeForPage(1),
              QSize(qRound(300 * view.scaleFactor()) + 8, qRound(400 * view.scaleFactor()) + 8));
    view.zoomOut();
    EXPECT_DOUBLE_EQ(view.scaleFactor(), PdfView::kZoomStep);
    int steps = 0;
    // The 100-step cap keeps the loop finite if canZoomOut never turns false.
    while (view.canZoomOut() && steps < 100) {
        view.zoomOut();
        ++steps;
    }
    EXPECT_GE(view.scaleFactor(), PdfView::kMinimumScale);
    const double smallest = view.scaleFactor();
    view.zoomOut();
    EXPECT_DOUBLE_EQ(view.scaleFactor(), smallest);
    // Turning autoscale back on refits the page to the view and drops the zoom steps.
    view.setAutoScales(true);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.0);
}

} // namespace
