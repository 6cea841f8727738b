/*
 * Draws the current page of a SlidesPages document, centred. It asks the document for an image at
 * the exact device-pixel width needed, and keeps drawing the last image received until that one
 * arrives. Each change of document, page or scale re-requests and repaints. paintEvent requests
 * too, which covers hidden views and resizes. The highlight is drawn only over an image of the
 * current page. turnToPage and the wheel emit pageChanged; goToPage stays silent.
 */
#include "window/PdfView.h"

#include "window/SlidesPages.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

PdfView::PdfView(QWidget *parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Mid);
    setAutoFillBackground(true);
    setMinimumSize(40, 30);
}

PdfView::~PdfView() = default;

void PdfView::setDocument(std::shared_ptr<SlidesPages> document)
{
    m_document = std::move(document);
    // Both are reset along with the image. An m_shownPage of -1 matches no page, so pageReady
    // stays false until the new document's image arrives.
    m_page = 0;
    m_highlight = Highlight();
    m_shown = QImage();
    m_shownPage = -1;
    requestPage();
    update();
}

int PdfView::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

void PdfView::goToPage(int page)
{
    if (!m_document || page < 0 || page >= m_document->pageCount() || page == m_page)
        return;
    m_page = page;
    requestPage();
    update();
}

double PdfView::scaleFactor() const
{
    if (!m_autoScales || !m_document)
        return m_scale;
    const QSizeF points = m_document->pageSize(m_page);
    // An empty page size would divide by zero, so the stored scale is used instead.
    if (points.isEmpty())
        return m_scale;
    // Example: a 640×480 view leaves 632×472. A 720×540 point page then fits at min(0.878, 0.874)
    // = 0.874. A view smaller than its margins would give a negative scale, hence the clamp at 0.
    const QSizeF room = QSizeF(size()) - QSizeF(2 * kPageMargin, 2 * kPageMargin);
    return std::max(0.0, std::min(room.width() / points.width(), room.height() / points.height()));
}

void PdfView::setAutoScales(bool autoScales)
{
    m_autoScales = autoScales;
    requestPage();
    update();
}

void PdfView::zoomIn()
{
    // Starts from the scale in effect, so zooming in from autoscale continues from the fitted
    // size, not from the old stored scale.
    m_scale = scaleFactor() * kZoomStep;
    m_autoScales = false;
    requestPage();
    update();
}

void PdfView::zoomOut()
{
    if (!canZoomOut())
        return;
    m_scale = scaleFactor() / kZoomStep;
    m_autoScales = false;
    requestPage();
    update();
}

bool PdfView::canZoomOut() const
{
    // Example: at 0.12 one step would give 0.096, below 0.1, so zooming out is refused.
    return scaleFactor() / kZoomStep >= kMinimumScale;
}

QSize PdfView::rowSizeForPage(int page) const
{
    const QSizeF points = m_document ? m_document->pageSize(page) : QSizeF();
    const double scale = scaleFactor();
    return QSize(qRound(points.width() * scale) + 2 * kPageMargin,
                 qRound(points.height() * scale) + 2 * kPageMargin);
}

QRectF PdfView::pageRect() const
{
    const QSizeF points = m_document ? m_document->pageSize(m_page) : QSizeF();
    const QSizeF shown = points * scaleFactor();
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

int PdfView::pixelWidth() const
{
    // Device pixels: a page shown 300 wide on a 2× screen is requested 600 pixels wide.
    return static_cast<int>(std::lround(pageRect().width() * devicePixelRatioF()));
}

bool PdfView::pageReady() const
{
    return m_document && m_shownPage == m_page && m_shown.width() == pixelWidth();
}

void PdfView::requestPage()
{
    // A hidden view draws nothing: its first paint asks.
    const int width = pixelWidth();
    if (!m_document || !isVisible() || width <= 0 || pageReady())
        return;
    // Page and width are copied now, so the reply can be compared with the view's state when it
    // comes back.
    const int page = m_page;
    m_document->requestImage(page, width, this, [this, page, width](const QImage &image) {
        // A later turn or resize asked for another image.
        if (image.isNull() || page != m_page || width != pixelWidth())
            return;
        m_shown = image;
        m_shownPage = page;
        update();
    });
}

void PdfView::paintEvent(QPaintEvent *)
{
    if (!m_document)
        return;
    // The request is repeated here because resizes have no handler of their own and hidden views
    // skip their requests.
    requestPage();
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = pageRect();
    painter.drawImage(target, m_shown);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
    // An older page's image may still be showing. The mark is drawn only when the image is of the
    // current page.
    if (m_highlight.page == m_shownPage && m_shownPage == m_page) {
        const double scale = scaleFactor();
        const QRectF &bounds = m_highlight.bounds;
        // Example: at scale 0.5, bounds at (100,40) sized 200×20 are drawn 50,20 into target,
        // 100×10.
        const QRectF marked(target.topLeft() + bounds.topLeft() * scale, bounds.size() * scale);
        // A marker's yellow reads on light and dark slides alike.
        painter.fillRect(marked, QColor(255, 214, 0, 110));
        painter.setPen(QColor(230, 160, 0));
        painter.drawRect(marked);
    }
}

void PdfView::setHighlight(const Highlight &highlight)
{
    m_highlight = highlight;
    update();
}

void PdfView::turnToPage(int page)
{
    // The same checks as goToPage, repeated so that a rejected page emits no pageChanged.
    if (!m_document || page < 0 || page >= m_document->pageCount() || page == m_page)
        return;
    goToPage(page);
    Q_EMIT pageChanged(page);
}

void PdfView::wheelEvent(QWheelEvent *event)
{
    // One page per notch of the wheel, however finely it reports.
    m_wheelDelta += event->angleDelta().y();
    constexpr int kNotch = 120;
    // Example: three reports of -40 add up to -120 and turn to the next page; positive deltas go
    // back a page. Any excess beyond a notch is dropped, not carried over.
    if (std::abs(m_wheelDelta) >= kNotch) {
        turnToPage(m_page + (m_wheelDelta < 0 ? 1 : -1));
        m_wheelDelta = 0;
    }
    event->accept();
}
