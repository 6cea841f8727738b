/*
 * Keeps a framed area of fixed proportions inside the pane. The pane asks its parent for the
 * height its width gives, and its layout places the framed content inside whatever rectangle it
 * actually receives. AspectLayout's setGeometry records that placement in m_framed, which
 * paintEvent frames, so the frame follows the last layout pass.
 */
#include "window/AspectPane.h"

#include "platform/media/Letterbox.h"

#include <QFrame>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kFrameWidth = 1;
constexpr QMargins kFrameMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);

} // namespace

// Lays the pane's view, framed, over the largest centred area of the pane's proportions.
class AspectLayout : public QVBoxLayout
{
public:
    explicit AspectLayout(AspectPane &pane) : QVBoxLayout(&pane), m_pane(pane)
    {
        setContentsMargins(kFrameMargins);
    }

    // The pane's height follows its width through its size hint, which the sidebar may cut.
    bool hasHeightForWidth() const override { return false; }

    void setGeometry(const QRect &bounds) override
    {
        // The letterbox is found inside the 1-pixel frame, shifted by the inner rectangle's
        // top-left corner, then grown back by the frame. The layout's own margins then put the
        // child view 1 pixel inside the frame drawn.
        const QRect inner = bounds - kFrameMargins;
        const QRect content = lq::letterboxFrame(m_pane.aspectRatio(), QSizeF(inner.size()))
                                  .toRect()
                                  .translated(inner.topLeft());
        m_pane.m_framed = content + kFrameMargins;
        QVBoxLayout::setGeometry(m_pane.m_framed);
        // Repaints the pane, because the frame's place may have moved even when the pane's size
        // did not.
        m_pane.update();
    }

private:
    AspectPane &m_pane;
};

AspectPane::AspectPane(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(60);
    new AspectLayout(*this);
}

void AspectPane::setAspectRatio(double ratio)
{
    // Zero, negative, NaN and infinite ratios all fall back to 4:3, so sizeHint never divides by
    // zero.
    m_aspectRatio = std::isfinite(ratio) && ratio > 0 ? ratio : kDefaultAspectRatio;
    // Invalidating makes the layout run setGeometry again with the new ratio; updateGeometry makes
    // the parent ask for the new size hint.
    layout()->invalidate();
    updateGeometry();
}

QSize AspectPane::sizeHint() const
{
    // With width 242, inner is 240, and 240 / (4/3) = 180, so the hint is 182 high.
    const int inner = std::max(0, width() - 2 * kFrameWidth);
    return {width(), static_cast<int>(std::lround(inner / m_aspectRatio)) + 2 * kFrameWidth};
}

void AspectPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height asked for follows the width.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void AspectPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = m_framed;
    frame.frameShape = QFrame::StyledPanel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = kFrameWidth;
    style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, this);
}
