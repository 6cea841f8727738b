#include "document/SpellHighlighter.h"

#include "document/EditingTestSupport.h"
#include "platform/foundation/MainThread.h"

#include <QTextBlock>
#include <QTextDocument>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using Words = std::vector<std::pair<int, int>>;

// The words the last paragraph's layout underlines as misspelt, from where the paragraph's
// sentence starts.
Words underlined(const QTextDocument &text, int from)
{
    Words words;
    for (const QTextLayout::FormatRange &range : text.lastBlock().layout()->formats())
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words.emplace_back(range.start - from, range.length);
    std::sort(words.begin(), words.end());
    return words;
}

// The underlines of the first paint of the view since the last reset.
class PaintedUnderlines : public QObject
{
public:
    PaintedUnderlines(QWidget *viewport, const QTextDocument &text, int from)
        : m_text(text), m_from(from)
    {
        viewport->installEventFilter(this);
    }
    std::optional<Words> words;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !words)
            words = underlined(m_text, m_from);
        return false;
    }

private:
    const QTextDocument &m_text;
    int m_from;
};

class SpellingTest : public lq::test::EditingTest
{
};

// A key is drawn before its words are checked, in a short paragraph and in a long one laid out
// in pieces: at the key's paint the underlines there were follow their words (a word typed into
// or shortened keeps its underline, one typed before moves on), and once the event loop turns
// the underlines are those a check of the whole text gives.
TEST_F(SpellingTest, AKeyIsDrawnBeforeItsWordsAreChecked)
{
    ASSERT_TRUE(lq::runEventLoopUntil([] { return !SpellChecker::shared().isLoading(); },
                                      std::chrono::seconds(20)));
    if (!SpellChecker::shared().hasDictionary())
        GTEST_SKIP() << "No English dictionary for Enchant (hunspell-en-us) is installed.";
    // "helo" at 4 and "teh" at 12 misspelt.
    const QString sentence = u"say helo to teh cat"_s;
    struct Key
    {
        const char *name;
        int at;
        std::function<void(SpellingTest &)> press;
        Words painted;
    };
    const Key keys[] = {
        {"a letter typed into a misspelt word",
         6,
         [](SpellingTest &t) { t.type(u"l"_s); },
         {{4, 5}, {13, 3}}},
        {"a letter typed after a misspelt word",
         8,
         [](SpellingTest &t) { t.type(u"x"_s); },
         {{4, 4}, {13, 3}}},
        {"Backspace at a misspelt word's end",
         8,
         [](SpellingTest &t) { t.press(Qt::Key_Backspace); },
         {{4, 3}, {11, 3}}},
        {"a letter typed before a misspelt word",
         4,
         [](SpellingTest &t) { t.type(u"a"_s); },
         {{5, 4}, {13, 3}}},
    };
    QString longPrefix;
    while (longPrefix.size() < 6000)
        longPrefix += u"the cat sat on the mat "_s;
    for (const QString &prefix : {QString(), longPrefix}) {
        for (const Key &key : keys) {
            SCOPED_TRACE(std::string(key.name) + (prefix.isEmpty() ? "" : ", long paragraph"));
            open(prefix + sentence);
            view->setContinuousSpellCheckingEnabled(true);
            const int from = int(prefix.size());
            view->setFocus();
            view->setSelectedRange({from + key.at, 0});
            QCoreApplication::processEvents();
            ASSERT_EQ(underlined(*view->document(), from), (Words{{4, 4}, {12, 3}}));

            PaintedUnderlines paint(view->viewport(), *view->document(), from);
            key.press(*this);
            ASSERT_TRUE(paint.words.has_value());
            EXPECT_EQ(*paint.words, key.painted);
            const std::unique_ptr<QTextDocument> copy(view->document()->clone());
            SpellHighlighter whole(copy.get(), SpellChecker::shared());
            QCoreApplication::processEvents();
            EXPECT_EQ(underlined(*view->document(), from), underlined(*copy, from));
            view->setContinuousSpellCheckingEnabled(false);
        }
    }
}

} // namespace
