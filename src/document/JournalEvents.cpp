/*
 * Replays the journal's records of the event store as calls on a WrenEvents store. Each record is
 * checked against the store first, so one that does not fit changes nothing. applyToEvents visits
 * the Record variant and picks the apply overload for its kind; kinds with no overload fall to the
 * template, which refuses them. stampOf turns the journal's stamp fields into timestamps, and each
 * character bound uses reach: the larger of the store's character count and the caller's limit.
 */
#include "document/JournalEvents.h"

#include "model/WrenEvents.h"

#include <algorithm>
#include <cmath>

namespace journal {

namespace {

// The most characters a record may name: the store's, or up to the limit past them (the store
// gives the characters before the one named empty entries, as it does for the note).
uint64_t reach(const WrenEvents &events, uint64_t limit)
{
    // With 10 characters in the store and a limit of 50, reach is 50; with 80 characters, it is
    // 80.
    return std::max(uint64_t(events.keyEvents().size()), limit);
}

bool apply(const CharactersReplaced &change, WrenEvents &events, uint64_t limit)
{
    // The end is computed in 64 bits, so a location near the uint32 maximum plus oldLength cannot
    // wrap.
    const uint64_t end = change.location + uint64_t(change.oldLength);
    // Two checks. The replaced range must end within reach, and a high estimate of the store's
    // size afterwards must not pass kMaxCharacterCount. Example: with 10 characters, an end of 12
    // and 3 entries, 12 + 3 = 15 is the size checked.
    if (end > reach(events, limit) ||
        std::max(uint64_t(events.keyEvents().size()), end) + change.entries.size() >
            WrenEvents::kMaxCharacterCount)
        return false;
    WrenEvents::StampList entries;
    entries.reserve(change.entries.size());
    // Entry i becomes a key stamp for character location + i. Any entry that is not a key stamp
    // refuses the whole record before the store is touched.
    for (size_t i = 0; i < change.entries.size(); ++i) {
        WrenTimeStampPtr stamp = stampOf(change.entries[i], change.location + uint32_t(i));
        if (!stamp || stamp->type() != WrenTimeStampTypeKey)
            return false;
        entries.push_back(std::move(stamp));
    }
    events.replaceCharacters(change.location, change.oldLength, entries);
    return true;
}

bool apply(const EventInserted &change, WrenEvents &events, uint64_t limit)
{
    const WrenTimeStampPtr stamp = stampOf(change.stamp, change.stamp.index);
    if (!stamp ||
        (stamp->type() == WrenTimeStampTypeKey && change.stamp.index > reach(events, limit)))
        return false;
    events.insertEvent(stamp, change.replaceChar);
    return true;
}

bool apply(const EventRemoved &change, WrenEvents &events, uint64_t)
{
    // position indexes the store's event list, so position == count is refused.
    if (change.position >= events.count())
        return false;
    events.removeEvent(events.getEvent(size_t(change.position)));
    return true;
}

bool apply(const CharacterRemoved &change, WrenEvents &events, uint64_t)
{
    events.removeEventForCharacter(change.index);
    return true;
}

bool apply(const NullCharacterAdded &change, WrenEvents &events, uint64_t limit)
{
    // An index equal to reach is allowed: it names the place just after the last character.
    if (change.index > reach(events, limit))
        return false;
    events.addNullChar(change.index, change.replaceChar);
    return true;
}

bool apply(const EventsState &state, WrenEvents &events, uint64_t)
{
    if (state.characterCount > WrenEvents::kMaxCharacterCount)
        return false;
    WrenEvents::StampList stamps;
    stamps.reserve(state.stamps.size());
    for (const StampFields &fields : state.stamps) {
        // The chronological list holds no empty stamps; a key stamp past the characters stays
        // out of the per-character list, as when a package holds one.
        WrenTimeStampPtr stamp = stampOf(fields, fields.index);
        // One bad stamp refuses the whole state before assignStamps replaces the store's stamps.
        if (!stamp || stamp->isEmpty())
            return false;
        stamps.push_back(std::move(stamp));
    }
    events.assignStamps(std::move(stamps), state.characterCount);
    return true;
}

// Text, recording, Base and AsStored records fall to this template, so applyToEvents returns false
// for every record that isEventRecord rejects.
template <class Kind>
bool apply(const Kind &, WrenEvents &, uint64_t)
{
    return false;
}

} // namespace

WrenTimeStampPtr stampOf(const StampFields &fields, uint32_t index)
{
    // A NaN or infinite offset refuses a stamp of any type.
    if (!std::isfinite(fields.offset))
        return nullptr;
    if (fields.type == WrenTimeStampTypeSlide)
        return WrenTimeStamp::initWithSlide(fields.index, fields.session, fields.offset);
    if (fields.type != WrenTimeStampTypeKey)
        return nullptr;
    // kEmptySession marks an empty key entry, and its offset is ignored.
    return fields.session == WrenTimeStamp::kEmptySession
               ? WrenTimeStamp::emptyKey(index)
               : WrenTimeStamp::initWithKey(index, fields.session, fields.offset);
}

bool isEventRecord(const Record &record)
{
    // This list names the same six kinds that have apply overloads.
    return std::holds_alternative<CharactersReplaced>(record) ||
           std::holds_alternative<EventInserted>(record) ||
           std::holds_alternative<EventRemoved>(record) ||
           std::holds_alternative<CharacterRemoved>(record) ||
           std::holds_alternative<NullCharacterAdded>(record) ||
           std::holds_alternative<EventsState>(record);
}

bool applyToEvents(const Record &record, WrenEvents &events, uint64_t characterLimit)
{
    // The generic lambda forwards each alternative to the matching apply overload.
    return std::visit([&events, characterLimit](
                          const auto &change) { return apply(change, events, characterLimit); },
                      record);
}

} // namespace journal
