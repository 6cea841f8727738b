#pragma once

#include "platform/text/ParagraphLines.h"
#include "platform/text/PieceLayout.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>
#include <QTextOption>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextBlock;

namespace lq {

// A long paragraph laid out in pieces: each piece is a run of the paragraph's lines in a
// QTextLayout of its own, whose text starts at a line's start, so that an edit itemises, shapes
// and breaks only the lines about it, and drawing, hits and the caret lay out only the lines they
// need. A line's layout is kept while its text and formats stay as they are: an edit takes the
// lines it touches out of their piece (the lines before and after them stay, in two pieces over
// the same layout) and lays out anew only from the line before the change until the new breaks
// agree with the old ones. The lines' breaks and heights are kept by ParagraphLines. Positions
// count the paragraph's characters and the input method's preedit text, as the block's own layout
// would. A picture is one character of its line, which takes its height.
class ParagraphPieces
{
public:
    // How the paragraph's lines are placed, as Qt's document layout places a block's.
    struct Frame
    {
        QTextOption option;
        QFont font;
        // The first line's left edge and width (its indent), then the others'; relative to the
        // column's left edge.
        qreal firstLeft = 0;
        qreal firstWidth = 0;
        qreal left = 0;
        qreal width = 0;
    };

    // A line of the paragraph in the layout of its piece.
    struct PlacedLine
    {
        const QTextLayout *layout = nullptr;
        QTextLine line;
        // The paragraph position of the layout's first character, and the layout's top in the
        // paragraph.
        int start = 0;
        double top = 0;
        // The line's number in the paragraph.
        int number = 0;
    };

    ParagraphPieces(int length, ParagraphLines::Estimate estimate);
    ~ParagraphPieces();

    // The room a line takes in its paragraph, as Qt's document layout gives it: its ascent,
    // descent and leading (a picture's line may have a negative one) rounded up; the last line
    // at least its height.
    static double advance(const QTextLine &line, bool last);

    const ParagraphLines &lines() const { return m_lines; }
    int length() const { return m_lines.length(); }
    // The widest line laid out, from the column's left edge.
    qreal widest() const { return m_widest; }

    // A text change: removed characters at position replaced by added ones. The lines holding
    // them leave their pieces; those after them move.
    void edit(int position, int removed, int added);
    // The formats of the block's layout changed (the highlighter's, the input method's), its text
    // did not: the lines whose formats differ from those they were laid out with leave their
    // pieces (laid out again when needed), the breaks stand. Answers the span of heights of those
    // lines in the paragraph (top, bottom), none when every line stands.
    std::optional<std::pair<double, double>> refreshFormats(const QTextBlock &block);
    // Lays the paragraph out through target (a position) where it is not yet, until its breaks
    // agree with the old ones again or a piece past target (the lines further on are then
    // estimated until needed); answers whether it laid anything out.
    bool layOut(const QTextBlock &block, const Frame &frame, int target);
    // The line numbered number (known), its piece made when it has none.
    PlacedLine line(const QTextBlock &block, const Frame &frame, int number);

    // Draws the lines within clip, the paragraph's top left at origin (both in the painter's
    // coordinates), with selections and the caret (a position, or -1) in its positions.
    void draw(QPainter *painter, QPointF origin, const QTextBlock &block, const Frame &frame,
              QRectF clip, const QList<QTextLayout::FormatRange> &selections, int cursor,
              int cursorWidth);

private:
    // Lines lineCount of a layout from its line firstLine on; the layout may hold more lines
    // (those an edit took out, and a last one cut by the end of its text), which are not shown.
    // A layout may serve two pieces (the lines before an edit and those after it).
    struct Piece
    {
        std::shared_ptr<PieceLayout> layout;
        // The paragraph position of the layout's first character.
        int offset = 0;
        int firstLine = 0;
        int lineCount = 0;
        // The paragraph positions of its first line's start and its last line's end.
        int start = 0;
        int end = 0;
    };

    // Lays out from line fromLine on, piece by piece, through target; the first piece's text
    // is window characters long, the later ones' up to twice the one before.
    bool layOutFrom(const QTextBlock &block, const Frame &frame, int fromLine, int target,
                    int window);
    // The piece holding line number (known), laid out when it has none.
    const Piece *pieceFor(const QTextBlock &block, const Frame &frame, int number);
    // The piece holding the line that starts at position, or none.
    const Piece *pieceAt(int position) const;
    double topOf(const Piece &piece) const;
    // The paragraph positions of line i of the piece's layout: its start and end.
    static std::pair<int, int> spanOf(const Piece &piece, int i);
    // Lines count of the piece's layout from its line first on, as a piece.
    static Piece part(const Piece &piece, int first, int count);
    // Keeps of every piece the runs of lines of one group (a number, or -1 for none: those go).
    void keepLines(const std::function<int(const Piece &, int)> &groupOf);
    // Keeps the pieces made from from on, in place of the lines they lay out again.
    void keep(std::vector<Piece> made, int from);

    ParagraphLines m_lines;
    // By position, apart.
    std::vector<Piece> m_pieces;
    qreal m_widest = 0;
};

} // namespace lq
