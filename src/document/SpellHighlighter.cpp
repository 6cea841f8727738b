/*
 * Underlines misspelt words by writing spell-check format ranges straight into each paragraph's
 * QTextLayout, leaving the text untouched. SpellChecker builds its Enchant dictionary on a worker
 * thread, hands it to the main thread and emits loaded; it also caches each word's answer.
 * SpellHighlighter listens for contentsChange. An edit that stays within one paragraph shifts the
 * existing underlines at once, queues a span in m_waiting and restarts a zero-delay timer;
 * checkChanged then re-checks a word-aligned window around each span through checkAround. An edit
 * that changes the paragraph count rescans the affected paragraphs right away. show merges the
 * underlines with the input method's preedit formats.
 */
#include "document/SpellHighlighter.h"

#include "document/UndoableTextChanges.h"
#include "platform/foundation/MainThread.h"
#include "platform/text/DocumentCharacters.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTimer>

#include <enchant.h>

#include <algorithm>
#include <utility>

// Owns the broker and the dictionary it hands out; copying is deleted because the destructor frees
// both exactly once.
struct SpellChecker::Enchant
{
    explicit Enchant(const QString &language);
    ~Enchant();
    Enchant(const Enchant &) = delete;
    Enchant &operator=(const Enchant &) = delete;

    EnchantBroker *broker = nullptr;
    EnchantDict *dictionary = nullptr;
};

SpellChecker::Enchant::Enchant(const QString &language)
{
    // If the broker fails to start, both pointers stay null and hasDictionary answers false.
    broker = enchant_broker_init();
    if (!broker)
        return;
    // Tries the given tag first, then en_US. An empty tag is skipped, and a tag whose request
    // fails falls through to the next one; if both fail, the dictionary stays null.
    for (const QString &tag : {language, QStringLiteral("en_US")}) {
        const QByteArray name = tag.toUtf8();
        if (!tag.isEmpty() && enchant_broker_dict_exists(broker, name.constData())) {
            dictionary = enchant_broker_request_dict(broker, name.constData());
            if (dictionary)
                return;
        }
    }
}

SpellChecker::Enchant::~Enchant()
{
    // The dictionary is released through the broker that made it, before the broker itself is
    // freed.
    if (dictionary)
        enchant_broker_free_dict(broker, dictionary);
    if (broker)
        enchant_broker_free(broker);
}

SpellChecker &SpellChecker::shared()
{
    // A function-local static, built on the first call with the system locale's name (for example
    // "en_GB").
    static SpellChecker checker(QLocale::system().name());
    return checker;
}

SpellChecker::SpellChecker(const QString &language)
{
    // The loaded dictionary is used on the main thread only, from the moment it is handed over.
    m_loading = std::thread([this, language] {
        auto enchant = std::make_shared<Enchant>(language);
        lq::postToMainThread(this, [this, enchant] {
            m_loading.join();
            m_enchant = enchant;
            Q_EMIT loaded();
        });
    });
}

SpellChecker::~SpellChecker()
{
    // Covers the case where the posted handover has not run yet.
    if (m_loading.joinable())
        m_loading.join();
}

bool SpellChecker::hasDictionary() const
{
    // False while loading, because m_enchant is still null, and also when no dictionary was found.
    return m_enchant && m_enchant->dictionary;
}

bool SpellChecker::isMisspelt(QStringView word) const
{
    // With no dictionary nothing is cached, so each word is asked again once a dictionary arrives.
    if (!hasDictionary())
        return false;
    const QString key = word.toString();
    // The cache is keyed by the exact text, so "Word" and "word" are two separate entries.
    if (const auto known = m_answers.constFind(key); known != m_answers.constEnd())
        return *known;
    const QByteArray utf8 = key.toUtf8();
    const bool misspelt =
        enchant_dict_check(m_enchant->dictionary, utf8.constData(), utf8.size()) > 0;
    m_answers.insert(key, misspelt);
    return misspelt;
}

namespace {

// The characters about a change whose words are looked at first.
constexpr int kAround = 64;

// The paragraph's characters from start to end.
QString textOf(const QTextBlock &block, int start, int end)
{
    // block.length() includes the paragraph separator, so length()-1 is the text length. A range
    // covering all of it takes block.text(); any other range reads document positions.
    if (start == 0 && end >= block.length() - 1)
        return block.text();
    return lq::documentCharacters(*block.document(), block.position() + start,
                                  block.position() + end);
}

bool isUnderline(const QTextLayout::FormatRange &range)
{
    // Spell underlines are told apart from other layout formats, such as preedit formats, by this
    // underline style alone.
    return range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
}

} // namespace

SpellHighlighter::SpellHighlighter(QTextDocument *document, const SpellChecker &checker)
    : QObject(document)
    , m_document(document)
    , m_checker(checker)
    , m_blockCount(document->blockCount())
{
    // The format copied into each underline range that underlines() returns.
    m_misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_misspelt.setUnderlineColor(Qt::red);
    connect(document, &QTextDocument::contentsChange, this, &SpellHighlighter::noteChange);
    // Once the dictionary arrives, the whole document is underlined in one pass.
    connect(&checker, &SpellChecker::loaded, this, &SpellHighlighter::highlightAll);
    // Posted events (the paint a change asked for) go before timers of no delay.
    m_check.setSingleShot(true);
    // A single-shot timer with no delay. Restarting it on each change merges several edits made in
    // one event-loop pass into one check.
    m_check.setInterval(0);
    connect(&m_check, &QTimer::timeout, this, &SpellHighlighter::checkChanged);
    // A checker that has already loaded will not emit loaded again, so the full pass is scheduled
    // here instead.
    if (checker.hasDictionary())
        QTimer::singleShot(0, this, &SpellHighlighter::highlightAll);
}

SpellHighlighter::~SpellHighlighter()
{
    const lq::DeliberateTextChange change;
    // An empty list removes the underlines but keeps any preedit formats; the whole document is
    // then marked for relayout.
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        show(block, {});
    m_document->markContentsDirty(0, m_document->characterCount());
}

void SpellHighlighter::highlightAll()
{
    // Underlines are no change of the text.
    const lq::DeliberateTextChange change;
    // Every paragraph is about to be checked in full, so the queued spans are dropped and the
    // block count is refreshed.
    m_blockCount = m_document->blockCount();
    m_waiting.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        show(block, underlines(block, 0, block.length() - 1));
    m_document->markContentsDirty(0, m_document->characterCount());
}

void SpellHighlighter::noteChange(int from, int removed, int added)
{
    const int blocks = m_document->blockCount();
    // Stores the new count and compares it with the old one: pressing Enter takes the count from 5
    // to 6, so that change is not handled within one paragraph.
    const bool sameBlocks = std::exchange(m_blockCount, blocks) == blocks;
    QTextBlock block = m_document->findBlock(from);
    if (!block.isValid())
        return;
    const int start = block.position();
    // Within one paragraph means the same block count, the change's end still inside this block
    // and no preedit text showing.
    const bool within =
        sameBlocks && block.contains(from + added) && block.layout()->preeditAreaText().isEmpty();
    // Existing spans shift either way, but the added characters are queued only when the change
    // stays within one paragraph.
    noteSpan(from, removed, added, within);
    if (within) {
        // The layout takes the moved underlines with the change itself.
        moveUnderlines(block, from - start, removed, added);
        m_check.start();
        return;
    }
    // Every paragraph from the changed one through the one holding from+added is checked in full,
    // straight away.
    for (; block.isValid() && block.position() <= from + added; block = block.next())
        show(block, underlines(block, 0, block.length() - 1));
    const QTextBlock last = m_document->findBlock(from + added);
    // The length runs from the first affected paragraph's start to the end of the last, separator
    // included.
    m_document->markContentsDirty(start, last.position() + last.length() - start);
}

void SpellHighlighter::noteSpan(int from, int removed, int added, bool waits)
{
    // For example, a change at 30 that removes 2 characters and adds 5 gives delta 3. A waiting
    // span {40,42} becomes {43,45}, and a span {28,31} touches the change and merges to {28,
    // max(34,35)} = {28,35}.
    const int delta = added - removed;
    std::optional<Span> changed;
    if (waits)
        changed = Span{from, from + added};
    std::vector<Span> spans;
    spans.reserve(m_waiting.size() + 1);
    for (Span span : m_waiting) {
        if (span.to < from) {
            spans.push_back(span);
        } else if (span.from > from + removed) {
            span.from += delta;
            span.to += delta;
            spans.push_back(span);
        } else {
            // Touching the change: one span with it.
            const Span joined{std::min(span.from, from), std::max(span.to + delta, from + added)};
            changed = changed ? Span{std::min(changed->from, joined.from),
                                     std::max(changed->to, joined.to)}
                              : joined;
        }
    }
    if (changed) {
        // The merged span is inserted by its start so that m_waiting stays ordered.
        const auto at = std::lower_bound(spans.begin(), spans.end(), changed->from,
                                         [](const Span &span, int p) { return span.from < p; });
        spans.insert(at, *changed);
    }
    m_waiting = std::move(spans);
}

void SpellHighlighter::checkChanged()
{
    // Underlines are no change of the text.
    const lq::DeliberateTextChange change;
    // The queue is taken out before checking, so any span noted during the check waits for the
    // next run.
    const std::vector<Span> waiting = std::exchange(m_waiting, {});
    // Spans can point past the end after text is deleted, so their start is clamped into the
    // document before findBlock.
    const int last = m_document->characterCount() - 1;
    for (const Span &span : waiting) {
        for (QTextBlock block = m_document->findBlock(std::clamp(span.from, 0, last));
             block.isValid() && block.position() <= span.to; block = block.next()) {
            const int start = block.position();
            const int length = block.length() - 1;
            std::optional<Span> changed;
            // With preedit text showing, the whole paragraph is re-checked and marked instead of a
            // window around the span.
            if (!block.layout()->preeditAreaText().isEmpty()) {
                show(block, underlines(block, 0, length));
                changed = Span{0, length};
            } else {
                // Converts to paragraph positions: a span {90,120} in a paragraph at 100 with 50
                // characters becomes 0 to 20.
                changed = checkAround(block, std::clamp(span.from - start, 0, length),
                                      std::clamp(span.to - start, 0, length));
            }
            if (changed)
                m_document->markContentsDirty(start + changed->from,
                                              std::max(1, changed->to - changed->from));
        }
    }
}

void SpellHighlighter::moveUnderlines(const QTextBlock &block, int position, int removed, int added)
{
    const int delta = added - removed;
    const QList<QTextLayout::FormatRange> old = block.layout()->formats();
    QList<QTextLayout::FormatRange> moved;
    bool changed = false;
    for (QTextLayout::FormatRange range : old) {
        const int end = range.start + range.length;
        // With nothing removed, the insertion point must lie strictly inside the range; otherwise
        // the removed part must lie within it. For an underline at 4 of length 5, typing 2
        // characters at 6 gives length 7, and typing at 4 shifts the range to 6.
        const bool inside = removed == 0 ? range.start < position && position < end
                                         : range.start <= position && position + removed <= end;
        // Ranges that end at or before the change stay as they are; a word that is extended at its
        // end loses nothing here.
        if (end <= position) {
            moved.append(range);
            continue;
        }
        changed = true;
        // A range that lies wholly after the removed part just moves by delta. One that overlaps
        // the change without containing it, or that would shrink to nothing, is dropped.
        if (range.start >= position + removed) {
            range.start += delta;
            moved.append(range);
        } else if (inside && range.length + delta > 0) {
            // A word typed into or shortened: underlined until checked again.
            range.length += delta;
            moved.append(range);
        }
    }
    // setFormats is called only when some range moved or was dropped.
    if (changed)
        block.layout()->setFormats(moved);
}

std::optional<SpellHighlighter::Span> SpellHighlighter::checkAround(const QTextBlock &block,
                                                                    int from, int to)
{
    const int length = block.length() - 1;
    // From a word boundary before the change to one after it, far enough that the words on
    // either side (which a change may join or split) are checked again.
    int start = 0;
    int end = length;
    // The window doubles from 64 (64, 128, 256, …) until word boundaries are found strictly inside
    // it. If the loop ends without finding them, the whole paragraph (0 to length) is used.
    for (int around = kAround; around < 2 * length + 2 * kAround; around *= 2) {
        const int windowStart = std::max(0, from - around);
        const int windowEnd = std::min(length, to + around);
        const QString text = textOf(block, windowStart, windowEnd);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
        // The search starts one character before from, so a word that ends exactly at the change
        // is included as well.
        words.setPosition(std::max(0, from - windowStart - 1));
        const qsizetype before =
            words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
        words.setPosition(std::min<qsizetype>(text.size(), to - windowStart + 1));
        const qsizetype after = words.isAtBoundary() ? words.position() : words.toNextBoundary();
        // A boundary at the window's own edge counts only where that edge is the paragraph's start
        // or end, because elsewhere the window may have cut a word in half.
        const bool startFound = (before > 0 || windowStart == 0) && before >= 0;
        const bool endFound = (after < text.size() || windowEnd == length) && after >= 0;
        if (startFound && endFound) {
            start = windowStart + int(before);
            end = windowStart + int(after);
            break;
        }
    }
    const QList<QTextLayout::FormatRange> old = block.layout()->formats();
    QList<QTextLayout::FormatRange> kept;
    QList<QTextLayout::FormatRange> later;
    // Existing underlines are split three ways: those ending before the window are kept, those
    // starting after it are set aside, and those overlapping it widen the window.
    for (const QTextLayout::FormatRange &range : old) {
        if (!isUnderline(range))
            continue;
        if (range.start + range.length <= start) {
            kept.append(range);
        } else if (range.start >= end) {
            later.append(range);
        } else {
            // A word about the change that went past the boundaries found: checked again too.
            start = std::min(start, range.start);
            end = std::max(end, std::min(length, range.start + range.length));
        }
    }
    // Once start has moved back, kept ranges that now reach past it are dropped, because
    // underlines() will find them again.
    while (!kept.isEmpty() && kept.back().start + kept.back().length > start)
        kept.removeLast();
    // The fresh underlines for the widened window follow the ranges kept before it.
    kept.append(underlines(block, start, end));
    for (const QTextLayout::FormatRange &range : later) {
        // Ranges set aside are filtered again, because end may have grown after they were
        // collected.
        if (range.start >= end)
            kept.append(range);
    }
    // Compared against every old format, preedit formats included, since show adds those back. If
    // nothing differs, nothing is shown and the caller marks nothing dirty.
    if (kept == old)
        return std::nullopt;
    show(block, kept);
    return Span{start, end};
}

QList<QTextLayout::FormatRange> SpellHighlighter::underlines(const QTextBlock &block, int start,
                                                             int end) const
{
    QList<QTextLayout::FormatRange> found;
    // Without a dictionary, or with an empty range, no underlines are returned.
    if (!m_checker.hasDictionary() || end <= start)
        return found;
    const QString text = textOf(block, start, end);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    qsizetype from = 0;
    // from tracks the previous boundary. A boundary with EndOfItem closes a word, and its range is
    // offset by start into paragraph positions.
    while (words.toNextBoundary() >= 0) {
        const qsizetype to = words.position();
        if (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
            const QStringView word = QStringView(text).mid(from, to - from);
            const bool hasLetter =
                std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
            if (hasLetter && m_checker.isMisspelt(word))
                found.append({start + int(from), int(to - from), m_misspelt});
        }
        from = to;
    }
    return found;
}

void SpellHighlighter::show(const QTextBlock &block,
                            const QList<QTextLayout::FormatRange> &underlines)
{
    // The input method's own formats over its preedit text stay; words after it move past it.
    QTextLayout *layout = block.layout();
    // Underlines starting at or after the preedit position move past the preedit text, and one
    // that straddles it grows by the preedit length. With preedit at 5 of length 3, {start 8,
    // length 4} becomes {11, 4} and {2, 5} becomes {2, 8}.
    const int preeditAt = layout->preeditAreaPosition();
    const int preeditLength = int(layout->preeditAreaText().size());
    QList<QTextLayout::FormatRange> formats;
    if (preeditLength > 0) {
        for (const QTextLayout::FormatRange &range : layout->formats()) {
            if (range.start >= preeditAt && range.start + range.length <= preeditAt + preeditLength)
                formats.append(range);
        }
    }
    for (QTextLayout::FormatRange range : underlines) {
        if (preeditLength > 0 && range.start >= preeditAt)
            range.start += preeditLength;
        else if (preeditLength > 0 && range.start + range.length > preeditAt)
            range.length += preeditLength;
        formats.append(range);
    }
    // When there were no formats before and none now, setFormats is skipped.
    if (!formats.isEmpty() || !layout->formats().isEmpty())
        layout->setFormats(formats);
}
