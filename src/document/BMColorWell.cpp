/*
 * Draws the highlighter pen swatch that the picker and each chooser swatch show: a button
 * background, the pen shape tinted in the well's colour with a darkened outline over it, and, when
 * asked, a selection ring and a disclosure triangle. The well takes no mouse events, so presses go
 * to the widget beneath it. A BMColorChoice holds one well that fills it and passes presses to its
 * picker's choiceClicked. Each well caches its tinted pen and rebuilds it after a change of
 * colour, of enabled state or of device pixel ratio.
 */
#include "document/BMColorWell.h"

#include "document/BMColorPicker.h"
#include "platform/ui/NamedImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Side of the square where the triangle is drawn; triangleFrame puts its left edge at x 19, so its
// right edge is at x 30.
constexpr int kTriangleSide = 11;

QPixmap pieceOf(const char *name, qreal devicePixelRatio)
{
    return lq::namedImage(QString::fromLatin1(name), devicePixelRatio);
}

} // namespace

BMColorWell::BMColorWell(QWidget *parent) : QWidget(parent)
{
    // The picker or choice beneath the well gets every press, including right clicks and clicks on
    // the triangle.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void BMColorWell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    // Drops the cached tint so that the next paint rebuilds it in the new colour.
    m_tintIsValid = false;
    update();
}

void BMColorWell::setSelected(bool selected)
{
    // Asked at every key: a well that looks the same is not painted again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void BMColorWell::setShowDisclosureTriangle(bool show)
{
    if (show == m_showDisclosureTriangle)
        return;
    m_showDisclosureTriangle = show;
    update();
}

QRect BMColorWell::triangleFrame() const
{
    // The frame sits in the bottom-right area: for a height of 30 it is (19, 19, 11, 11), and the
    // triangle's points are offsets from its top-left corner.
    return QRect(19, height() - kTriangleSide, kTriangleSide, kTriangleSide);
}

void BMColorWell::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_tintIsValid = false;
    QWidget::changeEvent(event);
}

const QPixmap &BMColorWell::tintedPen(qreal devicePixelRatio)
{
    // The cache holds only when the ratio matches, so moving the window to a screen with another
    // ratio rebuilds the tint.
    if (m_tintIsValid && m_tinted.devicePixelRatio() == devicePixelRatio)
        return m_tinted;
    // This well's own copy of the shape: other wells keep their colours.
    m_tinted = pieceOf("Hilighter-Icon-Black", devicePixelRatio).copy();
    QPainter tint(&m_tinted);
    // SourceIn keeps the shape's alpha and takes the colour from the fill, so only the pen's own
    // pixels take m_color.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill uses device-independent size, so it covers the whole pixmap at any pixel ratio.
    tint.fillRect(QRectF(QPointF(), m_tinted.deviceIndependentSize()), m_color);
    tint.end();
    m_tintIsValid = true;
    return m_tinted;
}

void BMColorWell::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, pieceOf("Hilighter-Icon-Button", ratio));
    // A disabled well draws only the inactive pen: no tint, no selection ring and no triangle.
    if (!isEnabled()) {
        painter.drawPixmap(0, 0, pieceOf("Hilighter-Icon-Pen-Inactive", ratio));
        return;
    }
    painter.drawPixmap(0, 0, tintedPen(ratio));
    // The outline and cap darken the tint (the platform's plus-darker, near enough).
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawPixmap(0, 0, pieceOf("Hilighter-Icon-Pen", ratio));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_selected) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        painter.setBrush(Qt::NoBrush);
        // The rectangle is inset by 1 so that the 2-pixel pen stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5.0, 5.0);
    }
    if (m_showDisclosureTriangle) {
        const QPointF origin = triangleFrame().topLeft();
        QPainterPath triangle;
        // A triangle pointing down: its top edge runs from (1,4) to (8,4), and its apex is at
        // (4.5,8).
        triangle.moveTo(origin + QPointF(1, 4));
        triangle.lineTo(origin + QPointF(8, 4));
        triangle.lineTo(origin + QPointF(4.5, 8));
        triangle.closeSubpath();
        painter.fillPath(triangle, Qt::black);
    }
}

// The choice owns its well as a child and gives it its full rectangle on each resize.
BMColorChoice::BMColorChoice(QWidget *parent) : QWidget(parent), m_well(new BMColorWell(this))
{
    setFocusPolicy(Qt::NoFocus);
}

void BMColorChoice::mousePressEvent(QMouseEvent *event)
{
    // A choice with no picker still accepts the press, so the press goes no further up.
    if (m_picker)
        m_picker->choiceClicked(this);
    event->accept();
}

void BMColorChoice::resizeEvent(QResizeEvent *event)
{
    m_well->setGeometry(rect());
    QWidget::resizeEvent(event);
}
