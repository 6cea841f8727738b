#include "platform/text/ParagraphPieces.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace lq {

namespace {

// The text of a piece: its lines take the layout of about this many characters.
constexpr int kPieceCharacters = 2048;
// Pieces kept per paragraph; those farthest from the newest go first.
constexpr size_t kMostPieces = 64;
// The text an edit lays out first is no shorter than this.
constexpr int kSmallestWindow = 64;
// Lines of no group (see keepLines) leave their pieces.
constexpr int kDropped = -1;

} // namespace

ParagraphPieces::ParagraphPieces(int length, ParagraphLines::Estimate estimate)
    : m_lines(length, estimate)
{}

ParagraphPieces::~ParagraphPieces() = default;

double ParagraphPieces::advance(const QTextLine &line, bool last)
{
    const double advance = std::ceil(line.ascent() + line.descent() + line.leading());
    return last ? std::max(advance, line.height()) : advance;
}

void ParagraphPieces::edit(int position, int removed, int added)
{
    m_lines.edit(position, removed, added);
    // The lines whose text changed go (an insertion changes the line it falls within); those
    // after the change move with their text, apart from those before it.
    const int changedEnd = position + removed;
    keepLines([&](const Piece &piece, int i) {
        const auto [start, end] = spanOf(piece, i);
        return end <= position ? 0 : start >= changedEnd ? 1 : kDropped;
    });
    const int delta = added - removed;
    for (Piece &piece : m_pieces) {
        if (piece.start >= changedEnd) {
            piece.start += delta;
            piece.end += delta;
            piece.offset += delta;
        }
    }
}

std::optional<std::pair<double, double>> ParagraphPieces::refreshFormats(const QTextBlock &block)
{
    QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    std::sort(formats.begin(), formats.end(),
              [](const auto &a, const auto &b) { return a.start < b.start; });
    int longest = 0;
    for (const QTextLayout::FormatRange &range : formats)
        longest = std::max(longest, range.length);
    // The formats over start..end, from its start, sorted.
    using Ranges = std::vector<std::tuple<int, int, QTextCharFormat>>;
    const auto within = [](auto from, auto to, int start, int end, int shift) {
        Ranges found;
        for (auto range = from; range != to; ++range) {
            const int rangeStart = range->start + shift;
            const int rangeEnd = rangeStart + range->length;
            if (rangeStart < end && rangeEnd > start)
                found.emplace_back(std::max(rangeStart, start) - start,
                                   std::min(rangeEnd, end) - start, range->format);
        }
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return std::pair(std::get<0>(a), std::get<1>(a)) <
                   std::pair(std::get<0>(b), std::get<1>(b));
        });
        return found;
    };
    std::optional<std::pair<double, double>> changed;
    keepLines([&](const Piece &piece, int i) {
        const auto [start, end] = spanOf(piece, i);
        const auto first = std::lower_bound(
            formats.cbegin(), formats.cend(), start - longest,
            [](const QTextLayout::FormatRange &range, int p) { return range.start < p; });
        const auto last = std::lower_bound(
            first, formats.cend(), end,
            [](const QTextLayout::FormatRange &range, int p) { return range.start < p; });
        const QList<QTextLayout::FormatRange> &laidOut = piece.layout->overlay();
        if (within(first, last, start, end, 0) ==
            within(laidOut.cbegin(), laidOut.cend(), start, end, piece.offset))
            return 0;
        const int number = m_lines.lineOf(start);
        const double top = m_lines.lineTop(number);
        const double bottom = m_lines.lineTop(number + 1);
        changed = changed
                      ? std::pair(std::min(changed->first, top), std::max(changed->second, bottom))
                      : std::pair(top, bottom);
        return kDropped;
    });
    return changed;
}

bool ParagraphPieces::layOut(const QTextBlock &block, const Frame &frame, int target)
{
    const int resume = m_lines.resumeLine();
    const bool stale = size_t(resume) < m_lines.lines().size();
    if (!stale && (m_lines.knownEnd() > target || m_lines.knownEnd() >= length()))
        return false;
    // After an edit, the text from the line before it through target and the line after the
    // one changed (its old end), and half a line more: often the breaks agree there again.
    const int from = m_lines.lineStart(resume);
    const double perLine = m_lines.charactersPerLine();
    const int through = std::max(target, m_lines.lineStart(resume + 2));
    const int window = stale ? int(std::clamp(double(through - from) + perLine / 2,
                                              double(kSmallestWindow), double(kPieceCharacters)))
                             : kPieceCharacters;
    return layOutFrom(block, frame, resume, target, window);
}

bool ParagraphPieces::layOutFrom(const QTextBlock &block, const Frame &frame, int fromLine,
                                 int target, int window)
{
    const int paragraphEnd = length();
    m_lines.begin(fromLine);
    const int from = m_lines.lineStart(std::min(fromLine, m_lines.resumeLine()));
    int position = from;
    int end = position;
    std::vector<Piece> made;
    const int limit = target > INT_MAX - kPieceCharacters ? INT_MAX : target + kPieceCharacters;
    bool done = false;
    while (!done && position < paragraphEnd) {
        const int windowEnd = std::min(paragraphEnd, position + window);
        auto piece =
            std::make_shared<PieceLayout>(block, frame.font, frame.option, position, windowEnd);
        QTextLayout *layout = &piece->layout();
        int count = 0;
        double y = 0;
        bool cut = false;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            const bool first = position + line.textStart() == 0;
            line.setLeadingIncluded(true);
            line.setLineWidth(first ? frame.firstWidth : frame.width);
            line.setPosition(QPointF(first ? frame.firstLeft : frame.left, y));
            const int lineEnd = position + line.textStart() + line.textLength();
            // The window's last line may go on past it: it is laid out again in the next piece.
            if (lineEnd >= windowEnd && windowEnd < paragraphEnd) {
                cut = true;
                break;
            }
            const double height = advance(line, lineEnd >= paragraphEnd);
            y += height;
            m_widest = std::max(m_widest, line.x() + line.naturalTextWidth());
            m_lines.add({position + line.textStart(), height}, lineEnd);
            ++count;
            end = lineEnd;
            // Past a piece beyond the target, lines that still disagree are left to be laid
            // out when needed: a change can move every break after it.
            if (lineEnd > target && (m_lines.settled() || lineEnd > limit)) {
                done = true;
                break;
            }
        }
        layout->endLayout();
        if (count == 0 && cut) {
            // One line longer than the window (text that does not wrap): a wider one.
            window *= 2;
            continue;
        }
        if (count == 0)
            break;
        made.push_back({std::move(piece), position, 0, count, position, end});
        // Those far before the target were laid out for their breaks only.
        if (made.size() > kMostPieces / 2)
            made.erase(made.begin());
        position = end;
        window = std::min(2 * window, kPieceCharacters);
    }
    m_lines.finish(end);
    const bool laidOut = !made.empty();
    keep(std::move(made), from);
    return laidOut;
}

std::pair<int, int> ParagraphPieces::spanOf(const Piece &piece, int i)
{
    const QTextLine line = piece.layout->layout().lineAt(i);
    const int start = piece.offset + line.textStart();
    return {start, start + line.textLength()};
}

ParagraphPieces::Piece ParagraphPieces::part(const Piece &piece, int first, int count)
{
    return {piece.layout,
            piece.offset,
            first,
            count,
            spanOf(piece, first).first,
            spanOf(piece, first + count - 1).second};
}

void ParagraphPieces::keepLines(const std::function<int(const Piece &, int)> &groupOf)
{
    std::vector<Piece> kept;
    kept.reserve(m_pieces.size());
    for (const Piece &piece : m_pieces) {
        const int last = piece.firstLine + piece.lineCount;
        int run = piece.firstLine;
        int runGroup = kDropped;
        for (int i = piece.firstLine; i <= last; ++i) {
            const int group = i < last ? groupOf(piece, i) : kDropped;
            if (group == runGroup && group != kDropped)
                continue;
            if (runGroup != kDropped)
                kept.push_back(run == piece.firstLine && i == last ? piece
                                                                   : part(piece, run, i - run));
            run = i;
            runGroup = group;
        }
    }
    m_pieces = std::move(kept);
}

void ParagraphPieces::keep(std::vector<Piece> made, int from)
{
    // The lines laid out again leave the pieces that held them, and so do lines that are no
    // longer known (the breaks after a change that did not agree again).
    const int to = made.empty() ? from : made.back().end;
    keepLines([&](const Piece &piece, int i) {
        const auto [start, end] = spanOf(piece, i);
        const bool kept = end <= from || (start >= to && m_lines.holds(start, end));
        return kept ? 0 : kDropped;
    });
    const auto at = std::lower_bound(m_pieces.begin(), m_pieces.end(), from,
                                     [](const Piece &piece, int p) { return piece.start < p; });
    m_pieces.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    while (m_pieces.size() > kMostPieces) {
        const auto farthest =
            std::max_element(m_pieces.begin(), m_pieces.end(), [&](const Piece &a, const Piece &b) {
                return std::abs(a.start - from) < std::abs(b.start - from);
            });
        m_pieces.erase(farthest);
    }
}

const ParagraphPieces::Piece *ParagraphPieces::pieceAt(int position) const
{
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), position,
                                        [](int p, const Piece &piece) { return p < piece.start; });
    if (after == m_pieces.begin())
        return nullptr;
    const Piece &piece = *(after - 1);
    const bool atEnd = position == piece.end && piece.end == length();
    return position < piece.end || atEnd ? &piece : nullptr;
}

double ParagraphPieces::topOf(const Piece &piece) const
{
    return m_lines.lineTop(m_lines.lineOf(piece.start));
}

const ParagraphPieces::Piece *ParagraphPieces::pieceFor(const QTextBlock &block, const Frame &frame,
                                                        int number)
{
    const int start = m_lines.lineStart(number);
    if (const Piece *piece = pieceAt(start))
        return piece;
    // The lines up to the next piece (and half a line's text more, which their breaks may
    // need), or a piece of some lines on, so that the lines about it come in few pieces.
    const auto next = std::upper_bound(m_pieces.begin(), m_pieces.end(), start,
                                       [](int p, const Piece &piece) { return p < piece.start; });
    const int until = next == m_pieces.end() ? INT_MAX : next->start;
    if (until - start < kPieceCharacters / 2) {
        const double perLine = m_lines.charactersPerLine();
        layOutFrom(block, frame, number, until - 1,
                   int(std::min(double(kPieceCharacters), until - start + perLine / 2)));
    } else {
        layOutFrom(block, frame, number, start + kPieceCharacters / 2, kPieceCharacters);
    }
    return pieceAt(start);
}

ParagraphPieces::PlacedLine ParagraphPieces::line(const QTextBlock &block, const Frame &frame,
                                                  int number)
{
    if (m_lines.lines().empty() || m_lines.resumeLine() < int(m_lines.lines().size()))
        layOut(block, frame, 0);
    const int count = int(m_lines.lines().size());
    if (count == 0)
        return {};
    number = std::clamp(number, 0, count - 1);
    const Piece *piece = pieceFor(block, frame, number);
    if (!piece)
        return {};
    const QTextLayout &layout = piece->layout->layout();
    const int first = m_lines.lineOf(piece->start);
    return {&layout, layout.lineAt(piece->firstLine + number - first), piece->offset,
            topOf(*piece) - layout.lineAt(piece->firstLine).y(), number};
}

void ParagraphPieces::draw(QPainter *painter, QPointF origin, const QTextBlock &block,
                           const Frame &frame, QRectF clip,
                           const QList<QTextLayout::FormatRange> &selections, int cursor,
                           int cursorWidth)
{
    const int last = m_lines.lineAt(clip.bottom() - origin.y());
    for (int number = std::max(0, m_lines.lineAt(clip.top() - origin.y())); number <= last;) {
        if (m_lines.lines().empty() || m_lines.resumeLine() < int(m_lines.lines().size()))
            layOut(block, frame, 0);
        const Piece *piece = pieceFor(block, frame, number);
        if (!piece)
            return;
        piece->layout->moveTo(piece->offset);
        const QTextLayout &layout = piece->layout->layout();
        const QTextLine firstLine = layout.lineAt(piece->firstLine);
        const QTextLine lastLine = layout.lineAt(piece->firstLine + piece->lineCount - 1);
        const QPointF at = origin + QPointF(0, topOf(*piece) - firstLine.y());
        // The lines of the piece only (not those its text cut or an edit took out): Qt's layout
        // draws the lines that begin above the clip's bottom (a picture's line may reach into
        // the next), and one above the clip's top.
        const int after = piece->firstLine + piece->lineCount;
        const double bottom = at.y() +
                              (after < layout.lineCount() ? layout.lineAt(after).y()
                                                          : lastLine.y() + lastLine.height()) -
                              0.5;
        QRectF within = clip;
        within.setBottom(std::min(within.bottom(), bottom));
        const bool linesAbove = piece->firstLine > 0;
        if (linesAbove) {
            painter->save();
            const double top = at.y() + firstLine.y();
            painter->setClipRect(QRectF(clip.left(), top, clip.width(), clip.bottom() - top),
                                 Qt::IntersectClip);
        }
        QList<QTextLayout::FormatRange> shown;
        for (QTextLayout::FormatRange range : selections) {
            const int from = std::max(range.start, piece->start);
            const int to = std::min(range.start + range.length, piece->end);
            if (to > from)
                shown.append({from - piece->offset, to - from, range.format});
        }
        layout.draw(painter, at, shown, within);
        const bool atEnd = cursor == piece->end && piece->end == length();
        if ((cursor >= piece->start && cursor < piece->end) || atEnd)
            layout.drawCursor(painter, at, cursor - piece->offset, cursorWidth);
        if (linesAbove)
            painter->restore();
        number = std::max(number + 1, m_lines.lineOf(piece->start) + piece->lineCount);
    }
}

} // namespace lq
