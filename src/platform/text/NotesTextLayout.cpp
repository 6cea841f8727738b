/*
 * Replaces a QTextDocument's layout with one that lays paragraphs out lazily. It keeps one Block
 * record per paragraph and a list of heights (m_heights); heights stand as estimates until a
 * paragraph is laid out. Layout happens for what is drawn, hit, or near the caret, and the rest is
 * finished in idle timer turns of about two milliseconds each. Paragraphs over kLongParagraph go
 * to ParagraphPieces, which lays out only up to a target position; others fill the block's own
 * QTextLayout. noteEdit must see each change before documentChanged, which splices the records,
 * reuses or edits the pieces, and emits update over the narrowest span it can work out. Drawing,
 * hit testing, caret and line moves all go through placedLine and placedLineAt, which lay out as
 * needed and report size and update when heights move.
 */
#include "platform/text/NotesTextLayout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace lq {

namespace {

// Longer paragraphs are laid out only as far as needed.
constexpr int kLongParagraph = 4096;
// Changes of more paragraphs (a whole text read, a new width) are laid out when needed rather
// than at once.
constexpr int kEagerBlocks = 256;
// A bound that is never reached: the height of below() rectangles and the right edge of a column
// that does not wrap.
constexpr qreal kEverything = qreal(INT_MAX);
// The time one idle turn may lay out for, in milliseconds: a key waits at most that long.
constexpr qint64 kIdleTurn = 2;

// As Qt's layout aligns: a paragraph's natural alignment follows its direction.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    // With no horizontal flag the paragraph counts as left aligned.
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    // Relative left or right is mirrored for right-to-left text, and AlignAbsolute marks the
    // result as already visual. For example, right-to-left AlignLeft becomes AlignRight |
    // AlignAbsolute.
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// The text a block's layout lays out: its characters and the input method's preedit text.
int layoutLength(const QTextBlock &block)
{
    // length() counts the paragraph separator, hence the minus one, while preedit text is laid out
    // inline. For example, "abc" (length 4) composing "xy" gives 5.
    return block.length() - 1 + int(block.layout()->preeditAreaText().size());
}

QRectF below(qreal y)
{
    // Everything from y down, the region sent with update when heights above shift what follows.
    return QRectF(0, y, kEverything, kEverything);
}

} // namespace

// A layout that is already installed is returned, so a second call keeps its records.
NotesTextLayout *NotesTextLayout::install(QTextDocument *document)
{
    if (auto *layout = qobject_cast<NotesTextLayout *>(document->documentLayout()))
        return layout;
    auto *layout = new NotesTextLayout(document);
    document->setDocumentLayout(layout);
    return layout;
}

NotesTextLayout::NotesTextLayout(QTextDocument *document) : QAbstractTextDocumentLayout(document)
{
    // Each change arrives here as made, before it is merged with the layout changes it causes
    // (a highlighter's formats over the whole paragraph).
    connect(document, &QTextDocument::contentsChange, this, &NotesTextLayout::noteEdit);
    // Single shot: layOutWhileIdle restarts it itself while blocks remain.
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &NotesTextLayout::layOutWhileIdle);
}

NotesTextLayout::~NotesTextLayout() = default;

void NotesTextLayout::noteEdit(int from, int removed, int added)
{
    // Only the latest change is kept, and documentChanged takes it with std::exchange. A
    // documentChanged call with no noted edit is treated as a relayout or format change, not as
    // typing.
    m_edit = Edit{from, removed, added};
}

qreal NotesTextLayout::margin() const
{
    // The top offset of the first paragraph.
    const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    return frame.topMargin() + frame.border() + frame.padding();
}

NotesTextLayout::Column NotesTextLayout::column() const
{
    const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    const qreal inside = frame.border() + frame.padding();
    const qreal width = document()->pageSize().width();
    Column column;
    column.left = frame.leftMargin() + inside;
    // A page width of zero or less means no wrapping, and the right edge becomes unbounded.
    column.wraps = width > 0;
    column.right = column.wraps ? width - frame.rightMargin() - inside : kEverything;
    return column;
}

ParagraphLines::Estimate NotesTextLayout::estimateFor(const QTextBlock &block) const
{
    // Line heights are cached by character format index and cleared when documentChanged
    // remeasures.
    const int key = block.charFormatIndex();
    auto found = m_lineHeights.constFind(key);
    if (found == m_lineHeights.constEnd()) {
        const QFontMetricsF metrics(block.charFormat().font().resolve(document()->defaultFont()));
        // Ascent plus descent plus any positive leading, rounded up. For example, 11.2 + 3.1 + 0.4
        // = 14.7 gives 15.
        found = m_lineHeights.insert(key, std::ceil(metrics.ascent() + metrics.descent() +
                                                    std::max(0.0, metrics.leading())));
    }
    const double lineHeight = *found;
    const Column area = column();
    // About half a line height a character.
    const double perLine = area.wraps ? (area.right - area.left) / (lineHeight * 0.5) : INT_MAX;
    return {lineHeight, std::max(1.0, perLine)};
}

double NotesTextLayout::estimatedHeight(const QTextBlock &block) const
{
    const ParagraphLines::Estimate estimate = estimateFor(block);
    // 120 characters at 50 a line gives ceil(2.4) = 3 lines, or 48 at a height of 16. An empty
    // paragraph still counts one line.
    const double lines = std::ceil(double(block.length() - 1) / estimate.charactersPerLine);
    return std::max(1.0, lines) * estimate.lineHeight;
}

bool NotesTextLayout::isLong(const QTextBlock &block)
{
    // length() includes the separator, so 4096 characters (length 4097) make a long paragraph.
    return block.length() > kLongParagraph;
}

void NotesTextLayout::prepare(int index, const QTextBlock &block)
{
    // Pieces are kept while their length matches what the layout would hold. A paragraph that is
    // no longer long drops them and is marked not laid out, so its QTextLayout is filled again.
    Block &record = m_blocks[size_t(index)];
    const int length = layoutLength(block);
    if (record.pieces && record.pieces->length() == length)
        return;
    if (!isLong(block)) {
        if (record.pieces)
            record.laidOut = false;
        record.pieces.reset();
        return;
    }
    // Its block's layout holds no lines: Qt's cursor moves would read them.
    block.layout()->clearLayout();
    // The preedit place is recorded so notePreedit can tell a moved composition from a change of
    // formats alone.
    record.pieces = std::make_unique<ParagraphPieces>(length, estimateFor(block));
    record.laidOut = false;
    record.preeditAt = block.layout()->preeditAreaPosition();
    record.preeditLength = int(block.layout()->preeditAreaText().size());
}

ParagraphPieces::Frame NotesTextLayout::frameOf(Block &record, const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    // The direction is cached until documentChanged resets it for an in-place change.
    if (!record.direction)
        record.direction = block.textDirection();
    const Qt::LayoutDirection direction = *record.direction;
    const Column area = column();

    ParagraphPieces::Frame frame;
    frame.font = document()->defaultFont();
    frame.option = document()->defaultTextOption();
    frame.option.setTextDirection(direction);
    frame.option.setTabs(format.tabPositions());
    // The block's own alignment when it sets one, else the document's default option.
    const Qt::Alignment alignment = format.hasProperty(QTextFormat::BlockAlignment)
                                        ? format.alignment()
                                        : frame.option.alignment();
    frame.option.setAlignment(visualAlignment(direction, alignment));
    // Lines that must not break, or a column with no width, are broken only at explicit line
    // breaks.
    if (format.nonBreakableLines() || !area.wraps)
        frame.option.setWrapMode(QTextOption::ManualWrap);

    // Indent goes on the leading side and text indent moves only the first line. For example,
    // width 400, margin 10, indent 80 and text indent 20 (left to right) give left 90, width 310,
    // firstLeft 110 and firstWidth 290.
    const qreal indent = format.indent() * document()->indentWidth();
    const bool rightToLeft = direction == Qt::RightToLeft;
    const qreal leftMargin = format.leftMargin() + (rightToLeft ? 0 : indent);
    const qreal rightMargin = format.rightMargin() + (rightToLeft ? indent : 0);
    const qreal textIndent = format.textIndent();
    const qreal width = area.right - area.left;
    frame.left = leftMargin;
    frame.width = width - leftMargin - rightMargin;
    frame.firstLeft = leftMargin + (rightToLeft ? 0 : textIndent);
    frame.firstWidth = frame.width - textIndent;
    return frame;
}

int NotesTextLayout::laidOutEnd(int index, const QTextBlock &block) const
{
    // The end of the text laid out so far, or -1 with no lines. ensureLaidOut compares it before
    // and after to tell whether new text was laid out.
    if (const ParagraphPieces *pieces = m_blocks[size_t(index)].pieces.get())
        return pieces->lines().knownEnd();
    const QTextLayout *layout = block.layout();
    const int count = layout->lineCount();
    if (count == 0)
        return -1;
    const QTextLine last = layout->lineAt(count - 1);
    return last.textStart() + last.textLength();
}

bool NotesTextLayout::layOut(int index, const QTextBlock &block, int target)
{
    Block &record = m_blocks[size_t(index)];
    // A short paragraph is laid out once until something marks it stale, while pieces may always
    // reach further. The result is true only when the height changed, and callers then report the
    // size and update below.
    if (record.laidOut && !record.pieces)
        return false;
    const double before = m_heights.height(index);
    const double height = fillLines(record, block, target);
    record.laidOut = true;
    m_heights.setHeight(index, height);
    return height != before;
}

double NotesTextLayout::fillLines(Block &record, const QTextBlock &block, int target)
{
    const ParagraphPieces::Frame frame = frameOf(record, block);
    // The space right of the paragraph's frame, added to each line's width so documentSize covers
    // the right margin.
    const qreal rightMargin = column().right - column().left - frame.left - frame.width;
    if (ParagraphPieces *pieces = record.pieces.get()) {
        pieces->layOut(block, frame, target);
        m_widest = std::max(m_widest, pieces->widest() + rightMargin);
        return pieces->lines().height();
    }
    QTextLayout *layout = block.layout();
    layout->setTextOption(frame.option);
    // The caret's paragraph keeps its glyphs for the caret's place and the paint after an edit;
    // the others give them up once laid out.
    const bool keepsGlyphs = block.contains(m_caret);
    // One paragraph keeps glyphs at a time: moving the caret into another releases the previous
    // one's cache (which schedules its relayout), and m_glyphsAt records the new one.
    if (keepsGlyphs && !record.keepsGlyphs) {
        releaseGlyphs();
        m_glyphsAt = block.blockNumber();
    }
    record.keepsGlyphs = keepsGlyphs;
    layout->setCacheEnabled(keepsGlyphs);
    const int length = layoutLength(block);
    double y = 0;
    // The caret paragraph's line spans are rebuilt on each layout. documentChanged copies them
    // beforehand so changedLines can compare old and new.
    if (keepsGlyphs)
        m_glyphLines.clear();
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Leading is included, matching the leading that estimateFor adds to its line height.
        line.setLeadingIncluded(true);
        const bool first = line.lineNumber() == 0;
        line.setLineWidth(first ? frame.firstWidth : frame.width);
        line.setPosition(QPointF(first ? frame.firstLeft : frame.left, y));
        const int end = line.textStart() + line.textLength();
        const double top = y;
        // The step between lines comes from ParagraphPieces::advance, so both kinds of paragraph
        // space their lines alike; it is told whether this line reaches the end of the text.
        y += ParagraphPieces::advance(line, end >= length);
        m_widest = std::max(m_widest, line.x() + line.naturalTextWidth() + rightMargin);
        if (keepsGlyphs)
            m_glyphLines.push_back({line.textStart(), end, top, y});
    }
    layout->endLayout();
    return y;
}

bool NotesTextLayout::layOutThrough(int index, const QTextBlock &block, double y)
{
    // A short paragraph is laid out whole. A long one is laid out through the position at y (in
    // its own coordinates), and never less than through the caret.
    prepare(index, block);
    const Block &record = m_blocks[size_t(index)];
    if (!record.pieces)
        return layOut(index, block, INT_MAX);
    return layOut(index, block,
                  std::max(record.pieces->lines().positionAt(y - top(index)), caretIn(block)));
}

int NotesTextLayout::caretIn(const QTextBlock &block) const
{
    return block.contains(m_caret) ? m_caret - block.position() : 0;
}

int NotesTextLayout::blockAt(double y, double through)
{
    // Laying a block out may change which block lies at y: a few rounds settle it.
    for (int round = 0; round < 16; ++round) {
        // Heights are kept from the first paragraph's top, so the top margin comes off first. A
        // negative index is returned as it is.
        const int index = m_heights.indexAt(y - margin());
        if (index < 0 || !layOutThrough(index, document()->findBlockByNumber(index), through))
            return index;
    }
    // After 16 rounds, the index as it now stands, without further layout.
    return m_heights.indexAt(y - margin());
}

QRectF NotesTextLayout::placedBlockRect(int index, const QTextBlock &block)
{
    // The position is set from the current top on every call, since heights above may have changed
    // since the last layout.
    QTextLayout *layout = block.layout();
    layout->setPosition(QPointF(column().left, top(index)));
    if (const ParagraphPieces *pieces = m_blocks[size_t(index)].pieces.get())
        return QRectF(layout->position(), QSizeF(pieces->widest(), m_heights.height(index)));
    const QRectF lines = layout->boundingRect();
    return QRectF(layout->position() + lines.topLeft(),
                  QSizeF(lines.width(), m_heights.height(index)));
}

void NotesTextLayout::reportSize()
{
    // A signal is sent only on a real change, so a layout that keeps the size stays quiet.
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    Q_EMIT documentSizeChanged(size);
}

void NotesTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *text = document();
    const std::optional<Edit> edit = std::exchange(m_edit, std::nullopt);
    const Edit made = edit.value_or(Edit{from, charsRemoved, charsAdded});
    // The caret moves with the text after the edit and falls to the edit's start when it was
    // inside what was removed. For example, an edit at 5 removing 2 and adding 4 moves 10 to 12,
    // and removing 3 at 5 moves 6 to 5.
    if (edit && m_caret >= made.from + made.removed)
        m_caret += made.added - made.removed;
    else if (edit && m_caret > made.from)
        m_caret = made.from;
    // The highest position findBlock is given here.
    const int last = text->characterCount() - 1;
    const Column area = column();
    // Qt tells of a new font, margin or text option as all the text added anew; a highlighter's
    // formats over all of it come as all of it changed.
    const bool remeasured = area.right - area.left != m_columnWidth ||
                            (!edit && from == 0 && charsRemoved == 0 && charsAdded >= last);
    if (remeasured) {
        // A new width, font or margin: the widest line and the estimates are measured anew.
        m_columnWidth = area.right - area.left;
        m_widest = 0;
        m_lineHeights.clear();
    }
    // The first paragraph the change touches.
    const QTextBlock firstBlock = text->findBlock(std::clamp(from, 0, last));
    const int first = firstBlock.blockNumber();
    const int oldCount = int(m_blocks.size());
    // Through the paragraph after the change when it made paragraphs; else a change that ends
    // with a paragraph's end (a layout's formats over the whole paragraph) leaves the next one.
    const int changedEnd = text->blockCount() == oldCount && charsAdded > 0 ? from + charsAdded - 1
                                                                            : from + charsAdded;
    // How many paragraphs now span the change.
    const int fresh = text->findBlock(std::clamp(changedEnd, 0, last)).blockNumber() - first + 1;
    // How many records they replace: fresh less the growth in paragraph count, clamped to the
    // records from first on. For example, typing "x\ny" inside one paragraph gives fresh 2 and old
    // 1.
    const int old =
        std::clamp(fresh - (text->blockCount() - oldCount), 0, std::max(0, oldCount - first));
    // Taken before any record changes, so the update region starts where the old paragraphs began.
    const double oldTop = top(first);
    const double oldHeight = m_heights.top(first + old) - m_heights.top(first);
    bool anyLaidOut = false;
    // The change is laid out at once only if one of the replaced paragraphs had been laid out, so
    // changes to text never shown stay lazy.
    for (int i = first; i < first + old; ++i)
        anyLaidOut = anyLaidOut || m_blocks[size_t(i)].laidOut;

    // One paragraph before and after: its record, pieces and line spans can be reused.
    const bool inPlace = old == 1 && fresh == 1;
    // The span of the paragraph whose formats alone changed.
    std::optional<std::pair<double, double>> formatsChanged;
    if (inPlace) {
        Block &record = m_blocks[size_t(first)];
        // Pieces are dropped on a remeasure, since their estimates no longer hold. A change with
        // no noted edit goes to notePreedit.
        record.direction.reset();
        record.laidOut = false;
        if (record.pieces && remeasured) {
            record.pieces.reset();
        } else if (record.pieces && !edit) {
            formatsChanged = notePreedit(record, firstBlock);
        } else if (record.pieces && (record.preeditLength > 0 ||
                                     layoutLength(firstBlock) !=
                                         record.pieces->length() + made.added - made.removed)) {
            // Typed while the input method composes: laid out anew.
            record.pieces.reset();
        } else if (record.pieces) {
            // A plain edit, in the paragraph's own positions, which keeps the pieces' lines
            // outside it.
            record.pieces->edit(made.from - firstBlock.position(), made.removed, made.added);
        }
    } else {
        // New empty records replace the old ones. The first `old` keep their heights and the rest
        // are estimated, so the total stays near the truth until they are laid out.
        std::vector<Block> blocks(static_cast<size_t>(fresh));
        std::vector<double> heights(static_cast<size_t>(fresh));
        QTextBlock block = firstBlock;
        for (int i = 0; i < fresh; ++i, block = block.next())
            heights[size_t(i)] = i < old ? m_heights.height(first + i) : estimatedHeight(block);
        const auto at = m_blocks.begin() + first;
        m_blocks.erase(at, at + old);
        m_blocks.insert(m_blocks.begin() + first, std::make_move_iterator(blocks.begin()),
                        std::make_move_iterator(blocks.end()));
        m_heights.replace(first, old, heights);
    }

    // The lines of the edited paragraph before the edit, when it kept them.
    std::vector<LineSpan> linesBefore;
    // Copied now because fillLines rewrites m_glyphLines.
    if (inPlace && edit && !m_blocks[size_t(first)].pieces && m_blocks[size_t(first)].keepsGlyphs)
        linesBefore = m_glyphLines;

    QTextBlock block = firstBlock;
    // Too many paragraphs, or none seen before: their lines are dropped and left to idle turns.
    const bool eager = anyLaidOut && fresh <= kEagerBlocks;
    for (int i = first; i < first + fresh; ++i, block = block.next()) {
        if (!eager) {
            m_blocks[size_t(i)].laidOut = false;
            block.clearLayout();
            continue;
        }
        prepare(i, block);
        // A long one through the edit and the caret (what is shown is laid out when drawn).
        const bool inPieces = m_blocks[size_t(i)].pieces != nullptr;
        // The end of the inserted text in the paragraph's own positions, 0 for a change of formats
        // alone.
        const int edited = edit ? made.from + made.added - block.position() : 0;
        layOut(i, block, inPieces ? std::max(edited, caretIn(block)) : INT_MAX);
    }

    // The idle pass starts again no later than here; its timer runs only when layout was put off.
    m_idleFrom = std::min(m_idleFrom, first);
    if (!eager)
        m_idle.start();

    const double newHeight = m_heights.top(first + fresh) - m_heights.top(first);
    // By default everything below the old top is redrawn, and the region is narrowed only when the
    // paragraph count and height are unchanged.
    QRectF changed = below(oldTop);
    if (old == fresh && newHeight == oldHeight) {
        changed.setHeight(newHeight);
        const Block &record = m_blocks[size_t(first)];
        // A typed edit in pieces: the span of lines the pieces report as changed.
        if (inPlace && record.pieces && record.laidOut && edit) {
            const ParagraphLines &lines = record.pieces->lines();
            changed = QRectF(0, oldTop + lines.changedTop(), kEverything,
                             lines.changedBottom() - lines.changedTop());
        } else if (inPlace && record.pieces && formatsChanged) {
            changed = QRectF(0, oldTop + formatsChanged->first, kEverything,
                             formatsChanged->second - formatsChanged->first);
        } else if (inPlace && record.keepsGlyphs && record.laidOut && !linesBefore.empty()) {
            const auto [top, bottom] =
                changedLines(linesBefore, m_glyphLines,
                             Edit{made.from - firstBlock.position(), made.removed, made.added});
            changed = QRectF(0, oldTop + top, kEverything, bottom - top);
        }
    }
    reportSize();
    // An empty span would ask for everything to be drawn again.
    if (!changed.isEmpty())
        Q_EMIT update(changed);
}

// The matching lines are counted from the front and the back, and what lies between is returned.
// For example, lines [0,10) [10,20) [20,30) at tops 0, 16, 32 with one character typed at 12, then
// rewrapped to [0,10) [10,21) [21,31), keep 1 from the front and 1 from the back, giving 16 to 32.
std::pair<double, double> NotesTextLayout::changedLines(const std::vector<LineSpan> &before,
                                                        const std::vector<LineSpan> &after,
                                                        const Edit &edit)
{
    // Lines wholly before the edit that kept their breaks, and lines wholly after it that kept
    // theirs (their text moved), look as they did.
    const int delta = edit.added - edit.removed;
    size_t first = 0;
    while (first < before.size() && first < after.size() && before[first].end <= edit.from &&
           before[first] == after[first])
        ++first;
    size_t kept = 0;
    while (kept + first < before.size() && kept + first < after.size()) {
        const LineSpan &was = before[before.size() - 1 - kept];
        const LineSpan &is = after[after.size() - 1 - kept];
        if (was.start < edit.from + edit.removed || was.start + delta != is.start ||
            was.end + delta != is.end || was.top != is.top || was.bottom != is.bottom)
            break;
        ++kept;
    }
    // When every line matched from one end or the other, the whole paragraph is returned.
    if (first + kept >= after.size())
        return {after.front().top, after.back().bottom};
    return {after[first].top, after[after.size() - 1 - kept].bottom};
}

// The position becomes the caret. A long paragraph is laid out `below` past the top of the line
// holding it: a line top of 100 with below 300 targets the position at 400. The result is true
// when more text was laid out.
bool NotesTextLayout::ensureLaidOut(int position, qreal below)
{
    m_caret = position;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return false;
    const int index = block.blockNumber();
    prepare(index, block);
    int target = position - block.position();
    if (const ParagraphPieces *pieces = m_blocks[size_t(index)].pieces.get()) {
        const ParagraphLines &lines = pieces->lines();
        target = std::max(target, lines.positionAt(lines.lineTop(lines.lineOf(target)) + below));
    }
    const int before = laidOutEnd(index, block);
    if (layOut(index, block, target)) {
        reportSize();
        Q_EMIT update(lq::below(top(index)));
    }
    return laidOutEnd(index, block) != before;
}

std::optional<std::pair<double, double>> NotesTextLayout::notePreedit(Block &record,
                                                                      const QTextBlock &block)
{
    const QTextLayout *layout = block.layout();
    const int at = layout->preeditAreaPosition();
    const int length = int(layout->preeditAreaText().size());
    ParagraphPieces &pieces = *record.pieces;
    std::optional<std::pair<double, double>> formatsOnly;
    // Same preedit length and place: only formats changed. The span comes from refreshFormats, and
    // an absent span becomes (0, 0).
    if (length == record.preeditLength && (length == 0 || at == record.preeditAt)) {
        // Only formats changed (a highlighter's, the input method's): the lines stand.
        formatsOnly = pieces.refreshFormats(block).value_or(std::pair(0.0, 0.0));
    } else if (record.preeditLength == 0 || length == 0 || at == record.preeditAt) {
        const int from = length > 0 ? at : record.preeditAt;
        pieces.edit(from, record.preeditLength, length);
    } else {
        // The composition moved, so the whole text counts as replaced.
        pieces.edit(0, pieces.length(), layoutLength(block));
    }
    record.preeditAt = at;
    record.preeditLength = length;
    return formatsOnly;
}

void NotesTextLayout::releaseGlyphs()
{
    // The index can go stale when records are spliced, so it is found again by search.
    if (m_glyphsAt < 0 || m_glyphsAt >= int(m_blocks.size()) ||
        !m_blocks[size_t(m_glyphsAt)].keepsGlyphs)
        m_glyphsAt = int(std::find_if(m_blocks.begin(), m_blocks.end(),
                                      [](const Block &record) { return record.keepsGlyphs; }) -
                         m_blocks.begin());
    // No paragraph keeps glyphs.
    if (m_glyphsAt >= int(m_blocks.size()))
        return;
    // Laid out again while idle, without them (its lines stand until then).
    Block &record = m_blocks[size_t(m_glyphsAt)];
    record.keepsGlyphs = false;
    record.laidOut = false;
    m_idleFrom = std::min(m_idleFrom, m_glyphsAt);
    m_idle.start();
}

void NotesTextLayout::layOutWhileIdle()
{
    QElapsedTimer clock;
    clock.start();
    std::optional<double> moved;
    const int count = int(m_blocks.size());
    QTextBlock block = document()->findBlockByNumber(m_idleFrom);
    for (; m_idleFrom < count && block.isValid(); ++m_idleFrom, block = block.next()) {
        // Time is checked before each paragraph. When the turn is used up, the timer is restarted
        // and m_idleFrom keeps the place for the next turn.
        if (clock.elapsed() >= kIdleTurn) {
            m_idle.start();
            break;
        }
        // Long paragraphs are laid out only as far as they are shown, never here.
        if (m_blocks[size_t(m_idleFrom)].laidOut || isLong(block))
            continue;
        prepare(m_idleFrom, block);
        // The first paragraph whose height moved; everything below it is redrawn once at the end.
        if (layOut(m_idleFrom, block, INT_MAX) && !moved)
            moved = top(m_idleFrom);
    }
    if (moved) {
        reportSize();
        Q_EMIT update(below(*moved));
    }
}

// At least the page width, widened to the widest line plus the right margin. The height is the
// margins and frame around the total of all heights, estimates included.
QSizeF NotesTextLayout::documentSize() const
{
    const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    const qreal inside = frame.border() + frame.padding();
    const Column area = column();
    const qreal width = std::max(document()->pageSize().width(),
                                 area.left + m_widest + frame.rightMargin() + inside);
    return QSizeF(width, margin() + m_heights.total() + frame.bottomMargin() + inside);
}

QRectF NotesTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    // Only the root frame has a rectangle here.
    if (frame != document()->rootFrame())
        return {};
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF NotesTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document())
        return {};
    // Qt's interface is const but this layout lays out on demand, which changes records and
    // heights.
    auto *self = const_cast<NotesTextLayout *>(this);
    const int index = block.blockNumber();
    // A paragraph the records do not hold yet has no rectangle.
    if (index >= int(m_blocks.size()))
        return {};
    // A long paragraph not laid out yet: as far as it is shown.
    if (self->layOutThrough(index, block, std::max(m_viewRect.bottom(), top(index)))) {
        self->reportSize();
        Q_EMIT self->update(below(top(index)));
    }
    return self->placedBlockRect(index, block);
}

void NotesTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    const QRectF clip = context.clip;
    // An invalid clip means the whole document is drawn.
    const double from = clip.isValid() ? clip.top() : 0;
    const double to = clip.isValid() ? clip.bottom() : kEverything;
    // The first paragraph at the clip's top, laid out through its bottom.
    int index = blockAt(from, to);
    if (index < 0)
        return;
    std::optional<double> moved;
    for (QTextBlock block = document()->findBlockByNumber(index); block.isValid();
         block = block.next(), ++index) {
        const double blockTop = top(index);
        // Paragraphs past the clip's bottom are not drawn.
        if (blockTop > to)
            break;
        if (layOutThrough(index, block, to) && !moved)
            moved = blockTop;
        // The position is set again before drawing, since layout above may have moved it.
        placedBlockRect(index, block);
        drawBlock(painter, context, index, block, clip);
    }
    if (context.cursorPosition >= 0)
        m_drawnCaret = caretRect(context.cursorPosition);
    if (moved) {
        reportSize();
        Q_EMIT update(below(*moved));
    }
}

void NotesTextLayout::drawBlock(QPainter *painter, const PaintContext &context, int index,
                                const QTextBlock &block, const QRectF &clip)
{
    QTextLayout *layout = block.layout();
    const int position = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection &range : context.selections) {
        const int start = range.cursor.selectionStart() - position;
        const int end = range.cursor.selectionEnd() - position;
        // A selection clipped to this paragraph, in its own positions.
        if (start < length && end > 0 && end > start) {
            selections.append({start, end - start, range.format});
        } else if (!range.cursor.hasSelection() &&
                   range.format.hasProperty(QTextFormat::FullWidthSelection) &&
                   block.contains(range.cursor.position())) {
            // A whole line marked where the cursor is.
            const std::optional<PlacedLine> placed = placedLineAt(range.cursor.position());
            if (!placed || !placed->line.isValid())
                continue;
            const QTextLine line = placed->line;
            QTextLayout::FormatRange whole{placed->start - position + line.textStart(),
                                           line.textLength(), range.format};
            // On the paragraph's last line the mark takes in the separator too.
            if (whole.start + whole.length == length - 1)
                ++whole.length;
            selections.append(whole);
        }
    }
    // A hidden caret draws none. A position below -1 with a preedit stands for an offset into the
    // composition: -5 with the preedit at 7 gives 7 + 3 = 10.
    int cursor = m_caretShown ? context.cursorPosition : -1;
    const bool preedit = cursor < -1 && !layout->preeditAreaText().isEmpty();
    if (preedit || (cursor >= position && cursor < position + length))
        cursor = preedit ? layout->preeditAreaPosition() - (cursor + 2) : cursor - position;
    else
        cursor = -1;
    bool known = false;
    // The "cursorWidth" property when it holds an integer, else 1.
    const int cursorWidth = property("cursorWidth").toInt(&known);

    // The caller's pen is put back after drawing.
    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    Block &record = m_blocks[size_t(index)];
    if (ParagraphPieces *pieces = record.pieces.get()) {
        pieces->draw(painter, QPointF(column().left, top(index)), block, frameOf(record, block),
                     clip, selections, cursor, known ? cursorWidth : 1);
    } else {
        layout->draw(painter, QPointF(), selections, clip);
        if (cursor >= 0)
            layout->drawCursor(painter, QPointF(), cursor, known ? cursorWidth : 1);
    }
    painter->setPen(pen);
}

int NotesTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    auto *self = const_cast<NotesTextLayout *>(this);
    const int index = self->blockAt(point.y(), point.y());
    // No paragraph at that height: -1 for an exact hit, else position 0.
    if (index < 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    const QTextBlock block = document()->findBlockByNumber(index);
    self->placedBlockRect(index, block);
    bool exact = false;
    int position = self->hitTestIn(index, block, point, accuracy, &exact);
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    // Positions run through the preedit text as well.
    const int last =
        document()->characterCount() - 1 + int(block.layout()->preeditAreaText().size());
    return std::clamp(position, 0, last);
}

int NotesTextLayout::hitTestIn(int index, const QTextBlock &block, const QPointF &point,
                               Qt::HitTestAccuracy accuracy, bool *exact)
{
    // As Qt's layout hits a block: above it, its start; below it, past its end.
    const double blockTop = top(index);
    const int position = block.position();
    if (point.y() < blockTop)
        return position;
    if (point.y() > blockTop + m_heights.height(index))
        return position + block.length();
    PlacedLine placed;
    if (ParagraphPieces *pieces = m_blocks[size_t(index)].pieces.get()) {
        // A negative line number counts as the first line.
        const int number = pieces->lines().lineAt(point.y() - blockTop);
        placed = placedLine(index, block, std::max(0, number));
    } else {
        const QTextLayout *layout = block.layout();
        const double y = point.y() - layout->position().y();
        // The first line whose bottom is below the point, or else the last line.
        for (int i = 0; i < layout->lineCount() && !placed.layout; ++i) {
            const QTextLine line = layout->lineAt(i);
            if (line.y() + line.height() > y || i == layout->lineCount() - 1)
                placed = PlacedLine{layout, line, layout->position(), position, index, i};
        }
    }
    if (!placed.layout || !placed.line.isValid())
        return position;
    const QPointF inside = point - placed.origin;
    const QRectF rect = placed.line.naturalTextRect();
    *exact = rect.left() <= inside.x() && rect.right() >= inside.x() && rect.top() <= inside.y() &&
             rect.bottom() > inside.y();
    // An exact hit picks the character under the point; otherwise the nearest gap between
    // characters.
    const int offset = placed.line.xToCursor(inside.x(), accuracy == Qt::ExactHit
                                                             ? QTextLine::CursorOnCharacter
                                                             : QTextLine::CursorBetweenCharacters);
    return placed.start + offset;
}

// A long paragraph's height follows its lines as they are laid out; a change is reported and
// redrawn from its top.
void NotesTextLayout::settleHeight(int index)
{
    const ParagraphPieces *pieces = m_blocks[size_t(index)].pieces.get();
    if (!pieces || pieces->lines().height() == m_heights.height(index))
        return;
    m_heights.setHeight(index, pieces->lines().height());
    reportSize();
    Q_EMIT update(below(top(index)));
}

NotesTextLayout::PlacedLine NotesTextLayout::placedLine(int index, const QTextBlock &block,
                                                        int number)
{
    prepare(index, block);
    Block &record = m_blocks[size_t(index)];
    if (ParagraphPieces *pieces = record.pieces.get()) {
        const ParagraphLines &lines = pieces->lines();
        // Laid out through the line asked for (the last: through the end).
        while ((number < 0 || number >= int(lines.lines().size())) &&
               lines.knownEnd() < pieces->length())
            layOut(index, block, number < 0 ? INT_MAX : lines.knownEnd());
        settleHeight(index);
        if (number < 0)
            number = int(lines.lines().size()) - 1;
        const ParagraphPieces::PlacedLine placed =
            pieces->line(block, frameOf(record, block), number);
        settleHeight(index);
        return {placed.layout,
                placed.line,
                QPointF(column().left, top(index) + placed.top),
                block.position() + placed.start,
                index,
                placed.number};
    }
    // A short paragraph is laid out whole before its lines are read.
    if (layOut(index, block, INT_MAX)) {
        reportSize();
        Q_EMIT update(below(top(index)));
    }
    placedBlockRect(index, block);
    const QTextLayout *layout = block.layout();
    if (number < 0)
        number = layout->lineCount() - 1;
    return {layout, layout->lineAt(number), layout->position(), block.position(), index, number};
}

std::optional<NotesTextLayout::PlacedLine> NotesTextLayout::placedLineAt(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    const int index = block.blockNumber();
    prepare(index, block);
    const int inBlock = position - block.position();
    if (const ParagraphPieces *pieces = m_blocks[size_t(index)].pieces.get()) {
        // A long paragraph is laid out through the position before its line is found.
        if (layOut(index, block, inBlock))
            settleHeight(index);
        return placedLine(index, block, pieces->lines().lineOf(inBlock));
    }
    PlacedLine placed = placedLine(index, block, 0);
    // No line holds the position: no line is returned.
    const QTextLine line = placed.layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return std::nullopt;
    placed.line = line;
    placed.number = line.lineNumber();
    return placed;
}

QRectF NotesTextLayout::caretRect(int position)
{
    const std::optional<PlacedLine> placed = placedLineAt(position);
    if (!placed || !placed->line.isValid())
        return {};
    const QTextLine &line = placed->line;
    // A caret one unit wide, as tall as its line.
    return QRectF(placed->origin.x() + line.cursorToX(position - placed->start),
                  placed->origin.y() + line.y(), 1, line.height());
}

int NotesTextLayout::lineStart(int position)
{
    const std::optional<PlacedLine> placed = placedLineAt(position);
    if (!placed || !placed->line.isValid())
        return position;
    return placed->start + placed->line.textStart();
}

int NotesTextLayout::lineEnd(int position)
{
    const std::optional<PlacedLine> placed = placedLineAt(position);
    if (!placed || !placed->line.isValid())
        return position;
    const QTextBlock block = document()->findBlockByNumber(placed->index);
    const int blockEnd = block.position() + block.length() - 1;
    const QTextLine &line = placed->line;
    // An empty line ends at the paragraph's end.
    if (line.textLength() == 0)
        return blockEnd;
    // A line's text can run through the separator, so it stops at the paragraph's end.
    int end = std::min(placed->start + line.textStart() + line.textLength(), blockEnd);
    // A line broken after a space ends before it, as Qt's moves do.
    if (end < blockEnd && document()->characterAt(end - 1).isSpace())
        --end;
    return end;
}

int NotesTextLayout::positionOnNextLine(int position, qreal x, int direction)
{
    const std::optional<PlacedLine> placed = placedLineAt(position);
    if (!placed)
        return -1;
    QTextBlock block = document()->findBlockByNumber(placed->index);
    int index = placed->index;
    int number = placed->number + direction;
    const QTextLine &line = placed->line;
    const bool lastLine = placed->start + line.textStart() + line.textLength() >=
                          block.position() + block.length() - 1;
    // Above a paragraph's first line lies the previous paragraph's last line (number -1), and
    // below its last line the next paragraph's first.
    if (number < 0) {
        block = block.previous();
        --index;
        number = -1;
    } else if (direction > 0 && lastLine) {
        block = block.next();
        ++index;
        number = 0;
    }
    // No paragraph in that direction: -1.
    if (!block.isValid())
        return -1;
    const PlacedLine next = placedLine(index, block, number);
    if (!next.layout || !next.line.isValid())
        return -1;
    // x is taken relative to the target line's origin.
    return next.start + next.line.xToCursor(x - next.origin.x());
}

bool NotesTextLayout::isInPieces(int position) const
{
    // A position counts as long text only when its paragraph has a record with pieces.
    const QTextBlock block = document()->findBlock(position);
    return block.isValid() && block.blockNumber() < int(m_blocks.size()) &&
           m_blocks[size_t(block.blockNumber())].pieces != nullptr;
}

} // namespace lq
