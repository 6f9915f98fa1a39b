// What the texture and sprite-frame caches purge once a level is over: what nothing but a cache and
// script holds goes, whether or not script ever reached it (the caches keep the script objects of
// what they hold, and a script object holds its native object); what script still refers to leaves
// the cache and lives on with its script object until script lets go of it. Collections also come
// every few allocations in this suite.

#include "bindings/TrackedOwnersFixture.h"

#include "renderer/TextureCache.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

constexpr int kImages = 40;
constexpr int kFrames = 20;
constexpr int kFrameSide = 2;
constexpr uint32_t kImageColour = 0x00ff00ff;
constexpr uint32_t kSheetColour = 0x0000ffff;

// A level as a game shows it: its images and the frames of its sheet, each in a sprite of the
// running scene; with `touch`, script reads every texture and frame as it goes.
const char* const kLevelScript = R"JS(
var director = qf.Director.getInstance();
var textureCache = director.getTextureCache();
var frameCache = qf.SpriteFrameCache.getInstance();
function imagePath(level, i) { return dir + 'level' + level + '_image' + i + '.png'; }
function frameName(level, i) { return 'level' + level + '_frame' + i; }
function showLevel(level, images, frames, touch) {
    for (var i = 0; i < images; ++i) {
        var sprite = new qf.Sprite();
        sprite.initWithFile(imagePath(level, i));
        scene.addChild(track(sprite));
        if (touch) track(sprite.getTexture());
    }
    frameCache.addSpriteFrames(dir + 'level' + level + '.plist');
    for (var j = 0; j < frames; ++j) {
        var framed = new qf.Sprite();
        framed.initWithSpriteFrameName(frameName(level, j));
        scene.addChild(track(framed));
        if (touch) track(track(frameCache.getSpriteFrame(frameName(level, j))).getTexture());
    }
}
function purge() { frameCache.removeUnusedSpriteFrames(); textureCache.removeUnusedTextures(); }
)JS";

class CachePurgeUnderCollections : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        eval("var dir = '" + documents.path() + "';");
        eval(kLevelScript);
    }

    // A level's images and its sheet of frames in a row, kFrameSide pixels square each.
    void writeLevel(int level, int images)
    {
        const std::string prefix = "level" + std::to_string(level);
        for (int i = 0; i < images; ++i) {
            writePng(prefix + "_image" + std::to_string(i) + ".png", kFrameSide, kFrameSide, kImageColour);
        }
        writePng(prefix + ".png", kFrameSide * kFrames, kFrameSide, kSheetColour);
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>";
        for (int i = 0; i < kFrames; ++i) {
            plist += "<key>" + prefix + "_frame" + std::to_string(i) + "</key><dict><key>x</key><integer>"
                + std::to_string(i * kFrameSide) + "</integer><key>y</key><integer>0</integer>"
                + "<key>width</key><integer>2</integer><key>height</key><integer>2</integer>"
                + "<key>originalWidth</key><integer>2</integer><key>originalHeight</key><integer>2</integer></dict>";
        }
        plist += "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>";
        documents.write(prefix + ".plist", plist);
    }

    std::string imagePath(int level, int i) const
    {
        return documents.path() + "level" + std::to_string(level) + "_image" + std::to_string(i) + ".png";
    }
    std::string sheetPath(int level) const { return documents.path() + "level" + std::to_string(level) + ".png"; }

    // The GL name of the texture cached for path (0 when none is).
    GLuint cachedName(const std::string& path) const
    {
        Texture2D* texture = director->getTextureCache()->getTextureForKey(path);
        return texture ? texture->getName() : 0;
    }

    static int framesCached(int level)
    {
        int cached = 0;
        for (int i = 0; i < kFrames; ++i) {
            cached += SpriteFrameCache::getInstance()->getSpriteFrameByName("level" + std::to_string(level) + "_frame"
                                                                             + std::to_string(i))
                ? 1
                : 0;
        }
        return cached;
    }

    // The textures alive in the GL context, whoever made them.
    static int texturesAlive()
    {
        int alive = 0;
        for (GLuint name = 1; name < 4096; ++name) {
            alive += glIsTexture(name) ? 1 : 0;
        }
        return alive;
    }

    // Shows the level for two frames, then removes its sprites and collects them.
    void showAndEndLevel(int level, int images, bool touch)
    {
        eval("showLevel(" + std::to_string(level) + ", " + std::to_string(images) + ", " + std::to_string(kFrames) + ", "
             + (touch ? "true" : "false") + ");");
        runFrames(2);
        eval("scene.removeAllChildren();");
    }
};

struct PurgeRow {
    const char* name;
    bool touch;
    const char* purge;
};

const PurgeRow kPurgeRows[] = {
    {"script did not touch them", false, "purge();"},
    {"script read getTexture() and getSpriteFrame(name)", true, "purge();"},
    {"the director's purge, untouched", false, "director.purgeCachedData();"},
    {"the director's purge, after script read them", true, "director.purgeCachedData();"},
};

TEST_F(CachePurgeUnderCollections, WhatOnlyTheCachesAndScriptHoldIsFreedWhetherOrNotScriptReachedIt)
{
    // Each row shows a level of its own.
    int level = 0;
    for (const PurgeRow& row : kPurgeRows) {
        SCOPED_TRACE(row.name);
        writeLevel(level, kImages);
        showAndEndLevel(level, kImages, row.touch);
        std::vector<GLuint> images;
        for (int i = 0; i < kImages; ++i) {
            images.push_back(cachedName(imagePath(level, i)));
        }
        const GLuint sheet = cachedName(sheetPath(level));
        ASSERT_NE(sheet, 0u);
        ASSERT_EQ(framesCached(level), kFrames);
        // The sprites go; the caches keep the script objects of what script read.
        EXPECT_EQ(aliveAfterCollections(), row.touch ? kImages + 2 * kFrames : 0);

        output([&] { eval(row.purge); });
        EXPECT_EQ(aliveAfterCollections(), 0);
        runFrames(1);
        int imagesAlive = 0;
        int imagesCached = 0;
        for (int i = 0; i < kImages; ++i) {
            imagesAlive += glIsTexture(images[i]) ? 1 : 0;
            imagesCached += cachedName(imagePath(level, i)) ? 1 : 0;
        }
        EXPECT_EQ(imagesAlive, 0);
        EXPECT_EQ(imagesCached, 0);
        EXPECT_FALSE(glIsTexture(sheet));
        EXPECT_EQ(cachedName(sheetPath(level)), 0u);
        EXPECT_EQ(framesCached(level), 0);
        eval("trackedOwners = [];");
        ++level;
    }
}

TEST_F(CachePurgeUnderCollections, ATextureOrFrameScriptStillHoldsLeavesTheCacheWorksOnAndGoesOnceDropped)
{
    writeLevel(0, 1);
    showAndEndLevel(0, 1, false);
    eval("var keptTexture = textureCache.getTextureForKey(imagePath(0, 0)); keptTexture.mark = 'texture';"
         "var keptFrame = frameCache.getSpriteFrame(frameName(0, 3)); keptFrame.mark = 'frame';");
    const GLuint image = cachedName(imagePath(0, 0));
    const GLuint sheet = cachedName(sheetPath(0));
    EXPECT_EQ(aliveAfterCollections(), 0);

    eval("purge();");
    EXPECT_EQ(cachedName(imagePath(0, 0)), 0u);
    EXPECT_EQ(cachedName(sheetPath(0)), 0u);
    EXPECT_EQ(framesCached(0), 0);
    eval("trackedOwners = []; track(keptTexture); track(keptFrame);");
    EXPECT_EQ(aliveAfterCollections(), 2);
    EXPECT_TRUE(glIsTexture(image));
    EXPECT_TRUE(glIsTexture(sheet));
    EXPECT_EQ(json("[keptTexture.mark, keptTexture.getPixelsWide(), keptFrame.mark, keptFrame.getRect().x,"
                   " keptFrame.getTexture().getPixelsWide()]"),
              "[\"texture\",2,\"frame\",6,40]");

    // Both still draw: each fills one half of the view.
    eval("var left = new qf.Sprite(); left.initWithTexture(keptTexture);"
         "var right = new qf.Sprite(); right.initWithSpriteFrame(keptFrame);"
         "left.setScale(200); left.setPosition(120, 160); right.setScale(200); right.setPosition(360, 160);"
         "scene.addChild(track(left)); scene.addChild(track(right));");
    runFrames(2);
    uint8_t pixels[2][4] = {};
    glReadPixels(kWidth / 4, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[0]);
    glReadPixels(kWidth * 3 / 4, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[1]);
    EXPECT_EQ(std::vector<int>({pixels[0][0], pixels[0][1], pixels[0][2]}), std::vector<int>({0, 255, 0}));
    EXPECT_EQ(std::vector<int>({pixels[1][0], pixels[1][1], pixels[1][2]}), std::vector<int>({0, 0, 255}));

    eval("scene.removeAllChildren(); left = right = keptTexture = keptFrame = null;");
    EXPECT_EQ(aliveAfterCollections(), 0);
    runFrames(1);
    EXPECT_FALSE(glIsTexture(image));
    EXPECT_FALSE(glIsTexture(sheet));
}

// A game with a sheet of its own per level, which script reaches, purged at each level's end: what
// the caches hold and the textures alive come back to where they were before the first level.
TEST_F(CachePurgeUnderCollections, LevelAfterLevelTheCachesComeBackToWhereTheyStarted)
{
    constexpr int kLevels = 6;
    constexpr int kLevelImages = 5;
    runFrames(1);
    const size_t texturesCachedAtStart = director->getTextureCache()->getAllTextures().size();
    const int texturesAliveAtStart = texturesAlive();
    for (int level = 0; level < kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        writeLevel(level, kLevelImages);
        showAndEndLevel(level, kLevelImages, true);
        EXPECT_EQ(director->getTextureCache()->getAllTextures().size(), texturesCachedAtStart + kLevelImages + 1);
        EXPECT_EQ(aliveAfterCollections(), kLevelImages + 2 * kFrames);
        eval("purge(); trackedOwners = [];");
        aliveAfterCollections();
        runFrames(1);
        EXPECT_EQ(director->getTextureCache()->getAllTextures().size(), texturesCachedAtStart);
        EXPECT_EQ(texturesAlive(), texturesAliveAtStart);
        EXPECT_EQ(framesCached(level), 0);
    }
}

// The frame cache lets go of a frame's script object once the frame has no name left in it, however
// its names go; until then the frame keeps what script set on it. Each row stores the frame `f`
// (nothing in script keeps it), takes away a first name, then the rest.
struct NamesRow {
    const char* name;
    const char* store;
    const char* first;
    const char* remaining;
    const char* rest;
};

const NamesRow kNamesRows[] = {
    {"removed by name, one after the other", "add(f, 'a'); add(f, 'b');", "frameCache.removeSpriteFrameByName('a');", "b",
     "frameCache.removeSpriteFrameByName('b');"},
    {"its names taken by another frame", "add(f, 'a'); add(f, 'b');", "add(other, 'a');", "b", "add(other, 'b');"},
    {"stored twice under one name", "add(f, 'a'); add(f, 'a'); add(f, 'b');", "frameCache.removeSpriteFrameByName('a');",
     "b", "frameCache.removeSpriteFrameByName('b');"},
    {"the rest removed with its texture", "add(f, 'a'); add(f, 'b');", "frameCache.removeSpriteFrameByName('a');", "b",
     "frameCache.removeSpriteFramesFromTexture(texture);"},
    {"the rest removed as unused", "add(f, 'a'); add(f, 'b');", "frameCache.removeSpriteFrameByName('a');", "b",
     "frameCache.removeUnusedSpriteFrames();"},
    {"unused under two names", "add(f, 'a'); add(f, 'b');", "", "a", "frameCache.removeUnusedSpriteFrames();"},
    {"the rest removed with every frame", "add(f, 'a'); add(f, 'b');", "frameCache.removeSpriteFrameByName('a');", "b",
     "frameCache.removeSpriteFrames();"},
};

TEST_F(CachePurgeUnderCollections, AFrameIsKeptUntilItsLastNameGoes)
{
    writePng("tile.png", kFrameSide, kFrameSide);
    eval("var image = new qf.Image(); image.initWithImageFile(dir + 'tile.png');"
         "var texture = new qf.Texture2D(); texture.initWithImage(image);"
         "var other = qf.SpriteFrame.createWithTexture(texture, {x: 0, y: 0, width: 1, height: 1});"
         "function add(frame, name) { frameCache.addSpriteFrame(frame, name); }");
    for (const NamesRow& row : kNamesRows) {
        SCOPED_TRACE(row.name);
        eval("frameCache.removeSpriteFrames(); trackedOwners = [];"
             "(function () { var f = track(qf.SpriteFrame.createWithTexture(texture, {x: 0, y: 0, width: 2, height: 2}));"
             " f.mark = 'kept'; "
             + std::string(row.store) + " })();");
        eval(row.first);
        EXPECT_EQ(aliveAfterCollections(4), 1);
        EXPECT_EQ(json(std::string("frameCache.getSpriteFrame('") + row.remaining + "').mark"), "\"kept\"");
        eval(row.rest);
        EXPECT_EQ(aliveAfterCollections(), 0);
    }
}

} // namespace
} // namespace qf::test
