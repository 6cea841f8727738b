#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The words a dictionary knows, through Enchant. Without a dictionary for the language every
// word passes. The dictionary loads on a thread of its own, as it takes a while: until it is
// there every word passes too. Main thread.
class SpellChecker : public QObject
{
    Q_OBJECT
public:
    // The dictionary of the system's language, or of American English.
    static SpellChecker &shared();

    explicit SpellChecker(const QString &language);
    ~SpellChecker() override;

    bool isLoading() const { return m_loading.joinable(); }
    bool hasDictionary() const;
    bool isMisspelt(QStringView word) const;

Q_SIGNALS:
    // The load has ended, with a dictionary or without one.
    void loaded();

private:
    struct Enchant;
    std::shared_ptr<Enchant> m_enchant;
    std::thread m_loading;
    // Answers already given: notes repeat their words, and asking the dictionary is slow.
    mutable QHash<QString, bool> m_answers;
};

// Underlines misspelt words in the layout only (the formats of each paragraph's layout): the text
// and its formats stay as they are; all again once the checker's dictionary has loaded. A change
// within a paragraph checks again only the words about it, so that typing in a long paragraph
// costs the same as in a short one, and it does so after the change is drawn (a zero-delay pass of
// the event loop, after the paint the change asked for): until then the underlines already there
// follow their words (one typed into or shortened keeps its underline until checked again). A
// change of paragraphs (a break, a paste of several) underlines the paragraphs it made at once.
class SpellHighlighter : public QObject
{
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument *document, const SpellChecker &checker);
    // Takes its underlines off.
    ~SpellHighlighter() override;

private:
    // A span of the document's positions whose words wait to be checked.
    struct Span
    {
        int from = 0;
        int to = 0;
    };

    void highlightAll();
    void noteChange(int from, int removed, int added);
    // The spans waiting follow a change of the text; the characters added join them when they
    // wait to be checked.
    void noteSpan(int from, int removed, int added, bool waits);
    // Checks the words about the spans waiting.
    void checkChanged();
    // Within one paragraph: the underlines follow their words after characters were replaced at
    // position (in the paragraph).
    void moveUnderlines(const QTextBlock &block, int position, int removed, int added);
    // Checks again the words of the paragraph from start to end (in the paragraph) and those
    // about them; answers the span of the paragraph whose underlines changed, if any.
    std::optional<Span> checkAround(const QTextBlock &block, int start, int end);
    // The misspelt words from start to end of the paragraph (word boundaries).
    QList<QTextLayout::FormatRange> underlines(const QTextBlock &block, int start, int end) const;
    // Gives the paragraph's layout the underlines, past the input method's preedit text, with its
    // formats; the caller marks the paragraph changed.
    void show(const QTextBlock &block, const QList<QTextLayout::FormatRange> &underlines);

    QTextDocument *m_document;
    const SpellChecker &m_checker;
    QTextCharFormat m_misspelt;
    int m_blockCount = 0;
    // In order, apart.
    std::vector<Span> m_waiting;
    QTimer m_check;
};
