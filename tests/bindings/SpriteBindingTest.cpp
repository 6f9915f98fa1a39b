// Sprites, sprite frames, batch nodes, the frame registry and protected nodes from script.

#include "bindings/BindingsFixture.h"

#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <string>

namespace qf::test {
namespace {

// Drives the sprite classes through script and compares what comes back, as JSON or as printed
// text. Before each test the fixture writes a small picture and hands its path to script as the
// global imagePath, so the tests build their textures, frames and batch nodes from one known file.
// Objects are made in two steps, a constructor and then an init call, or by a static create;
// refused calls are recognised by the exact line they print.
class SpriteBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // The sides differ so that a swap of width and height shows, and the width of 26 later
        // identifies this picture's texture.
        image = writePng("bunny.png", 26, 37);
        // The path is pasted unescaped into a single-quoted script string, so it must hold no
        // quote or backslash.
        eval("var imagePath = '" + image + "';");
    }

    std::string image;
};

TEST_F(SpriteBindingTest, ASpriteTakesATextureAFileOrAFrame)
{
    // The constructor alone loads nothing; the boolean from initWithFile is kept and must be true.
    eval("var sprite = new qf.Sprite(); var ok = sprite.initWithFile(imagePath);");
    // Resource type 0 goes with a picture file, and the resource name is then its path; a sprite
    // made from a frame name reports 1 in the next test.
    EXPECT_EQ(json("[ok, sprite.getContentSize(), sprite.getResourceType(), sprite.getResourceName() === imagePath]"),
              "[true,{\"width\":26,\"height\":37},0,true]");
    eval("var texture = sprite.getTexture();");
    // Two calls must give the identical script object: one native texture keeps one script object.
    EXPECT_TRUE(eval("texture instanceof qf.Texture2D && texture === sprite.getTexture()").toBoolean());
    EXPECT_EQ(json("[texture.getPixelsWide(), texture.getPixelsHigh(), texture.getPath() === imagePath]"), "[26,37,true]");
    // A sprite showing part of a texture has no stored frame to hand out, so two getSpriteFrame
    // calls give two different objects.
    eval("var other = new qf.Sprite(); other.initWithTexture(texture, {x: 0, y: 0, width: 10, height: 12});");
    EXPECT_EQ(json("[other.getTextureRect(), other.getSpriteFrame() !== other.getSpriteFrame()]"),
              "[{\"x\":0,\"y\":0,\"width\":10,\"height\":12},true]");
    // A null texture fails alone but is accepted when a rectangle supplies the size. An empty file
    // name or frame name answers false.
    EXPECT_EQ(json("[new qf.Sprite().initWithTexture(null), new qf.Sprite().initWithTexture(null, {x: 0, y: 0,"
                   " width: 2, height: 2}), new qf.Sprite().initWithFile(''), new qf.Sprite().initWithSpriteFrameName('')]"),
              "[false,true,false,false]");
    // One argument is a legal count here, but no candidate takes a string. The failure is still
    // reported as a count, and the newline right after the number shows that no expected count is
    // named.
    const std::string wrong = printed("new qf.Sprite().initWithTexture('file');");
    EXPECT_TRUE(contains(wrong, "wrong number of arguments: 1\n")) << wrong;
    const std::string rect = printed("sprite.setTextureRect({x: 0, y: 0, width: 1, height: 1}, true);");
    EXPECT_TRUE(contains(rect, "wrong number of arguments: 2\n")) << rect;
}

TEST_F(SpriteBindingTest, SetTextureAndSetSpriteFrameChooseTheirCandidateByTheArgument)
{
    // Null does not leave the sprite without a texture: it gets a substitute 2 pixels wide, easily
    // told from the picture's 26.
    eval("var sprite = new qf.Sprite(); sprite.initWithFile(imagePath); sprite.setTexture(null);");
    EXPECT_EQ(json("sprite.getTexture().getPixelsWide()"), "2");
    eval("sprite.setTexture(imagePath);");
    EXPECT_EQ(json("sprite.getTexture().getPixelsWide()"), "26");
    // The frame is registered under a name before byName looks it up; byFrame starts from the
    // whole picture and then has it replaced by the same frame.
    eval("var frame = qf.SpriteFrame.create(imagePath, {x: 1, y: 2, width: 8, height: 9});"
         "qf.SpriteFrameCache.getInstance().addSpriteFrame(frame, 'hero');"
         "var byName = new qf.Sprite(); byName.initWithSpriteFrameName('hero');"
         "var byFrame = new qf.Sprite(); byFrame.initWithFile(imagePath); byFrame.setSpriteFrame(frame);");
    // The registered frame itself comes back from getSpriteFrame, unlike the fresh object a sprite
    // with a bare texture rectangle gives.
    EXPECT_EQ(json("[byName.getResourceType(), byName.getTextureRect(), byFrame.isFrameDisplayed(frame),"
                   " byName.getSpriteFrame() === frame]"),
              "[1,{\"x\":1,\"y\":2,\"width\":8,\"height\":9},true,true]");
    // Null prints nothing, while the number 5 is turned into the name "5" and looked up. Comparing
    // the whole output proves both at once.
    EXPECT_EQ(printed("byFrame.setSpriteFrame(null); byFrame.setSpriteFrame(5);"),
              "Sprite: no sprite frame is named \"5\"\n");
}

TEST_F(SpriteBindingTest, ASpriteFrameConvertsBetweenPointsAndPixels)
{
    // With a factor of 2 one point is two pixels, so every conversion below shows as a doubling or
    // a halving.
    director->setContentScaleFactor(2.0f);
    // The short form takes points: {1, 2, 10, 20} becomes {2, 4, 20, 40} in pixels.
    eval("var f = qf.SpriteFrame.create(imagePath, {x: 1, y: 2, width: 10, height: 20});");
    EXPECT_EQ(json("[f.getRectInPixels(), f.getOriginalSizeInPixels(), f.getOriginalSize(), f.isRotated(),"
                   " f.hasAnchorPoint()]"),
              "[{\"x\":2,\"y\":4,\"width\":20,\"height\":40},{\"width\":20,\"height\":40},"
              "{\"width\":10,\"height\":20},false,false]");
    // The long form takes pixels instead: the offset {2, 2} reads back as {1, 1} and the size 30
    // by 50 as 15 by 25. The rotated flag does not swap the rectangle's sides.
    eval("var g = qf.SpriteFrame.create(imagePath, {x: 2, y: 4, width: 20, height: 40}, true, {x: 2, y: 2},"
         "  {width: 30, height: 50});");
    EXPECT_EQ(json("[g.getRect(), g.getOffset(), g.getOriginalSize(), g.isRotated()]"),
              "[{\"x\":1,\"y\":2,\"width\":10,\"height\":20},{\"x\":1,\"y\":1},{\"width\":15,\"height\":25},true]");
    // Setting the size in points leaves the pixel size alone: it stays 30 by 50 and does not
    // become 2 by 2.
    eval("g.setOriginalSize({width: 1, height: 1});");
    EXPECT_EQ(json("g.getOriginalSizeInPixels()"), "{\"width\":30,\"height\":50}");
    const std::string short_ = printed("qf.SpriteFrame.create(imagePath, {x: 1});");
    EXPECT_TRUE(contains(short_, "wrong number of arguments: 2\n")) << short_;
    // The clone is a separate object and does not carry the anchor point over.
    eval("var plain = new qf.SpriteFrame(); plain.setAnchorPoint({x: 0.5, y: 0.5}); var copy = plain.clone();");
    EXPECT_EQ(json("[plain.hasAnchorPoint(), plain.getTexture(), copy !== plain, copy.hasAnchorPoint()]"),
              "[true,null,true,false]");
    EXPECT_EQ(json("qf.SpriteFrame.createWithTexture(null, {x: 0, y: 0, width: 1, height: 1}).getTexture()"), "null");
}

TEST_F(SpriteBindingTest, ABatchNodeIsCreatedWithACapacity)
{
    eval("var batch = qf.SpriteBatchNode.create(imagePath);");
    EXPECT_TRUE(eval("batch instanceof qf.SpriteBatchNode && batch !== qf.SpriteBatchNode.create(imagePath)").toBoolean());
    // A file that cannot be loaded gives null, not a node without a texture.
    EXPECT_EQ(json("[qf.SpriteBatchNode.create('missing.png'), batch.getTexture().getPixelsWide()]"), "[null,26]");
    // The capacity must be a number; the string '10' is not converted but refused as an argument
    // error.
    const std::string text = printed("qf.SpriteBatchNode.create(imagePath, '10');");
    EXPECT_TRUE(contains(text, "js_qf_SpriteBatchNode_create : Error processing arguments")) << text;
    const std::string three = printed("batch.initWithTexture(batch.getTexture(), 1, 2);");
    EXPECT_TRUE(contains(three, "wrong number of arguments: 3, was expecting 2")) << three;
    // The child uses the batch's own texture. Once added it refers back to the batch and, being
    // the first, has atlas index 0.
    eval("var sprite = new qf.Sprite(); sprite.initWithTexture(batch.getTexture()); batch.addChild(sprite);");
    EXPECT_TRUE(eval("sprite.getBatchNode() === batch && sprite.getAtlasIndex() === 0").toBoolean());
    // A batch node never initialised has no atlas: the calls that need one are refused or harmless.
    eval("var bare = new qf.SpriteBatchNode();");
    // Both refusals are found in the output of one script, so a refused call does not stop the
    // statements after it.
    const std::string grow = printed("bare.increaseAtlasCapacity(); bare.addChild(new qf.Sprite());"
                                     "bare.highestAtlasIndexInChild(null);");
    EXPECT_TRUE(contains(grow, "js_qf_SpriteBatchNode_increaseAtlasCapacity : Error processing arguments")) << grow;
    EXPECT_TRUE(contains(grow, "js_qf_SpriteBatchNode_highestAtlasIndexInChild : Error processing arguments")) << grow;
}

TEST_F(SpriteBindingTest, TheFrameRegistryIsOneRootedObject)
{
    EXPECT_TRUE(eval("qf.SpriteFrameCache.getInstance() === qf.SpriteFrameCache.getInstance()").toBoolean());
    // The lookup finds a script object only because the line before made script ask for the
    // registry. The single root shows that repeated getInstance calls add no further ones.
    se::Object* script = native_conversion::findMappedObject(SpriteFrameCache::getInstance());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->getRootCount(), 1u);
    EXPECT_EQ(json("qf.SpriteFrameCache.getInstance().getSpriteFrame('nothing')"), "null");
    // No arguments and three arguments are both outside the accepted counts; with several forms to
    // choose from, the message names no expected count.
    for (const char* call : {"qf.SpriteFrameCache.getInstance().addSpriteFrames()",
                             "qf.SpriteFrameCache.getInstance().addSpriteFrames(1, 2, 3)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "wrong number of arguments: ")) << call;
        EXPECT_FALSE(contains(text, "was expecting")) << call;
    }
    EXPECT_EQ(printed("new qf.SpriteFrameCache();"), "");
}

TEST_F(SpriteBindingTest, AProtectedNodeKeepsItsSecondChildList)
{
    // The child is added with order 1 and tag 7. The ordinary child count stays 0, since protected
    // children are kept apart.
    eval("var holder = qf.ProtectedNode.create(); var a = new qf.Node(); holder.addProtectedChild(a, 1, 7);");
    EXPECT_EQ(json("[holder.getChildrenCount(), holder.getProtectedChildByTag(7) === a, holder.getProtectedChildByTag(9)]"),
              "[0,true,null]");
    eval("holder.removeProtectedChildByTag(7);");
    EXPECT_EQ(json("holder.getProtectedChildByTag(7)"), "null");
    // The engine refuses a null child itself, with its own line; nothing reaches the child list.
    EXPECT_EQ(printed("holder.removeProtectedChild(null); holder.reorderProtectedChild(null, 2);"
                      " holder.addProtectedChild(null);"),
              "a null child can't be added\n");
    EXPECT_EQ(json("holder.getProtectedChildByTag(-1)"), "null");
    const std::string text = printed("holder.removeProtectedChildByTag(7, false, 1);");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 3, was expecting 2")) << text;
}

} // namespace
} // namespace qf::test
