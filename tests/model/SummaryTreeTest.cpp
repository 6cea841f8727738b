// The summary tree's searches against plain scans of its values, as the tree grows and shrinks
// across powers of two and is given new values from a slot on.

#include "model/SummaryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Largest
{
    using Value = int; // 0, the sum of none, below every value
    static int combine(int a, int b) { return std::max(a, b); }
};

// size values from slot from on are new (the ones before it kept), or one value is set.
struct Change
{
    size_t size;
    size_t from = 0;
    std::optional<size_t> setSlot = std::nullopt;
};

struct Case
{
    std::string name;
    std::vector<Change> changes;
};

TEST(SummaryTreeTest, SearchesFindWhatAScanFinds)
{
    const Case cases[] = {
        {"grows one slot at a time", {{1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {9, 5}}},
        {"shrinks across powers of two from a later slot", {{9}, {3, 2}, {17}, {5, 4}, {1, 1}}},
        {"empties and fills again", {{6}, {0}, {0}, {7}, {8, 7}}},
        {"keeps its size, new values from a slot or one set",
         {{12}, {12, 11}, {12, 0}, {12, 12}, {12, 0, 5}, {12, 0, 11}, {12, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SummaryTree<Largest> tree;
        std::vector<int> values;
        int next = 7;
        const auto newValue = [&next] { return next = next * 37 % 101 + 1; };
        for (const Change &change : c.changes) {
            if (change.setSlot) {
                values[*change.setSlot] = newValue();
                tree.set(*change.setSlot, values[*change.setSlot]);
            } else {
                values.resize(change.size);
                for (size_t slot = change.from; slot < change.size; ++slot)
                    values[slot] = newValue();
                tree.assign(values, change.from);
            }
            ASSERT_EQ(tree.slotCount(), values.size());
            ASSERT_EQ(tree.total(),
                      values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
            for (const int least : {0, 1, 30, 60, 90, 102}) {
                const auto passes = [least](int value) { return value >= least; };
                for (size_t at = 0; at <= values.size() + 1; ++at) {
                    const auto split = values.begin() + std::ptrdiff_t(std::min(at, values.size()));
                    const auto after = std::find_if(split, values.end(), passes);
                    const auto before =
                        std::find_if(std::make_reverse_iterator(split), values.rend(), passes);
                    const size_t first = after == values.end() ? SummaryTree<Largest>::kNone
                                                               : size_t(after - values.begin());
                    const size_t last = before == values.rend()
                                            ? SummaryTree<Largest>::kNone
                                            : size_t(values.rend() - before) - 1;
                    ASSERT_EQ(tree.firstFrom(at, passes), first)
                        << "from " << at << " least " << least;
                    ASSERT_EQ(tree.lastBefore(at, passes), last)
                        << "before " << at << " least " << least;
                }
            }
        }
    }
}

} // namespace
