/*
 * Keeps a timeline's stamps in a chunked list whose entries carry copies of each stamp's session,
 * offset and kind. Each chunk is summed up by SpanMeasure into a Span: its earliest and latest
 * comparable moment, its count per kind, whether its entries are in order, and how many offsets
 * are NaN. The searches read those summaries to skip chunks that cannot match. entryFor marks the
 * first holder of a stamp as located, so Placement records the stamp's chunk; any further entries
 * for it are counted in m_unlocated and found by a scan. Most operations that compare moments call
 * refresh first, so the copies match the stamps' current timing.
 */
#include "model/EventTimeline.h"

#include <algorithm>
#include <cmath>

namespace {

// A slide change at most this far ahead of a moment counts as shown at that moment.
constexpr double kSlideLookAhead = 0.01;

// What a stamp records while a list is taking it in, before the list places it.
const ListChunk kTakenIn;

} // namespace

// Measure and placement

EventTimeline::Span EventTimeline::SpanMeasure::of(std::span<const Entry> entries)
{
    // A default Span is the empty one: its earliest sits above and its latest below every real
    // moment, so it merges with any other Span without changing it.
    Span span;
    if (entries.empty())
        return span;
    span.first = entries.front().moment();
    span.last = entries.back().moment();
    // The loop stops at the first pair out of order, e.g. (1, 2.0) then (1, 1.5). A NaN offset
    // fails inOrder against any entry of its own session.
    for (size_t i = 1; i < entries.size() && span.ordered; ++i)
        span.ordered = inOrder(entries[i - 1].moment(), entries[i].moment());
    for (const Entry &entry : entries) {
        ++span.kinds[size_t(entry.kind)];
        // NaN entries still count toward their kind but stay out of earliest and latest. A nonzero
        // incomparable makes the searches read the chunk's entries.
        if (std::isnan(entry.offset)) {
            ++span.incomparable;
            continue;
        }
        const Moment moment = entry.moment();
        if (earlier(moment, span.earliest))
            span.earliest = moment;
        if (later(moment, span.latest))
            span.latest = moment;
    }
    return span;
}

EventTimeline::Span EventTimeline::SpanMeasure::combine(const Span &a, const Span &b)
{
    // The empty side is returned untouched because its default first and last would otherwise
    // distort ordered and the seam check.
    if (a.count() == 0)
        return b;
    if (b.count() == 0)
        return a;
    Span sum;
    sum.first = a.first;
    sum.last = b.last;
    // Two ordered runs make one ordered run only if the seam is in order too.
    sum.ordered = a.ordered && b.ordered && inOrder(a.last, b.first);
    sum.earliest = earlier(b.earliest, a.earliest) ? b.earliest : a.earliest;
    sum.latest = later(b.latest, a.latest) ? b.latest : a.latest;
    for (size_t kind = 0; kind < sum.kinds.size(); ++kind)
        sum.kinds[kind] = a.kinds[kind] + b.kinds[kind];
    sum.incomparable = a.incomparable + b.incomparable;
    return sum;
}

std::optional<EventTimeline::Span> EventTimeline::SpanMeasure::without(const Span &whole,
                                                                       const Span &part)
{
    // Entries taken from inside a run in order leave it in order, its first and last as they were.
    const bool partCompares = part.count() > part.incomparable;
    // If part's comparable moments could include whole's earliest or latest, those extremes cannot
    // be worked out by subtraction, so nullopt makes the caller measure again. Example: whole
    // earliest (1, 0.0) and part earliest (1, 0.0) gives nullopt.
    if (partCompares &&
        (!later(part.earliest, whole.earliest) || !earlier(part.latest, whole.latest)))
        return std::nullopt;
    Span rest = whole;
    for (size_t kind = 0; kind < rest.kinds.size(); ++kind)
        rest.kinds[kind] -= part.kinds[kind];
    rest.incomparable -= part.incomparable;
    return rest;
}

// Changes

void EventTimeline::refresh() const
{
    // The counter is shared by all stamps, so a timing change to any stamp rebuilds every entry
    // here.
    if (m_timingSeen == WrenTimeStamp::timingChangeCount())
        return;
    // The entries are updated in a copy and assigned back so every chunk summary is measured again
    // from the new moments.
    std::vector<Entry> entries(m_entries.begin(), m_entries.end());
    for (Entry &entry : entries) {
        entry.session = entry.stamp->session();
        entry.offset = entry.stamp->offset();
    }
    m_entries.assign(std::move(entries));
    m_timingSeen = WrenTimeStamp::timingChangeCount();
}

EventTimeline::Entry EventTimeline::entryFor(const WrenTimeStampPtr &stamp)
{
    // A stamp that already records a chunk, whether from this list or another, gets an unlocated
    // entry that is counted, not placed.
    const bool located = stamp->m_timelineChunk == nullptr;
    if (located)
        stamp->m_timelineChunk = &kTakenIn; // a second occurrence taken in with it is not
    else
        ++m_unlocated[stamp.get()];
    return {stamp->session(), kindOf(stamp->type()), located, stamp->offset(), stamp};
}

void EventTimeline::forgetUnlocated(const WrenTimeStamp *stamp)
{
    const auto found = m_unlocated.find(stamp);
    // The stamp must have an unlocated count; the find result is used unchecked.
    if (--found->second == 0)
        m_unlocated.erase(found);
}

void EventTimeline::assign(StampList stamps)
{
    // The stamps taken out are free to be located again.
    m_entries.clear();
    // With no entries left, no unlocated counts apply.
    m_unlocated.clear();
    std::vector<Entry> entries;
    entries.reserve(stamps.size());
    for (const WrenTimeStampPtr &stamp : stamps)
        entries.push_back(entryFor(stamp));
    m_entries.assign(std::move(entries));
    // The moments were just read from the stamps, so they are current.
    m_timingSeen = WrenTimeStamp::timingChangeCount();
}

void EventTimeline::append(const WrenTimeStampPtr &stamp)
{
    refresh();
    m_entries.insert(m_entries.size(), entryFor(stamp));
}

void EventTimeline::insertInOrder(const WrenTimeStampPtr &stamp)
{
    refresh();
    const Moment moment{stamp->session(), stamp->offset()};
    // The test passes only for moments later than the new one, so the stamp goes after all equal
    // moments. Example: with (1, 2.0), (1, 2.0), (1, 3.0), a new (1, 2.0) lands at position 2.
    const Entries::Iterator later =
        firstWhere(m_entries.begin(), [&moment](const Moment &m) { return !inOrder(m, moment); });
    m_entries.insert(m_entries.positionOf(later), entryFor(stamp));
}

bool EventTimeline::removeLast(const WrenTimeStamp *stamp)
{
    refresh();
    const std::optional<Entries::Iterator> found = lastOccurrence(stamp);
    if (!found)
        return false;
    // An unlocated entry's count must drop with it, so the stamp's later look-ups stop scanning
    // once no such entries remain.
    if (!(*found)->located)
        forgetUnlocated(stamp);
    m_entries.erase(m_entries.positionOf(*found));
    return true;
}

void EventTimeline::removeAll(const RemovedSet &removed)
{
    refresh();
    std::vector<size_t> positions;
    // The full scan is needed only when some removed stamp has unlocated entries. Otherwise each
    // stamp has at most one entry, reached through its recorded chunk.
    const bool scan = std::any_of(removed.begin(), removed.end(), [this](const WrenTimeStamp *s) {
        return m_unlocated.count(s) > 0;
    });
    if (scan) {
        size_t position = 0;
        for (const Entry &entry : m_entries) {
            if (removed.count(entry.stamp.get()) > 0) {
                positions.push_back(position);
                // Each unlocated occurrence removed lowers its count once, keeping m_unlocated
                // equal to the entries still held.
                if (!entry.located)
                    forgetUnlocated(entry.stamp.get());
            }
            ++position;
        }
    } else {
        for (const WrenTimeStamp *stamp : removed) {
            if (const std::optional<Entries::Iterator> found = located(stamp))
                positions.push_back(m_entries.positionOf(*found));
        }
        // Sorted ascending to match the order the scan branch produces.
        std::sort(positions.begin(), positions.end());
    }
    m_entries.eraseAt(positions);
}

// Searches

template <class Test>
EventTimeline::Entries::Iterator EventTimeline::firstWhere(Entries::Iterator from,
                                                           const Test &test) const
{
    // The test holds for everything later than a moment that passes it. So a chunk whose latest
    // fails cannot match, unless it holds NaN moments, and it is skipped. An ordered chunk may be
    // searched by halves.
    return m_entries.findForward(
        from, [&test](const Span &s) { return s.incomparable > 0 || test(s.latest); },
        [&test](const Entry &e) { return test(e.moment()); },
        [](const Span &s) { return s.ordered; });
}

template <class Test>
std::optional<EventTimeline::Entries::Iterator> EventTimeline::lastWhere(Entries::Iterator end,
                                                                         const Test &test) const
{
    // This mirrors firstWhere, judging each chunk by its earliest moment.
    return m_entries.findBackward(
        end, [&test](const Span &s) { return s.incomparable > 0 || test(s.earliest); },
        [&test](const Entry &e) { return test(e.moment()); },
        [](const Span &s) { return s.ordered; });
}

EventTimeline::Entries::Iterator EventTimeline::firstAfter(const Moment &moment) const
{
    return firstWhere(m_entries.begin(), [&moment](const Moment &m) { return later(m, moment); });
}

WrenTimeStampPtr EventTimeline::lastOfTypeBefore(Entries::Iterator end, int32_t type) const
{
    const Kind kind = kindOf(type);
    // Kind counts let chunks without the kind be skipped. Kind::Other covers many types, so the
    // exact type is checked per entry.
    const std::optional<Entries::Iterator> found = m_entries.findBackward(
        end, [type, kind](const Span &s) { return type < 0 || s.kinds[size_t(kind)] > 0; },
        [type, kind](const Entry &e) {
            return type < 0 || (e.kind == kind && (kind != Kind::Other || e.stamp->type() == type));
        });
    return found ? (*found)->stamp : nullptr;
}

std::optional<EventTimeline::Entries::Iterator>
EventTimeline::located(const WrenTimeStamp *stamp) const
{
    const ListChunk *chunk = stamp->m_timelineChunk;
    // The recorded chunk may belong to another list, and then the stamp is not located here.
    if (!chunk || !m_entries.holds(*chunk))
        return std::nullopt;
    return m_entries.findIn(*chunk, [stamp](const Entry &e) { return e.stamp.get() == stamp; });
}

std::optional<EventTimeline::Entries::Iterator>
EventTimeline::firstOccurrence(const WrenTimeStamp *stamp) const
{
    // With no unlocated count, the stamp has at most one entry here, the located one.
    if (m_unlocated.count(stamp) == 0)
        return located(stamp);
    const Entries::Iterator found =
        std::find_if(m_entries.begin(), m_entries.end(),
                     [stamp](const Entry &e) { return e.stamp.get() == stamp; });
    return found != m_entries.end() ? std::optional(found) : std::nullopt;
}

std::optional<EventTimeline::Entries::Iterator>
EventTimeline::lastOccurrence(const WrenTimeStamp *stamp) const
{
    if (m_unlocated.count(stamp) == 0)
        return located(stamp);
    // The span test passes every chunk, so this reads backward entry by entry.
    return m_entries.findBackward(
        m_entries.end(), [](const Span &) { return true; },
        [stamp](const Entry &e) { return e.stamp.get() == stamp; });
}

std::optional<size_t> EventTimeline::indexOf(const WrenTimeStamp *stamp) const
{
    const std::optional<Entries::Iterator> found = firstOccurrence(stamp);
    return found ? std::optional(m_entries.positionOf(*found)) : std::nullopt;
}

WrenTimeStampPtr EventTimeline::lastAtOrBefore(int32_t session, double offset, int32_t type) const
{
    refresh();
    const Entries::Iterator after = firstAfter({session, offset});
    // Only the entry just after the moment is tried. Example: a slide at (1, 5.005) and a query at
    // (1, 5.0) gives 5.0 >= 4.995, so that slide is returned.
    if (type == WrenTimeStampTypeSlide && after != m_entries.end()) {
        const WrenTimeStampPtr &next = after->stamp;
        if (next->type() == WrenTimeStampTypeSlide && next->session() == session &&
            offset >= next->offset() - kSlideLookAhead)
            return next;
    }
    return lastOfTypeBefore(after, type);
}

WrenTimeStampPtr EventTimeline::lastBefore(const WrenTimeStamp *stamp, int32_t type) const
{
    const std::optional<Entries::Iterator> found = firstOccurrence(stamp);
    return found ? lastOfTypeBefore(*found, type) : nullptr;
}

WrenTimeStampPtr EventTimeline::last(int32_t type) const
{
    return lastOfTypeBefore(m_entries.end(), type);
}

std::vector<WrenTimeStampPtr> EventTimeline::slideStamps() const
{
    std::vector<WrenTimeStampPtr> slides;
    // The root measure's slide count sizes the result exactly.
    slides.reserve(m_entries.measure().kinds[size_t(Kind::Slide)]);
    const auto hasSlides = [](const Span &s) { return s.kinds[size_t(Kind::Slide)] > 0; };
    const auto isSlide = [](const Entry &e) { return e.kind == Kind::Slide; };
    // Each step resumes after the last hit and skips chunks holding no slides.
    for (Entries::Iterator it = m_entries.findForward(m_entries.begin(), hasSlides, isSlide);
         it != m_entries.end(); it = m_entries.findForward(std::next(it), hasSlides, isSlide))
        slides.push_back(it->stamp);
    return slides;
}

std::optional<size_t> EventTimeline::firstLaterThan(int32_t session, double offset) const
{
    refresh();
    const Entries::Iterator after = firstAfter({session, offset});
    return after != m_entries.end() ? std::optional(m_entries.positionOf(after)) : std::nullopt;
}

std::optional<size_t> EventTimeline::lastEarlierThan(int32_t session, double offset) const
{
    refresh();
    const Moment moment{session, offset};
    const std::optional<Entries::Iterator> found =
        lastWhere(m_entries.end(), [&moment](const Moment &m) { return earlier(m, moment); });
    return found ? std::optional(m_entries.positionOf(*found)) : std::nullopt;
}
