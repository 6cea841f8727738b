/*
 * Routes the caret of a QTextEdit through the layout in m_layout wherever that layout reports a
 * position as in pieces. takeCaretRequests redirects the internal text control's visibility and
 * update requests to showCaretArea and repaintArea, and filters the control's timers so its blink
 * goes through blinkCaretInPieces. For in-piece positions, the caret rectangle, scrolling, repaint
 * areas and input-method rectangles come from m_layout's caretRect; other positions are passed to
 * QTextEdit's private slots, which are called by name. moveCaret handles the standard move and
 * select keys itself and remembers a column in m_lineMoveX across vertical moves. The redirection
 * and the filter depend on takeCaretRequests having run.
 */
#include "document/WrenTextView.h"
#include "platform/foundation/Log.h"
#include "platform/text/DocumentCharacters.h"
#include "platform/text/NotesTextLayout.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Qt's text control shows the caret with this much room on either side.
constexpr qreal kCaretRoom = 5;

} // namespace

void WrenTextView::takeCaretRequests()
{
    QObject *control = nullptr;
    // If several children inherit QWidgetTextControl, the last one is kept; with none, control
    // stays null and none of the steps below are made.
    for (QObject *child : children()) {
        if (child->inherits("QWidgetTextControl"))
            control = child;
    }
    // Each step runs only if the one before it succeeded, so a failed disconnect leaves Qt's own
    // connections in place, makes no replacement and sets taken to false.
    const bool taken =
        control &&
        disconnect(control, SIGNAL(visibilityRequest(QRectF)), this,
                   SLOT(_q_ensureVisible(QRectF))) &&
        disconnect(control, SIGNAL(updateRequest(QRectF)), this,
                   SLOT(_q_repaintContents(QRectF))) &&
        connect(control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(showCaretArea(QRectF))) &&
        connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(repaintArea(QRectF)));
    // After a failure the view goes on with Qt's caret handling for every position, and only this
    // log line records it.
    if (!taken)
        lq::log(QStringLiteral("Program error: the notes text view could not take its text "
                               "control's caret requests"));
    // eventFilter compares against m_control, which is stored and filtered even when the rewiring
    // failed.
    m_control = control;
    if (control)
        control->installEventFilter(this);
}

bool WrenTextView::eventFilter(QObject *watched, QEvent *event)
{
    // A control timer is consumed only when blinkCaretInPieces handled it, so Qt does not also
    // toggle and repaint its own caret on that tick.
    if (watched == m_control && event->type() == QEvent::Timer &&
        blinkCaretInPieces(static_cast<const QTimerEvent *>(event)))
        return true;
    return QTextEdit::eventFilter(watched, event);
}

void WrenTextView::focusInEvent(QFocusEvent *event)
{
    // The layout's caret is shown on focus, so the next blink it handles hides it.
    m_layout->setCaretShown(true);
    QTextEdit::focusInEvent(event);
}

bool WrenTextView::blinkCaretInPieces(const QTimerEvent *event)
{
    // The control's timers: its caret's blink and the one after a double click, told apart by
    // their intervals.
    const int blink = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    // Qt's blink timer runs at half the flash time, so 1000 ms gives 500; if the double-click
    // interval is also 500, the two timers cannot be told apart, and no timer is treated as the
    // blink.
    bool blinks = false;
    if (blink != QApplication::doubleClickInterval()) {
        for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(m_control))
            blinks = blinks || (timer.timerId == event->timerId() && timer.interval == blink);
    }
    const QTextCursor cursor = textCursor();
    // For a non-blink timer, a selection, or a caret outside pieces, the layout's caret is kept
    // shown and Qt handles the event.
    if (!blinks || cursor.hasSelection() || !m_layout->isInPieces(cursor.position())) {
        m_layout->setCaretShown(true);
        return false;
    }
    // Toggles and repaints only the caret, widened by kCaretRoom: a caret at x 100 with width 1
    // repaints x 95 to 106.
    m_layout->setCaretShown(!m_layout->isCaretShown());
    QMetaObject::invokeMethod(
        this, "_q_repaintContents", Qt::DirectConnection,
        Q_ARG(QRectF,
              m_layout->caretRect(cursor.position()).adjusted(-kCaretRoom, 0, kCaretRoom, 0)));
    return true;
}

void WrenTextView::showCaretArea(const QRectF &rect)
{
    // Qt's requested rectangle comes from the block layout, which is not where the caret is drawn
    // in pieces, so the layout's caret is scrolled to instead.
    if (m_layout->isInPieces(textCursor().position()))
        showCaret();
    else
        QMetaObject::invokeMethod(this, "_q_ensureVisible", Qt::DirectConnection,
                                  Q_ARG(QRectF, rect));
}

void WrenTextView::showCaret()
{
    const QRectF caret = m_layout->caretRect(textCursor().position());
    // Calls the private slot synchronously with the layout's caret rectangle plus kCaretRoom on
    // each side.
    QMetaObject::invokeMethod(this, "_q_ensureVisible", Qt::DirectConnection,
                              Q_ARG(QRectF, caret.adjusted(-kCaretRoom, 0, kCaretRoom, 0)));
}

void WrenTextView::repaintArea(const QRectF &rect)
{
    const auto repaint = [this](const QRectF &area) {
        QMetaObject::invokeMethod(this, "_q_repaintContents", Qt::DirectConnection,
                                  Q_ARG(QRectF, area));
    };
    // Qt's requested area is always repainted; more is added only when the caret or the anchor is
    // in pieces.
    repaint(rect);
    // Qt's control works the caret's and the selection's areas out from the block's layout.
    const QTextCursor cursor = textCursor();
    if (!m_layout->isInPieces(cursor.position()) && !m_layout->isInPieces(cursor.anchor()))
        return;
    // With a selection, the whole viewport is repainted, because Qt's selection area may not cover
    // the one that is drawn.
    if (cursor.hasSelection()) {
        viewport()->update();
        return;
    }
    // Both the layout's drawnCaretRect and the caret rectangle at the current position are
    // repainted, each widened by kCaretRoom.
    repaint(m_layout->drawnCaretRect().adjusted(-kCaretRoom, 0, kCaretRoom, 0));
    repaint(m_layout->caretRect(cursor.position()).adjusted(-kCaretRoom, 0, kCaretRoom, 0));
}

QRect WrenTextView::caretRect() const
{
    // Layout rectangles are in document coordinates; subtracting the scroll values gives viewport
    // coordinates, and toAlignedRect rounds outward to whole pixels.
    return m_layout->caretRect(textCursor().position())
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .toAlignedRect();
}

QVariant WrenTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QTextCursor cursor = textCursor();
    // The anchor-rectangle query is measured at the anchor, and every other query at the caret
    // position.
    const int position = query == Qt::ImAnchorRectangle ? cursor.anchor() : cursor.position();
    const bool rectangle = query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle;
    // Only the two rectangle queries, and only at in-piece positions, are answered from the
    // layout.
    if (!rectangle || !m_layout->isInPieces(position))
        return QTextEdit::inputMethodQuery(query);
    return m_layout->caretRect(position).translated(-horizontalScrollBar()->value(),
                                                    -verticalScrollBar()->value());
}

// Returns false when the event matches none of the keys below, leaving it to the caller; once a
// key matches, it returns true, even when no move is made.
bool WrenTextView::moveCaret(const QKeyEvent *event)
{
    enum Move { Left, Right, Up, Down, LineStart, LineEnd, PageUp, PageDown };
    struct Key
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move kind;
    };
    static const Key keys[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, LineEnd},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
    };
    const Key *key = nullptr;
    bool select = false;
    for (const Key &candidate : keys) {
        // The first entry whose move or select sequence matches decides, and select records
        // whether the selecting sequence matched.
        if (event->matches(candidate.move) || event->matches(candidate.select)) {
            key = &candidate;
            select = event->matches(candidate.select);
            break;
        }
    }
    if (!key)
        return false;

    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    // Repeated vertical moves reuse the stored x, so they aim at the same column even after
    // passing through a shorter line, as long as m_lineMoveX is not cleared between them.
    const qreal x = m_lineMoveX.value_or(m_layout->caretRect(position).x());
    int target = position;
    switch (key->kind) {
    case Left:
    case Right: {
        // Logical moves, as Qt's cursor makes them: a selection collapses to its edge.
        const bool rightToLeft = document()->findBlock(position).textDirection() == Qt::RightToLeft;
        // Maps the visual key to a logical direction: Right is +1 in a left-to-right block and -1
        // in a right-to-left one, and Left is the opposite.
        const int direction = (key->kind == Right) != rightToLeft ? 1 : -1;
        // With anchor 3, position 8 and Left pressed without selecting, the caret goes to 3 rather
        // than to 7.
        if (!select && cursor.hasSelection())
            target = direction > 0 ? std::max(position, cursor.anchor())
                                   : std::min(position, cursor.anchor());
        else
            target = characterEdge(position, direction);
        break;
    }
    case Up:
    case Down:
        target = m_layout->positionOnNextLine(position, x, key->kind == Up ? -1 : 1);
        break;
    case LineStart:
        target = m_layout->lineStart(position);
        break;
    case LineEnd:
        target = m_layout->lineEnd(position);
        break;
    case PageUp:
    case PageDown:
        target = pageMove(position, x, key->kind == PageUp ? -1 : 1);
        break;
    }
    // A negative target means no move is made, but the key is still consumed.
    if (target < 0)
        return true;
    cursor.setPosition(target, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    // Only vertical and page moves store x; horizontal moves leave m_lineMoveX as it was.
    if (key->kind == Up || key->kind == Down || key->kind == PageUp || key->kind == PageDown)
        m_lineMoveX = x;
    ensureCursorVisible();
    return true;
}

int WrenTextView::characterEdge(int position, int direction) const
{
    // From the characters about it: Qt's cursor would find the boundaries of the whole paragraph.
    const QTextDocument *text = document();
    // characterCount includes the document's final paragraph separator, so last is the final
    // position the caret can take.
    const int last = text->characterCount() - 1;
    // The window starts at 16 characters and doubles on each try (32, 64, and so on) until a
    // boundary is found; at either end of the document, position is returned unchanged.
    for (int window = 16; direction > 0 ? position < last : position > 0; window *= 2) {
        const int start = direction > 0 ? position : std::max(0, position - window);
        const int end = direction > 0 ? std::min(last, position + window) : position;
        const QString characters = lq::documentCharacters(*text, start, end);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, characters);
        if (direction > 0) {
            const qsizetype next = graphemes.toNextBoundary();
            // A forward boundary at the window's end may only be the edge of the cut text, so it
            // is trusted only inside the window or when the window reaches last; for example, a
            // first boundary at 16 in a 16-character window is retried with 32.
            if (next > 0 && (next < characters.size() || end == last))
                return start + int(next);
        } else {
            graphemes.toEnd();
            const qsizetype previous = graphemes.toPreviousBoundary();
            // Backward, a boundary at 0 is only the window's start unless the window begins at the
            // start of the document.
            if (previous > 0 || (previous == 0 && start == 0))
                return start + int(previous);
        }
    }
    return position;
}

int WrenTextView::pageMove(int position, qreal x, int direction)
{
    // Steps one line at a time at x and adds up the vertical travel of the caret tops until it
    // reaches the viewport height: with a 300-pixel viewport and 20-pixel lines, this is 15 steps.
    const int page = viewport()->height();
    qreal last = m_layout->caretRect(position).top();
    qreal distance = 0;
    while (distance < page) {
        const int next = m_layout->positionOnNextLine(position, x, direction);
        // At the edge of the document, the last position reached is returned and the view is not
        // scrolled.
        if (next < 0 || next == position)
            return position;
        const qreal y = m_layout->caretRect(next).top();
        distance += std::abs(y - last);
        last = y;
        position = next;
    }
    // As Qt's edit: the caret stops on the first line a page away, and the view scrolls a page.
    QScrollBar *bar = verticalScrollBar();
    bar->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub
                                     : QAbstractSlider::SliderPageStepAdd);
    return position;
}
