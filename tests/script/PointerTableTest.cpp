#include "scripting/script-engine/PointerTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace qf::test {
namespace {

using Table = se::detail::PointerTable<int>;

// Every key of the reference is found with its value, and iteration visits exactly those keys.
void expectSameContents(Table& table, const std::map<void*, int>& reference)
{
    ASSERT_EQ(table.size(), reference.size());
    for (const auto& [key, value] : reference) {
        auto found = table.find(key);
        ASSERT_NE(found, table.end()) << key;
        EXPECT_EQ(found->second, value);
    }
    std::map<void*, int> visited;
    for (const auto& entry : static_cast<const Table&>(table)) {
        visited.emplace(entry.first, entry.second);
    }
    EXPECT_EQ(visited, reference);
}

// Keys packed as tightly as real objects, inserted and erased at random: erasing from the middle
// of a probe run must leave every later entry of the run findable.
TEST(PointerTable, MatchesAReferenceMapThroughRandomInsertsAndErases)
{
    std::vector<char> arena(4096);
    std::mt19937 random(7);
    Table table;
    std::map<void*, int> reference;
    for (int step = 0; step < 20000; ++step) {
        void* key = &arena[(random() % 512) * 8];
        if (random() % 3 == 0) {
            table.erase(key);
            reference.erase(key);
        } else {
            table.emplace(key, step);
            reference.emplace(key, step);
        }
        if (step % 997 == 0) {
            expectSameContents(table, reference);
        }
    }
    expectSameContents(table, reference);
    for (void* key : std::vector<void*>{&arena[0], &arena[8], &arena[4088]}) {
        table.erase(table.find(key));
        reference.erase(key);
    }
    expectSameContents(table, reference);
}

TEST(PointerTable, NullKeysAndMissingKeysAreNeverFound)
{
    Table table;
    int a = 0;
    int b = 0;
    EXPECT_EQ(table.find(&a), table.end());
    EXPECT_EQ(table.begin(), table.end());
    table.emplace(nullptr, 1);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(nullptr), table.end());
    table.emplace(&a, 2);
    table.emplace(&a, 3);
    EXPECT_EQ(table.find(&a)->second, 2);
    EXPECT_EQ(table.find(&b), table.end());
    table.erase(&b);
    table.erase(table.end());
    EXPECT_EQ(table.size(), 1u);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(&a), table.end());
}

} // namespace
} // namespace qf::test
