/*
 * Takes two maps keyed by native address through their life: before init(), in use, and after
 * destroy(). Without a live map, storing does nothing, the finds tried here return end() and
 * size() is 0, so these calls need no check that the engine is running.
 */
#include "scripting/script-engine/MappingUtils.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

TEST(NativePtrMaps, FirstEntryStaysAndAbsentMapsAreEmpty)
{
    int native = 0;
    // Made-up addresses serve only as distinct marks and are never dereferenced here.
    auto* first = reinterpret_cast<se::Object*>(0x10);
    auto* second = reinterpret_cast<se::Object*>(0x20);

    // Outside the engine's life nothing is stored and nothing is found.
    se::NativePtrToObjectMap::emplace(&native, first);
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 0u);
    EXPECT_EQ(se::NativePtrToObjectMap::findAny(&native), se::NativePtrToObjectMap::end());
    se::NonRefNativePtrCreatedByCtorMap::emplace(&native);
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::find(&native), se::NonRefNativePtrCreatedByCtorMap::end());

    ASSERT_TRUE(se::NativePtrToObjectMap::init());
    ASSERT_TRUE(se::NonRefNativePtrCreatedByCtorMap::init());
    se::NativePtrToObjectMap::emplace(&native, first);
    // A second emplace for the same key is ignored, so the first object stays until erase()
    // removes the entry.
    se::NativePtrToObjectMap::emplace(&native, second);
    ASSERT_EQ(se::NativePtrToObjectMap::size(), 1u);
    EXPECT_EQ(se::NativePtrToObjectMap::findAny(&native)->second, first);
    se::NativePtrToObjectMap::erase(&native);
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 0u);

    se::NonRefNativePtrCreatedByCtorMap::emplace(&native);
    auto it = se::NonRefNativePtrCreatedByCtorMap::find(&native);
    ASSERT_NE(it, se::NonRefNativePtrCreatedByCtorMap::end());
    EXPECT_TRUE(it->second);
    se::NonRefNativePtrCreatedByCtorMap::erase(it);
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::size(), 0u);

    se::NativePtrToObjectMap::destroy();
    se::NonRefNativePtrCreatedByCtorMap::destroy();
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 0u);
}

} // namespace
} // namespace qf::test
