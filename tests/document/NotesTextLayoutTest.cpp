#include "platform/text/NotesTextLayout.h"

#include "document/EditingTestSupport.h"
#include "document/ScaledImageHandler.h"
#include "document/SpellHighlighter.h"
#include "platform/foundation/MainThread.h"
#include "support/ImageFixtures.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <chrono>
#include <functional>
#include <memory>
#include <random>

namespace {

using namespace Qt::StringLiterals;
using lq::TextRange;

QString paragraphs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += u"Paragraph %1: the quick brown fox jumps over the lazy dog.\n"_s.arg(i);
    return text;
}

QString longParagraph(int characters)
{
    QString text;
    for (int word = 0; text.size() < characters; ++word)
        text += u"word%1 "_s.arg(word % 97);
    return text.left(characters);
}

// The text with pictures of a few sizes, one every so many characters.
lq::AttributedString withPictures(const QString &text, int every)
{
    const QSize sizes[] = {{48, 30}, {200, 90}, {16, 8}};
    lq::AttributedString note;
    int from = 0;
    for (int at = every / 2, i = 0; at < text.size(); at += every, ++i) {
        lq::TextAttributes picture;
        picture.attachment = lq::TextAttachment{
            lq::test::pngBytes(QColor(40, 90, 200), sizes[i % 3]), u"p.png"_s, QString()};
        note.append(text.mid(from, at - from), {});
        note.append(QString(QChar::ObjectReplacementCharacter), picture);
        from = at;
    }
    note.append(text.mid(from), {});
    return note;
}

// The same text laid out by Qt's own layout, as wide as the note's.
std::unique_ptr<QTextDocument> qtLaidOutCopy(const QTextDocument &note)
{
    std::unique_ptr<QTextDocument> copy(note.clone());
    // Before the width, which lays the first paragraphs out.
    ScaledImageHandler::install(copy.get());
    copy->setDefaultFont(note.defaultFont());
    copy->setDefaultTextOption(note.defaultTextOption());
    copy->setDocumentMargin(note.documentMargin());
    copy->setPageSize(note.pageSize());
    return copy;
}

// Where Qt's text control puts the caret at position (in the document), as it does.
QRectF caretRect(const QTextDocument &text, int position)
{
    const QTextBlock block = text.findBlock(position);
    const QPointF origin = text.documentLayout()->blockBoundingRect(block).topLeft();
    const int inBlock = position - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(inBlock);
    if (!line.isValid())
        return QRectF(origin, QSizeF(1, 10));
    return QRectF(origin.x() + line.cursorToX(inBlock), origin.y() + line.y(), 1, line.height());
}

// Where Qt's text edit takes the caret on Page Down (or Up): line by line until a page further.
void page(const QTextDocument &text, QTextCursor &cursor, int pageHeight,
          QTextCursor::MoveOperation move)
{
    qreal last = caretRect(text, cursor.position()).top();
    qreal distance = 0;
    bool moved = false;
    do {
        const qreal y = caretRect(text, cursor.position()).top();
        distance += std::abs(y - last);
        last = y;
        moved = cursor.movePosition(move);
    } while (moved && distance < pageHeight);
    if (moved)
        cursor.movePosition(move == QTextCursor::Down ? QTextCursor::Up : QTextCursor::Down);
}

class NotesTextLayoutTest : public lq::test::EditingTest
{
protected:
    // The caret, and a few positions around it, where Qt's own layout of the same text has them.
    void expectLayoutAsQts(const std::string &step)
    {
        QCoreApplication::processEvents();
        const int caret = view->textCursor().position();
        // The caret as the view shows it, in the document.
        const QRect shown = view->caretRect().translated(view->horizontalScrollBar()->value(),
                                                         view->verticalScrollBar()->value());
        const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
        const QRectF expected = caretRect(*copy, caret);
        EXPECT_NEAR(shown.x(), expected.x(), 1.0) << step;
        EXPECT_NEAR(shown.y(), expected.y(), 1.0) << step;
        EXPECT_NEAR(shown.height(), expected.height(), 1.0) << step;
        // The view keeps the caret in sight (an undo too).
        EXPECT_TRUE(view->viewport()->rect().contains(view->caretRect())) << step;
        // A click on the caret puts it there.
        EXPECT_EQ(view->cursorForPosition(view->caretRect().center()).position(), caret) << step;
        auto *layout = qobject_cast<lq::NotesTextLayout *>(view->document()->documentLayout());
        ASSERT_NE(layout, nullptr);
        for (const int position : {0, caret / 2, std::max(0, caret - 300)}) {
            const QRectF ours = layout->caretRect(position);
            const QRectF qts = caretRect(*copy, position);
            EXPECT_NEAR(ours.x(), qts.x(), 1.0) << step << " at " << position;
            EXPECT_NEAR(ours.y(), qts.y(), 1.0) << step << " at " << position;
        }
    }
};

// Typing, pasting text and a picture and deleting, then undoing each step and redoing it: after
// every step the text is what it was, both stamp lists follow it, and the caret stands where
// Qt's own layout puts it.
TEST_F(NotesTextLayoutTest, AnUndoWalkKeepsTextStampsAndCaretAsQtLaysThemOut)
{
    struct Note
    {
        const char *name;
        lq::AttributedString text;
        bool inPieces;
    };
    const Note notes[] = {
        {"many paragraphs", lq::AttributedString(paragraphs(2000)), false},
        {"one long paragraph", lq::AttributedString(longParagraph(20000)), true},
        {"one long paragraph with pictures", withPictures(longParagraph(20000), 997), true}};
    // Each step that edits is one undo step.
    struct Step
    {
        const char *name;
        std::function<void()> act;
        bool edits = true;
    };
    const Step steps[] = {
        {"typing, a space and a new paragraph (one run of typing)",
         [&] {
             type(u"t "_s);
             press(Qt::Key_Return);
         }},
        {"pasting",
         [&] {
             QGuiApplication::clipboard()->setText(
                 u"pasted line one\npasted line two, longer than the first one\n"_s);
             QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
         }},
        {"deleting back", [&] { press(Qt::Key_Backspace); }},
        {"pasting a picture",
         [&] {
             QImage picture(64, 48, QImage::Format_RGB32);
             picture.fill(QColor(200, 60, 40));
             QGuiApplication::clipboard()->setImage(picture);
             QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
         }},
        {"typing after it", [&] { type(u"p"_s); }},
        {"deleting a selection",
         [&] {
             const TextRange caret = view->selectedRange();
             view->setSelectedRange({caret.location - 200, 150});
             press(Qt::Key_Delete);
         }},
        {"moving along lines as Qt's cursor moves",
         [&] {
             const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
             QTextCursor expected(copy.get());
             expected.setPosition(view->textCursor().position());
             const std::pair<Qt::Key, QTextCursor::MoveOperation> moves[] = {
                 {Qt::Key_Down, QTextCursor::Down}, {Qt::Key_Down, QTextCursor::Down},
                 {Qt::Key_Up, QTextCursor::Up},     {Qt::Key_End, QTextCursor::EndOfLine},
                 {Qt::Key_Up, QTextCursor::Up},     {Qt::Key_Home, QTextCursor::StartOfLine},
                 {Qt::Key_Down, QTextCursor::Down}};
             for (const auto &[key, move] : moves) {
                 expected.movePosition(move);
                 press(key);
                 EXPECT_EQ(view->textCursor().position(), expected.position()) << key;
             }
         },
         false},
        {"typing there", [&] { type(u"m"_s); }},
        {"paging down and up, past what is shown",
         [&] {
             const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
             QTextCursor expected(copy.get());
             expected.setPosition(view->textCursor().position());
             const std::pair<Qt::Key, QTextCursor::MoveOperation> pages[] = {
                 {Qt::Key_PageDown, QTextCursor::Down},
                 {Qt::Key_PageDown, QTextCursor::Down},
                 {Qt::Key_PageUp, QTextCursor::Up},
                 {Qt::Key_PageDown, QTextCursor::Down},
                 {Qt::Key_PageDown, QTextCursor::Down}};
             for (const auto &[key, move] : pages) {
                 page(*copy, expected, view->viewport()->height(), move);
                 press(key);
                 EXPECT_EQ(view->textCursor().position(), expected.position()) << key;
             }
         },
         false},
        {"typing far down", [&] { type(u"f"_s); }},
        {"moving to the end", [&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); },
         false},
        {"typing at the end", [&] { type(u"e"_s); }},
    };
    for (const Note &note : notes) {
        SCOPED_TRACE(note.name);
        open(note.text);
        view->setSelectedRange({note.text.length() / 2, 0});
        std::vector<QString> texts{text()};
        expectLayoutAsQts("opened");
        const auto *layout =
            qobject_cast<lq::NotesTextLayout *>(view->document()->documentLayout());
        EXPECT_EQ(layout->isInPieces(view->textCursor().position()), note.inPieces);
        for (const Step &step : steps) {
            step.act();
            QCoreApplication::processEvents();
            if (step.edits)
                texts.push_back(text());
            expectStampsMatchText(step.name);
            expectLayoutAsQts(step.name);
        }
        for (size_t undone = texts.size() - 1; undone-- > 0;) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            QCoreApplication::processEvents();
            const std::string step = "undo to step " + std::to_string(undone);
            EXPECT_EQ(text(), texts[undone]) << step;
            expectStampsMatchText(step.c_str());
            expectLayoutAsQts(step);
        }
        for (size_t redone = 1; redone < texts.size(); ++redone) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCoreApplication::processEvents();
            const std::string step = "redo to step " + std::to_string(redone);
            EXPECT_EQ(text(), texts[redone]) << step;
            expectStampsMatchText(step.c_str());
            expectLayoutAsQts(step);
        }
    }
}

// Edits anywhere in a long paragraph of words of every length, with tabs, a line separator, a
// word longer than a line and pictures, and a narrower window: every line of it starts where
// Qt's own layout of the same text starts it, at the same height (lines far from the edits too).
TEST_F(NotesTextLayoutTest, EditsInALongParagraphBreakEveryLineAsQtDoes)
{
    std::mt19937 random(7);
    const auto word = [&] {
        return QString(int(1 + random() % 12), QChar(u'a' + int(random() % 26))) +
               (random() % 40 == 0 ? u"\t"_s : u" "_s);
    };
    QString text;
    while (text.size() < 12000)
        text += word();
    text.insert(6000, QString(300, u'x'));
    text.insert(9000, QChar(0x2028));
    open(withPictures(text, 1500));
    auto *layout = qobject_cast<lq::NotesTextLayout *>(view->document()->documentLayout());
    ASSERT_NE(layout, nullptr);

    const auto expectLinesAsQts = [&](const std::string &step) {
        QCoreApplication::processEvents();
        const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
        const QTextBlock block = copy->firstBlock();
        const double top = copy->documentLayout()->blockBoundingRect(block).top();
        const QTextLayout *qt = block.layout();
        ASSERT_GT(qt->lineCount(), 100) << step;
        int wrong = 0;
        for (int i = 0; i < qt->lineCount(); ++i) {
            const QTextLine line = qt->lineAt(i);
            const int start = line.textStart();
            wrong += layout->lineStart(start) != start ||
                     std::abs(layout->caretRect(start).y() - (top + line.y())) > 1.0;
        }
        EXPECT_EQ(wrong, 0) << step;
    };
    expectLinesAsQts("opened");
    for (int step = 0; step < 12; ++step) {
        const int at = int(random() % quint32(text.size() - 100));
        switch (step % 4) {
        case 0:
            view->setSelectedRange({at, 0});
            type(word());
            break;
        case 1:
            view->setSelectedRange({at, int(1 + random() % 60)});
            press(Qt::Key_Backspace);
            break;
        case 2:
            view->setSelectedRange({at, 5});
            QGuiApplication::clipboard()->setText(word() + word() + word());
            QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
            break;
        default:
            // Far away from the last edit, before the lines there were laid out again.
            view->setSelectedRange({int(text.size()) - at / 2, 0});
            type(u"q"_s);
            break;
        }
        expectLinesAsQts("edit " + std::to_string(step));
    }
    view->window()->resize(view->window()->width() - 90, view->window()->height());
    expectLinesAsQts("narrower");
}

// Left and Right, with Shift and without, go where Qt's cursor goes: by whole characters (an
// emoji, a letter and its accents), logically in a right-to-left paragraph, a selection
// collapsing to its edge in a long paragraph.
TEST_F(NotesTextLayoutTest, LeftAndRightMoveAsQtsCursorMoves)
{
    struct Case
    {
        const char *name;
        QString text;
        TextRange selection;
    };
    const Case cases[] = {
        {"an emoji and accent marks", u"ab\U0001F600ce\u0301\u0302y"_s, {2, 0}},
        {"right to left", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"_s, {3, 0}},
        {"a selection in a long paragraph", longParagraph(6000), {2999, 3}},
    };
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QTextCursor::MoveOperation move;
    };
    const Key keys[] = {
        {Qt::Key_Right, Qt::NoModifier, QTextCursor::Right},
        {Qt::Key_Right, Qt::NoModifier, QTextCursor::Right},
        {Qt::Key_Left, Qt::ShiftModifier, QTextCursor::Left},
        {Qt::Key_Left, Qt::NoModifier, QTextCursor::Left},
        {Qt::Key_Right, Qt::ShiftModifier, QTextCursor::Right},
        {Qt::Key_Left, Qt::NoModifier, QTextCursor::Left},
        {Qt::Key_Left, Qt::NoModifier, QTextCursor::Left},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.text);
        view->setSelectedRange(c.selection);
        const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
        QTextCursor expected(copy.get());
        expected.setPosition(int(c.selection.location));
        expected.setPosition(int(c.selection.end()), QTextCursor::KeepAnchor);
        for (const Key &key : keys) {
            expected.movePosition(key.move, key.modifiers & Qt::ShiftModifier
                                                ? QTextCursor::KeepAnchor
                                                : QTextCursor::MoveAnchor);
            QTest::keyClick(view, key.key, key.modifiers);
            EXPECT_EQ(view->textCursor().position(), expected.position());
            EXPECT_EQ(view->textCursor().anchor(), expected.anchor());
        }
    }
}

// The view's text looks as under Qt's own layout of the same text (pictures of both go into the
// build folder under name), shown from scrolled down.
void expectLooksAsQts(WrenTextView *view, const QString &name, TextRange selected, int scrolled)
{
    view->clearFocus();
    view->setSelectedRange(selected);
    QTextEdit reference;
    reference.setFocusPolicy(Qt::NoFocus);
    const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
    reference.setDocument(copy.get());
    QTextCursor selection(copy.get());
    selection.setPosition(int(selected.location));
    selection.setPosition(int(selected.end()), QTextCursor::KeepAnchor);
    reference.setTextCursor(selection);
    reference.resize(view->size());
    reference.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference));
    // The same colours whether a view's window is active or not.
    for (QTextEdit *shown : {static_cast<QTextEdit *>(view), &reference}) {
        QPalette palette = shown->palette();
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        shown->setPalette(palette);
        QCoreApplication::processEvents();
        shown->verticalScrollBar()->setValue(scrolled);
    }
    QCoreApplication::processEvents();
    const QImage ours = view->viewport()->grab().toImage();
    const QImage qts = reference.viewport()->grab().toImage();
    const QDir folder(QCoreApplication::applicationDirPath());
    ours.save(folder.filePath(name + u".png"_s));
    qts.save(folder.filePath(name + u"Qt.png"_s));
    ASSERT_EQ(ours.size(), qts.size());
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            differing += ours.pixel(x, y) != qts.pixel(x, y);
    EXPECT_LT(differing, ours.width() * ours.height() / 1000) << name.toStdString();
}

// A note with pictures (one in a line of text), a list, colours, underlines, a link and a
// selection looks as under Qt's own layout.
TEST_F(NotesTextLayoutTest, ANoteLooksAsUnderQtsLayout)
{
    open(QString());
    lq::TextAttributes plain;
    lq::TextAttributes list;
    lq::TextParagraphStyle listStyle;
    listStyle.textLists = {u"{disc}"_s};
    listStyle.headIndent = 36;
    listStyle.tabStops = {11, 36};
    list.paragraphStyle = listStyle;
    lq::TextAttributes red;
    red.foregroundColor = lq::TextColor::rgb(0.8, 0.1, 0.1);
    lq::TextAttributes ground;
    ground.backgroundColor = lq::TextColor::rgb(1.0, 0.9, 0.3);
    lq::TextAttributes dashed;
    dashed.underlineStyle = 0x201;
    dashed.underlineColor = lq::TextColor::rgb(0.1, 0.6, 0.2);
    lq::TextAttributes single;
    single.underlineStyle = 1;
    lq::TextAttributes link;
    link.link = u"https://example.invalid/notes"_s;
    lq::TextAttributes centred;
    lq::TextParagraphStyle centredStyle;
    centredStyle.alignment = lq::TextParagraphStyle::Alignment::Center;
    centred.paragraphStyle = centredStyle;
    lq::TextAttributes picture;
    picture.attachment = lq::TextAttachment{
        lq::test::pngBytes(QColor(40, 90, 200), QSize(900, 120)), u"wide.png"_s, QString()};
    lq::AttributedString note;
    note.append(u"Notes with pictures, lists and colours\n"_s, plain);
    note.append(u"\t\u2022\tA first item that runs long enough to wrap onto a second line "
                u"under its own text\n\t\u2022\tA second item\n"_s,
                list);
    note.append(u"Red text"_s, red);
    lq::TextAttributes small;
    small.attachment = lq::TextAttachment{lq::test::pngBytes(QColor(200, 60, 40), QSize(30, 24)),
                                          u"small.png"_s, QString()};
    note.append(u" "_s, plain);
    note.append(u"\uFFFC"_s, small);
    note.append(u", "_s, plain);
    note.append(u"a yellow ground"_s, ground);
    note.append(u", "_s, plain);
    note.append(u"a dashed green underline"_s, dashed);
    note.append(u", "_s, plain);
    note.append(u"a single one"_s, single);
    note.append(u" and "_s, plain);
    note.append(u"a link"_s, link);
    note.append(u".\n"_s, plain);
    note.append(u"A centred line\n"_s, centred);
    note.append(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, right to left\n"_s, plain);
    note.append(u"\uFFFC"_s, picture);
    note.append(u"\nThe last line, after the picture."_s, plain);
    view->replaceCharacters(TextRange{0, 0}, note);
    expectLooksAsQts(view, u"NotesLayout"_s, {60, 70}, 0);

    // Narrower, the text wraps anew: nothing to scroll sideways.
    view->window()->resize(view->window()->width() - 120, view->window()->height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

// A long paragraph, laid out in pieces, looks as under Qt's own layout where a coloured run, a
// picture and the selection cross from one piece into the next.
TEST_F(NotesTextLayoutTest, ALongParagraphLooksAsUnderQtsLayout)
{
    open(QString());
    lq::TextAttributes red;
    red.foregroundColor = lq::TextColor::rgb(0.8, 0.1, 0.1);
    lq::TextAttributes picture;
    picture.attachment = lq::TextAttachment{lq::test::pngBytes(QColor(40, 90, 200), QSize(120, 50)),
                                            u"p.png"_s, QString()};
    lq::AttributedString note(longParagraph(1900));
    note.append(longParagraph(200), red);
    note.append(QString(QChar::ObjectReplacementCharacter), picture);
    note.append(longParagraph(200), red);
    note.append(longParagraph(5000), lq::TextAttributes());
    view->replaceCharacters(TextRange{0, 0}, note);
    const QRectF across =
        qobject_cast<lq::NotesTextLayout *>(view->document()->documentLayout())->caretRect(2000);
    expectLooksAsQts(view, u"LongParagraphLayout"_s, {1950, 300},
                     int(across.top()) - view->viewport()->height() / 2);
}

// Edits in a long paragraph where its lines about them were laid out and drawn before: the lines
// about each edit stand where Qt's own layout of the same text puts them, with the caret at every
// place in them, and the text there looks as under Qt's layout.
TEST_F(NotesTextLayoutTest, EditedLinesStandWhereQtLaysThemOut)
{
    constexpr int kAt = 10000;
    open(withPictures(longParagraph(20000), 997));
    auto *layout = qobject_cast<lq::NotesTextLayout *>(view->document()->documentLayout());
    ASSERT_NE(layout, nullptr);
    // The start of the line so many lines after the one holding kAt, in Qt's layout.
    const auto lineStart = [&](int lines) {
        const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
        const QTextLayout *qt = copy->firstBlock().layout();
        return qt->lineAt(qt->lineForTextPosition(kAt).lineNumber() + lines).textStart();
    };
    const auto paste = [&](const QImage &picture) {
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    };
    struct Edit
    {
        const char *name;
        std::function<void()> act;
    };
    const Edit edits[] = {
        {"a letter in the middle of a line",
         [&] {
             view->setSelectedRange({kAt, 0});
             type(u"x"_s);
         }},
        {"a space where a line starts",
         [&] {
             view->setSelectedRange({lineStart(2), 0});
             type(u" "_s);
         }},
        {"a word at a line's end, wrapping",
         [&] {
             view->setSelectedRange({lineStart(4) - 1, 0});
             type(u"wrapping"_s);
         }},
        {"a picture pasted",
         [&] {
             view->setSelectedRange({kAt + 20, 0});
             QImage picture(64, 48, QImage::Format_RGB32);
             picture.fill(QColor(200, 60, 40));
             paste(picture);
         }},
        {"a selection across lines deleted",
         [&] {
             const int from = lineStart(1) + 3;
             view->setSelectedRange({from, lineStart(4) + 5 - from});
             press(Qt::Key_Delete);
         }},
        {"lines joined by Backspace at a line's start",
         [&] {
             view->setSelectedRange({lineStart(2), 0});
             press(Qt::Key_Backspace);
         }},
        {"undone", [&] { QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        // The lines about the edit laid out and drawn.
        view->setFocus();
        view->setSelectedRange({kAt, 0});
        QCoreApplication::processEvents();
        ASSERT_TRUE(layout->isInPieces(kAt));
        edit.act();
        QCoreApplication::processEvents();
        const int caret = view->textCursor().position();
        const std::unique_ptr<QTextDocument> copy = qtLaidOutCopy(*view->document());
        const QTextLayout *qt = copy->firstBlock().layout();
        const int line = qt->lineForTextPosition(caret).lineNumber();
        const int from = qt->lineAt(std::max(0, line - 4)).textStart();
        const QTextLine last = qt->lineAt(std::min(qt->lineCount() - 1, line + 4));
        int wrong = 0;
        std::string first;
        for (int position = from; position <= last.textStart() + last.textLength(); ++position) {
            const QRectF ours = layout->caretRect(position);
            const QRectF qts = caretRect(*copy, position);
            const bool same = std::abs(ours.x() - qts.x()) <= 1.0 &&
                              std::abs(ours.y() - qts.y()) <= 1.0 &&
                              std::abs(ours.height() - qts.height()) <= 1.0;
            if (!same && wrong++ == 0)
                first = "at " + std::to_string(position);
        }
        EXPECT_EQ(wrong, 0) << edit.name << ", first " << first;
        expectLooksAsQts(view, u"EditedLongParagraph%1"_s.arg(&edit - edits), {caret, 0},
                         int(layout->caretRect(caret).top()) - view->viewport()->height() / 2);
    }
}

// Keys that change lines, underlines and paragraphs, each drawn again only where it changed:
// what the window shows afterwards is the view drawn anew, in paragraphs of a few lines and in a
// long one laid out in pieces, spelling checked.
TEST_F(NotesTextLayoutTest, KeysDrawAgainWhatTheyChange)
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const auto restore = qScopeGuard(
        [hints, flashTime = hints->cursorFlashTime()] { hints->setCursorFlashTime(flashTime); });
    // A caret that stays, so that both pictures show it.
    hints->setCursorFlashTime(0);
    defaults->setBool("checkSpellingByDefault", true);
    lq::runEventLoopUntil([] { return !SpellChecker::shared().isLoading(); },
                          std::chrono::seconds(20));
    QString fewLines;
    for (int i = 0; i < 20; ++i)
        fewLines += longParagraph(260) + u"\n"_s;
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"a letter", [&] { type(u"x"_s); }},
        {"words that wrap", [&] { type(u" wrapping several words onward"_s); }},
        {"a misspelt word", [&] { type(u" teh"_s); }},
        {"Backspace", [&] { press(Qt::Key_Backspace); }},
        {"a new paragraph", [&] { press(Qt::Key_Return); }},
        {"paragraphs joined", [&] { press(Qt::Key_Backspace); }},
        {"undone", [&] { QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); }},
    };
    for (const QString &note : {fewLines, longParagraph(20000)}) {
        open(note);
        view->setContinuousSpellCheckingEnabled(true);
        view->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        view->setFocus();
        view->setSelectedRange({note.size() / 2, 0});
        QCoreApplication::processEvents();
        for (const Step &step : steps) {
            step.act();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QWidget *window = view->window();
            const QRect area(view->viewport()->mapTo(window, QPoint(0, 0)),
                             view->viewport()->size());
            const QImage shown =
                window->screen()
                    ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            const QImage anew =
                view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), anew.size());
            int differing = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    differing += shown.pixel(x, y) != anew.pixel(x, y);
            EXPECT_EQ(differing, 0) << step.name << ", " << note.size() << " characters";
        }
    }
}

// The caret blinks after a key, in a short paragraph and in a long one laid out in pieces (whose
// blink the view makes itself): it is drawn and not in turn.
TEST_F(NotesTextLayoutTest, TheCaretBlinksAfterAKey)
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const auto restore = qScopeGuard(
        [hints, flashTime = hints->cursorFlashTime()] { hints->setCursorFlashTime(flashTime); });
    hints->setCursorFlashTime(120);
    const QString notes[] = {paragraphs(40), longParagraph(20000)};
    for (const QString &note : notes) {
        open(note);
        view->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        view->setFocus();
        view->setSelectedRange({note.size() / 2, 0});
        type(u"k"_s);
        // Whether a column of the caret's place is inked through its line's height.
        const auto inked = [&] {
            const QRect caret = view->caretRect();
            const QImage picture = view->viewport()->grab().toImage();
            bool drawn = false;
            for (int x = caret.left(); x <= caret.right(); ++x) {
                int dark = 0;
                for (int y = caret.top(); y <= caret.bottom(); ++y)
                    dark += picture.pixelColor(x, y).lightness() < 128;
                drawn = drawn || dark >= caret.height() - 2;
            }
            return drawn;
        };
        // Drawn and not in turn, twice over.
        std::vector<bool> seen{inked()};
        lq::runEventLoopUntil(
            [&] {
                if (inked() != seen.back())
                    seen.push_back(!seen.back());
                return seen.size() >= 4;
            },
            std::chrono::seconds(3));
        EXPECT_EQ(seen.size(), 4u) << note.size();
    }
}

// An input method composing in a long paragraph with pictures: the candidates' window goes to the
// caret, and the committed text takes the place of the preedit text.
TEST_F(NotesTextLayoutTest, AnInputMethodComposesInALongParagraph)
{
    open(withPictures(longParagraph(20000), 997));
    const QString opened = text();
    view->setFocus();
    view->setSelectedRange({10000, 0});
    QCoreApplication::processEvents();
    const QRect caret = view->caretRect();
    QInputMethodEvent composing(u"\u306B\u307B"_s, {});
    QCoreApplication::sendEvent(view, &composing);
    QCoreApplication::processEvents();
    const QRectF shown =
        static_cast<QWidget *>(view)->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_NEAR(shown.x(), caret.x(), 1.0);
    EXPECT_NEAR(shown.y(), caret.y(), 1.0);
    EXPECT_GT(shown.height(), 0);
    QInputMethodEvent commit;
    commit.setCommitString(u"\u65E5\u672C"_s);
    QCoreApplication::sendEvent(view, &commit);
    QCoreApplication::processEvents();
    EXPECT_EQ(text().mid(10000, 3), u"\u65E5\u672C"_s + opened.at(10000));
    expectStampsMatchText("committed");
    expectLayoutAsQts("committed");
}

} // namespace
