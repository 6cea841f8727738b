/*
 * Rebuilds a note's text from its journal alone by reading the file twice. The first pass skims
 * records to find three things: the first start, the latest start taken from the given stored
 * package, and where the complete records end. The second pass replays each text snapshot and text
 * change up to that end whose sequence lies past what the chosen start covers. A change reaching
 * past a text that is not known pads it with a placeholder character, and each run of those
 * becomes one gap mark at the end.
 */
#include "document/JournalText.h"

#include "document/JournalRecovery.h"
#include "document/NoteJournal.h"
#include "model/WrenEvents.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>

namespace {

// Stands for a character of the text that is not known; no note holds it.
constexpr QChar kUnknown(0xFFFF);

QString translated(const char *sourceText)
{
    return QCoreApplication::translate("NoteJournal", sourceText);
}

// Each run of unknown characters becomes one gap mark.
void markGaps(lq::AttributedString &string)
{
    // Runs are found from the end backwards, so replacing one leaves the positions before it
    // unchanged. Take "ab", two unknown characters, then "c": the search from 4 finds 3, start
    // drops to 2, positions 2 to 3 become one mark, and the next search from 1 finds none.
    const QString mark = QString::fromUtf16(JournalText::kGapMark);
    for (qsizetype end = string.length(); end > 0;) {
        end = string.string().lastIndexOf(kUnknown, end - 1);
        if (end < 0)
            break;
        qsizetype start = end;
        while (start > 0 && string.string().at(start - 1) == kUnknown)
            --start;
        string.replace({start, end + 1 - start}, lq::AttributedString(mark));
        end = start;
    }
}

} // namespace

std::optional<JournalText> JournalText::read(const QString &folder,
                                             const std::optional<Stored> &stored, lq::Error *error)
{
    const QString path = QDir(folder).filePath(QLatin1String(NoteJournal::kFileName));
    std::optional<journal::Reader> reader = journal::Reader::open(path, error);
    if (!reader)
        return std::nullopt;
    // The starts first: the latest from the stored package, else the first.
    const qint64 start = reader->position();
    std::optional<journal::Base> first;
    std::optional<journal::Base> fromStored;
    qint64 end = start;
    // Skimming stops at the record limit, at a record that cannot be read, or when the first
    // record is not a start. end stays after the last record taken, so the second pass stops
    // before any damaged one.
    for (qint64 records = 0; records < JournalRecovery::kMaxRecords; ++records) {
        std::optional<journal::Entry> entry = reader->next(journal::Reader::Reading::Skim);
        if (!entry)
            break;
        if (auto *base = std::get_if<journal::Base>(&entry->record)) {
            if (!first)
                first = *base;
            // A start with an empty package began from a new note, so it never matches. When
            // several starts match the stored identity, the latest one wins.
            if (stored && !base->package.isEmpty() && base->identity == stored->identity)
                fromStored = *base;
        } else if (!first) {
            break;
        }
        end = reader->position();
    }
    if (!first) {
        lq::setError(error, lq::Error(QStringLiteral("journal"), 2,
                                      translated("The record of unsaved changes is damaged at its "
                                                 "start.")));
        return std::nullopt;
    }

    JournalText result;
    // Why the first reading stopped, unless the second stops sooner.
    result.damaged = reader->damaged();
    // Records up to the chosen start's covered sequence are already in its text, so the second
    // pass skips them.
    const uint64_t covered = fromStored ? fromStored->covered : first->covered;
    result.complete = fromStored || first->package.isEmpty();
    if (fromStored)
        result.text = stored->text;
    lq::AttributedString &typed = result.text;
    reader->seek(start);
    const auto deadline = std::chrono::steady_clock::now() + JournalRecovery::kTimeLimit;
    while (reader->position() < end) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.damaged = translated("Reading the rest back would take too long.");
            break;
        }
        std::optional<journal::Entry> entry = reader->next();
        if (!entry) {
            result.damaged = reader->damaged();
            break;
        }
        if (entry->sequence <= covered)
            continue;
        if (auto *state = std::get_if<journal::TextState>(&entry->record)) {
            typed = std::move(state->text);
            result.complete = true;
            continue;
        }
        auto *change = std::get_if<journal::TextChange>(&entry->record);
        if (!change)
            continue;
        // Example: an incomplete text of length 2 and a change at 5 replacing 3 characters give
        // changedEnd 8. Six unknown characters are appended, positions 5 to 7 are replaced, and
        // positions 2 to 4 later become a gap mark.
        const qint64 changedEnd = qint64(change->location) + change->oldLength;
        if (changedEnd > typed.length() && !result.complete &&
            changedEnd <= qint64(WrenEvents::kMaxCharacterCount)) {
            // The end of the text that is not known: nothing typed lay beyond it yet.
            typed.append(QString(changedEnd - typed.length(), kUnknown), {});
        }
        if (changedEnd > typed.length()) {
            result.damaged = translated("A change of the text lies beyond its end.");
            break;
        }
        typed.replace({change->location, change->oldLength}, change->text);
    }
    if (!result.complete)
        markGaps(typed);
    return result;
}
