// Atlas nodes and clipping nodes from script: creation and its counts, an atlas node that has no atlas
// yet, the quads to draw, and a clipping node's stencil through its overloads.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using AtlasClippingBindingTest = BindingsTest;

TEST_F(AtlasClippingBindingTest, AnAtlasNodeIsCreatedFromATileFile)
{
    eval("var TILES = '" + writePng("tiles.png", 40, 20) + "';");
    // The capacity argument is required. The refusal is printed and not thrown, since printed
    // fails the test on a script error.
    const std::string three = printed("qf.AtlasNode.create(TILES, 10, 10);");
    EXPECT_TRUE(contains(three, "wrong number of arguments: 3, was expecting 4")) << three;
    eval("var atlas = qf.AtlasNode.create(TILES, 10, 10, 8);");
    // The last argument, 8, is also the first number of quads to draw. A second call with the same
    // file makes another node, and a missing file gives null.
    EXPECT_EQ(json("[atlas instanceof qf.AtlasNode, atlas.getQuadsToDraw(), atlas.getTexture() instanceof qf.Texture2D,"
                   " atlas !== qf.AtlasNode.create(TILES, 10, 10, 8), qf.AtlasNode.create('/no/such.png', 10, 10, 8)]"),
              "[true,8,true,true,null]");
    eval("atlas.setQuadsToDraw(3);");
    EXPECT_EQ(json("atlas.getQuadsToDraw()"), "3");
    // A string is not converted, and 4294967296 is 2 to the power 32, one more than 32 bits can
    // hold. Both calls are refused and the count stays 3.
    const std::string text = printed("atlas.setQuadsToDraw('4'); atlas.setQuadsToDraw(4294967296);");
    EXPECT_TRUE(contains(text, "js_qf_AtlasNode_setQuadsToDraw : Error processing arguments")) << text;
    EXPECT_EQ(json("atlas.getQuadsToDraw()"), "3");
    eval("var plain = new qf.AtlasNode(); var texture = atlas.getTexture();");
    // A failed init with a null texture does not spoil the node: the same node then takes a real
    // one.
    EXPECT_EQ(json("[plain.initWithTexture(null, 10, 10, 1), plain.initWithTexture(texture, 10, 10, 2),"
                   " plain.getTexture() === texture]"),
              "[false,true,true]");
}

// A node made by `new` has no atlas: its texture can be neither read nor replaced.
TEST_F(AtlasClippingBindingTest, AnAtlasNodeWithoutAtlasRefusesItsTexture)
{
    eval("var bare = new qf.AtlasNode(); var holder = new qf.Sprite(); holder.initWithFile('"
         + writePng("one.png", 4, 4) + "');");
    for (const std::string call : {"bare.getTexture()", "bare.setTexture(holder.getTexture())"}) {
        std::string answer;
        // The call runs inside the capture so that one run gives both its result and its log line.
        const std::string text = output([&] { answer = json(call); });
        EXPECT_EQ(answer, "undefined") << call;
        // The setter's text also contains getTexture in its argument, so the choice is made by
        // looking for set.
        const std::string name = call.find("set") != std::string::npos ? "setTexture" : "getTexture";
        EXPECT_TRUE(contains(text, "js_qf_AtlasNode_" + name + " : Error processing arguments")) << text;
    }
    EXPECT_EQ(json("[bare.getQuadsToDraw(), bare.getBlendFunc() instanceof Object]"), "[0,true]");
    // Null is accepted silently as an atlas, and updating without one prints nothing; a plain
    // object is refused below.
    EXPECT_EQ(printed("bare.setTextureAtlas(null); bare.updateAtlasValues();"), "");
    EXPECT_TRUE(contains(printed("bare.setTextureAtlas({});"), "js_qf_AtlasNode_setTextureAtlas : Error processing"));
}

TEST_F(AtlasClippingBindingTest, AClippingNodeKeepsTheStencilScriptGaveIt)
{
    eval("var stencil = new qf.Node(); var clip = qf.ClippingNode.create(stencil);");
    EXPECT_EQ(json("[clip instanceof qf.ClippingNode, clip.getStencil() === stencil, clip.hasContent()]"),
              "[true,true,false]");
    // The number 1 is taken as true here, and the added child is what turns hasContent to true.
    eval("clip.addChild(new qf.Node()); clip.setAlphaThreshold(0.5); clip.setInverted(1);");
    EXPECT_EQ(json("[clip.hasContent(), clip.getAlphaThreshold(), clip.isInverted()]"), "[true,0.5,true]");
    // Undefined clears the stencil just as null would, and script reads it back as null.
    eval("clip.setStencil(undefined);");
    EXPECT_EQ(json("clip.getStencil()"), "null");
    EXPECT_EQ(json("[new qf.ClippingNode().init(), new qf.ClippingNode().init(null), qf.ClippingNode.create().getStencil()]"),
              "[true,true,null]");
    // The line break in the expected text shows that the message ends after the count, without
    // naming an expected number.
    const std::string number = printed("new qf.ClippingNode().init(5);");
    EXPECT_TRUE(contains(number, "wrong number of arguments: 1\n")) << number;
    const std::string text = printed("qf.ClippingNode.create('stencil');");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 1\n")) << text;
    // For create, a second message about the failed call is printed besides the argument count.
    EXPECT_TRUE(contains(text, "Failed to invoke js_qf_ClippingNode_create")) << text;
}

} // namespace
} // namespace qf::test
