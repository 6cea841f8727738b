/*
 * Tests MyDocument's list commands through the editing fixture. Each case opens a text, sets the
 * view's selection, runs toggleList, newList, removeList or key presses, and then checks the text,
 * the selection, each line's style as lineKinds sums it up, and that the stamps still match the
 * text. The undo walks take snapshots of the attributed string and moments() after each step, and
 * they require undo and redo to bring back each snapshot in order.
 */
#include "document/EditingTestSupport.h"
#include "platform/text/TextFormats.h"
#include "platform/text/TextLists.h"

#include <QTest>
#include <QTextBlock>

using lq::TextParagraphStyle;
using lq::TextRange;

namespace {

using ListsTest = lq::test::EditingTest;

// Reads the paragraph style from the format of block number line. An empty optional is what
// lineKinds shows as '.'. The const_cast lets a const document reach textStorage().
std::optional<TextParagraphStyle> styleOfLine(const MyDocument &document, int line)
{
    return lq::text_formats::paragraphStyle(const_cast<MyDocument &>(document)
                                                .textStorage()
                                                .document()
                                                ->findBlockByNumber(line)
                                                .blockFormat());
}

// Per line: '*' an item of a list ('2' one nested a level), '-' the default style, '.' no style.
QString lineKinds(const MyDocument &document)
{
    QString kinds;
    for (int line = 0;
         line < const_cast<MyDocument &>(document).textStorage().document()->blockCount(); ++line) {
        const std::optional<TextParagraphStyle> style = styleOfLine(document, line);
        const qsizetype depth = style ? style->textLists.size() : 0;
        // For deeper nesting the depth itself is the digit, so depth 2 gives '2' and depth 3 gives
        // '3'.
        kinds += !style ? u'.' : depth == 0 ? u'-' : depth == 1 ? u'*' : QChar(u'0' + int(depth));
    }
    return kinds;
}

struct StartCase
{
    const char *name;
    QString text;
    TextRange selection;
    bool numbered;
    QString result;
    TextRange selected;
    QString lines;
};

TEST_F(ListsTest, StartingAListMarksEachSelectedLine)
{
    // In the first case, {0, 13} covers "one\ntwo\nthree" and each line gains a four-character
    // marker such as "\t1.\t". The selection then starts after the first marker, at 4, and spans
    // 13 + 4 + 4 = 21. Leading blanks give way to the marker. A caret keeps its place in its line,
    // so 5 becomes 8 behind a three-character bullet. A list at the very end adds a newline and an
    // unstyled last line.
    const std::vector<StartCase> cases = {
        {"numbered, three lines",
         "one\ntwo\nthree\nfour",
         {0, 13},
         true,
         "\t1.\tone\n\t2.\ttwo\n\t3.\tthree\nfour",
         {4, 21},
         "***."},
        {"bullets over leading spaces",
         "  \tone\ntwo",
         {0, 7},
         false,
         "\t•\tone\ntwo",
         {3, 4},
         "*."},
        {"caret inside a line", "one\ntwo", {5, 0}, false, "one\n\t•\ttwo", {8, 0}, ".*"},
        {"at the end of the text", "one", {3, 0}, false, "\t•\tone\n", {6, 0}, "*."},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.text);
        view->setSelectedRange(c.selection);
        document->toggleList(c.numbered);
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(view->selectedRange(), c.selected);
        EXPECT_EQ(lineKinds(*document), c.lines);
        expectStampsMatchText(c.name);
        // The first item line is checked for the list's marker format, a head indent of 36 and the
        // full set of tab stops.
        const std::optional<TextParagraphStyle> item =
            styleOfLine(*document, c.lines.indexOf(u'*'));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->textLists, QStringList{c.numbered ? "{decimal}." : "{disc}"});
        EXPECT_EQ(item->headIndent, 36.0);
        const QList<double> stops{11, 36, 56, 84, 112, 140, 168, 196, 224, 252, 280, 308, 336};
        EXPECT_EQ(item->tabStops, stops);
    }
}

TEST_F(ListsTest, ListAndHighlightStepsUndoAndRedoExactly)
{
    open(QStringLiteral("one\ntwo"));
    struct State
    {
        lq::AttributedString text;
        std::vector<std::pair<int32_t, double>> stamps;
    };
    const auto state = [&] { return State{document->textStorage().attributedString(), moments()}; };
    const auto expectState = [&](const State &expected, const char *step) {
        EXPECT_TRUE(document->textStorage().attributedString() == expected.text) << step;
        EXPECT_EQ(moments(), expected.stamps) << step;
        expectStampsMatchText(step);
    };
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"list at the end",
         [&] {
             view->setSelectedRange({0, 7});
             document->toggleList(true);
         }},
        {"a break at the end of an item begins the next, one on the empty item ends the list",
         [&] {
             view->setSelectedRange({15, 0});
             QTest::keyClick(view, Qt::Key_Return);
             QTest::keyClick(view, Qt::Key_Return);
         }},
        {"highlight",
         [&] {
             document->highlightSelected({{4, 3}}, lq::TextColor::rgb(1, 1, 0));
         }},
        {"remove the list",
         [&] {
             view->setSelectedRange({0, text().size()});
             document->toggleList(false);
         }},
    };
    // history[0] is the opened text and each step adds one snapshot, so the walk back takes
    // exactly four undos. The step with two Return presses must therefore undo as a single step.
    std::vector<State> history{state()};
    for (const auto &[step, act] : steps) {
        clock.advance(1.0);
        act();
        QCoreApplication::processEvents();
        expectStampsMatchText(step);
        history.push_back(state());
    }
    // Removing the list leaves the first three lines in the default style and the final empty line
    // with none.
    EXPECT_EQ(text(), QStringLiteral("one\ntwo\n\n"));
    EXPECT_EQ(lineKinds(*document), QStringLiteral("---."));
    for (size_t back = history.size() - 1; back > 0; --back) {
        view->undo();
        QCoreApplication::processEvents();
        expectState(history[back - 1], "undo");
    }
    for (size_t forward = 1; forward < history.size(); ++forward) {
        view->redo();
        QCoreApplication::processEvents();
        expectState(history[forward], "redo");
    }
}

// Every case starts from "a\nbc\nd" made into a list, which is "\t1.\ta\n\t2.\tbc\n\t3.\td\n" when
// numbered. "bc"'s marker starts at 6 and its text at 10, and "d"'s marker starts at 13. So {12,
// 0} is the end of "bc", and {11, 4} reaches from "c" into "\t3".
struct KeysCase
{
    const char *name;
    bool numbered; // a list of "a", "bc", "d"
    TextRange selection;
    // '|' Return, '\t' Tab, '~' Shift+Tab, 'E' End, 'L' the list command (Ctrl+L), else typed.
    QString keys;
    QString result;
    QString lines;
};

TEST_F(ListsTest, KeysInAListKeepEveryItemMarkedAndNumbered)
{
    // Return, Tab and Shift+Tab at the start of an item or in it, Ctrl+L at its very start; the
    // items after an item that leaves the list count from one again.
    const std::vector<KeysCase> cases = {
        {"a break", true, {5, 0}, "|x", "\t1.\ta\n\t2.\tx\n\t3.\tbc\n\t4.\td\n", "****."},
        {"over a selection", true, {10, 1}, "|", "\t1.\ta\n\t2.\t\n\t3.\tc\n\t4.\td\n", "****."},
        {"into the next marker", true, {11, 4}, "|", "\t1.\ta\n\t2.\tb\n\t3.\td\n", "***."},
        {"in a marker", true, {7, 0}, "|", "\t1.\ta\n\t2.\t\n\t3.\tbc\n\t4.\td\n", "****."},
        {"Tab", true, {6, 0}, "\t", "\t1.\ta\n\t1.\tbc\n\t2.\td\n", "*2*."},
        {"emptied nested", true, {6, 0}, "\tE||", "\t1.\ta\n\t1.\tbc\n\t2.\t\n\t3.\td\n", "*2**."},
        {"Tab, Shift+Tab", false, {8, 0}, "\t~", "\t•\ta\n\t•\tbc\n\t•\td\n", "***."},
        {"Ctrl+L", true, {0, 0}, "L", "a\n\t1.\tbc\n\t2.\td\n", "-**."},
        {"an emptied item in the middle",
         true,
         {12, 0},
         "||",
         "\t1.\ta\n\t2.\tbc\n\n\t1.\td\n",
         "**-*."},
    };
    // The characters of keys pair with keyCodes by index, so both must keep the same order. 'L' is
    // handled before this lookup, and any other character is typed.
    const QString keys = QStringLiteral("|\t~E");
    const Qt::Key keyCodes[] = {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_End};
    for (const KeysCase &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("a\nbc\nd"));
        view->setSelectedRange({0, text().size()});
        document->toggleList(c.numbered);
        QCoreApplication::processEvents();
        const auto state = [&] {
            return std::make_pair(document->textStorage().attributedString(), moments());
        };
        const auto listed = state();
        view->setSelectedRange(c.selection);
        for (const QChar key : c.keys) {
            if (key == u'L')
                document->toggleList(false);
            else if (keys.contains(key))
                QTest::keyClick(view, keyCodes[keys.indexOf(key)]);
            else
                QTest::keyClicks(view, QString(key));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(text().toStdString(), c.result.toStdString());
        EXPECT_EQ(lineKinds(*document), c.lines);
        // A second-level item's head indent and its first two tab stops each sit 36 further in
        // than a first-level item's 36 and {11, 36}.
        if (const int nested = int(c.lines.indexOf(u'2')); nested >= 0) {
            EXPECT_EQ(styleOfLine(*document, nested)->headIndent, 72.0);
            EXPECT_EQ(styleOfLine(*document, nested)->tabStops.mid(0, 2), QList<double>({47, 72}));
        }
        // Undo comes back to the list as it was, redo to the keys' work, stamps and all.
        const auto done = state();
        // Undo runs until the snapshot taken just after listing returns, at most four times. Redo
        // then runs the same count, so the keys' work must fit in four undo steps.
        int steps = 0;
        for (; steps < 4 && state() != listed; ++steps)
            view->undo();
        EXPECT_TRUE(state() == listed);
        while (steps-- > 0)
            view->redo();
        EXPECT_TRUE(state() == done);
        expectStampsMatchText(c.name);
    }
}

struct RemoveCase
{
    const char *name;
    QString text;
    TextRange listed;
    std::function<void(ListsTest &)> edit;
    QString result;
    QString lines;
};

TEST_F(ListsTest, RemovingAListTakesOnlyWhatTheListAdded)
{
    // removeList takes away only list markers. A tabbed line outside the list stays as typed, and
    // a marker deleted by hand leaves nothing to take. When only "•\t" of "\t•\t" was deleted, the
    // lone leading tab stays.
    const std::vector<RemoveCase> cases = {
        {"a tabbed line in the selection",
         "a\n\tName\tValue\nb",
         {0, 1},
         nullptr,
         "a\n\tName\tValue\nb",
         "-.."},
        {"marker deleted by hand",
         "a\nb",
         {0, 1},
         [](ListsTest &t) {
             t.view->applyUserEdit(TextRange{0, 3}, QString());
         },
         "a\nb",
         "-."},
        {"a tab but no second one",
         "a\nb",
         {0, 1},
         [](ListsTest &t) {
             t.view->applyUserEdit(TextRange{1, 2}, QString());
         },
         "\ta\nb",
         "-."},
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.text);
        document->newList(c.listed, false);
        if (c.edit)
            c.edit(*this);
        document->removeList({0, text().size()});
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(lineKinds(*document), c.lines);
        EXPECT_EQ(styleOfLine(*document, 0), TextParagraphStyle::defaultStyle());
        expectStampsMatchText(c.name);
    }
}

TEST_F(ListsTest, LockedPlaybackKeepsTheTextAndUnlockedStampsEveryMarker)
{
    // While playing, the locked mode leaves the text unchanged under toggleList, and the unlocked
    // mode inserts the bullet.
    for (const int32_t mode : {MyDocument::kLockedMode, MyDocument::kUnlockedMode}) {
        SCOPED_TRACE(mode);
        open(QStringLiteral("one\ntwo"));
        view->setSelectedRange({0, 3});
        document->playing = true;
        document->playbackMode = mode;
        document->toggleList(false);
        EXPECT_EQ(text(), mode == MyDocument::kLockedMode ? "one\ntwo" : "\t•\tone\ntwo");
        expectStampsMatchText("after the list");
        // In both modes the recording holds one key event per character of the text.
        EXPECT_EQ(recording().events().keyEvents().size(), size_t(text().size()));
    }
}

} // namespace
