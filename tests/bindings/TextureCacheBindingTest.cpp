// The texture cache from script: loading at once and on the loading thread, lookups and removal.

#include "bindings/BindingsFixture.h"

#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scripting/script-engine/Object.h"

#include <chrono>
#include <string>
#include <thread>

namespace qf::test {
namespace {

class TextureCacheBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        image = writePng("tile.png", 4, 2);
        eval("var imagePath = '" + image + "'; var cache = qf.Director.getInstance().getTextureCache();"
             "var loaded = [];"
             "function onLoaded(texture) { loaded.push([this === cache, texture === null ? null"
             " : texture.getPixelsWide()]); }");
    }

    // Runs frames until the script's list of loads has count entries (or a few seconds pass).
    void waitForLoads(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (eval("loaded.length").toNumber() < count && std::chrono::steady_clock::now() < deadline) {
            runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string image;
};

TEST_F(TextureCacheBindingTest, AnAsynchronousLoadAnswersAtOnceForACachedOrMissingFileElseAfterAFrame)
{
    eval("cache.addImageAsync(imagePath, onLoaded);");
    EXPECT_EQ(json("loaded"), "[]");
    waitForLoads(1);
    EXPECT_EQ(json("loaded"), "[[true,4]]");
    // Cached: the same texture object, before the call returns.
    eval("var texture = cache.getTextureForKey(imagePath); var same = false;"
         "cache.addImageAsync(imagePath, function(t) { same = (t === texture) && (this === cache); });");
    EXPECT_EQ(json("same"), "true");
    eval("loaded = []; cache.addImageAsync('missing.png', onLoaded);");
    EXPECT_EQ(json("loaded"), "[[true,null]]");
    // Without a function nothing is called back, and the missing file is still named; one argument is a
    // count error.
    const std::string missing = "Image: cannot load \"missing.png\": not found in the search paths\n";
    EXPECT_EQ(printed("cache.addImageAsync('missing.png', null); cache.addImageAsync('missing.png', 5);"),
              missing + missing);
    EXPECT_TRUE(contains(printed("cache.addImageAsync(imagePath);"), "wrong number of arguments: 1, was expecting 2\n"));
}

TEST_F(TextureCacheBindingTest, LookupsAndRemovalByKeyAndTexture)
{
    eval("var texture = cache.addImage(imagePath);");
    EXPECT_EQ(json("[texture.getPixelsWide(), cache.getTextureForKey(imagePath) === texture,"
                   " cache.getTextureFilePath(texture) === imagePath, cache.getTextureFilePath(null),"
                   " cache.getTextureForKey('none'), cache.reloadTexture(imagePath),"
                   " cache.getAllTextures().indexOf(texture) >= 0, cache.getCachedTextureInfo().length > 0]"),
              "[4,true,true,\"\",null,true,true,true]");
    eval("var decoded = new qf.Image(); decoded.initWithImageFile(imagePath);"
         "var keyed = cache.addImage(decoded, 'keyed');");
    EXPECT_EQ(json("[keyed.getPixelsHigh(), cache.getTextureForKey('keyed') === keyed, cache.addImage(decoded, 'keyed') === keyed,"
                   " cache.addImage(null, 'nothing')]"),
              "[2,true,true,null]");
    const std::string number = printed("cache.addImage(5, 'key');");
    EXPECT_TRUE(contains(number, "wrong number of arguments: 2\n")) << number;
    EXPECT_FALSE(contains(number, "was expecting")) << number;
    eval("cache.removeTexture(null); cache.removeTexture(texture); cache.removeTextureForKey('keyed');");
    EXPECT_EQ(json("[cache.getTextureForKey(imagePath), cache.getTextureForKey('keyed')]"), "[null,null]");
    // A cache of the script's own is empty and separate.
    eval("var own = new qf.TextureCache();");
    EXPECT_EQ(json("[own.getAllTextures(), own.addImage(imagePath) !== null, cache.getTextureForKey(imagePath)]"),
              "[[],true,null]");
    eval("own.removeAllTextures(); own.unbindAllImageAsync(); own.unbindImageAsync(imagePath);");
    EXPECT_EQ(json("own.getAllTextures().length"), "0");
}

// CTest collects every few allocations in this suite (JSC_slowPathAllocsBetweenGCs). The engine's
// cache holds every texture it loads: none gets a script object from being cached, and each that
// script reaches is tied to the cache's script object, which lives with the director's.
using TextureCacheUnderCollections = TextureCacheBindingTest;

int s_cacheTies = 0;

// Counts the engine's ties of a texture to the texture cache's script object.
void countCacheTies(se::Object* owner, se::Object* held, se::TieReason, bool tied)
{
    auto* cache = static_cast<Ref*>(owner->getPrivateData());
    auto* texture = static_cast<Ref*>(held->getPrivateData());
    if (tied && cache == Director::getInstance()->getTextureCache() && dynamic_cast<Texture2D*>(texture)) {
        ++s_cacheTies;
    }
}

TEST_F(TextureCacheUnderCollections, ATextureScriptReachesIsTiedToTheCachesScriptObject)
{
    // The cache's script object lives only as long as the engine holds it.
    eval("cache = null;");
    s_cacheTies = 0;
    se::tiebook::setWatcher(countCacheTies);
    constexpr int kTextures = 120;
    for (int i = 0; i < kTextures; ++i) {
        ASSERT_NE(director->getTextureCache()->addImage(writePng("t" + std::to_string(i) + ".png", 2, 2)), nullptr);
    }
    EXPECT_EQ(s_cacheTies, 0);
    eval("qf.Director.getInstance().getTextureCache().getAllTextures(); undefined;");
    se::tiebook::setWatcher(nullptr);
    EXPECT_EQ(s_cacheTies, kTextures);
}

} // namespace
} // namespace qf::test
