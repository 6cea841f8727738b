// The summary tree's searches against plain scans of its values, as the tree grows and shrinks
// across powers of two and is given new values from a slot on.

#include "model/SummaryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct Largest
{
    using Value = int; // 0, the sum of none, below every value
    static int combine(int a, int b) { return std::max(a, b); }
};

TEST(SummaryTreeTest, SearchesFindWhatAScanFinds)
{
    // Each change: the new number of values, and the slot from which they are new; a negative
    // size sets the one value at that slot.
    const std::vector<std::pair<int, size_t>> cases[] = {
        {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {9, 5}},  // grows one slot at a time
        {{9, 0}, {3, 2}, {17, 0}, {5, 4}, {1, 1}, {0, 0}}, // shrinks across powers of two
        {{12, 0}, {12, 11}, {12, 12}, {-1, 5}, {-1, 11}},  // keeps its size
    };
    constexpr size_t kNone = SummaryTree<Largest>::kNone;
    for (const auto &changes : cases) {
        SummaryTree<Largest> tree;
        std::vector<int> values;
        int next = 7;
        for (const auto &[size, from] : changes) {
            SCOPED_TRACE(testing::Message() << "size " << size << " from " << from);
            if (size < 0) {
                tree.set(from, values[from] = next = next * 37 % 101 + 1);
            } else {
                values.resize(size_t(size));
                for (size_t slot = from; slot < values.size(); ++slot)
                    values[slot] = next = next * 37 % 101 + 1;
                tree.assign(values, from);
            }
            ASSERT_EQ(tree.slotCount(), values.size());
            for (const int least : {0, 1, 30, 60, 90, 102}) {
                const auto passes = [least](int value) { return value >= least; };
                for (size_t at = 0; at <= values.size() + 1; ++at) {
                    const auto split = values.begin() + std::ptrdiff_t(std::min(at, values.size()));
                    const auto after = std::find_if(split, values.end(), passes);
                    const auto before =
                        std::find_if(std::make_reverse_iterator(split), values.rend(), passes);
                    ASSERT_EQ(tree.firstFrom(at, passes),
                              after == values.end() ? kNone : size_t(after - values.begin()));
                    ASSERT_EQ(tree.lastBefore(at, passes),
                              before == values.rend() ? kNone : size_t(values.rend() - before) - 1);
                }
            }
        }
    }
}

} // namespace
