#include "platform/text/PieceLayout.h"

#include "platform/text/DocumentCharacters.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace lq {

namespace {

// The input method's preedit text where the block's layout shows it among its characters.
struct Preedit
{
    explicit Preedit(const QTextBlock &block)
        : text(block.layout()->preeditAreaText())
        , at(text.isEmpty() ? INT_MAX : block.layout()->preeditAreaPosition())
    {}
    int length() const { return int(text.size()); }
    // The paragraph position (counting the preedit text) of a position in the block.
    int inParagraph(int inBlock) const { return inBlock < at ? inBlock : inBlock + length(); }
    // The block position of a paragraph position outside the preedit text.
    int inBlock(int inParagraph) const
    {
        return inParagraph < at ? inParagraph : inParagraph - length();
    }

    QString text;
    int at;
};

// The text as one block: characters that would end it (none in a paragraph, but an input
// method's preedit text may hold one) stay in it as line separators.
QString inOneBlock(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
            c == QChar(0xFDD1))
            c = QChar::LineSeparator;
    }
    return text;
}

// Writes the text into the empty document, its runs in their formats.
void fill(QTextDocument &document, const QString &text,
          const QList<QTextLayout::FormatRange> &formats)
{
    QTextCursor cursor(&document);
    int at = 0;
    for (const QTextLayout::FormatRange &range : formats) {
        if (range.start > at)
            cursor.insertText(text.mid(at, range.start - at), QTextCharFormat());
        cursor.insertText(text.mid(range.start, range.length), range.format);
        at = range.start + range.length;
    }
    if (at < text.size())
        cursor.insertText(text.mid(at), QTextCharFormat());
}

// The paragraph's text from start to end: the block's characters before the preedit text, the
// preedit text, the characters after it.
QString runText(const QTextBlock &paragraph, const Preedit &preedit, int start, int end)
{
    const QTextDocument &document = *paragraph.document();
    const int base = paragraph.position();
    const int ownEnd = std::min(end, preedit.at);
    QString text =
        start < ownEnd ? documentCharacters(document, base + start, base + ownEnd) : QString();
    const int preeditFrom = std::max(start, preedit.at);
    const int preeditTo = std::min(end, preedit.at + preedit.length());
    if (preeditTo > preeditFrom)
        text += preedit.text.mid(preeditFrom - preedit.at, preeditTo - preeditFrom);
    const int after = std::max(start, preedit.at + preedit.length());
    if (after < end)
        text += documentCharacters(document, base + preedit.inBlock(after),
                                   base + preedit.inBlock(end));
    return text;
}

} // namespace

PieceLayout::PieceLayout(const QTextBlock &paragraph, const QFont &font, const QTextOption &option,
                         int start, int end)
{
    const Preedit preedit(paragraph);
    const QTextDocument *document = paragraph.document();
    const int base = paragraph.position();
    const QString text = runText(paragraph, preedit, start, end);
    QList<QTextLayout::FormatRange> characters;
    const auto add = [&](QList<QTextLayout::FormatRange> &to, int from, int until,
                         const QTextCharFormat &format) {
        from = std::max(from, start);
        until = std::min(until, end);
        if (until > from)
            to.append({from - start, until - from, format});
        return until > from;
    };
    // The objects the paragraph's document has handlers for.
    QList<int> objectTypes;
    const QAbstractTextDocumentLayout *handlers = document->documentLayout();
    for (QTextBlock::iterator it = paragraph.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = preedit.inParagraph(fragment.position() - base);
        if (from >= end)
            break;
        const QTextCharFormat format = fragment.charFormat();
        const int type = format.objectType();
        if (add(characters, from,
                preedit.inParagraph(fragment.position() + fragment.length() - base), format) &&
            type != QTextFormat::NoObject && handlers->handlerForObject(type) &&
            !objectTypes.contains(type))
            objectTypes.append(type);
    }
    // The highlighter's and the input method's formats, over those of the text.
    for (const QTextLayout::FormatRange &range : paragraph.layout()->formats())
        add(m_overlay, range.start, range.start + range.length, range.format);

    if (objectTypes.isEmpty()) {
        m_plain = std::make_unique<QTextLayout>(text, font);
        m_plain->setFormats(characters + m_overlay);
        m_layout = m_plain.get();
    } else {
        m_host = std::make_unique<QTextDocument>();
        m_host->setUndoRedoEnabled(false);
        m_host->setDefaultFont(font);
        m_objects = new RunObjects(m_host.get(), paragraph, start, objectTypes);
        m_host->setDocumentLayout(m_objects);
        fill(*m_host, inOneBlock(text), characters);
        m_layout = m_host->firstBlock().layout();
        m_layout->setFormats(m_overlay);
    }
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
}

PieceLayout::~PieceLayout() = default;

void PieceLayout::moveTo(int start)
{
    if (m_objects)
        m_objects->moveTo(start);
}

RunObjects::RunObjects(QTextDocument *run, const QTextBlock &paragraph, int start,
                       const QList<int> &objectTypes)
    : QAbstractTextDocumentLayout(run), m_paragraph(paragraph), m_start(start)
{
    for (const int type : objectTypes)
        registerHandler(type, this);
}

int RunObjects::paragraphPosition(int position) const
{
    return m_paragraph.position() + Preedit(m_paragraph).inBlock(m_start + position);
}

QSizeF RunObjects::intrinsicSize(QTextDocument *, int position, const QTextFormat &format)
{
    QAbstractTextDocumentLayout *layout = paragraphLayout();
    QTextObjectInterface *handler = layout->handlerForObject(format.objectType());
    if (!handler)
        return {};
    return handler->intrinsicSize(layout->document(), paragraphPosition(position), format);
}

void RunObjects::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int position,
                            const QTextFormat &format)
{
    QAbstractTextDocumentLayout *layout = paragraphLayout();
    if (QTextObjectInterface *handler = layout->handlerForObject(format.objectType()))
        handler->drawObject(painter, rect, layout->document(), paragraphPosition(position), format);
}

} // namespace lq
