#pragma once

#include "document/JournalRecords.h"
#include "platform/foundation/Error.h"
#include "platform/text/AttributedString.h"

#include <QString>

#include <optional>

// The text a note's journal holds, read back without the note it changes: for a crash whose note
// is gone, changed since, or held by another window, so that what was typed is still given back.
struct JournalText
{
    // Where the journal leaves the text of a package that is not given.
    static constexpr char16_t kGapMark[] = u"[…]";

    // The text of the stored package whose identity is given, as it is now.
    struct Stored
    {
        journal::PackageIdentity identity;
        lq::AttributedString text;
    };

    // With stored, the changes since the latest start from that package apply to its text; without
    // (or when the journal never started from it), those since the journal's first start apply to
    // a new note's text, or to a text that is not known: each stretch of it the changes leave
    // becomes kGapMark. nullopt, with the error, when the journal cannot be used at all.
    static std::optional<JournalText> read(const QString &folder,
                                           const std::optional<Stored> &stored, lq::Error *error);

    lq::AttributedString text;
    // False when text is only what was typed into a text that is not known.
    bool complete = false;
    // Why reading stopped before the end; empty when it did not.
    QString damaged;
};
