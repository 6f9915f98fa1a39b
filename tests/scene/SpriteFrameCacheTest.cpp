/*
 * Checks how the shared sprite frame cache finds, replaces and drops its frames. The cache holds
 * one reference to each frame, so the tests read reference counts to see when it takes hold and
 * lets go. Whether a frame counts as unused depends on references held elsewhere, which makes the
 * state of the autorelease pool part of the test.
 */
#include "SceneFixture.h"

#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"

namespace qf::test {
namespace {

class SpriteFrameCacheTest : public SceneDrawTest {
protected:
    SpriteFrame* frameOf(Texture2D* texture) { return SpriteFrame::createWithTexture(texture, Rect(0, 0, 1, 1)); }

    Texture2D* texture(const std::string& key) { return makeTexture(key, 1, 1, {255, 255, 255, 255}); }
};

TEST_F(SpriteFrameCacheTest, FramesAreFoundAndReplacedByName)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    SpriteFrame* first = frameOf(texture("a"));
    SpriteFrame* second = frameOf(texture("a"));
    cache->addSpriteFrame(first, "hero");
    EXPECT_EQ(cache->getSpriteFrameByName("hero"), first);
    // One reference comes from creation and waits in the autorelease pool; the other is the
    // cache's.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    cache->addSpriteFrame(second, "hero");
    EXPECT_EQ(cache->getSpriteFrameByName("hero"), second);
    // Replacing a frame under the same name gives back the cache's reference to the old one.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(cache->getSpriteFrameByName("villain"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName(""), nullptr);

    // A new cache after destruction holds nothing.
    SpriteFrameCache::destroyInstance();
    // Destroying the cache releases its frames, and the next getInstance starts an empty one.
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("hero"), nullptr);
}

TEST_F(SpriteFrameCacheTest, UnusedFramesGoUsedOnesStay)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFrame(frameOf(texture("a")), "shown");
    cache->addSpriteFrame(frameOf(texture("a")), "idle");
    Sprite* sprite = Sprite::createWithSpriteFrame(cache->getSpriteFrameByName("shown"));
    // The sprite must outlive the clearing of the pool, because it is what keeps its frame in use.
    sprite->retain();
    // Until the pool is cleared, its references make both frames look used and neither would be
    // removed.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

    cache->removeUnusedSpriteFrames();
    EXPECT_NE(cache->getSpriteFrameByName("shown"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("idle"), nullptr);

    // This destroys the sprite, and the cache is left as the sole holder of the frame.
    sprite->release();
    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->getSpriteFrameByName("shown"), nullptr);
}

TEST_F(SpriteFrameCacheTest, FramesGoByNameTextureOrAll)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    Texture2D* a = texture("a");
    Texture2D* b = texture("b");
    cache->addSpriteFrame(frameOf(a), "a1");
    cache->addSpriteFrame(frameOf(a), "a2");
    cache->addSpriteFrame(frameOf(b), "b1");
    cache->addSpriteFrame(frameOf(b), "b2");

    cache->removeSpriteFrameByName("b2");
    // An empty or unknown name is ignored and takes no other frame with it.
    cache->removeSpriteFrameByName("");
    cache->removeSpriteFrameByName("unknown");
    EXPECT_EQ(cache->getSpriteFrameByName("b2"), nullptr);
    EXPECT_NE(cache->getSpriteFrameByName("b1"), nullptr);

    // Both frames cut from this texture go, whatever their names; the frame of the other texture
    // stays.
    cache->removeSpriteFramesFromTexture(a);
    EXPECT_EQ(cache->getSpriteFrameByName("a1"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("a2"), nullptr);
    EXPECT_NE(cache->getSpriteFrameByName("b1"), nullptr);

    cache->removeSpriteFrames();
    EXPECT_EQ(cache->getSpriteFrameByName("b1"), nullptr);
}

} // namespace
} // namespace qf::test
