// Every visit into a render texture is drawn, as the node was at that visit: a brush stamped 1, 5,
// 100 and 10,000 times between one begin and end, its look changed between stamps (colour, text,
// texture rectangle, cleared and drawn again, an inner render texture cleared anew), on the screen,
// under a camera and inside another render texture, for every node kind a game stamps with. Each
// stamp's square of the texture must hold the pixels of the same look drawn alone into a texture of
// its own.

#include "ui/UiFixture.h"

#include "core/math/Colors.h"
#include "renderer/Image.h"
#include "scene/draw/RenderTexture.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// The stamps' squares, their margin, and the camera's shift.
constexpr int kCell = 16;

// The game's side: resources, then for each kind how to make the brush and how to give it its look
// number v (0, 1 or 2; none for kinds whose look is not changed), then the stamping itself.
const char* const kScript = R"JS(
var CELL = 16, MARGIN = 3, SHIFT = {x: 2, y: 1};
var TARGET = CELL;  // the side of the texture stamped into, for the GL node's draw
var LOOKS = [{r: 255, g: 64, b: 64}, {r: 64, g: 255, b: 64}, {r: 64, g: 64, b: 255}];
var QUARTERS = [{x: 0, y: 0, width: 4, height: 4}, {x: 4, y: 0, width: 4, height: 4},
                {x: 0, y: 4, width: 4, height: 4}];
function rgba(v) { return {r: LOOKS[v].r, g: LOOKS[v].g, b: LOOKS[v].b, a: 255}; }
function floats(v) { return {r: LOOKS[v].r / 255, g: LOOKS[v].g / 255, b: LOOKS[v].b / 255, a: 1}; }
var camera = new qf.CameraNode(); scene.addChild(camera); camera.setTransform(1, 0, 0, 1, SHIFT.x, SHIFT.y);
var factory = dragonBones.QFFactory.getFactory();
factory.parseDragonBonesData(DB_SKELETON); factory.parseTextureAtlasData(DB_ATLAS, DIR + 'white.png');
var keep = [];  // what the stamps are made of, alive for the test
function letGo() {
  keep.forEach(function (kept) { if (kept instanceof qf.Node) kept.removeFromParent(); });
  keep = [];
}
function corner(node) { node.setAnchorPoint({x: 0, y: 0}); return node; }
function sprite(source, rect) {
  var made = new qf.Sprite();
  if (typeof source === 'string') made.initWithFile(source, rect); else made.initWithTexture(source, rect);
  return corner(made);
}
function quartersSprite() { return sprite(DIR + 'quarters.png', QUARTERS[0]); }
function ttf(text, extra) {
  var label = corner(qf.Label.createWithTTF({fontFilePath: FONT, fontSize: 9}, text)); extra && extra(label);
  return label;
}
function bitmapFont(extra) {
  var frame = qf.SpriteFrame.create(DIR + 'quarters.png', {x: 0, y: 0, width: 8, height: 8}); keep.push(frame);
  var label = corner(qf.Label.createWithBMFont(BITMAP_FONT, 'A', frame)); extra && extra(label);
  return label;
}
function particles(total) {
  var system = qf.ParticleSystem.createWithTotalParticles(total);
  system.setTexture(qf.Director.getInstance().getTextureCache().addImage(DIR + 'white.png'));
  system.setDuration(-1); system.setLife(100); system.setLifeVar(0); system.setEmissionRate(1000);
  system.setStartSize(6); system.setStartSizeVar(0); system.setEndSize(-1);
  system.setStartColor({r: 255, g: 255, b: 255, a: 255}); system.setEndColor({r: 255, g: 255, b: 255, a: 255});
  system.setStartColorVar({r: 0, g: 0, b: 0, a: 0}); system.setEndColorVar({r: 0, g: 0, b: 0, a: 0});
  system.setSpeed(0); system.setSpeedVar(0); system.setGravity({x: 0, y: 0}); system.setAngleVar(0);
  system.setPosVar({x: 0, y: 0}); system.setPositionType(2);
  return system;
}
// A node that needs time to show something (a particle system's emission, a streak's points) runs in
// the scene for a step.
function stepped(node) {
  if (!node.getParent()) scene.addChild(node);
  qf.Director.getInstance().getScheduler().update(0.05);
  return node;
}
function emitted(system, at) { system.setPosition(at.x, at.y); return system; }
var kinds = {
  'sprite': {make: quartersSprite, look: function (node, v) {
    node.setTextureRect(QUARTERS[v]); node.setColor(LOOKS[v]); }},
  'sprite batch': {make: function () {
      var batch = qf.SpriteBatchNode.create(DIR + 'quarters.png');
      batch.addChild(sprite(batch.getTexture(), QUARTERS[0]), 0, 1);
      return batch; },
    look: function (node, v) { var s = node.getChildByTag(1); s.setTextureRect(QUARTERS[v]); s.setColor(LOOKS[v]); }},
  'TrueType label': {make: function () { return ttf('A'); },
    look: function (node, v) { node.setString('ABC'[v]); node.setTextColor(rgba(v)); }},
  'TrueType label with outline': {make: function () {
      return ttf('A', function (l) { l.enableOutline({r: 255, g: 255, b: 0, a: 255}, 1); }); },
    look: function (node, v) { node.setString('ABC'[v]); }},
  'TrueType label with shadow': {make: function () {
      return ttf('A', function (l) { l.enableShadow({r: 0, g: 128, b: 255, a: 255}, {width: 1, height: -1}, 0); }); },
    look: function (node, v) { node.setString('ABC'[v]); }},
  'bitmap font label': {make: function () { return bitmapFont(); },
    look: function (node, v) { node.setString(['A', 'B', 'AB'][v]); node.setColor(LOOKS[v]); }},
  'bitmap font label with shadow': {make: function () {
      return bitmapFont(function (l) { l.enableShadow({r: 0, g: 0, b: 255, a: 255}, {width: 1, height: -1}, 0); }); },
    look: function (node, v) { node.setString(['A', 'B', 'AB'][v]); }},
  'character map label': {make: function () {
      return corner(qf.Label.createWithCharMap(DIR + 'digits.png', 4, 4, 48)); },
    look: function (node, v) { node.setString(['0', '1', '12'][v]); }},
  'system font label': {make: function () { return corner(qf.Label.createWithSystemFont('A', 'DejaVu Sans', 9)); },
    look: function (node, v) { node.setString('ABC'[v]); }},
  'tile map atlas': {make: function () { return qf.TileMapAtlas.create(DIR + 'quarters.png', DIR + 'map.tga', 4, 4); },
    look: function (node, v) { node.setTile({r: v + 1, g: 0, b: 0}, {x: 1, y: 0}); }},
  'particle system': {make: function () { return stepped(emitted(particles(1), {x: 0, y: 0})); }},
  'particle batch': {make: function () {
      var batch = qf.ParticleBatchNode.create(DIR + 'white.png');
      batch.addChild(emitted(particles(1), {x: 3, y: 3}), 0, 1);
      batch.addChild(emitted(particles(1), {x: 7, y: 7}), 0, 2);
      return stepped(batch); },
    look: function (node, v) { node.getChildByTag(2).setPosition(7 - 2 * v, 7); stepped(node); }},
  'draw node': {make: function () { return qf.DrawNode.create(); },
    look: function (node, v) {
      node.clear(); node.drawSolidRect({x: 0, y: 0}, {x: 4 + 2 * v, y: 8}, floats(v)); }},
  'nine-slice sprite': {make: function () {
      var s = corner(qfui.Scale9Sprite.create(DIR + 'quarters.png')); s.setCapInsets({x: 2, y: 2, width: 4, height: 4});
      return s; },
    look: function (node, v) { node.setContentSize({width: 6 + 2 * v, height: 10}); node.setColor(LOOKS[v]); }},
  'editor nine-slice sprite': {make: function () {
      var s = corner(new qf.Scale9SpriteV2()); s.initWithTexture(DIR + 'quarters.png'); s.setRenderingType(1);
      s.setInsetLeft(2); s.setInsetRight(2); s.setInsetTop(2); s.setInsetBottom(2);
      return s; },
    look: function (node, v) { node.setContentSize({width: 6 + 2 * v, height: 10}); node.setColor(LOOKS[v]); }},
  'graphics node': {make: function () { return new qf.GraphicsNode(); },
    look: function (node, v) {
      node.clear(false); node.setFillColor(rgba(v));
      node.fillRect(0, 0, 4 + 2 * v, 8); }},
  'motion streak': {make: function () {
      // Its points are where it was: a node holding it moves it.
      var streak = qf.MotionStreak.create(100, 1, 4, {r: 255, g: 255, b: 255}, DIR + 'white.png');
      var holder = new qf.Node(); holder.addChild(streak);
      streak.setPosition(2, 0); stepped(holder); streak.setPosition(2, 9); return stepped(holder); }},
  'tile map layer': {make: function () {
      var map = qf.TMXTiledMap.createWithXML(TMX, DIR); keep.push(map);
      var layer = map.getLayer('ground'); layer.removeFromParent(); return layer; },
    look: function (node, v) { node.setTileGID(v + 1, {x: 0, y: 0}); }},
  'clipping node': {make: function () {
      var stencil = qf.DrawNode.create(); stencil.drawSolidRect({x: 0, y: 0}, {x: 6, y: 6}, {r: 1, g: 1, b: 1, a: 1});
      var clip = qf.ClippingNode.create(stencil);
      clip.addChild(sprite(DIR + 'quarters.png', {x: 0, y: 0, width: 8, height: 8}), 0, 1);
      return clip; },
    look: function (node, v) { node.setInverted(v === 1); node.getChildByTag(1).setColor(LOOKS[v]); }},
  'layer colour': {make: function () { return qf.LayerColor.create({r: 255, g: 255, b: 255, a: 255}, 8, 8); },
    look: function (node, v) { node.setColor(LOOKS[v]); node.changeWidth(4 + 2 * v); }},
  'Spine skeleton': {make: function () {
      return sp.SkeletonAnimation.createWithJsonFile(DIR + 'spine.json', DIR + 'spine.atlas'); },
    look: function (node, v) { node.setColor(LOOKS[v]); }},
  'DragonBones armature': {make: function () { return factory.buildArmatureDisplay('brush'); },
    look: function (node, v) { node.setColor(LOOKS[v]); }},
  'GL node': {make: function () {
      // A square in the target's pixels where the projection and the model-view put the node's origin.
      var Square = qf.GLNode.extend({draw: function () {
        var p = qf.Director.getInstance().getMatrix(1), m = qf.Director.getInstance().getMatrix(0);
        var x = p[0] * m[12] + p[4] * m[13] + p[12], y = p[1] * m[12] + p[5] * m[13] + p[13];
        var w = p[3] * m[12] + p[7] * m[13] + p[15];
        var left = Math.round((x / w + 1) / 2 * TARGET), bottom = Math.round((y / w + 1) / 2 * TARGET);
        gl.enable(0x0C11); gl.scissor(left, bottom, 5, 7); gl.clearColor(1, 0.5, 0, 1); gl.clear(0x4000);
        gl.disable(0x0C11);
      }});
      return new Square(); }},
  'render texture sprite': {make: function () {
      var inner = qf.RenderTexture.create(6, 6); keep.push(inner); inner.clear(1, 1, 1, 1);
      var shown = corner(inner.getSprite()); shown.inner = inner;
      return shown; },
    look: function (node, v) { var c = floats(v); node.inner.clear(c.r, c.g, c.b, 1); }},
};
// The look of stamp i of count: three runs, so that every count above 2 changes the look in the
// middle of its stamps.
function lookOf(i, count) { return Math.floor(i * 3 / count); }
// Visits the brush (through a camera target holding it, under the camera) at each of count squares
// of a new render texture between one begin and end; in 'nested' inside another texture's begin and end.
function stamp(name, count, context) {
  var kind = kinds[name], brush = kind.make(); keep.push(brush);
  var visited = brush;
  if (context === 'camera') {
    // In the running scene, so that what needs time gets it.
    if (brush.getParent()) brush.removeFromParent(false);
    visited = new qf.Node(); scene.addChild(visited); visited.addChild(brush); camera.addTarget(visited);
    keep.push(visited);
  }
  var perRow = Math.ceil(Math.sqrt(count));
  TARGET = perRow * CELL;
  var texture = qf.RenderTexture.create(TARGET, TARGET, 2, qf.RenderTexture.DEPTH24_STENCIL8);
  var outer = context === 'nested' ? qf.RenderTexture.create(8, 8) : null;
  if (outer) { keep.push(outer); outer.begin(); }
  texture.beginWithClear(0, 0, 0, 0);
  var look = -1;
  for (var i = 0; i < count; ++i) {
    if (kind.look && lookOf(i, count) !== look) { look = lookOf(i, count); kind.look(brush, look); }
    brush.setPosition((i % perRow) * CELL + MARGIN, Math.floor(i / perRow) * CELL + MARGIN);
    visited.visit();
  }
  texture.end();
  if (outer) outer.end();
  keep.push(texture);
  return texture;
}
// The brush with look v alone in a texture of one square, where the stamps' context puts it.
function alone(name, v, context) {
  var kind = kinds[name], brush = kind.make(); keep.push(brush);
  if (kind.look) kind.look(brush, v);
  var shift = context === 'camera' ? SHIFT : {x: 0, y: 0};
  brush.setPosition(MARGIN + shift.x, MARGIN + shift.y);
  TARGET = CELL;
  var texture = qf.RenderTexture.create(CELL, CELL, 2, qf.RenderTexture.DEPTH24_STENCIL8);
  texture.beginWithClear(0, 0, 0, 0); brush.visit(); texture.end();
  keep.push(texture);
  return texture;
}
)JS";

// 8 × 8 texels: four quarters of colour (red, green, blue, yellow from the top left).
std::vector<uint8_t> quarterPixels()
{
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Integer division splits the picture at 4 both ways, so the quarter's number is its
            // row times 2 plus its column: texel (5, 2) gives 0 * 2 + 1, green, and texel (1, 6)
            // gives 1 * 2 + 0, blue.
            const uint8_t* colour = colours[(y / 4) * 2 + x / 4];
            pixels.insert(pixels.end(), colour, colour + 4);
        }
    }
    return pixels;
}

// The parameter is a key of the script's `kinds`, so each kind of brush runs as a test of its own
// with fresh files and a fresh script. The set-up writes the pictures and data the brushes are
// made of, the static helpers build those data as text or pixels, and the test reads textures back
// through pixelsOf() and compares them square by square.
class RenderTextureStampsTest : public UiScriptTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // The base set-up comes first: kScript already uses `scene` and the engine's classes at
        // its top level, and nothing here creates them.
        UiScriptTest::SetUp();
        // Shared by the particles, the motion streak, the Spine skeleton and the DragonBones
        // armature. Its 8 × 8 size is repeated in both atlases below, so a change here has to be
        // made there too. Being white, it lets a node's colour show unaltered.
        writePng("white.png", 8, 8, 0xffffffff);
        writeImage("quarters.png", 8, 8, quarterPixels());
        // Three characters of 4 × 4 from '0': the first three quarters of quarters.png as a row.
        writeImage("digits.png", 12, 4, digitsPixels());
        writeText("map.tga", tgaOfTwoCells());
        // The page name is the file written above, and the region "white" covers all of it. The
        // attachment in spine.json finds its picture by that region name, so the two must stay the
        // same.
        writeText("spine.atlas", "\nwhite.png\nsize: 8,8\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                                 "white\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n"
                                 "  index: -1\n");
        // A Spine region is placed by its centre, so an 8 × 8 square at (4, 4) spans 0 to 8 from
        // the skeleton's origin, just as the sprites anchored at their corner do. Put 3 into a 16
        // pixel square it ends at 11, and at 13 with the camera's shift of 2, so it stays clear of
        // the neighbouring stamps.
        writeText("spine.json", R"({"skeleton":{"spine":"3.5.51","width":8,"height":8},"bones":[{"name":"root"}],
"slots":[{"name":"square","bone":"root","attachment":"white"}],
"skins":{"default":{"square":{"white":{"x":4,"y":4,"width":8,"height":8}}}},"animations":{}})");
        // These globals have to exist before kScript is evaluated, because its top level already
        // parses DB_SKELETON and DB_ATLAS. Each text is pasted between single quotes, so the
        // helpers' texts must hold no single quote, backslash or line break; that is why they use
        // double quotes and join their pieces into one line.
        eval("var DIR = '" + documents.path() + "'; var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';"
             "var BITMAP_FONT = '" + bitmapFontJson() + "'; var TMX = '" + tileMap() + "';"
             "var DB_ATLAS = '" + dragonBonesAtlas() + "'; var DB_SKELETON = '" + dragonBonesSkeleton() + "';");
        eval(kScript);
    }

    void TearDown() override
    {
        // letGo() goes first, as it takes the kept nodes out of the scene and empties `keep`; then
        // the script's other globals let go of the brushes' makers, the camera and the factory.
        // All of it runs while the script can still be evaluated, before the base class tears
        // down.
        eval("letGo(); kinds = undefined; camera.removeFromParent(); camera = undefined;"
             "factory.clear(); factory = undefined;");
        UiScriptTest::TearDown();
    }

    void writeText(const std::string& name, const std::string& text)
    {
        // Binary mode and writing a std::string by its length keep the zero bytes of the TGA as
        // they are. The stream is a temporary, so the file is closed and complete when the
        // statement ends and can be read straight after.
        std::ofstream(documents.path() + name, std::ios::binary) << text;
    }

    // The pixels are four bytes each, row after row, so the vector must hold width * height * 4 of
    // them: 256 for quarters.png, 192 for digits.png.
    void writeImage(const std::string& name, int width, int height, const std::vector<uint8_t>& pixels)
    {
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false);
        // An expectation and not an assertion: a failed save is recorded, but the function goes on
        // to release the image.
        EXPECT_TRUE(image->saveToFile(documents.path() + name, false));
        image->release();
    }

    static std::vector<uint8_t> digitsPixels()
    {
        const std::vector<uint8_t> quarters = quarterPixels();
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 12; ++x) {
                // Red, green, blue squares: the quarters at (0, 0), (4, 0) and (0, 4).
                const int sourceX = x < 8 ? x : x - 8;
                // The first eight columns copy the top half of the quarters, the last four jump to
                // the lower left quarter. Column 9 of row 2 reads texel (1, 6), which is blue; its
                // bytes start at (6 * 8 + 1) * 4 = 196.
                const int sourceY = x < 8 ? y : y + 4;
                const uint8_t* texel = &quarters[(static_cast<size_t>(sourceY) * 8 + sourceX) * 4];
                pixels.insert(pixels.end(), texel, texel + 4);
            }
        }
        return pixels;
    }

    // Two cells of the map: the tile at (1, 0) is the one the look changes.
    static std::string tgaOfTwoCells()
    {
        // The fixed TGA header is 18 bytes, and the fields left at zero mean no identification
        // text, no colour map and an origin at zero.
        std::string bytes(18, '\0');
        // Type 2 is an uncompressed true-colour picture, so the pixels follow the header as plain
        // bytes.
        bytes[2] = 2;
        // Width 2, height 1 and 24 bits a pixel. Width and height are 16-bit fields with the low
        // byte first, so the high bytes at 13 and 15 stay zero.
        bytes[12] = 2;
        bytes[14] = 1;
        bytes[16] = 24;
        // TGA stores a pixel as blue, green, red, so the tile number goes last to land in red, the
        // channel the script's setTile() changes as well. The cells start as 3 and 1; the looks
        // then set the second to 1, 2 and 3 while the first stays, which gives a file of 18 + 6 =
        // 24 bytes.
        for (int tile : {3, 1}) {
            bytes += '\0';
            bytes += '\0';
            bytes += static_cast<char>(tile);
        }
        return bytes;
    }

    // 'A' and 'B': the red and green quarters of quarters.png.
    static std::string bitmapFontJson()
    {
        // The keys are character codes, 65 for 'A' and 66 for 'B', the only characters the bitmap
        // font looks write ('A', 'B' and 'AB'). A look with another character needs an entry here.
        return R"({"fontSize": 4, "commonHeight": 4, "atlasName": "quarters.png", "fontDefDictionary": {)"
               R"("65": {"rect": {"x": 0, "y": 0, "w": 4, "h": 4}, "a": 0, "b": 0, "c": 5},)"
               R"("66": {"rect": {"x": 4, "y": 0, "w": 4, "h": 4}, "a": 0, "b": 0, "c": 5}}, "kerningDict": {}})";
    }

    // One 8 × 8 tile layer of one cell over a tileset of the quarters (four 4 × 4 tiles scaled up).
    static std::string tileMap()
    {
        // The tileset cuts quarters.png into two columns of 4 × 4 tiles numbered from 1, so the
        // look's setTileGID(v + 1) picks tiles 1 to 3 of the 4 there are. The picture's name is
        // relative; the script hands DIR to createWithXML() along with this text.
        return R"(<?xml version="1.0" encoding="UTF-8"?><map version="1.0" orientation="orthogonal" )"
               R"(renderorder="right-down" width="1" height="1" tilewidth="4" tileheight="4">)"
               R"(<tileset firstgid="1" name="q" tilewidth="4" tileheight="4" tilecount="4" columns="2">)"
               R"(<image source="quarters.png" width="8" height="8"/></tileset>)"
               R"(<layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer></map>)";
    }

    // The atlas and the skeleton share the name "B", by which the factory pairs them, and the
    // sub-texture "white" is the picture the skeleton's display asks for by name.
    static std::string dragonBonesAtlas()
    {
        return R"({"name":"B","imagePath":"white.png",)"
               R"("SubTexture":[{"name":"white","x":0,"y":0,"width":8,"height":8}]})";
    }

    static std::string dragonBonesSkeleton()
    {
        // DragonBones data count y downwards, so the centre at (4, -4) lies above the origin and
        // the 8 × 8 picture covers 0 to 8 both ways, like the Spine square. The one animation has
        // no timelines, so the armature looks the same however much time passes between stamps.
        return R"({"name":"B","version":"4.5","frameRate":10,"armature":[{"name":"brush","type":"Armature",)"
               R"("bone":[{"name":"root"}],"slot":[{"name":"square","parent":"root"}],)"
               R"("skin":[{"name":"","slot":[{"name":"square",)"
               R"("display":[{"name":"white","transform":{"x":4,"y":-4}}]}]}],)"
               R"("animation":[{"name":"still","duration":1,"playTimes":0}]}]})";
    }

    // The texture's pixels, rows from the bottom.
    static std::vector<uint8_t> pixelsOf(const std::string& script)
    {
        // The value is held in a local until the end, so that the script object, and the native
        // texture behind it, is referenced while its pixels are read.
        se::Value value = eval(script);
        std::vector<uint8_t> pixels;
        if (!value.isObject()) {
            ADD_FAILURE() << script << " gave no render texture";
            return pixels;
        }
        // The cast is unchecked: the script passed in has to evaluate to a render texture, as
        // alone() and stamp() do. A missing native object is caught by the null test that follows.
        auto* texture = static_cast<RenderTexture*>(value.toObject()->getPrivateData());
        Image* image = texture ? texture->newImage(false) : nullptr;
        if (!image || !image->getData()) {
            ADD_FAILURE() << script << ": nothing read back";
        } else {
            // The bytes belong to the image, so they are copied out before it is released. On a
            // failure the vector stays empty, which the callers notice through anyInk() or the
            // check of the size.
            pixels.assign(image->getData(), image->getData() + image->getDataLen());
        }
        // Outside the branches above, so that an image that came back without data is released
        // too.
        if (image) {
            image->release();
        }
        return pixels;
    }

    // Whether the square of stamp `stamp` of the texture holds the alone picture's pixels; the first
    // difference otherwise.
    static std::string squareDifference(const std::vector<uint8_t>& stamps, int perRow, int stamp,
                                        const std::vector<uint8_t>& alone)
    {
        // This mirrors how the script's stamp() lays out its squares, from the left and from the
        // bottom. With 3 squares a row, stamp 4 has a width of 48, left 16 and bottom 16, so its
        // pixel (2, 3) is pixel (16 + 3) * 48 + 16 + 2 = 930 of the texture.
        const int width = perRow * kCell;
        const int left = (stamp % perRow) * kCell;
        const int bottom = (stamp / perRow) * kCell;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const uint8_t* drawn = &stamps[(static_cast<size_t>(bottom + y) * width + left + x) * 4];
                const uint8_t* expected = &alone[(static_cast<size_t>(y) * kCell + x) * 4];
                for (int channel = 0; channel < 4; ++channel) {
                    // The bytes are promoted to int before the subtraction, so 1 against 3 gives
                    // -2 and does not wrap. A difference of 2 is let through, 3 is not. The whole
                    // square is compared, margin included, so paint that spilled over from a
                    // neighbouring stamp counts as a difference too.
                    if (std::abs(drawn[channel] - expected[channel]) > 2) {
                        return "stamp " + std::to_string(stamp) + " at (" + std::to_string(x) + ", " +
                               std::to_string(y) + "): " + rgba(drawn) + " where it is " + rgba(expected) + " alone";
                    }
                }
            }
        }
        return "";
    }

    static std::string rgba(const uint8_t* pixel)
    {
        return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) +
               ", " + std::to_string(pixel[3]) + ")";
    }

    static bool anyInk(const std::vector<uint8_t>& pixels)
    {
        // Alpha is every fourth byte from index 3. The script clears its textures to alpha 0, so a
        // non-zero one means something was drawn. An empty vector, as a failed read gives, counts
        // as no ink.
        for (size_t i = 3; i < pixels.size(); i += 4) {
            if (pixels[i] != 0) {
                return true;
            }
        }
        return false;
    }
};

TEST_P(RenderTextureStampsTest, EveryStampIsDrawnAsTheBrushWasThen)
{
    const std::string kind = GetParam();
    // Kinds without a `look` function (the particle system, the motion streak and the GL node) are
    // compared with a single picture. The kind's name is pasted into single-quoted script text
    // here and below, so it must hold no single quote.
    const bool changesLook = json("!!kinds['" + kind + "'].look") == "true";
    // The script gives special treatment to "camera" and "nested" only; "screen" is the plain
    // case. alone() shifts its brush for the camera but ignores the nesting, so stamps made inside
    // another texture's begin and end must match the same pictures as those made without one.
    for (const char* context : {"screen", "camera", "nested"}) {
        std::vector<std::vector<uint8_t>> alone;
        for (int look = 0; look < (changesLook ? 3 : 1); ++look) {
            alone.push_back(pixelsOf("alone('" + kind + "', " + std::to_string(look) + ", '" + context + "')"));
            // Stops the test for this kind: against an empty picture, stamps that were never drawn
            // would pass. It also guarantees that squareDifference() has pixels to index.
            ASSERT_TRUE(anyInk(alone.back())) << kind << " draws nothing alone";
        }
        if (changesLook) {
            // If two looks gave the same pixels, a stamp wrongly drawn with a later look would
            // still match and go unnoticed.
            EXPECT_NE(alone[0], alone[1]) << kind << ": the looks must differ for the test to tell them apart";
        }
        // Every draw of a clipping node clears its stencil bit over the whole texture: 10,000 of them
        // over the 1,600 pixels square that many stamps take keep the software rasteriser for minutes.
        const int most = kind == "clipping node" ? 1000 : 10000;
        for (const int count : {1, 5, 100, most}) {
            SCOPED_TRACE(kind + ", " + std::to_string(count) + " stamps, " + context);
            const std::vector<uint8_t> stamps =
                pixelsOf("stamp('" + kind + "', " + std::to_string(count) + ", '" + context + "')");
            int perRow = 1;
            // The smallest square grid that holds the stamps, worked out in integers to agree with
            // the script's Math.ceil(Math.sqrt(count)): 5 stamps take 3 a row, 100 take 10, 1,000
            // take 32 and 10,000 take 100.
            while (perRow * perRow < count) {
                ++perRow;
            }
            // Must hold before any square is indexed, since squareDifference() checks no bounds.
            // For 5 stamps it is 48 * 48 * 4 = 9,216 bytes.
            ASSERT_EQ(stamps.size(), static_cast<size_t>(perRow * kCell) * (perRow * kCell) * 4);
            int wrong = 0;
            std::string first;
            for (int stamp = 0; stamp < count; ++stamp) {
                // The same sum as lookOf() in the script, and the two must change together. Of 5
                // stamps the looks are 0, 0, 1, 1, 2; of 100 they change at stamps 34 and 67. The
                // last stamp gives 2 at most, so the index stays inside `alone`.
                const int look = changesLook ? stamp * 3 / count : 0;
                const std::string difference = squareDifference(stamps, perRow, stamp, alone[look]);
                // The count rises only for a square that differs, and the old count is what is
                // tested, so just the first difference is kept for the message while the rest are
                // merely counted.
                if (!difference.empty() && wrong++ == 0) {
                    first = difference;
                }
            }
            EXPECT_EQ(wrong, 0) << wrong << " of " << count << " stamps differ; first: " << first;
            // Frees the brushes, holders and textures of this count before the next, larger one;
            // 10,000 stamps alone take a texture of 1,600 × 1,600. The pictures in `alone` are
            // copies on this side and outlast it. A count that ends in a failed assertion skips
            // this, and TearDown() calls letGo() again.
            eval("letGo();");
            runFrames(1);
        }
    }
}

// The names must match the keys of `kinds` in the script letter for letter, and a kind added there
// is tested only once it is listed here too.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderTextureStampsTest,
    ::testing::Values("sprite", "sprite batch", "TrueType label", "TrueType label with outline",
                      "TrueType label with shadow", "bitmap font label", "bitmap font label with shadow",
                      "character map label", "system font label", "tile map atlas", "particle system",
                      "particle batch", "draw node", "nine-slice sprite", "editor nine-slice sprite", "graphics node",
                      "motion streak", "tile map layer", "clipping node", "layer colour", "Spine skeleton",
                      "DragonBones armature", "GL node", "render texture sprite"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test's name, so spaces and
        // hyphens are dropped: "nine-slice sprite" becomes "nineslicesprite". The shortened names
        // have to stay different from one another.
        std::string name;
        for (const char* c = info.param; *c; ++c) {
            // The cast keeps a negative char away from std::isalnum(), whose behaviour is
            // undefined for it.
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            }
        }
        return name;
    });

} // namespace
} // namespace qf::test
