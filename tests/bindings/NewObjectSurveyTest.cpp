// Nodes made with `new`: each node class with a script constructor is made with `new` alone, and
// with `new` and the initialisation the reference names, given the same content, added to a scene
// and drawn. The table says what the engine does with each (drawn the same or less, the state read
// after the frames) and is held against the reference's "Made:" line of the class. A node `new`
// leaves unready logs its notice once, at its first draw or draw call; an initialised one never.

#include "bindings/BindingsFixture.h"

#include "renderer/Renderer.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace qf::test {
namespace {

struct NewObjectCase {
    const char* name;       // the script class
    const char* init;       // the initialisation on n after `new`; "" for a class `new` leaves ready
    const char* content;    // what gives n something to draw, after the initialisation
    const char* probe;      // state read after the frames
    bool drawnAlike;        // `new` alone draws the content as the initialised node does
    const char* stateAfterNew;
    const char* stateAfterInit;
};

const char* const kZero = "{\"width\":0,\"height\":0}";

// The script helpers (SetUp): block() a red 64 × 64 layer, sprite() an initialised 8 × 8 sprite,
// texture() its texture, fontItem() a font menu item, sparks() an emitting quad particle system, stencilRect() a square
// draw node; PNG the sprite's image, FONT a TrueType font, TMX a 2 × 2 map of it in DIR, TGA a
// 2 × 2 tile map.
const NewObjectCase kCases[] = {
    {"qf.Node", "", "n.addChild(block())", "n.getContentSize()", true, kZero, kZero},
    {"qf.Scene", "n.init()", "n.addChild(block())", "n.getContentSize()", true, kZero,
     "{\"width\":480,\"height\":320}"},
    {"qf.Layer", "n.init()", "n.addChild(block())", "n.getContentSize()", true, kZero,
     "{\"width\":480,\"height\":320}"},
    {"qf.LayerColor", "n.init()", "n.setContentSize(64, 64); n.setColor(RED3)", "n.getContentSize()", false,
     "{\"width\":64,\"height\":64}", "{\"width\":64,\"height\":64}"},
    {"qf.LayerGradient", "n.initWithColor(RED, RED)", "n.setContentSize(64, 64)", "n.getContentSize()", false,
     "{\"width\":64,\"height\":64}", "{\"width\":64,\"height\":64}"},
    {"qf.LayerMultiplex", "n.initWithArray([qf.Layer.create()])", "n.addChild(block())", "n.getContentSize()", true,
     kZero, "{\"width\":480,\"height\":320}"},
    {"qf.Menu", "n.init()", "n.addChild(block())", "[n.isEnabled(), n.getContentSize()]", true,
     "[false,{\"width\":0,\"height\":0}]", "[true,{\"width\":480,\"height\":320}]"},
    {"qf.MenuItem", "n.initWithCallback(null)", "n.addChild(block())", "n.isEnabled()", true, "false", "true"},
    {"qf.MenuItemLabel", "n.initWithLabel(qf.Label.createWithTTF('Hi', FONT, 24), null)", "", "n.isEnabled()",
     false, "false", "true"},
    {"qf.MenuItemFont", "n.initWithString('Hi', null)", "", "n.isEnabled()", false, "false", "true"},
    {"qf.MenuItemAtlasFont", "n.initWithString('12', PNG, 8, 8, 48, null)", "", "n.isEnabled()", false, "false",
     "true"},
    {"qf.MenuItemSprite", "n.initWithNormalSprite(sprite(), null, null, null)", "", "n.isEnabled()", false, "false",
     "true"},
    {"qf.MenuItemImage", "n.initWithNormalImage(PNG, PNG, PNG, null)", "", "n.isEnabled()", false, "false", "true"},
    {"qf.MenuItemToggle", "n.initWithItem(fontItem())", "", "n.isEnabled()", false, "false", "true"},
    {"qf.DrawNode", "n.init()", "n.drawSolidRect({x: 0, y: 0}, {x: 64, y: 64}, RED)", "n.getLineWidth()", false, "2",
     "2"},
    {"qf.ClippingNode", "", "n.setStencil(stencilRect()); n.addChild(block())", "n.getStencil() !== null", true,
     "true", "true"},
    {"qf.Sprite", "n.initWithFile(PNG, {x: 0, y: 0, width: 8, height: 8})", "", "n.getAnchorPoint()", false,
     "{\"x\":0,\"y\":0}", "{\"x\":0.5,\"y\":0.5}"},
    {"qf.SpriteBatchNode", "n.initWithFile(PNG, 4)", "n.addChild(sprite())", "n.getChildrenCount()", false, "1", "1"},
    {"qf.Label", "", "n.setTTFConfig({fontFilePath: FONT, fontSize: 24}); n.setString('Hi')", "n.getString()", true,
     "\"Hi\"", "\"Hi\""},
    {"qf.LabelTTF", "", "", "n.getRenderLabel() !== null", true, "true", "true"},
    {"qf.TextFieldTTF", "n.initWithPlaceHolder('Hi', FONT, 24)", "", "n.getPlaceHolder()", false, "\"\"", "\"Hi\""},
    {"qf.MotionStreak", "n.initWithFade(1, 1, 8, RED3, PNG)", "", "n.getTexture() !== null", true, "false", "true"},
    {"qf.ParallaxNode", "", "n.addChild(block(), 0, {x: 1, y: 1}, {x: 0, y: 0})", "n.getChildrenCount()", true, "1",
     "1"},
    {"qf._ParticleSystem", "n.initWithTotalParticles(10)", "", "n.getTotalParticles()", true, "0", "10"},
    {"qf.ParticleSystem", "n.initWithDictionary(SPARKS)", "", "n.getTotalParticles()", false, "0", "600"},
    {"qf.ParticleExplosion", "n.init()", "", "n.getTotalParticles()", false, "0", "700"},
    {"qf.ParticleFire", "n.init()", "", "n.getTotalParticles()", false, "0", "250"},
    {"qf.ParticleFireworks", "n.init()", "", "n.getTotalParticles()", false, "0", "1500"},
    {"qf.ParticleFlower", "n.init()", "", "n.getTotalParticles()", false, "0", "250"},
    {"qf.ParticleGalaxy", "n.init()", "", "n.getTotalParticles()", false, "0", "200"},
    {"qf.ParticleMeteor", "n.init()", "", "n.getTotalParticles()", false, "0", "150"},
    {"qf.ParticleRain", "n.init()", "", "n.getTotalParticles()", false, "0", "1000"},
    {"qf.ParticleSmoke", "n.init()", "", "n.getTotalParticles()", false, "0", "200"},
    {"qf.ParticleSnow", "n.init()", "", "n.getTotalParticles()", true, "0", "700"},
    {"qf.ParticleSpiral", "n.init()", "", "n.getTotalParticles()", false, "0", "500"},
    {"qf.ParticleSun", "n.init()", "", "n.getTotalParticles()", false, "0", "350"},
    {"qf.ParticleBatchNode", "n.initWithFile(PNG, 10)", "n.addChild(sparks())", "n.getChildrenCount()", false, "0",
     "1"},
    {"qf.ProtectedNode", "", "n.addChild(block())", "n.getChildrenCount()", true, "1", "1"},
    {"qf.RenderTexture", "n.initWithWidthAndHeight(64, 64, 2)", "", "n.getSprite() !== null", false, "false", "true"},
    {"qf.AtlasNode", "n.initWithTileFile(PNG, 8, 8, 4)", "", "n.getQuadsToDraw()", true, "0", "4"},
    {"qf.TileMapAtlas", "n.initWithTileFile(PNG, TGA, 8, 8)", "", "n.getQuadsToDraw()", false, "0", "4"},
    {"qf.TMXTiledMap", "n.initWithXML(TMX, DIR)", "", "n.getMapSize()", false, kZero, "{\"width\":2,\"height\":2}"},
    {"qf.TMXLayer",
     "var info = qf.TMXMapInfo.createWithXML(TMX, DIR);"
     " n.initWithTilesetInfo(info.getTilesets()[0], info.getLayers()[0], info)",
     "", "n.getLayerSize()", true, kZero, "{\"width\":2,\"height\":2}"},
    {"qf.Scale9SpriteV2", "", "n.setTexture(PNG); n.setContentSize(64, 64)", "n.getContentSize()", true,
     "{\"width\":64,\"height\":64}", "{\"width\":64,\"height\":64}"},
    {"qf.GraphicsNode", "", "n.rect(0, 0, 64, 64); n.fill()", "n.getChildrenCount()", true, "0", "0"},
    {"qf.CameraNode", "", "n.addChild(block())", "n.getChildrenCount()", true, "1", "1"},
    {"qfui.Widget", "n.init()", "n.addChild(block())", "n.getAnchorPoint()", true, "{\"x\":0,\"y\":0}",
     "{\"x\":0.5,\"y\":0.5}"},
    {"qfui.Scale9Sprite", "n.initWithFile(PNG, {x: 0, y: 0, width: 8, height: 8})", "n.setContentSize(64, 64)",
     "n.getContentSize()", false, "{\"width\":64,\"height\":64}", "{\"width\":64,\"height\":64}"},
    {"qfui.EditBox", "n.initWithSizeAndBackgroundSprite({width: 64, height: 32}, qfui.Scale9Sprite.create())", "",
     "n.getContentSize()", true, kZero, "{\"width\":64,\"height\":32}"},
    {"qfui.VideoPlayer", "n.init()", "", "n.getAnchorPoint()", true, "{\"x\":0,\"y\":0}", "{\"x\":0.5,\"y\":0.5}"},
    {"qfui.WebView", "n.init()", "", "n.getAnchorPoint()", true, "{\"x\":0,\"y\":0}", "{\"x\":0.5,\"y\":0.5}"},
    {"sp.Skeleton", "n.initWithJsonFile('none.json', 'none.atlas')", "", "n.getDebugBonesEnabled()", true, "false",
     "false"},
    {"sp.SkeletonAnimation", "n.initWithJsonFile('none.json', 'none.atlas')", "", "n.getDebugBonesEnabled()", true,
     "false", "false"},
};

constexpr int kFrames = 4;

class NewObjectSurveyTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Emitters emit by the frame's time: every frame is 1/60 s, however fast it is drawn.
        director->setFixedDeltaTime(1.0f / 60.0f);
        const std::string png = writePng("block.png", 8, 8);
        // A 2 × 2 tile map: an uncompressed 24-bit TGA whose red channel gives each tile (1).
        const std::string tga = documents.path() + "map.tga";
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
        std::ofstream(tga, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header)
            .write("\0\0\1\0\0\1\0\0\1\0\0\1", 12);
        eval("var PNG = '" + png + "'; var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';"
             "var DIR = '" + documents.path() + "'; var TGA = '" + tga + "';"
             "var TMX = '<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"2\"'"
             " + ' height=\"2\" tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\"'"
             " + ' tileheight=\"8\"><image source=\"block.png\" width=\"8\" height=\"8\"/></tileset><layer name=\"l\"'"
             " + ' width=\"2\" height=\"2\"><data encoding=\"csv\">1,1,1,1</data></layer></map>';"
             "var RED = {r: 255, g: 0, b: 0, a: 255}; var RED3 = {r: 255, g: 0, b: 0};"
             "var SPARKS = {maxParticles: 600, duration: -1, particleLifespan: 1, emitterType: 0,"
             " textureFileName: PNG, startColorRed: 1, startColorAlpha: 1, finishColorAlpha: 1,"
             " startParticleSize: 8, speed: 10};"
             "function block() { return qf.LayerColor.create(RED, 64, 64); }"
             "function texture() { return qf.Director.getInstance().getTextureCache().addImage(PNG); }"
             "function sprite() { var s = new qf.Sprite(); s.initWithFile(PNG, {x: 0, y: 0, width: 8, height: 8});"
             " return s; }"
             "function fontItem() { var f = new qf.MenuItemFont(); f.initWithString('A', null); return f; }"
             "function sparks() { var p = new qf.ParticleSystem(); p.initWithDictionary(SPARKS); return p; }"
             "function stencilRect() { var d = qf.DrawNode.create();"
             " d.drawSolidRect({x: 0, y: 0}, {x: 64, y: 64}, RED); return d; }");
    }

    struct Drawn {
        uint32_t vertices = 0;
        std::string state;
        std::string printed;
    };

    // A fresh scene with only the node the script makes, drawn kFrames times.
    Drawn drawOne(const NewObjectCase& c, bool initialise)
    {
        Drawn drawn;
        drawn.printed = output([&] {
            eval("var scene = qf.Scene.create(); var director = qf.Director.getInstance();"
                 "if (director.getRunningScene()) { director.replaceScene(scene); } else { director.runWithScene(scene); }");
            runFrames(1);
            eval(std::string("var n = new ") + c.name + "(); " + (initialise ? c.init : "") + ";" + c.content
                 + "; scene.addChild(n);");
            runFrames(kFrames);
            drawn.vertices = director->getRenderer()->getDrawnVertices();
            drawn.state = json(c.probe);
        });
        return drawn;
    }

    static int occurrences(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    // The "Made:" line of a class in the reference the build wrote.
    static std::string madeLine(const std::string& title)
    {
        const std::string space = title.substr(0, title.find('.'));
        std::ifstream file(std::string(QF_SCRIPT_API_DIR) + "/" + space + ".md");
        std::stringstream text;
        text << file.rdbuf();
        const std::string all = text.str();
        const size_t section = all.find("\n## " + title + "\n");
        const size_t made = all.find("\nMade: ", section);
        return section == std::string::npos || made == std::string::npos
                   ? ""
                   : all.substr(made + 1, all.find('\n', made + 1) - made - 1);
    }
};

TEST_F(NewObjectSurveyTest, EachNodeClassDrawsAsTheTableAndTheReferenceSay)
{
    const std::regex initName(R"(\bn\.(\w+)\()");
    for (const NewObjectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Drawn bare = drawOne(c, false);
        const Drawn ready = drawOne(c, true);
        EXPECT_EQ(bare.vertices == ready.vertices, c.drawnAlike) << bare.vertices << " / " << ready.vertices;
        EXPECT_LE(bare.vertices, ready.vertices);
        EXPECT_EQ(bare.state, c.stateAfterNew);
        EXPECT_EQ(ready.state, c.stateAfterInit);

        const std::string notice = std::string(c.name) + " made with new is not initialised";
        const std::string made = madeLine(c.name);
        const std::string init = c.init;
        std::smatch match;
        if (std::regex_search(init, match, initName)) {
            EXPECT_EQ(occurrences(bare.printed, notice), 1) << bare.printed;
            EXPECT_TRUE(contains(made, "`new " + std::string(c.name) + "()`")) << made;
            EXPECT_TRUE(contains(made, "`" + match[1].str() + "`")) << made;
            EXPECT_TRUE(contains(made, "logs a line")) << made;
        } else {
            EXPECT_TRUE(contains(made, "`new " + std::string(c.name) + "()`, which gives")) << made;
        }
        if (!*c.init) {
            EXPECT_FALSE(contains(bare.printed, "made with new")) << bare.printed;
        }
        EXPECT_FALSE(contains(ready.printed, "made with new")) << ready.printed;
    }
}

// What does not log: a node from a creation function, a script subclass that initialises in its
// ctor or _ctor, and a second draw of one that already told. A draw call tells at once.
TEST_F(NewObjectSurveyTest, OnlyANodeNeverInitialisedTellsAndOnlyOnce)
{
    eval("var scene = qf.Scene.create(); qf.Director.getInstance().runWithScene(scene);"
         "var Panel = qf.DrawNode.extend({ctor: function () { this._super(); this.init(); }});"
         "var WithHook = qf.LayerColor.extend({_ctor: function () { this.init(); }});"
         "var Bare = qf.DrawNode.extend({ctor: function () { this._super(); }});");
    const std::string quiet = printed(
        "scene.addChild(qf.DrawNode.create()); scene.addChild(new Panel()); scene.addChild(new WithHook());"
        "scene.addChild(qf.ParticleSun.create());");
    EXPECT_EQ(quiet, "");
    const std::string frames = output([&] { runFrames(3); });
    EXPECT_FALSE(contains(frames, "made with new")) << frames;

    // The first draw call tells; the draws after it, and later draw calls, do not.
    const std::string call = printed("var bare = new Bare(); bare.drawDot({x: 1, y: 1}, 2, {r: 0, g: 0, b: 0, a: 255});"
                                     "bare.drawDot({x: 1, y: 1}, 2, {r: 0, g: 0, b: 0, a: 255}); scene.addChild(bare);");
    EXPECT_EQ(occurrences(call, "qf.DrawNode made with new is not initialised"), 1) << call;
    EXPECT_TRUE(contains(call, "call init() after new, or make it with qf.DrawNode.create(...)")) << call;
    const std::string later = output([&] { runFrames(3); });
    EXPECT_FALSE(contains(later, "made with new")) << later;

    // Two such nodes tell once each; an initialisation that fails leaves the notice.
    eval("var a = new qf.Sprite(); var b = new qf.Sprite(); b.initWithFile('missing.png');"
         "scene.addChild(a); scene.addChild(b);");
    const std::string two = output([&] { runFrames(3); });
    EXPECT_EQ(occurrences(two, "qf.Sprite made with new is not initialised"), 2) << two;
}

} // namespace
} // namespace qf::test
