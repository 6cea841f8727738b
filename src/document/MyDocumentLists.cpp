// Lists: starting and removing them over the selected lines, and the Quick List button and menu
// items that follow the list state at the selection.

#include "document/BMAttributeTranslation.h"
#include "document/DocumentWindowController.h"
#include "document/MyDocument.h"
#include "document/WrenTextView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UndoManager.h"
#include "platform/text/TextFormats.h"
#include "platform/text/TextLists.h"
#include "platform/ui/NamedImages.h"
#include "shared/MenuTitles.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <set>

using lq::TextRange;
namespace text_lists = lq::text_lists;

namespace {

constexpr char kImageNameProperty[] = "imageName";

std::optional<lq::TextParagraphStyle> styleOf(const QTextBlock &block)
{
    return lq::text_formats::paragraphStyle(block.blockFormat());
}

bool isListItem(const QTextBlock &block)
{
    const std::optional<lq::TextParagraphStyle> style = styleOf(block);
    return style && !style->textLists.isEmpty();
}

// The end of a line: after its line end.
qsizetype lineEnd(const QTextBlock &block)
{
    // QTextBlock::length() counts the line's separator, so a line at position 10 holding "abc" has
    // length 4 and ends at 14, where the next line starts.
    return block.position() + block.length();
}

// Length of the common part of two ranges. For a = {5, 4} (5 to 9) and b = {7, 10} (7 to 17), this
// gives min(9, 17) - max(5, 7) = 2. Ranges that do not meet give a negative value, which is raised
// to 0.
qsizetype overlap(TextRange a, TextRange b)
{
    return std::max<qsizetype>(0, std::min(a.end(), b.end()) - std::max(a.location, b.location));
}

// The item's style with the lists (outermost first) and the indent and tab stops of their depth.
lq::TextParagraphStyle styleAtDepth(lq::TextParagraphStyle style, const QStringList &lists)
{
    style.textLists = lists;
    // The indent and tab stops follow how many lists the item sits in, so the item moves to the
    // indent of its new depth.
    addMacTextTabsAndIndentsForDepth(style, lists.size());
    return style;
}

// The list lines next to each other that include line.
std::vector<QTextBlock> listAround(const QTextBlock &line)
{
    // Go back to the first item of the run. Each step goes up only while the line above is itself
    // a list item.
    QTextBlock first = line;
    while (first.previous().isValid() && isListItem(first.previous()))
        first = first.previous();
    std::vector<QTextBlock> lines;
    // Collect lines from there until the first line that is not an item, or the end of the
    // document. Items at every depth count, so nested lists share one run.
    for (QTextBlock item = first; item.isValid() && isListItem(item); item = item.next())
        lines.push_back(item);
    return lines;
}

// Where old, at position, differs from wanted, and what takes its place there: only that
// changes, so the rest keeps its stamps.
std::pair<TextRange, QString> difference(qsizetype position, QStringView old, QStringView wanted)
{
    // Worked example: position 20, old "9. " and wanted "10. ". The heads differ at once, so head
    // is 0. The tails agree on ". ", so tail is 2. The result replaces {20, 1} with "10". Tail is
    // capped at shorter - head so the two ends never overlap. Equal strings give an empty range
    // and an empty replacement.
    const qsizetype shorter = std::min(old.size(), wanted.size());
    qsizetype head = 0;
    while (head < shorter && old[head] == wanted[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
        ++tail;
    return {{position + head, old.size() - head - tail},
            wanted.mid(head, wanted.size() - head - tail).toString()};
}

} // namespace

void MyDocument::toggleList(bool numbered)
{
    // While playing in the locked mode, or with no text view, the command does nothing.
    if ((playing && playbackMode == kLockedMode) || !m_textView)
        return;
    // The selection is read before any edit, because the edits below move it.
    const TextRange selection = m_textView->selectedRange();
    resetListButton();
    // A selection that touches any list item takes the lists out. Otherwise every selected line
    // becomes an item of a new list.
    if (selectionIsInList())
        removeList(selection);
    else
        newList(selection, numbered);
    // Brings the button's icon and tooltip and the menu titles into line with the new state.
    resetListSatus();
}

void MyDocument::newList(TextRange range, bool numbered)
{
    lq::runOnMainThread([&] { newListHelper(range, numbered); });
}

void MyDocument::removeList(TextRange range)
{
    lq::runOnMainThread([&] { removeListHelper(range); });
}

void MyDocument::newListHelper(TextRange range, bool numbered)
{
    const QTextDocument *text = m_textStorage.document();
    // Clamped so that loc + len stays within the text. With a text of length 50, the range {45,
    // 20} becomes loc 45, len 5.
    qsizetype loc = std::clamp<qsizetype>(range.location, 0, m_textStorage.length());
    qsizetype len = std::clamp<qsizetype>(range.length, 0, m_textStorage.length() - loc);
    // Every edit below, from the added line end to the markers and styles, falls within this group
    // while it lives.
    const lq::UndoGroup group(undoManager());
    // What the list puts in takes the attributes of the text around it, or in an empty note those
    // typing takes: the note's font.
    const auto putIn = [this](TextRange range, const QString &text) {
        if (m_textStorage.length() == 0 && m_textView)
            replaceCharacters(range,
                              lq::AttributedString(text, m_textView->attributesForNewText(range)));
        else
            replaceCharacters(range, text);
    };
    // The range reaches the very end of the text, as a caret at the end or in an empty note does.
    if (loc + len == m_textStorage.length()) {
        // The last line gets a line end of its own, checked (stamped) once.
        const TextRange end{loc + len, 0};
        // Each edit is first put to shouldChangeTextInRange. A refusal logs and stops, and edits
        // already made stay in place.
        if (!shouldChangeTextInRange(m_textView, end, QStringLiteral("\n"))) {
            lq::log(QStringLiteral("Failed to begin to create new list\n"));
            return;
        }
        putIn(end, QStringLiteral("\n"));
    }
    // One format serves every line of the new list.
    const QString format = numbered ? text_lists::kNumberFormat : text_lists::kBulletFormat;
    int number = 1;
    QString marker = text_lists::itemMarker(format, number);
    // Kept so that the final selection can start after the first marker; the marker itself does
    // not belong to the text the user selected.
    const qsizetype firstMarker = marker.size();
    // Styling later starts at the start of the first line, even when loc lies inside that line.
    const qsizetype firstLineStart = text->findBlock(int(loc)).position();
    qsizetype lineStart = firstLineStart;
    for (;;) {
        const QTextBlock line = text->findBlock(int(lineStart));
        const QString content = line.text();
        // Counts the leading spaces and tabs, which the marker replaces. For "\t  milk" this gives
        // 3.
        const qsizetype spaces = std::find_if(content.begin(), content.end(),
                                              [](QChar c) { return c != u' ' && c != u'\t'; }) -
                                 content.begin();
        const TextRange leading{lineStart, spaces};
        if (!shouldChangeTextInRange(m_textView, leading, marker)) {
            lq::log(QStringLiteral("Failed to create new list\n"));
            return;
        }
        putIn(leading, marker);
        // The range follows the text it covered: the leading spaces inside it gave way to the
        // marker.
        const qsizetype inside = overlap(leading, {loc, len});
        if (lineStart < loc)
            loc -= std::min(loc - lineStart, spaces);
        len = inside >= len ? marker.size() : len + marker.size() - inside;
        // QTextBlock positions are read from the document as it is now, so this end already counts
        // the marker just put in.
        const qsizetype end = lineEnd(line);
        marker = text_lists::itemMarker(format, ++number);
        // Stops at the line that reaches the end of the range; otherwise the next line starts
        // where this one ends.
        if (end >= loc + len)
            break;
        lineStart = end;
    }
    lq::TextAttributes style;
    for (QTextBlock line = text->findBlock(int(firstLineStart));
         line.isValid() && line.position() < loc + len; line = line.next()) {
        // Built from the line's present style, so its other paragraph settings stay.
        style.paragraphStyle = text_lists::listItemStyle(styleOf(line), format);
        const qsizetype end = std::min(lineEnd(line), loc + len);
        addAttributes({line.position(), end - line.position()}, style);
    }
    if (m_textView)
        m_textView->setSelectedRange({loc + firstMarker, len - firstMarker});
}

void MyDocument::removeListHelper(TextRange range)
{
    const QTextDocument *text = m_textStorage.document();
    // Clamped in the same way as in newListHelper.
    const qsizetype loc = std::clamp<qsizetype>(range.location, 0, m_textStorage.length());
    qsizetype len = std::clamp<qsizetype>(range.length, 0, m_textStorage.length() - loc);
    const lq::UndoGroup group(undoManager());
    // Only lines in a list lose their marker, style, tab stops and indent; any other line,
    // however it starts, stays as it is.
    std::set<int> listLines;
    lq::TextAttributes style;
    const QTextBlock first = text->findBlock(int(loc));
    // The first line is always visited, even for an empty range. After it, only lines that start
    // before the range ends are visited.
    for (QTextBlock line = first; line.isValid() && (line == first || line.position() < loc + len);
         line = line.next()) {
        if (!isListItem(line))
            continue;
        listLines.insert(line.blockNumber());
        // isListItem has just shown that this line has a style.
        style.paragraphStyle = text_lists::styleOutsideList(*styleOf(line));
        // Worked example: the line spans 30 to 45. A caret at 40 styles {30, 10}. A caret at 30
        // styles {30, 1}, since the end is at least one past the line start. The end is also
        // clipped to the text's length.
        const qsizetype end =
            std::min(lineEnd(line), std::max<qsizetype>(loc + len, line.position() + 1));
        addAttributes({line.position(), std::min(end, m_textStorage.length()) - line.position()},
                      style);
    }
    // Second pass: removing markers leaves block numbers unchanged, so the set from the first pass
    // still names the right lines.
    for (QTextBlock line = first; line.isValid(); line = line.next()) {
        const qsizetype end = lineEnd(line);
        const qsizetype markerLength = text_lists::markerLength(line.text());
        // Only lines styled as items above lose a marker. An item whose marker was deleted by hand
        // has nothing to remove.
        if (listLines.count(line.blockNumber()) && markerLength > 0) {
            const TextRange marker{line.position(), markerLength};
            if (!shouldChangeTextInRange(m_textView, marker, QStringLiteral(""))) {
                lq::log(QStringLiteral("Failed to remove list\n"));
                return;
            }
            replaceCharacters(marker, QStringLiteral(""));
            // The range end follows the text back by the removed characters, and end -
            // marker.length is this line's new end.
            len = std::max<qsizetype>(0, len - marker.length);
            if (end - marker.length >= loc + len)
                break;
            continue;
        }
        // A line outside any list ends the walk only once it reaches the end of the range.
        if (end >= loc + len)
            break;
    }
    // The items after the lines taken out count from one again.
    if (!listLines.empty()) {
        // The line after the highest-numbered item that was changed. If it still belongs to a
        // list, that list renumbers from there.
        const QTextBlock after = text->findBlockByNumber(*listLines.rbegin() + 1);
        if (after.isValid() && isListItem(after))
            renumberList(after);
    }
}

bool MyDocument::breakParagraph(WrenTextView *view, TextRange range)
{
    const QTextDocument *text = m_textStorage.document();
    const QTextBlock line = text->findBlock(int(range.location));
    const std::optional<lq::TextParagraphStyle> style = styleOf(line);
    const QString content = line.text();
    const qsizetype marker = text_lists::markerLength(content);
    // Returns false, changing nothing, when the view is not the note's or the line is not an item
    // with a marker.
    if (view != m_textView || !style || style->textLists.isEmpty() || marker == 0)
        return false;
    // The break comes after the item's marker; one over the marker of a later item takes that
    // marker too, since the break brings a marker of its own.
    const qsizetype from = std::max(range.location, line.position() + marker);
    const QTextBlock last = text->findBlock(int(range.end()));
    // Worked example: a selection running to 72 whose last line is another item starting at 70
    // with a 3-character marker gives lastMarker 73, so broken covers up to 73.
    const qsizetype lastMarker = isListItem(last) && last != line
                                     ? last.position() + text_lists::markerLength(last.text())
                                     : 0;
    const TextRange broken{from, std::max({range.end(), lastMarker, from}) - from};
    // The caret sits in an item that holds nothing but its marker.
    if (broken.length == 0 && marker == content.size()) {
        // A break on an empty item takes it out a level, out of the list at the outermost.
        if (style->textLists.size() > 1) {
            changeItemDepth(line, -1);
        } else {
            // An empty range at the line's start strips only this line.
            removeListHelper({line.position(), 0});
            view->setSelectedRange({line.position(), 0});
        }
        return true;
    }
    // The innermost list decides the next marker.
    const QString format = style->textLists.back();
    // A number marker is the item's number and a full stop.
    const int number =
        format == text_lists::kNumberFormat ? QStringView(content).mid(1, marker - 3).toInt() : 0;
    const QString next = QLatin1Char('\n') + text_lists::itemMarker(format, number + 1);
    const lq::UndoGroup group(undoManager());
    // A refused change still reports the break as handled, so nothing else acts on it.
    if (!shouldChangeTextInRange(view, broken, next))
        return true;
    replaceCharacters(broken, next);
    // from + 1 lies just past the newly inserted line end, in the new line.
    const QTextBlock nextLine = text->findBlock(int(from) + 1);
    lq::TextAttributes item;
    item.paragraphStyle = style;
    addAttributes({nextLine.position(),
                   std::min(lineEnd(nextLine), m_textStorage.length()) - nextLine.position()},
                  item);
    // The new item's number, and every number after it in the run, is set again.
    renumberList(nextLine);
    // The caret lands after the new item's marker.
    view->setSelectedRange({nextLine.position() + text_lists::markerLength(nextLine.text()), 0});
    return true;
}

bool MyDocument::changeListDepth(WrenTextView *view, TextRange range, int depth)
{
    const QTextBlock line = m_textStorage.document()->findBlock(int(range.location));
    const std::optional<lq::TextParagraphStyle> style = styleOf(line);
    const qsizetype marker = text_lists::markerLength(line.text());
    // Only at the start of an item: in its marker or just after it.
    if (view != m_textView || range.length != 0 || !style || style->textLists.isEmpty() ||
        marker == 0 || range.location > line.position() + marker)
        return false;
    // A step that would leave no list does nothing, but it is still reported as handled. For
    // example, one list and a depth of -1 give 0.
    if (style->textLists.size() + depth > 0)
        changeItemDepth(line, depth);
    return true;
}

void MyDocument::changeItemDepth(const QTextBlock &line, int depth)
{
    // Both callers pass only lines that are list items.
    const lq::TextParagraphStyle style = *styleOf(line);
    QStringList lists = style.textLists;
    // Only the sign of depth counts: one level per call. Going deeper repeats the innermost list's
    // format; going shallower drops the innermost list.
    if (depth > 0)
        lists.append(lists.back());
    else
        lists.removeLast();
    const lq::UndoGroup group(undoManager());
    lq::TextAttributes item;
    item.paragraphStyle = styleAtDepth(style, lists);
    addAttributes(
        {line.position(), std::min(lineEnd(line), m_textStorage.length()) - line.position()}, item);
    // The item takes the marker of its place at the new depth.
    renumberList(line);
    if (m_textView)
        m_textView->setSelectedRange({line.position() + text_lists::markerLength(line.text()), 0});
}

void MyDocument::renumberList(const QTextBlock &line)
{
    const std::vector<QTextBlock> lines = listAround(line);
    std::vector<QStringList> lists;
    lists.reserve(lines.size());
    for (const QTextBlock &item : lines)
        lists.push_back(styleOf(item)->textLists);
    // Numbers are worked out from the lists stack of every line in the run, so each depth counts
    // on its own.
    const std::vector<int> numbers = text_lists::itemNumbers(lists);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString content = lines[i].text();
        const QStringView old = QStringView(content).left(text_lists::markerLength(content));
        // Lines whose marker was deleted by hand stay without one.
        if (old.isEmpty())
            continue;
        // Only the characters that differ are replaced. Because block positions are read anew,
        // later lines stay correct after earlier markers change length.
        const auto [changed, replacement] = difference(
            lines[i].position(), old, text_lists::itemMarker(lists[i].back(), numbers[i]));
        // The marker is already right.
        if (changed.length == 0 && replacement.isEmpty())
            continue;
        if (!shouldChangeTextInRange(m_textView, changed, replacement)) {
            lq::log(QStringLiteral("Failed to renumber list\n"));
            return;
        }
        replaceCharacters(changed, replacement);
    }
}

bool MyDocument::selectionIsInList() const
{
    if (!m_textView)
        return false;
    const TextRange selection = m_textView->selectedRange();
    const qsizetype length = m_textStorage.length();
    const QTextDocument *text = m_textStorage.document();
    QTextBlock line = text->findBlock(int(selection.location));
    for (qsizetype position = selection.location;;) {
        // At the end of the text, the line's last character tells.
        const qsizetype probe =
            position == length && line.position() < position ? position - 1 : position;
        if (probe < length && isListItem(text->findBlock(int(probe))))
            return true;
        line = line.next();
        // Stops after the last line that starts before the selection ends. The first line is
        // always checked.
        if (!line.isValid() || line.position() >= selection.end())
            return false;
        position = line.position();
    }
}

void MyDocument::resetListSatus()
{
    if (!m_textView)
        return;
    const bool inList = selectionIsInList();
    resetListButton();
    // With no button there is nothing to show.
    if (!m_listButton)
        return;
    const QString toolTip = inList ? tr("Remove list - Ctrl+L")
                                   : tr("Start a list - Ctrl+L\n(Alt-click for a numbered list)");
    // A matching tooltip means the shown state is already right, so the icon and menu are left
    // alone.
    if (m_listButton->toolTip() == toolTip)
        return;
    showListState(inList);
    m_listButton->setToolTip(toolTip);
    // Both Edit menu items, found by their tags, switch titles together.
    if (QAction *item = menuItemWithTag(tr("Edit"), kQuickListTag))
        item->setText(inList ? tr("Remove List") : tr("Quick List"));
    if (QAction *item = menuItemWithTag(tr("Edit"), kQuickNumberedListTag))
        item->setText(inList ? tr("Remove List") : tr("Quick Numbered List"));
}

void MyDocument::showListState(bool inList)
{
    QString name = inList ? QStringLiteral("LUMAlist_no") : QStringLiteral("LUMAlist");
    // A note that cannot be edited shows the inactive image.
    if (!m_editable)
        name += QStringLiteral("-inactive");
    // Records which image the button now shows.
    m_listButton->setProperty(kImageNameProperty, name);
    // The image is loaded at the button's pixel ratio.
    m_listButton->setIcon(QIcon(lq::namedImage(name, m_listButton->devicePixelRatioF())));
}

void MyDocument::resetListButton()
{
    // Nothing happens during start-up or when there is no window controller.
    if (m_startingUp || !m_windowController)
        return;
    QAbstractButton *button = m_windowController->outlets().listButton;
    if (button == m_listButton)
        return;
    // With no button in the toolbar, m_listButton is cleared so that later calls see none.
    if (!button) {
        lq::log(QStringLiteral("Failed to find list toolbar item"));
        m_listButton = nullptr;
        return;
    }
    lq::log(QStringLiteral("Resetting list button"));
    m_listButton = button;
}
