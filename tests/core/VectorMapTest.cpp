/*
 * Checks that the reference-counting Vector and Map hold one reference for each stored slot and
 * give it back when the slot is emptied, replaced or destroyed. Items keeps one reference of its
 * own to each object, so a count of 1 means that no container holds it, and each slot adds one.
 * Other tests give up their own reference early and count destructor calls instead, to see when
 * the last reference goes. In tests that use Items it is declared before the containers, so they
 * let go first.
 */
#include "core/base/Map.h"
#include "core/base/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A counted object that reports its own end: it bumps an optional counter and then runs an
// optional hook, which lets a test look at the container at that very moment.
class Item : public qf::Ref {
public:
    explicit Item(int* destroyedCount = nullptr)
        : _destroyedCount(destroyedCount)
    {
    }
    ~Item() override
    {
        if (_destroyedCount) {
            ++*_destroyedCount;
        }
        if (onDestroy) {
            onDestroy();
        }
    }
    std::function<void()> onDestroy;

private:
    // Points at a counter owned by the test, which has to outlive the item.
    int* _destroyedCount;
};

// Owns a few items with one reference each, so the tests can read every other count as "held by the
// container under test".
class Items {
public:
    explicit Items(int count)
    {
        for (int i = 0; i < count; ++i) {
            // A new object starts with a count of 1, and that reference belongs to this class.
            _items.push_back(new Item());
        }
    }
    ~Items()
    {
        for (Item* item : _items) {
            item->release();
        }
    }
    Item* operator[](size_t index) const { return _items[index]; }

private:
    std::vector<Item*> _items;
};

unsigned int countOf(const Item* item)
{
    return item->getReferenceCount();
}

std::vector<Item*> contents(const qf::Vector<Item*>& vector)
{
    // Copies raw pointers without retaining them, so calling this does not disturb the counts.
    return std::vector<Item*>(vector.begin(), vector.end());
}

TEST(Vector, AddingRetainsAndDestructionReleases)
{
    Items items(2);
    {
        qf::Vector<Item*> vector;
        vector.pushBack(items[0]);
        vector.pushBack(items[1]);
        vector.pushBack(items[0]);
        // One reference from Items plus two slots: a duplicate entry counts separately.
        EXPECT_EQ(countOf(items[0]), 3u);
        EXPECT_EQ(countOf(items[1]), 2u);
        EXPECT_EQ(contents(vector), (std::vector<Item*>{items[0], items[1], items[0]}));
    }
    EXPECT_EQ(countOf(items[0]), 1u);
    EXPECT_EQ(countOf(items[1]), 1u);
}

TEST(Vector, LastReferenceDiesWithTheVector)
{
    int destroyed = 0;
    {
        qf::Vector<Item*> vector;
        auto* item = new Item(&destroyed);
        vector.pushBack(item);
        // From here on the vector holds the last reference, so the item must live until the inner
        // scope ends.
        item->release();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Vector, CopyRetainsAndMoveHandsOver)
{
    Items items(2);
    qf::Vector<Item*> original;
    original.pushBack(items[0]);
    original.pushBack(items[1]);

    qf::Vector<Item*> copy(original);
    EXPECT_EQ(countOf(items[0]), 3u);
    qf::Vector<Item*> assigned;
    assigned.pushBack(items[1]);
    // The old entry is released while the new ones are retained. That gives items[1] four
    // references: the owner, original, copy and assigned.
    assigned = original;
    EXPECT_EQ(contents(assigned), contents(original));
    EXPECT_EQ(countOf(items[0]), 4u);
    EXPECT_EQ(countOf(items[1]), 4u);

    // The cast selects copy assignment with the same object on both sides. Releasing the old
    // entries before reading the source would lose them, so contents and counts must stay put.
    assigned = static_cast<const qf::Vector<Item*>&>(assigned);
    EXPECT_EQ(countOf(items[0]), 4u);

    // A move hands the references over, so the counts do not change and the source ends up empty.
    qf::Vector<Item*> moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(countOf(items[0]), 4u);
    // The target drops its own old references and takes those of the source: 4 becomes 3, for the
    // owner, original and assigned.
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(countOf(items[0]), 3u);
    EXPECT_EQ(contents(assigned), contents(original));
}

TEST(Vector, ErasingReleasesAndKeepsOrder)
{
    Items items(4);
    qf::Vector<Item*> vector;
    for (size_t i = 0; i < 4; ++i) {
        vector.pushBack(items[i]);
    }

    // The typed size_t selects the overload that takes an index. The returned iterator points at
    // the element that moved into the gap.
    auto next = vector.erase(size_t{1});
    EXPECT_EQ(*next, items[2]);
    EXPECT_EQ(countOf(items[1]), 1u);

    next = vector.erase(vector.begin());
    EXPECT_EQ(*next, items[2]);
    EXPECT_EQ(countOf(items[0]), 1u);

    vector.popBack();
    EXPECT_EQ(countOf(items[3]), 1u);
    EXPECT_EQ(contents(vector), std::vector<Item*>{items[2]});

    // An index past the end gives end() and removes nothing.
    EXPECT_EQ(vector.erase(size_t{5}), vector.end());
    vector.erase(vector.begin(), vector.end());
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(countOf(items[2]), 1u);
    // Popping an empty vector must be harmless.
    vector.popBack();
}

TEST(Vector, EraseObjectRemovesFirstOrAllOccurrences)
{
    Items items(2);
    qf::Vector<Item*> vector;
    for (Item* item : {items[0], items[1], items[0], items[0]}) {
        vector.pushBack(item);
    }
    // Without the flag just the first match goes, so two slots remain and the count is 1 + 2 = 3.
    // With true, the call below removes the rest.
    vector.eraseObject(items[0]);
    EXPECT_EQ(contents(vector), (std::vector<Item*>{items[1], items[0], items[0]}));
    EXPECT_EQ(countOf(items[0]), 3u);
    vector.eraseObject(items[0], true);
    EXPECT_EQ(contents(vector), std::vector<Item*>{items[1]});
    EXPECT_EQ(countOf(items[0]), 1u);
}

TEST(Vector, InsertReplaceAndSwap)
{
    Items items(4);
    qf::Vector<Item*> vector;
    vector.insert(0, items[1]);
    vector.insert(0, items[0]);
    // An index equal to the size appends.
    vector.insert(2, items[2]);
    EXPECT_EQ(contents(vector), (std::vector<Item*>{items[0], items[1], items[2]}));
    // Index 4 lies beyond the size of 3: the item is neither stored nor retained.
    vector.insert(4, items[3]);
    EXPECT_EQ(vector.size(), 3u);
    EXPECT_EQ(countOf(items[3]), 1u);

    vector.replace(1, items[3]);
    EXPECT_EQ(countOf(items[1]), 1u);
    EXPECT_EQ(countOf(items[3]), 2u);
    // Replacing an entry by itself must leave the count as it was.
    vector.replace(0, items[0]);
    EXPECT_EQ(countOf(items[0]), 2u);

    vector.swap(items[0], items[2]);
    EXPECT_EQ(contents(vector), (std::vector<Item*>{items[2], items[3], items[0]}));
    // The typed zeros keep this on the index overload; a bare 0 could also stand for a null
    // pointer. Swapping moves positions and leaves the counts alone.
    vector.swap(size_t{0}, size_t{1});
    EXPECT_EQ(contents(vector), (std::vector<Item*>{items[3], items[2], items[0]}));
    EXPECT_EQ(countOf(items[0]), 2u);
    EXPECT_EQ(countOf(items[2]), 2u);
}

TEST(Vector, Lookups)
{
    Items items(3);
    // The argument reserves capacity and adds no elements, so front() and back() still find
    // nothing and return null.
    qf::Vector<Item*> vector(8);
    EXPECT_GE(vector.capacity(), 8u);
    EXPECT_EQ(vector.getIndex(items[0]), -1);
    EXPECT_EQ(vector.front(), nullptr);
    EXPECT_EQ(vector.back(), nullptr);
    vector.pushBack(items[0]);
    vector.pushBack(items[1]);
    vector.pushBack(items[1]);
    // Two slots hold this item; the first position is reported.
    EXPECT_EQ(vector.getIndex(items[1]), 1);
    EXPECT_TRUE(vector.contains(items[1]));
    EXPECT_FALSE(vector.contains(items[2]));
    EXPECT_EQ(vector.find(items[2]), vector.end());
    EXPECT_EQ(vector.at(1), items[1]);
    // Index 3 equals the size, and the answer is null, not an exception.
    EXPECT_EQ(vector.at(3), nullptr);
    EXPECT_EQ(vector.front(), items[0]);
    EXPECT_EQ(vector.back(), items[1]);
}

TEST(Vector, NullIsNeverStored)
{
    Items items(1);
    qf::Vector<Item*> vector;
    vector.pushBack(items[0]);
    // Null is ignored by each way of adding, and replacing with null keeps the old entry, so the
    // count stays at 2.
    vector.pushBack(nullptr);
    vector.insert(0, nullptr);
    vector.replace(0, nullptr);
    EXPECT_EQ(contents(vector), std::vector<Item*>{items[0]});
    EXPECT_EQ(countOf(items[0]), 2u);
}

TEST(Vector, AppendingItselfDoublesTheElements)
{
    Items items(2);
    qf::Vector<Item*> vector;
    vector.pushBack(items[0]);
    vector.pushBack(items[1]);
    // Source and target are the same vector, so growing it may move the elements being read. The
    // append must stop after the original two and not chase its own tail.
    vector.pushBack(vector);
    EXPECT_EQ(contents(vector), (std::vector<Item*>{items[0], items[1], items[0], items[1]}));
    EXPECT_EQ(countOf(items[0]), 3u);
}

TEST(Vector, ClearReleasesAllAndSurvivesDestructorsThatReadIt)
{
    qf::Vector<Item*> vector;
    vector.reserve(4);
    int destroyed = 0;
    // A size the vector does not reach here, so the later check also proves that the hook ran.
    size_t sizeSeenByDestructor = 99;
    auto* first = new Item(&destroyed);
    first->onDestroy = [&] { sizeSeenByDestructor = vector.size(); };
    vector.pushBack(first);
    vector.pushBack(new Item(&destroyed));
    // Gives up the test's own references, so clear() drops the last ones and runs the destructors.
    vector.at(1)->release();
    first->release();

    vector.clear();
    EXPECT_EQ(destroyed, 2);
    // The vector must already be empty when the items are released. Otherwise a destructor could
    // still see size 2 and reach entries that are about to die.
    EXPECT_EQ(sizeSeenByDestructor, 0u);
    EXPECT_TRUE(vector.empty());
    // Clearing keeps the reserved storage.
    EXPECT_GE(vector.capacity(), 4u);
}

TEST(Map, InsertRetainsAndReplacingReleases)
{
    Items items(2);
    {
        qf::Map<std::string, Item*> map;
        map.insert("a", items[0]);
        EXPECT_EQ(countOf(items[0]), 2u);
        map.insert("a", items[1]);
        EXPECT_EQ(countOf(items[0]), 1u);
        EXPECT_EQ(countOf(items[1]), 2u);
        // Storing the same item under its key again must not add a second reference.
        map.insert("a", items[1]);
        EXPECT_EQ(countOf(items[1]), 2u);
        map.insert("b", items[1]);
        EXPECT_EQ(countOf(items[1]), 3u);
        map.insert("c", nullptr);
        // The null was not stored, so the map has just "a" and "b".
        EXPECT_EQ(map.size(), 2u);
    }
    EXPECT_EQ(countOf(items[1]), 1u);
}

TEST(Map, ReplacingTheOnlyReferenceUnderItsKeyKeepsItAlive)
{
    int destroyed = 0;
    qf::Map<std::string, Item*> map;
    auto* item = new Item(&destroyed);
    map.insert("key", item);
    item->release();
    // The map holds the last reference here. Releasing the old entry before retaining the new one
    // would destroy the item that is being inserted.
    map.insert("key", item);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(map.at("key"), item);
    map.erase("key");
    EXPECT_EQ(destroyed, 1);
}

TEST(Map, LookupsAndErasure)
{
    Items items(3);
    qf::Map<std::string, Item*> map(16);
    map.insert("zero", items[0]);
    map.insert("one", items[1]);
    map.insert("two", items[2]);
    // A second key for the same item, so the lookup by object below has two keys to return.
    map.insert("again", items[2]);

    EXPECT_EQ(map.at("one"), items[1]);
    EXPECT_EQ(map.at("none"), nullptr);
    EXPECT_EQ(map.find("none"), map.end());
    ASSERT_NE(map.find("two"), map.end());
    EXPECT_EQ(map.find("two")->second, items[2]);

    std::vector<std::string> keys = map.keys();
    // Sorted first, because the map promises no order.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"again", "one", "two", "zero"}));
    keys = map.keys(items[2]);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"again", "two"}));

    // The result is the number of entries removed, so a missing key gives 0.
    EXPECT_EQ(map.erase("none"), 0u);
    EXPECT_EQ(map.erase("one"), 1u);
    EXPECT_EQ(countOf(items[1]), 1u);
    // The list may name missing keys. The other two each release one reference, taking items[2]
    // from 3 to 1.
    map.erase(std::vector<std::string>{"two", "again", "none"});
    EXPECT_EQ(countOf(items[2]), 1u);
    map.erase(map.find("zero"));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(countOf(items[0]), 1u);
}

TEST(Map, CopyRetainsMoveHandsOverClearReleases)
{
    Items items(2);
    qf::Map<std::string, Item*> map;
    map.insert("a", items[0]);
    map.insert("b", items[1]);

    qf::Map<std::string, Item*> copy(map);
    EXPECT_EQ(countOf(items[0]), 3u);
    qf::Map<std::string, Item*> moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(countOf(items[0]), 3u);
    // Old entries are released and the same items retained again, so the count stays at 3: the
    // owner, map and moved.
    moved = map;
    EXPECT_EQ(countOf(items[0]), 3u);
    // The references held by map replace those of the target, which are released: 3 becomes 2.
    moved = std::move(map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(countOf(items[0]), 2u);
    EXPECT_EQ(moved.at("b"), items[1]);

    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(countOf(items[0]), 1u);
    EXPECT_EQ(countOf(items[1]), 1u);
}

} // namespace
