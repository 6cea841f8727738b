/*
 * Implements the notes text view's editing path. Keys, input-method commits, cut, the context menu
 * and the colour panel are turned into a range and a replacement. Each is checked with the
 * delegate, applied to the shared text storage through the undoable helpers, and followed by a new
 * selection. m_editing is set for the span of each edit, so reportSelection can tell an edit's own
 * caret moves from the user's and keep the typing attributes and the open undo run. Layout
 * installation, preedit display, spell highlighting and removeAttributes run inside a
 * DeliberateTextChange, so watchChange, connected to the document's contentsChange, does not log
 * them.
 */
#include "document/WrenTextView.h"

#include "document/SpellHighlighter.h"
#include "document/UndoableTextChanges.h"
#include "platform/foundation/ClockSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/NotesTextLayout.h"
#include "platform/text/TextFormats.h"
#include "platform/text/TextStorage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

using lq::AttributedString;
using lq::TextRange;

namespace {

// The Unicode line separator, typed for InsertLineSeparator: it breaks the line inside the
// paragraph instead of starting a new block the way "\n" does.
constexpr QChar kLineSeparator(0x2028);
// A longer pause between typing keys ends their undo step.
constexpr uint64_t kTypingPauseNs = 2'000'000'000;

} // namespace

WrenTextView::WrenTextView(lq::TextStorage &storage, QWidget *parent)
    : QTextEdit(parent), m_storage(storage)
{
    // Qt's undo is turned off on the document and, below, on the view, so undo comes only from the
    // delegate's undo manager and no second record of each change builds up.
    storage.document()->setUndoRedoEnabled(false);
    {
        // Layout only: the text itself does not change.
        const lq::DeliberateTextChange layout;
        // The layout is installed on the document before the view is given that document.
        m_layout = lq::NotesTextLayout::install(storage.document());
    }
    setDocument(storage.document());
    setUndoRedoEnabled(false);
    takeCaretRequests();
#ifndef NDEBUG
    m_watchdog = true;
#endif
    // Every content change of the shared document reaches watchChange, whoever made it.
    connect(storage.document(), &QTextDocument::contentsChange, this, &WrenTextView::watchChange);
    // A move of the caret, or of the selection's anchor alone.
    connect(this, &QTextEdit::cursorPositionChanged, this, &WrenTextView::reportSelection);
    // A single move may emit both signals; reportSelection returns early on the second because the
    // range equals m_reportedSelection.
    connect(this, &QTextEdit::selectionChanged, this, &WrenTextView::reportSelection);
    // While another colour picker holds the shared panel, changeColor ignores the colours it
    // sends.
    auto &center = lq::NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("otherColorPickerStarted"), nullptr,
                       [this](const lq::Notification &) { m_shouldChangeColors = false; });
    center.addObserver(this, QStringLiteral("otherColorPickerEnded"), nullptr,
                       [this](const lq::Notification &) { m_shouldChangeColors = true; });
    setContinuousSpellCheckingEnabled(
        lq::UserDefaults::standard().boolForKey(QStringLiteral("checkSpellingByDefault")));
}

WrenTextView::~WrenTextView()
{
    // Removing the highlighter may touch the document's formats, so it happens inside a
    // DeliberateTextChange and is not logged as a stray edit.
    const lq::DeliberateTextChange change;
    delete m_spelling;
}

bool WrenTextView::applyUserEdit(TextRange range, const QString &replacement)
{
    return applyEdit(range, &replacement, nullptr);
}

bool WrenTextView::applyUserEdit(TextRange range, const AttributedString &replacement)
{
    return applyEdit(range, nullptr, &replacement);
}

// Exactly one of string and text is given. The range is clamped to the text: with length 10, {8,5}
// becomes {8,2} and {-3,4} becomes {0,4}.
bool WrenTextView::applyEdit(TextRange range, const QString *string, const AttributedString *text)
{
    const qsizetype length = m_storage.length();
    range.location = std::clamp<qsizetype>(range.location, 0, length);
    range.length = std::clamp<qsizetype>(range.length, 0, length - range.location);
    QString replacement = string ? *string : text->string();
    if (replacement.isNull())
        replacement = QStringLiteral(""); // null strings stand for attribute changes
    // Nothing to delete and nothing to insert: no delegate call, no undo step, and false is
    // returned.
    if (range.length == 0 && replacement.isEmpty())
        return false;
    if (m_delegate && !m_delegate->shouldChangeTextInRange(this, range, replacement))
        return false;
    // m_editing stays true through the replacement and the caret move, so reportSelection keeps
    // the typing attributes and the undo run open.
    const QScopedValueRollback editing(m_editing, true);
    // Without a delegate the change is still made, but nothing is registered for undo.
    lq::UndoManager *undo = m_delegate ? m_delegate->undoManager() : nullptr;
    if (string)
        lq::replaceUndoably(m_storage, undo, range, *string);
    else
        lq::replaceUndoably(m_storage, undo, range, *text);
    // The caret goes after the inserted text: replacing {4,3} with "ab" leaves it at 6.
    setSelectedRange({range.location + replacement.size(), 0});
    showCaret();
    return true;
}

bool WrenTextView::applyAttributeEdit(TextRange range, const lq::TextAttributes &attributes)
{
    return applyAttributeChange(range, [&](lq::UndoManager *undo) {
        lq::addAttributesUndoably(m_storage, undo, range, attributes);
    });
}

bool WrenTextView::applyAttributeRemoval(TextRange range, lq::TextAttributes::Keys keys)
{
    return applyAttributeChange(range, [&](lq::UndoManager *undo) {
        lq::removeAttributesUndoably(m_storage, undo, range, keys);
    });
}

bool WrenTextView::applyAttributeChange(TextRange range,
                                        const std::function<void(lq::UndoManager *)> &change)
{
    // Unlike applyEdit, the range is not clamped. An empty range or one past the end is refused
    // outright.
    if (range.length <= 0 || range.end() > m_storage.length())
        return false;
    if (m_delegate && !m_delegate->shouldChangeTextInRange(this, range, QString()))
        return false;
    const QScopedValueRollback editing(m_editing, true);
    // The selection is saved and put back, so an attribute change never moves the caret or the
    // selection.
    const TextRange selection = selectedRange();
    change(m_delegate ? m_delegate->undoManager() : nullptr);
    setSelectedRange(selection);
    return true;
}

bool WrenTextView::moveSelectedText(qsizetype position)
{
    const TextRange selection = selectedRange();
    // A target inside the selection, or at either of its edges, would leave the text where it is.
    if (selection.length == 0 || (position >= selection.location && position <= selection.end()))
        return false;
    const AttributedString moved = m_storage.attributedSubstring(selection);
    if (!applyUserEdit(selection, QString()))
        return false;
    // Removal shifts later text left. With selection {10,5}, position 20 becomes target 15, while
    // position 3 stays 3.
    const qsizetype target = position > selection.location ? position - selection.length : position;
    if (!applyUserEdit(TextRange{target, 0}, moved))
        return false;
    setSelectedRange({target, moved.length()});
    return true;
}

void WrenTextView::replaceCharacters(TextRange range, const QString &string)
{
    // The undo manager is nullptr, so the document's own replacements are never registered for
    // undo.
    lq::replaceUndoably(m_storage, nullptr, range, string);
}

void WrenTextView::replaceCharacters(TextRange range, const AttributedString &text)
{
    lq::replaceUndoably(m_storage, nullptr, range, text);
}

void WrenTextView::addAttributes(TextRange range, const lq::TextAttributes &attributes)
{
    lq::addAttributesUndoably(m_storage, nullptr, range, attributes);
}

void WrenTextView::removeAttributes(TextRange range, lq::TextAttributes::Keys keys)
{
    // Unlike the other document changes, this one calls the storage directly, so it opens its own
    // DeliberateTextChange.
    const lq::DeliberateTextChange change;
    m_storage.removeAttributes(range, keys);
}

void WrenTextView::setTypingAttributes(const std::optional<lq::TextAttributes> &attributes)
{
    m_typingAttributes = attributes;
    if (!m_typingAttributes)
        return;
    // The paragraph style is dropped because attributesForNewText always takes it from the block
    // at the insertion point.
    m_typingAttributes->paragraphStyle.reset();
    // Only typing attributes set while the text is empty are kept for the next time it empties,
    // and without the background colour.
    if (m_storage.length() == 0) {
        m_emptyTextAttributes = m_typingAttributes;
        m_emptyTextAttributes->backgroundColor.reset();
    }
}

// The sources are tried in order: the typing attributes, then the character at the range's start
// when text is replaced, or the one before the caret when inserting (length 10, range {5,0} reads
// 4; {0,0} reads 0), then the saved empty-text attributes.
lq::TextAttributes WrenTextView::attributesForNewText(TextRange range) const
{
    lq::TextAttributes attributes;
    const qsizetype length = m_storage.length();
    if (m_typingAttributes) {
        attributes = *m_typingAttributes;
    } else if (length > 0) {
        const qsizetype from =
            range.length > 0 ? range.location : std::max<qsizetype>(range.location - 1, 0);
        attributes = m_storage.attributesAt(std::min(from, length - 1));
        // The attachment is dropped, so typing beside an image gives plain text rather than
        // another attachment.
        attributes.attachment.reset();
    } else if (m_emptyTextAttributes) {
        attributes = *m_emptyTextAttributes;
    }
    // The location is clamped, so an insertion at the very end still finds the last block.
    attributes.paragraphStyle = lq::text_formats::paragraphStyle(
        document()->findBlock(int(std::clamp<qsizetype>(range.location, 0, length))).blockFormat());
    return attributes;
}

void WrenTextView::continueTyping()
{
    lq::UndoManager *undo = m_delegate ? m_delegate->undoManager() : nullptr;
    if (!undo)
        return;
    // The run ends only when more than kTypingPauseNs has passed since the last typing key.
    // joinRun then runs after endRun, so a pause starts a fresh "Typing" step instead of extending
    // the old one.
    const uint64_t now = lq::ClockSource::current().monotonicNanoseconds();
    if (now - m_lastTypingKey > kTypingPauseNs)
        undo->endRun(this);
    m_lastTypingKey = now;
    undo->joinRun(this);
    undo->setActionName(tr("Typing"));
}

bool WrenTextView::delegateTypes(const QString &text, int depth)
{
    if (!m_delegate)
        return false;
    const QScopedValueRollback editing(m_editing, true);
    // Only "\n" (breakParagraph) and "\t" (changeListDepth with depth) go to the delegate. Any
    // other text returns false and is typed normally.
    if (text == u'\n')
        return m_delegate->breakParagraph(this, selectedRange());
    return text == u'\t' && m_delegate->changeListDepth(this, selectedRange(), depth);
}

bool WrenTextView::applyTyping(TextRange range, const QString &text)
{
    continueTyping();
    // A plain string is passed only when no typing attributes are set and the text is not empty.
    // Otherwise the text carries attributesForNewText explicitly.
    if (!m_typingAttributes && m_storage.length() > 0)
        return applyUserEdit(range, text);
    return applyUserEdit(range, AttributedString(text, attributesForNewText(range)));
}

TextRange WrenTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    // The location is always the lower end whichever way the user selected, so the direction is
    // not part of a TextRange.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void WrenTextView::setSelectedRange(TextRange range)
{
    QTextCursor cursor(document());
    const qsizetype length = m_storage.length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    // end is clamped to at least start: with length 10, {8,5} becomes 8 to 10.
    const int end = int(std::clamp<qsizetype>(range.end(), start, length));
    // The caret's line, before the view scrolls to it.
    m_layout->ensureLaidOut(end);
    // Typing leaves the caret where it goes; Qt's control would lay the paragraph out again for
    // the caret it already has.
    const QTextCursor current = textCursor();
    // Only a forward selection matches, since the new cursor anchors at start; a backward
    // selection of the same range is replaced by a forward one.
    if (current.anchor() == start && current.position() == end)
        return;
    cursor.setPosition(int(start));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool WrenTextView::canUndo() const
{
    const lq::UndoManager *manager = m_delegate ? m_delegate->undoManager() : nullptr;
    // Only undo checks m_shouldUndo; redo stays available.
    return m_shouldUndo && manager && manager->canUndo();
}

bool WrenTextView::canRedo() const
{
    const lq::UndoManager *manager = m_delegate ? m_delegate->undoManager() : nullptr;
    return manager && manager->canRedo();
}

void WrenTextView::undo()
{
    // Refused while the text may not be edited: swallowed here rather than passed on.
    if (canUndo()) {
        m_delegate->undoManager()->undo();
        ensureCursorVisible();
    }
}

void WrenTextView::redo()
{
    if (canRedo()) {
        m_delegate->undoManager()->redo();
        ensureCursorVisible();
    }
}

void WrenTextView::cut()
{
    const TextRange selection = selectedRange();
    if (selection.length == 0 || isReadOnly())
        return;
    // The text is copied before it is removed, and the removal goes through the editing path, so
    // the cut can be undone.
    copy();
    applyUserEdit(selection, QString());
}

std::optional<TextRange> WrenTextView::deletionRange(const QKeyEvent *event) const
{
    // Backspace counts only alone or with Shift; other modifiers leave it to the key sequences
    // below or to Qt.
    const bool backspace =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    const bool deletion = backspace || event->matches(QKeySequence::Delete) ||
                          event->matches(QKeySequence::DeleteStartOfWord) ||
                          event->matches(QKeySequence::DeleteEndOfWord) ||
                          event->matches(QKeySequence::DeleteEndOfLine) ||
                          event->matches(QKeySequence::DeleteCompleteLine);
    if (!deletion)
        return std::nullopt;
    QTextCursor cursor = textCursor();
    // A selection is deleted whole by any deletion key except DeleteCompleteLine, which works on
    // the caret's line.
    if (cursor.hasSelection() && !event->matches(QKeySequence::DeleteCompleteLine))
        return selectedRange();
    const int position = cursor.position();
    if (backspace) {
        // One code point back, as Qt deletes: both halves of a surrogate pair.
        if (position == 0)
            return TextRange{0, 0};
        const QTextDocument *text = document();
        const bool pair = position >= 2 && text->characterAt(position - 1).isLowSurrogate() &&
                          text->characterAt(position - 2).isHighSurrogate();
        // With an emoji's two code units at 4 and 5 and the caret at 6, the range is {4,2}.
        return pair ? TextRange{position - 2, 2} : TextRange{position - 1, 1};
    }
    if (event->matches(QKeySequence::Delete))
        return TextRange{position, characterEdge(position, 1) - position};
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        const QTextBlock block = cursor.block();
        // block.length() counts the paragraph separator. In a block at 0 holding "hello", a caret
        // at 5 is at its end, so the separator {5,1} is removed and the next paragraph joins this
        // one.
        if (position == block.position() + block.length() - 1)
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else {
        // Moving without an anchor drops any selection first, so the range runs from the start to
        // the end of the caret's visual line.
        cursor.movePosition(QTextCursor::StartOfLine);
        cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    }
    return TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

std::optional<QString> WrenTextView::typedText(const QKeyEvent *event) const
{
    if (event->matches(QKeySequence::InsertParagraphSeparator))
        return QStringLiteral("\n");
    if (event->matches(QKeySequence::InsertLineSeparator))
        return QString(kLineSeparator);
    const QString text = event->text();
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.front();
    // Format characters are accepted before the modifier check, so they are typed whatever
    // modifiers came with them.
    if (first.category() == QChar::Other_Format)
        return text;
    const auto modifiers = event->modifiers();
    // Text that comes with Ctrl or Ctrl+Shift belongs to a shortcut and is not typed. Other
    // combinations still type.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return std::nullopt;
    const bool pair = first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
    // Control characters such as escape or backspace fail every test here and are not typed.
    if (first.isPrint() || first.category() == QChar::Other_PrivateUse || pair || first == u'\t')
        return text;
    return std::nullopt;
}

void WrenTextView::keyPressEvent(QKeyEvent *event)
{
    // Undo and redo are handled before the read-only check, so they follow only canUndo and
    // canRedo.
    if (event->matches(QKeySequence::Undo)) {
        undo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redo();
        event->accept();
        return;
    }
    if (isReadOnly()) {
        // A read-only view still lets Qt handle the key for movement, selection and copy.
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        event->accept();
        return;
    }
    if (const std::optional<TextRange> range = deletionRange(event)) {
        // Deletions join the typing run, so a typo and its correction undo together.
        continueTyping();
        applyUserEdit(*range, QString());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        // Takes an item of a list out a level; nothing elsewhere.
        continueTyping();
        delegateTypes(QStringLiteral("\t"), -1);
        event->accept();
        return;
    }
    if (const std::optional<QString> text = typedText(event)) {
        continueTyping();
        // The delegate gets first refusal of Return and Tab; only if it declines is the text
        // typed.
        if (!delegateTypes(*text, 1))
            applyTyping(selectedRange(), *text);
        event->accept();
        return;
    }
    if (moveCaret(event)) {
        event->accept();
        return;
    }
    // Moves, selections, copy and paste (which arrives at insertFromMimeData). A move down
    // within a long paragraph needs the lines below the caret laid out (a page down passes a
    // page and a line, then comes back one); one to a far place (the end of the paragraph) is
    // laid out after it, and then shown.
    m_layout->ensureLaidOut(textCursor().position(), 2 * viewport()->height());
    QTextEdit::keyPressEvent(event);
    // When this second call answers true, the caret is scrolled into view again.
    if (m_layout->ensureLaidOut(textCursor().position()))
        ensureCursorVisible();
}

void WrenTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const TextRange selection = selectedRange();
    // Both a commit string and a replacement length commit; a replacement with an empty commit
    // string is a deletion.
    const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
    const bool replacesSelection =
        selection.length > 0 && (commits || !event->preeditString().isEmpty());
    // The preedit text is shown in the layout only; the text itself does not change.
    const auto showPreedit = [this](QInputMethodEvent *preedit) {
        const lq::DeliberateTextChange change;
        QTextEdit::inputMethodEvent(preedit);
    };
    // A composition that only updates its preedit, with no selection to replace, is only shown by
    // Qt.
    if (isReadOnly() || (!commits && !replacesSelection)) {
        showPreedit(event);
        return;
    }
    // Without a selection the replacement is relative to the caret: with the caret at 10, start -2
    // and length 2 give {8,2}.
    const TextRange range =
        selection.length > 0
            ? selection
            : TextRange{selection.location + event->replacementStart(), event->replacementLength()};
    if (event->commitString().isEmpty())
        applyUserEdit(range, QString());
    else
        applyTyping(range, event->commitString());
    // The fresh event carries only the preedit and its attributes, so Qt shows the composition
    // without inserting the commit a second time.
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    showPreedit(&preedit);
    event->accept();
}

QMenu *WrenTextView::createEditingContextMenu(const QPoint &position)
{
    QMenu *menu = createStandardContextMenu(position);
    // Actions are recognised by Qt's object names. Copy and Select All keep Qt's own handling.
    for (QAction *action : menu->actions()) {
        // The control-character submenu (right-to-left locales) would insert past the path.
        if (action->menu()) {
            menu->removeAction(action);
            continue;
        }
        const QString name = action->objectName();
        std::function<void()> edit;
        if (name == QLatin1String("edit-undo")) {
            action->setEnabled(canUndo());
            edit = [this] { undo(); };
        } else if (name == QLatin1String("edit-redo")) {
            action->setEnabled(canRedo());
            edit = [this] { redo(); };
        } else if (name == QLatin1String("edit-cut")) {
            edit = [this] { cut(); };
        } else if (name == QLatin1String("edit-paste")) {
            edit = [this] { paste(); };
        } else if (name == QLatin1String("edit-delete")) {
            edit = [this] { applyUserEdit(selectedRange(), QString()); };
        }
        if (edit) {
            // Qt's own connections are dropped, so the action runs only through the editing path
            // and its undo.
            action->disconnect();
            connect(action, &QAction::triggered, this, edit);
        }
    }
    return menu;
}

void WrenTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createEditingContextMenu(event->pos());
    // The menu frees itself once closed, since popup returns at once and nothing else holds it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void WrenTextView::changeColor(const QColor &color)
{
    if (!m_shouldChangeColors || isReadOnly())
        return;
    lq::TextAttributes attributes;
    // The colour goes in as floating-point components. An empty selection makes applyAttributeEdit
    // return false, so nothing changes.
    attributes.foregroundColor =
        lq::TextColor::rgb(color.redF(), color.greenF(), color.blueF(), color.alphaF());
    applyAttributeEdit(selectedRange(), attributes);
}

void WrenTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (enabled == isContinuousSpellCheckingEnabled())
        return;
    // Creating or deleting the highlighter changes the document's formats, which must not be
    // logged as a stray edit.
    const lq::DeliberateTextChange change;
    if (enabled) {
        m_spelling = new SpellHighlighter(document(), SpellChecker::shared());
    } else {
        delete m_spelling;
        m_spelling = nullptr;
    }
}

bool WrenTextView::isContinuousSpellCheckingEnabled() const
{
    return m_spelling != nullptr;
}

void WrenTextView::reportSelection()
{
    // The caret's line stays laid out wherever a move or a change takes the caret.
    m_layout->ensureLaidOut(textCursor().position());
    // Shown at once where the caret goes, as Qt's control shows it.
    m_layout->setCaretShown(true);
    const TextRange selection = selectedRange();
    if (selection == m_reportedSelection)
        return;
    // A move the user makes, not one made by an edit, ends the typing attributes and the typing
    // undo run.
    if (!m_editing) {
        m_typingAttributes.reset();
        if (lq::UndoManager *undo = m_delegate ? m_delegate->undoManager() : nullptr)
            undo->endRun(this);
    }
    m_lineMoveX.reset();
    // Without a delegate m_reportedSelection is never updated, so every later signal repeats the
    // steps above.
    if (!m_delegate)
        return;
    m_reportedSelection = selection;
    m_delegate->didChangeSelection(this, selection);
}

void WrenTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    // The layout is told of every scroll, and in resizeEvent of every resize, so it knows the
    // visible area.
    reportViewRect();
}

void WrenTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    reportViewRect();
}

void WrenTextView::reportViewRect()
{
    // The rectangle is in document coordinates: the scroll bar values give its origin and the
    // viewport its size.
    m_layout->setViewRect(
        QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()),
               QSizeF(viewport()->size())));
}

void WrenTextView::watchChange(int position, int removed, int added)
{
    // Changes inside a DeliberateTextChange are expected; only others are logged, and only while
    // the watchdog is on.
    if (m_watchdog && !lq::DeliberateTextChange::underWay())
        lq::log(QStringLiteral("Program error: the notes text changed at %1 (%2 characters "
                               "removed, %3 added) outside the editing path")
                    .arg(position)
                    .arg(removed)
                    .arg(added));
}
