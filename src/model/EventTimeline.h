#pragma once

#include "model/ChunkedList.h"
#include "model/WrenTimeStamp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The chronological list of an event store: stamps in (session, offset) order, stamps of equal
// moments in the order they were inserted, except that append() adds at the end unchecked (and
// that an archive read back or a stamp retimed can hold stamps out of that order).
//
// Every look-up answers exactly what a scan of the list would, whatever the order of the moments
// in it, in logarithmic time and a chunk's items: the list is chunked, and the earliest and
// latest moment of each chunk and how many stamps of each type it holds are summed up in a tree
// over the chunks, so that a search reads only the items of the chunks that can hold what it
// seeks, by halves in a chunk whose stamps are in order. A stamp records its chunk in the list that
// holds it, and is found among that chunk's stamps; only a stamp held twice, or by two lists, is
// found by a scan of the list. The moments are copies kept next to
// the stamps, laid out again when any stamp's session or offset has been changed.
class EventTimeline
{
    struct Moment
    {
        int32_t session;
        double offset;
    };
    static bool inOrder(const Moment &earlier, const Moment &later)
    {
        return earlier.session < later.session ||
               (earlier.session == later.session && earlier.offset <= later.offset);
    }
    static bool later(const Moment &moment, const Moment &than)
    {
        return moment.session > than.session ||
               (moment.session == than.session && moment.offset > than.offset);
    }
    static bool earlier(const Moment &moment, const Moment &than)
    {
        return moment.session < than.session ||
               (moment.session == than.session && moment.offset < than.offset);
    }

    enum class Kind : uint8_t { Key, Slide, Other };
    struct Entry
    {
        Moment moment() const { return {session, offset}; }

        int32_t session;
        Kind kind;
        bool located; // the chunk the stamp records is this entry's
        double offset;
        WrenTimeStampPtr stamp;
    };
    // What a run of entries holds.
    struct Span
    {
        static constexpr int32_t kFirstSession = std::numeric_limits<int32_t>::min();
        static constexpr int32_t kLastSession = std::numeric_limits<int32_t>::max();
        static constexpr double kInfinity = std::numeric_limits<double>::infinity();

        uint32_t count() const { return kinds[0] + kinds[1] + kinds[2]; }

        // Of the moments that compare (an offset that is not a number compares with none).
        Moment earliest{kLastSession, kInfinity};
        Moment latest{kFirstSession, -kInfinity};
        std::array<uint32_t, 3> kinds{}; // by Kind
        uint32_t incomparable = 0;
        // The moments of the first and the last entry, and whether each entry's moment is in
        // order with the next one's.
        Moment first{};
        Moment last{};
        bool ordered = true;
    };
    struct SpanMeasure
    {
        static constexpr bool kMeasures = true;
        using Value = Span;
        static Span of(std::span<const Entry> entries);
        static Span combine(const Span &a, const Span &b);
        // What is left of whole without part, a run from inside it, unless part may hold its
        // earliest or latest moment.
        static std::optional<Span> without(const Span &whole, const Span &part);
    };
    // Keeps the chunk of each located entry in its stamp: told only when the entry comes into a
    // chunk, so that a move within one touches no stamp.
    struct Placement
    {
        static constexpr bool kTellsItems = true;
        static constexpr bool kTellsSlots = false;
        static void place(const Entry &entry, const ListChunk &chunk, uint32_t)
        {
            if (entry.located)
                entry.stamp->m_timelineChunk = &chunk;
        }
        static void release(const Entry &entry, const ListChunk &, size_t)
        {
            if (entry.located)
                entry.stamp->m_timelineChunk = nullptr;
        }
    };
    using Entries = ChunkedList<Entry, Placement, SpanMeasure>;

public:
    using StampList = std::vector<WrenTimeStampPtr>;

    // Walks the stamps in order.
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = WrenTimeStampPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const WrenTimeStampPtr *;
        using reference = const WrenTimeStampPtr &;

        const_iterator() = default;
        reference operator*() const { return m_entry->stamp; }
        pointer operator->() const { return &m_entry->stamp; }
        const_iterator &operator++()
        {
            ++m_entry;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(m_entry++); }
        const_iterator &operator--()
        {
            --m_entry;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(m_entry--); }
        bool operator==(const const_iterator &) const = default;

    private:
        friend class EventTimeline;
        explicit const_iterator(Entries::Iterator entry) : m_entry(entry) {}
        Entries::Iterator m_entry;
    };

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const WrenTimeStampPtr &operator[](size_t position) const { return m_entries[position].stamp; }
    const WrenTimeStampPtr &front() const { return m_entries.front().stamp; }
    const WrenTimeStampPtr &back() const { return m_entries.back().stamp; }
    const_iterator begin() const { return const_iterator(m_entries.begin()); }
    const_iterator end() const { return const_iterator(m_entries.end()); }
    // A copy of the stamps, in order.
    StampList toVector() const { return StampList(begin(), end()); }

    void assign(StampList stamps);
    void append(const WrenTimeStampPtr &stamp);
    // Before the first stamp that lies later than stamp; equal moments keep insertion order.
    void insertInOrder(const WrenTimeStampPtr &stamp);
    // Removes the last occurrence of stamp; false when it is not in the list.
    bool removeLast(const WrenTimeStamp *stamp);
    // Removes every occurrence of the given stamps, each chunk compacted once.
    void removeAll(const std::unordered_set<const WrenTimeStamp *> &removed);

    // The position of the first occurrence of stamp.
    std::optional<size_t> indexOf(const WrenTimeStamp *stamp) const;
    // The latest stamp of type at or before the moment (any type when type < 0). For slides, a
    // slide change of the same session at most 0.01 s after the moment counts as shown.
    WrenTimeStampPtr lastAtOrBefore(int32_t session, double offset, int32_t type) const;
    // The latest stamp of type before the first occurrence of stamp (any type when type < 0).
    WrenTimeStampPtr lastBefore(const WrenTimeStamp *stamp, int32_t type) const;
    // The latest stamp of type in the whole list.
    WrenTimeStampPtr last(int32_t type) const;
    // The slide stamps, in list order.
    std::vector<WrenTimeStampPtr> slideStamps() const;
    // The position of the first stamp later than the moment, and of the last one earlier.
    std::optional<size_t> firstLaterThan(int32_t session, double offset) const;
    std::optional<size_t> lastEarlierThan(int32_t session, double offset) const;

private:
    using RemovedSet = std::unordered_set<const WrenTimeStamp *>;

    static Kind kindOf(int32_t type)
    {
        return type == WrenTimeStampTypeKey     ? Kind::Key
               : type == WrenTimeStampTypeSlide ? Kind::Slide
                                                : Kind::Other;
    }

    // A new entry for stamp, located unless the stamp records a chunk already.
    Entry entryFor(const WrenTimeStampPtr &stamp);
    // The first entry at or after from (the last before end) whose moment passes test, which
    // holds for any moment later (earlier) than one that passes it.
    template <class Test>
    Entries::Iterator firstWhere(Entries::Iterator from, const Test &test) const;
    template <class Test>
    std::optional<Entries::Iterator> lastWhere(Entries::Iterator end, const Test &test) const;
    // The first entry whose moment lies after moment.
    Entries::Iterator firstAfter(const Moment &moment) const;
    // The latest stamp of type before end (any type when type < 0).
    WrenTimeStampPtr lastOfTypeBefore(Entries::Iterator end, int32_t type) const;
    // The entry of stamp in the chunk it records, when that is one of this list's.
    std::optional<Entries::Iterator> located(const WrenTimeStamp *stamp) const;
    // The first and the last occurrence of stamp.
    std::optional<Entries::Iterator> firstOccurrence(const WrenTimeStamp *stamp) const;
    std::optional<Entries::Iterator> lastOccurrence(const WrenTimeStamp *stamp) const;
    // Counts an unlocated entry of stamp out.
    void forgetUnlocated(const WrenTimeStamp *stamp);

    void refresh() const;

    // The moments of the entries are copies, valid while no stamp's timing changed since
    // m_timingSeen.
    mutable Entries m_entries;
    mutable uint64_t m_timingSeen = 0;
    // How many entries of each stamp whose place is not recorded the list holds.
    std::unordered_map<const WrenTimeStamp *, size_t> m_unlocated;
};
