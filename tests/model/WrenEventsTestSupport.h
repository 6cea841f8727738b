#pragma once

#include "model/WrenEvents.h"

#include <QString>

#include <cmath>
#include <ostream>
#include <vector>

// One list entry as identity plus fields, so that whole lists can be compared exactly.
struct StampState
{
    const WrenTimeStamp *stamp;
    int32_t type;
    int32_t session;
    double offset;
    uint32_t index;

    // An offset that is not a number (read from an archive) equals another.
    bool operator==(const StampState &other) const
    {
        const bool sameOffset =
            offset == other.offset || (std::isnan(offset) && std::isnan(other.offset));
        return stamp == other.stamp && type == other.type && session == other.session &&
               sameOffset && index == other.index;
    }
};

inline void PrintTo(const StampState &s, std::ostream *out)
{
    *out << s.stamp << " " << s.stamp->description().toStdString();
}

// A stamp list of any kind: a vector, the chronological list, the per-character list.
template <class List>
std::vector<StampState> stateOf(const List &list)
{
    std::vector<StampState> state;
    for (const WrenTimeStampPtr &s : list)
        state.push_back({s.get(), s->type(), s->session(), s->offset(), s->index()});
    return state;
}

// Both lists of a store.
struct StoreState
{
    std::vector<StampState> events;
    std::vector<StampState> keyEvents;

    bool operator==(const StoreState &) const = default;
};

inline StoreState stateOf(const WrenEvents &store)
{
    return {stateOf(store.getEvents()), stateOf(store.keyEvents())};
}

inline void PrintTo(const StoreState &s, std::ostream *out)
{
    *out << "events:";
    for (const StampState &e : s.events)
        *out << "\n  " << e.stamp->description().toStdString();
    *out << "\nkeyEvents:";
    for (const StampState &e : s.keyEvents)
        *out << "\n  " << e.stamp->description().toStdString();
}
