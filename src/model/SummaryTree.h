#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Values in a row of slots, summed up in pairs by Measure::combine up to the sum of all: a change
// of one value in logarithmic time, and searches for the first slot from a place on, or the last
// one before a place, whose value passes a test. A test must pass for any sum of values one of
// which passes it; a search then costs a logarithm for each slot it passes through that passes
// the test. Measure::Value{} is the sum of no values.
template <class Measure>
class SummaryTree
{
public:
    using Value = typename Measure::Value;
    static constexpr size_t kNone = SIZE_MAX;

    // Replaces the values from slot from on, the ones before it unchanged: in time linear in the
    // number of values replaced (all of them when the tree must grow or shrink) and a logarithm.
    void assign(const std::vector<Value> &values, size_t from = 0)
    {
        const size_t leaves = values.empty() ? 0 : std::bit_ceil(values.size());
        if (leaves != m_leaves) {
            m_leaves = leaves;
            m_nodes.assign(2 * leaves, Value{});
            m_slots = 0;
            from = 0;
        }
        const size_t end = std::max(m_slots, values.size());
        m_slots = values.size();
        if (from >= end)
            return;
        for (size_t slot = from; slot < end; ++slot)
            m_nodes[m_leaves + slot] = slot < m_slots ? values[slot] : Value{};
        for (size_t first = (m_leaves + from) / 2, last = (m_leaves + end - 1) / 2; first > 0;
             first /= 2, last /= 2) {
            for (size_t node = first; node <= last; ++node)
                m_nodes[node] = Measure::combine(m_nodes[2 * node], m_nodes[2 * node + 1]);
        }
    }

    void set(size_t slot, const Value &value)
    {
        size_t node = m_leaves + slot;
        m_nodes[node] = value;
        for (node /= 2; node > 0; node /= 2)
            m_nodes[node] = Measure::combine(m_nodes[2 * node], m_nodes[2 * node + 1]);
    }

    size_t slotCount() const { return m_slots; }
    Value total() const { return m_slots == 0 ? Value{} : m_nodes[1]; }

    // The first slot at or after from whose value passes test, or kNone.
    template <class Test>
    size_t firstFrom(size_t from, const Test &test) const
    {
        return from < m_slots ? firstIn(1, 0, m_leaves, from, test) : kNone;
    }

    // The last slot before end whose value passes test, or kNone.
    template <class Test>
    size_t lastBefore(size_t end, const Test &test) const
    {
        end = std::min(end, m_slots);
        return end > 0 ? lastIn(1, 0, m_leaves, end, test) : kNone;
    }

private:
    // Node covers the slots [begin, end).
    template <class Test>
    size_t firstIn(size_t node, size_t begin, size_t end, size_t from, const Test &test) const
    {
        if (end <= from || begin >= m_slots || !test(m_nodes[node]))
            return kNone;
        if (end - begin == 1)
            return begin;
        const size_t middle = begin + (end - begin) / 2;
        const size_t found = firstIn(2 * node, begin, middle, from, test);
        return found != kNone ? found : firstIn(2 * node + 1, middle, end, from, test);
    }

    template <class Test>
    size_t lastIn(size_t node, size_t begin, size_t end, size_t before, const Test &test) const
    {
        if (begin >= before || !test(m_nodes[node]))
            return kNone;
        if (end - begin == 1)
            return begin;
        const size_t middle = begin + (end - begin) / 2;
        const size_t found = lastIn(2 * node + 1, middle, end, before, test);
        return found != kNone ? found : lastIn(2 * node, begin, middle, before, test);
    }

    std::vector<Value> m_nodes; // node n's children are 2n and 2n + 1; the leaves from m_leaves
    size_t m_leaves = 0;        // a power of two, at least m_slots
    size_t m_slots = 0;
};
