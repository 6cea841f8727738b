#pragma once

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <memory>

class QFont;
class QTextDocument;
class QTextLayout;
class QTextOption;

namespace lq {

class RunObjects;

// The layout of a run of a paragraph's text apart from its block's layout: the run's characters
// and the input method's preedit text, with their formats, laid out as the block's layout would
// lay them out. Only a block's layout lays objects (pictures) out, so a run holding any is the
// one block of a document of its own, whose layout (RunObjects) has them sized and drawn by the
// handlers of the paragraph's document.
class PieceLayout
{
public:
    // The run from start to end, positions of the paragraph as its block's layout counts them.
    PieceLayout(const QTextBlock &paragraph, const QFont &font, const QTextOption &option,
                int start, int end);
    ~PieceLayout();

    QTextLayout &layout() { return *m_layout; }
    const QTextLayout &layout() const { return *m_layout; }
    // The paragraph layout's formats (the highlighter's, the input method's) the run was laid out
    // with, in the run's positions.
    const QList<QTextLayout::FormatRange> &overlay() const { return m_overlay; }
    // The run now starts at start in its paragraph: the text before it changed.
    void moveTo(int start);

private:
    QList<QTextLayout::FormatRange> m_overlay;
    std::unique_ptr<QTextLayout> m_plain;  // a run without objects
    std::unique_ptr<QTextDocument> m_host; // a run with objects
    RunObjects *m_objects = nullptr;       // the host's layout
    QTextLayout *m_layout = nullptr;
};

// The layout of a run's own document. It lays nothing out (the run's user lays its block out);
// it hands the run's objects to the handlers of the paragraph's document, at their positions
// there.
class RunObjects : public QAbstractTextDocumentLayout, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // The run starts at start in the paragraph; its objects are of those types, each with a
    // handler in the paragraph's document.
    RunObjects(QTextDocument *run, const QTextBlock &paragraph, int start,
               const QList<int> &objectTypes);

    void moveTo(int start) { m_start = start; }

    QSizeF intrinsicSize(QTextDocument *run, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *run, int position,
                    const QTextFormat &format) override;

    void draw(QPainter *, const PaintContext &) override {}
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}

private:
    QAbstractTextDocumentLayout *paragraphLayout() const
    {
        return m_paragraph.document()->documentLayout();
    }
    // The position in the paragraph's document of position in the run.
    int paragraphPosition(int position) const;

    QTextBlock m_paragraph;
    int m_start = 0;
};

} // namespace lq
