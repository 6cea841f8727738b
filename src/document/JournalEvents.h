#pragma once

#include "document/JournalRecords.h"
#include "model/WrenTimeStamp.h"

class WrenEvents;

// The journal's records of an event store applied to a store, as the store's own calls that they
// repeat: the writer keeps its copy of the note's stamps so, and a recovery gives them back so.
namespace journal {

// A stamp as the journal holds it, when it is of a kind a note holds and at a moment; null
// otherwise. index: the character of a key stamp.
WrenTimeStampPtr stampOf(const StampFields &fields, uint32_t index);

// Whether record changes the event store (and not the text or the recording's sessions).
bool isEventRecord(const Record &record);

// Applies a record of the event store; false, changing nothing, when it does not fit the store
// (a stamp it names is not there, a stamp is of no kind, a character lies past both the store's
// and characterLimit: as the store does, a change past its characters gives those before it
// empty entries).
bool applyToEvents(const Record &record, WrenEvents &events, uint64_t characterLimit);

} // namespace journal
