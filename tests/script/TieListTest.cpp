#include "scripting/script-engine/TieList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace qf::test {
namespace {

using se::detail::TieList;

qf::Ref* refAt(std::vector<char>& arena, size_t slot)
{
    return reinterpret_cast<qf::Ref*>(&arena[slot * 8]);
}

void expectSameContents(const TieList& list, const std::set<qf::Ref*>& reference, std::vector<char>& arena, size_t slots)
{
    ASSERT_EQ(list.size(), reference.size());
    const std::set<qf::Ref*> items(list.items().begin(), list.items().end());
    EXPECT_EQ(items, reference);
    for (size_t slot = 0; slot < slots; ++slot) {
        EXPECT_EQ(list.contains(refAt(arena, slot)), reference.count(refAt(arena, slot)) == 1) << slot;
    }
}

// Lists that grow past the length from which they are indexed and shrink again, at random: whatever
// the path, the list holds exactly what was added and not removed, and finds exactly that.
TEST(TieList, MatchesAReferenceSetAcrossItsIndexedLengths)
{
    struct Case {
        size_t slots;   // how many different objects may be tied
        int addPercent; // of the steps that add
    };
    for (const Case& c : {Case{8, 50}, Case{40, 60}, Case{300, 70}, Case{300, 30}, Case{2000, 55}}) {
        SCOPED_TRACE(c.slots);
        std::vector<char> arena(c.slots * 8);
        std::mt19937 random(static_cast<unsigned>(c.slots));
        TieList list;
        std::set<qf::Ref*> reference;
        for (int step = 0; step < 6000; ++step) {
            qf::Ref* ref = refAt(arena, random() % c.slots);
            if (static_cast<int>(random() % 100) < c.addPercent) {
                if (!list.contains(ref)) {
                    list.add(ref);
                    reference.insert(ref);
                }
            } else {
                list.remove(ref);
                reference.erase(ref);
            }
            if (step % 500 == 0) {
                expectSameContents(list, reference, arena, c.slots);
            }
        }
        expectSameContents(list, reference, arena, c.slots);
        for (qf::Ref* ref : std::vector<qf::Ref*>(reference.begin(), reference.end())) {
            list.remove(ref);
        }
        EXPECT_TRUE(list.empty());
    }
}

} // namespace
} // namespace qf::test
