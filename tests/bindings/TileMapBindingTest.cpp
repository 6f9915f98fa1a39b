// TMX tile maps from script: a small generated map's layers, tiles, properties and objects, the map
// description and its records, the layer's tile array, and cells or out-parameters a script must not
// reach past.

#include "bindings/BindingsFixture.h"

#include "scripting/script-engine/Object.h"

#include <cstdio>
#include <string>

namespace qf::test {
namespace {

// A 3 × 2 orthogonal map of 8-pixel tiles over a two-tile image: map, layer, group, object and tile
// properties, a rectangle object and a tile object.
const char* const kMapText = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="orthogonal" width="3" height="2" tilewidth="8" tileheight="8">
 <properties><property name="title" value="meadow"/></properties>
 <tileset firstgid="1" name="tiles" tilewidth="8" tileheight="8">
  <image source="tiles.png" width="16" height="8"/>
  <tile id="1"><properties><property name="solid" value="yes"/></properties></tile>
 </tileset>
 <layer name="ground" width="3" height="2">
  <properties><property name="depth" value="deep"/></properties>
  <data encoding="csv">1,2,0,2,1,1</data>
 </layer>
 <objectgroup name="things">
  <properties><property name="kind" value="spawns"/></properties>
  <object id="1" name="start" x="8" y="4" width="8" height="8">
   <properties><property name="hp" value="three"/></properties>
  </object>
  <object id="2" name="coin" gid="2" x="16" y="8" width="8" height="8"/>
 </objectgroup>
</map>)";

// Gives each test a fresh map built from kMapText, with the script globals map and layer ready to
// use, so a test may change tiles or release the grid without affecting the next one.
class TileMapBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the lines below need the script engine's global
        // object and the documents directory.
        BindingsTest::SetUp();
        // The image is as large as the tileset says, 16 × 8 pixels or two 8-pixel tiles side by
        // side, and is written before the map that names it is built.
        writePng("tiles.png", 16, 8);
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        // The map text goes in as a global value because its quotes and line breaks would need
        // escaping inside a script literal.
        global->setProperty("tmxText", se::Value(kMapText));
        global->setProperty("dir", se::Value(documents.path()));
        eval("var map = qf.TMXTiledMap.createWithXML(tmxText, dir); var layer = map.getLayer('ground');");
    }
};

TEST_F(TileMapBindingTest, AMapHasItsLayersPropertiesAndObjectGroups)
{
    // The layer count is 1 because the object group is not counted as a layer. A property the map
    // does not have reads as null.
    EXPECT_EQ(json("[map instanceof qf.TMXTiledMap, map.getMapSize(), map.getTileSize(), map.getLayerNum(),"
                   " map.getMapOrientation(), map.getProperty('title'), map.getProperty('none'), map.getProperties()]"),
              "[true,{\"width\":3,\"height\":2},{\"width\":8,\"height\":8},1,0,\"meadow\",null,"
              "{\"title\":\"meadow\"}]");
    // Looking the layer up again must give the same script object, which the === check proves; a
    // name the map lacks gives null.
    EXPECT_EQ(json("[layer instanceof qf.TMXLayer, layer instanceof qf.SpriteBatchNode, layer.getLayerName(),"
                   " layer.getLayerSize(), layer.getMapTileSize(), layer.getProperty('depth'), map.getLayer('ground') === layer,"
                   " map.getLayer(''), map.getLayer('nowhere'), layer.getTileSet() instanceof qf.TMXTilesetInfo]"),
              "[true,true,\"ground\",{\"width\":3,\"height\":2},{\"width\":8,\"height\":8},\"deep\",true,null,null,true]");
    // Tile numbers start at the tileset's firstgid, so the tile with id 1 in the file is 1 + 1 = 2
    // here. Tile 1 has no properties and answers null, not an empty object.
    EXPECT_EQ(json("[map.getPropertiesForGID(2), map.getPropertiesForGID(1), map.getObjectGroup(''),"
                   " map.getObjectGroup('nowhere'), map.getObjectGroups().length]"),
              "[{\"solid\":\"yes\"},null,null,null,1]");
    // A file that cannot be found gives null to the script, not a map without layers.
    EXPECT_EQ(json("qf.TMXTiledMap.create(dir + 'no-such-map.tmx')"), "null");
}

TEST_F(TileMapBindingTest, ALayerReadsAndChangesItsTiles)
{
    // The CSV lists rows from the top, so cell (x, y) is entry x + 3y: (0, 1) is entry 3, which
    // holds 2. Positions count upwards from the bottom instead, so the top row of this two-row map
    // lies at y = (2 - 0 - 1) × 8 = 8. The empty cell (2, 0) has no sprite.
    EXPECT_EQ(json("[layer.getTileGIDAt({x: 0, y: 0}), layer.getTileGIDAt({x: 1, y: 0}), layer.getTileGIDAt({x: 2, y: 0}),"
                   " layer.getTileGIDAt({x: 0, y: 1}), layer.getPositionAt({x: 1, y: 0}), layer.getTileAt({x: 2, y: 0})]"),
              "[1,2,0,2,{\"x\":8,\"y\":8},null]");
    // Asking twice for one cell must give one sprite, so that what a script does to it is still
    // there at the next lookup.
    EXPECT_TRUE(eval("var tile = layer.getTileAt({x: 1, y: 0}); tile instanceof qf.Sprite && tile === layer.getTileAt({x: 1, y: 0})")
                    .toBoolean());

    // Two arguments: the flags are 0. Three: the flags go into the cell, and getTileGIDAt strips them.
    eval("layer.setTileGID(2, {x: 2, y: 0}); layer.setTileGID(1, {x: 2, y: 1}, 0x80000000);");
    // The raw grid shows what getTileGIDAt hides: the last cell holds 0x80000000 + 1 = 2147483649,
    // while the lookup answers 1 with or without its second argument.
    EXPECT_EQ(json("[layer.getTileGIDAt({x: 2, y: 0}), layer.getTileGIDAt({x: 2, y: 1}), layer.getTileGIDAt({x: 2, y: 1}, 0),"
                   " Array.from(layer.getTiles())]"),
              "[2,1,1,[1,2,2,2,1,2147483649]]");
    eval("layer.removeTileAt({x: 0, y: 0});");
    // A removed tile leaves 0 in its cell, the same number as a cell that was empty from the
    // start.
    EXPECT_EQ(json("layer.getTileGIDAt({x: 0, y: 0})"), "0");

    // A tile number without a cell is refused, and the failure is reported twice: once as a count
    // error and once with the name of the binding that failed.
    const std::string one = printed("layer.setTileGID(2);");
    EXPECT_TRUE(contains(one, "): wrong number of arguments: 1\n")) << one;
    EXPECT_TRUE(contains(one, "Failed to invoke js_qf_TMXLayer_setTileGID")) << one;
    // The second argument has no effect on the answer, but it must still convert to a number, so a
    // word is refused.
    const std::string flags = printed("layer.getTileGIDAt({x: 0, y: 0}, 'flags');");
    EXPECT_TRUE(contains(flags, "js_qf_TMXLayer_getTileGIDAt : Error processing arguments\n")) << flags;
    const std::string three = printed("layer.getTileGIDAt({x: 0, y: 0}, 0, 0);");
    EXPECT_TRUE(contains(three, "wrong number of arguments: 3, was expecting 2")) << three;
}

// getTileGIDAt gives the tile number alone (its second argument changes nothing); the cell's flip
// bits come from getTileFlagsAt.
TEST_F(TileMapBindingTest, ACellsFlagsComeFromGetTileFlagsAt)
{
    eval("layer.setTileGID(1, {x: 2, y: 1}, 0xA0000000);");
    // 0xA0000000 is 2684354560, two flag bits at once, and both come back without the tile number
    // 1 mixed in. A tile set without flags and an empty cell both answer 0.
    EXPECT_EQ(json("[layer.getTileGIDAt({x: 2, y: 1}), layer.getTileGIDAt({x: 2, y: 1}, 0), layer.getTileFlagsAt({x: 2, y: 1}),"
                   " layer.getTileFlagsAt({x: 1, y: 0}), layer.getTileFlagsAt({x: 2, y: 0})]"),
              "[1,1,2684354560,0,0]");
    // Columns run from 0 to 2, so x = 3 is the first one outside. The answer is 0, just as for a
    // tile without flags, and only the printed line tells the two apart.
    const std::string outside = printed("var none = layer.getTileFlagsAt({x: 3, y: 0});");
    EXPECT_TRUE(contains(outside, "TMXLayer: getTileFlagsAt: the cell (3, 0) is outside the layer")) << outside;
    EXPECT_EQ(json("none"), "0");
    const std::string none = printed("layer.getTileFlagsAt();");
    EXPECT_TRUE(contains(none, "wrong number of arguments: 0, was expecting 1")) << none;
    EXPECT_TRUE(contains(none, "Failed to invoke js_qf_TMXLayer_getTileFlagsAt")) << none;
}

// A property of a class type reaches script as an object of its members, nested classes as objects,
// on the map and on an object, whose own keys it leaves alone.
TEST_F(TileMapBindingTest, AClassPropertyIsAnObjectOfItsMembers)
{
    // The same property text goes on the map and on the object below, so that both ways of reading
    // it can be compared. It nests one class in another to cover more than one level.
    const std::string stats = R"(<property name="stats" type="class" propertytype="Stats"><properties>)"
                              R"(<property name="x" type="int" value="999"/>)"
                              R"(<property name="inner" type="class" propertytype="Inner"><properties>)"
                              R"(<property name="depth" value="2"/></properties></property>)"
                              R"(</properties></property>)";
    // This map has no tileset and no layer, since properties and objects can be read without them.
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(
        "classText", se::Value(std::string(R"(<map orientation="orthogonal" width="3" height="2" tilewidth="8" )"
                                           R"(tileheight="8"><properties>)") +
                                stats + R"(</properties><objectgroup name="g"><object id="1" name="o" x="33.5" y="4">)"
                                        R"(<properties>)" +
                                stats + "</properties></object></objectgroup></map>"));
    eval("var classMap = qf.TMXTiledMap.createWithXML(classText, dir);"
         " var classObject = classMap.getObjectGroup('g').getObject('o');");
    // Member values stay strings, even 999, which is declared as an int. On the object, "x"
    // answers its own position and not the member's 999, and "depth" is null because members are
    // reached only through "stats". The position 33.5 is cut to 33.
    EXPECT_EQ(json("[classMap.getProperty('stats'), classObject.getProperty('stats'), classObject.getOffset().x,"
                   " classObject.getProperty('x'), classObject.getProperty('depth')]"),
              "[{\"inner\":{\"depth\":\"2\"},\"x\":\"999\"},{\"inner\":{\"depth\":\"2\"},\"x\":\"999\"},33,33,null]");
}

// A layer the map leaves out (hidden in the file, or without tiles) made from the map's description,
// as the log line and the README say.
TEST_F(TileMapBindingTest, ALeftOutLayerIsMadeFromTheMapsDescription)
{
    std::string text = kMapText;
    const std::string hidden = R"( <layer name="walls" width="3" height="2" visible="0"><data encoding="csv">0,0,2,0,0,0</data></layer>
 <layer name="items" width="3" height="2"><data encoding="csv">0,0,0,0,0,0</data></layer>
</map>)";
    // The 6 is the length of the closing map tag. The inserted text ends with a closing tag of its
    // own, so the document stays well formed.
    text.replace(text.find("</map>"), 6, hidden);
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("leftOut", se::Value(text));
    // The description is parsed separately from the map, and its layer list keeps the left-out
    // layers in file order: ground is 0, walls 1 and items 2. Each layer made by hand gets its own
    // setupTiles call, and items takes its first tile only after that.
    const std::string log = printed("var full = qf.TMXTiledMap.createWithXML(leftOut, dir);"
                                    "var info = qf.TMXMapInfo.createWithXML(leftOut, dir);"
                                    "var walls = qf.TMXLayer.create(info.getTilesets()[0], info.getLayers()[1], info);"
                                    "walls.setupTiles();"
                                    "var items = qf.TMXLayer.create(info.getTilesets()[0], info.getLayers()[2], info);"
                                    "items.setupTiles(); full.addChild(items, 3); items.setTileGID(2, {x: 1, y: 1});");
    EXPECT_TRUE(contains(log, "layer \"walls\" is hidden in the map file, so it gets no node")) << log;
    EXPECT_TRUE(contains(log, "layer \"items\" has no tiles, so it gets no node")) << log;
    // The map itself still has no "walls", while the layer made by hand reads tile 2 from the
    // third CSV entry. The tile at (1, 1) of items is the one set from script.
    EXPECT_EQ(json("[full.getLayer('walls'), walls.getLayerName(), walls.getTileGIDAt({x: 2, y: 0}),"
                   " items.getTileGIDAt({x: 1, y: 1}), items.getParent() === full]"),
              "[null,\"walls\",2,2,true]");
}

TEST_F(TileMapBindingTest, TheTileArrayIsACopyOfTheLayerGrid)
{
    eval("var tiles = layer.getTiles();");
    // The array is one flat run of 3 × 2 = 6 unsigned 32-bit cells, row after row, in the order of
    // the CSV.
    EXPECT_EQ(json("[tiles instanceof Uint32Array, tiles.length, Array.from(tiles)]"), "[true,6,[1,2,0,2,1,1]]");
    eval("tiles[0] = 7; layer.setTileGID(2, {x: 2, y: 0});");
    // The copy holds in both directions: the 7 written to the array does not reach the layer, and
    // the tile set at (2, 0) does not show in the array taken earlier. A new getTiles call does
    // show it.
    EXPECT_EQ(json("[layer.getTileGIDAt({x: 0, y: 0}), tiles[2], Array.from(layer.getTiles())]"), "[1,0,[1,2,2,2,1,1]]");

    const std::string extra = printed("layer.getTiles(1);");
    EXPECT_TRUE(contains(extra, "js_qf_TMXLayer_getTiles : wrong number of arguments: 1, was expecting 0\n")) << extra;
    // A node is a valid native object of the wrong class, so calling the layer's method on it must
    // be refused before its memory is read as a layer's.
    const std::string foreign = printed("qf.TMXLayer.prototype.getTiles.call(new qf.Node());");
    EXPECT_TRUE(contains(foreign, "js_qf_TMXLayer_getTiles : Invalid Native Object")) << foreign;
    // The prototype has no native layer behind it, yet this call prints nothing, unlike the one on
    // a foreign object.
    EXPECT_EQ(printed("qf.TMXLayer.prototype.getTiles();"), "");
}

TEST_F(TileMapBindingTest, CellsOutsideTheLayerGridAreRefused)
{
    // These go one past the width, one past the height and below zero; NaN and 1e10 have no int
    // value at all, and converting such a float to int is undefined in C++.
    const char* const outside[] = {"{x: 3, y: 0}", "{x: 0, y: 2}", "{x: -1, y: 0}", "{x: NaN, y: 0}", "{x: 1e10, y: 1e10}"};
    for (const char* cell : outside) {
        const std::string text = printed(std::string("var gid = layer.getTileGIDAt(") + cell + "); layer.setTileGID(1, " + cell
                                         + "); layer.removeTileAt(" + cell + "); var sprite = layer.getTileAt(" + cell + ");");
        EXPECT_TRUE(contains(text, "is outside the layer")) << cell << ":\n" << text;
        // Reads outside the grid still give the script a usable answer: tile number 0 and no
        // sprite.
        EXPECT_EQ(json("[gid, sprite]"), "[0,null]") << cell;
    }
    // None of the sets and removals above may have landed in another cell, so the whole grid is
    // compared with the original CSV.
    EXPECT_EQ(json("Array.from(layer.getTiles())"), "[1,2,0,2,1,1]");

    // A larger layer size set from script does not widen the grid the cells live in.
    eval("layer.setLayerSize({width: 1000, height: 1000});");
    // Cell (500, 500) lies within the new 1000 × 1000 size but outside the 3 × 2 grid, so a bounds
    // check against the layer size alone would let it through. setTileOpacity also runs while the
    // two sizes disagree.
    const std::string grown = printed("var far = layer.getTileGIDAt({x: 500, y: 500}); layer.setTileGID(1, {x: 999, y: 999});"
                                      " var all = layer.getTiles(); layer.setTileOpacity(10);");
    EXPECT_TRUE(contains(grown, "is outside the layer")) << grown;
    // getTiles fails as a whole here: an array of the claimed size would need 1,000,000 cells, and
    // the grid has 6.
    EXPECT_TRUE(contains(grown, "js_qf_TMXLayer_getTiles : the layer has no grid of its size")) << grown;
    // Cells inside the real grid stay readable while the size is wrong: (1, 1) is entry 4 and
    // still holds 1.
    EXPECT_EQ(json("[far, all, layer.getTileGIDAt({x: 1, y: 1})]"), "[0,null,1]");

    // Released: nothing reads the freed grid.
    eval("layer.setLayerSize({width: 3, height: 2}); layer.releaseMap();");
    // The size was put back to 3 × 2 before the release, so these refusals come from the missing
    // grid and not from a size mismatch.
    const std::string released = printed("var gone = layer.getTileGIDAt({x: 0, y: 0}); var none = layer.getTiles();");
    EXPECT_TRUE(contains(released, "js_qf_TMXLayer_getTiles : the layer has no tiles")) << released;
    EXPECT_EQ(json("[gone, none]"), "[0,null]");
}

TEST_F(TileMapBindingTest, TilePropertiesNeverComeBackThroughAScriptPointer)
{
    // The two-argument form answers whether the tile has properties; its second argument is never written.
    EXPECT_EQ(json("[map.getPropertiesForGID(2, null), map.getPropertiesForGID(2, undefined), map.getPropertiesForGID(5, null)]"),
              "[true,true,false]");
    // Only null and undefined are accepted as the second argument. An object is refused, and the
    // script's variable stays undefined instead of becoming false.
    const std::string object = printed("var answer = map.getPropertiesForGID(2, new qf.Node());");
    EXPECT_TRUE(contains(object, "): wrong number of arguments: 2\n")) << object;
    EXPECT_EQ(json("answer"), "undefined");
    // The refused call leaves the one-argument form working, which still answers the properties
    // themselves.
    EXPECT_EQ(json("map.getPropertiesForGID(2)"), "{\"solid\":\"yes\"}");
}

TEST_F(TileMapBindingTest, ObjectGroupsHoldTheirObjectsAndDisplayNodes)
{
    eval("var group = map.getObjectGroup('things'); var start = group.getObject('start'); var coin = group.getObject('coin');");
    // Objects come in file order, and getObject and getObjects hand out the same script object.
    // Unlike an object, the group has no "x" among its properties.
    EXPECT_EQ(json("[group instanceof qf.TMXObjectGroup, group.getGroupName(), group.getProperty('kind'), group.getProperty('x'),"
                   " group.getObjects().length, group.getObjects()[0] === start, group.getObject('nobody'), group.getPositionOffset()]"),
              "[true,\"things\",\"spawns\",null,2,true,null,{\"x\":0,\"y\":0}]");
    // An object without a gid reads 0 for it, and its type differs from that of the tile object: 0
    // for the rectangle, 4 for the coin.
    EXPECT_EQ(json("[start.getObjectName(), start.getId(), start.getType(), start.getGid(), start.getOffset(), start.getObjectSize(),"
                   " start.getObjectVisible(), start.getObjectRotation(), start.getProperty('hp'), start.getProperty('mp'),"
                   " coin.getGid(), coin.getType()]"),
              "[\"start\",1,0,0,{\"x\":8,\"y\":4},{\"width\":8,\"height\":8},true,0,\"three\",null,2,4]");
    // The kind of node follows the object: the one with a gid shows an image, the rectangle a
    // shape. Asking again gives the same node, not a second one.
    EXPECT_EQ(json("[coin.getNode() instanceof qf.TMXObjectImage, coin.getNode() instanceof qf.Sprite,"
                   " start.getNode() instanceof qf.TMXObjectShape, coin.getNode() === coin.getNode()]"),
              "[true,true,true,true]");

    // Property maps cross as copies until they are set back.
    eval("var props = start.getProperties(); props.hp = 'four';");
    // The edit to props changed only the script's copy, so the object still says "three", and two
    // reads give two separate objects.
    EXPECT_EQ(json("[start.getProperty('hp'), start.getProperties() !== start.getProperties()]"), "[\"three\",true]");
    eval("start.setProperties(props); start.setObjectName('begin'); group.setProperties(null);");
    // Setting the edited copy back is what changes the object. Null in place of a property map
    // clears the group's properties, which then read as an empty object.
    EXPECT_EQ(json("[start.getProperty('hp'), start.getObjectName(), group.getProperties()]"), "[\"four\",\"begin\",{}]");

    // The group's message ends right after the count, while the object's below also names the
    // expected number; the two checks pin that difference.
    const std::string groupCount = printed("group.getProperties(1);");
    EXPECT_TRUE(contains(groupCount, "): wrong number of arguments: 1\n")) << groupCount;
    const std::string objectCount = printed("start.getProperties(1);");
    EXPECT_TRUE(contains(objectCount, "wrong number of arguments: 1, was expecting 0")) << objectCount;
}

TEST_F(TileMapBindingTest, MapObjectsAndGroupsAreBuiltFromScript)
{
    // The objects come from two sources: built takes the parsed group record, while ring is
    // described by a plain script object, with the map size passed in beside it.
    eval("var info = qf.TMXMapInfo.createWithXML(tmxText, dir); var groupInfo = info.getObjectGroups()[0];"
         "var built = new qf.TMXObjectGroup(groupInfo, info);"
         "var ring = new qf.TMXObject({name: 'ring', type: 1, x: 4, y: 4, width: 6, height: 6}, info, {width: 24, height: 16},"
         " {r: 255, g: 0, b: 0});"
         "var shape = new qf.TMXObjectShape(ring, info, {r: 0, g: 255, b: 0});");
    // The ring has no gid, so its node is a shape. A group built from null is valid and simply has
    // no objects.
    EXPECT_EQ(json("[built.getGroupName(), built.getObjects().length, built.getObject('coin').getGid(), ring.getObjectName(),"
                   " ring.getType(), ring.getNode() instanceof qf.TMXObjectShape, shape instanceof qf.TMXObjectShape,"
                   " new qf.TMXObjectGroup(null, null).getObjects().length]"),
              "[\"things\",2,2,\"ring\",1,true,true,0]");

    // A colour without "b" does not convert; a shape or image needs the object it shows.
    for (const char* refused : {"new qf.TMXObjectShape(ring, info, {r: 1, g: 2})", "new qf.TMXObjectShape(null, info, {r: 1, g: 2, b: 3})",
                                "new qf.TMXObjectImage(undefined, info)"}) {
        // The try and catch keep an exception from the refused constructor from ending the script,
        // so the check can rest on the printed message.
        const std::string text = printed(std::string("try { ") + refused + "; } catch (e) {}");
        EXPECT_TRUE(contains(text, "_constructor : Error processing arguments\n")) << refused << ":\n" << text;
    }
}

TEST_F(TileMapBindingTest, AMapDescriptionHandsOutItsRecords)
{
    eval("var info = qf.TMXMapInfo.createWithXML(tmxText, dir); var layerInfo = info.getLayers()[0];"
         "var tileset = info.getTilesets()[0];");
    // The array is new at each call but the records in it are the same objects. Tile properties
    // are keyed by tile number, so the file's id 1 appears under "2". The children are the layer
    // and then the object group, in file order.
    EXPECT_EQ(json("[info.getMapSize(), info.getTileSize(), info.getOrientation(), info.getProperties(),"
                   " Object.keys(info.getTileProperties()), info.getTileProperties()['2'], info.getLayers() !== info.getLayers(),"
                   " info.getLayers()[0] === layerInfo, info.getAllChildren().length, info.getAllChildren()[1] instanceof qf.TMXObjectGroupInfo,"
                   " layerInfo.getProperties(), info.getObjectGroups()[0].getProperties()]"),
              "[{\"width\":3,\"height\":2},{\"width\":8,\"height\":8},0,{\"title\":\"meadow\"},[\"2\"],{\"solid\":\"yes\"},true,"
              "true,2,true,{\"depth\":\"deep\"},{\"kind\":\"spawns\"}]");
    // The layer's tileset knows its image's width (two columns); the fresh record does not yet (one).
    EXPECT_EQ(json("[layer.getTileSet().getRectForGID(2), tileset.getRectForGID(2), tileset.getRectForGID(true)]"),
              "[{\"x\":8,\"y\":0,\"width\":8,\"height\":8},{\"x\":0,\"y\":8,\"width\":8,\"height\":8},"
              "{\"x\":0,\"y\":0,\"width\":8,\"height\":8}]");
    // Numbers in strings are not converted, although true was accepted as tile 1 just above.
    const std::string text = printed("tileset.getRectForGID('5');");
    EXPECT_TRUE(contains(text, "js_qf_TMXTilesetInfo_getRectForGID : Error processing arguments")) << text;

    // A layer made from the records takes the grid over: a second layer of the same record fails.
    eval("var made = qf.TMXLayer.create(tileset, layerInfo, info);");
    // The null comes from making the second layer out of layerInfo, whose grid the first one
    // already holds.
    EXPECT_EQ(json("[made instanceof qf.TMXLayer, made.getTileGIDAt({x: 1, y: 0}), qf.TMXLayer.create(tileset, layerInfo, info)]"),
              "[true,2,null]");
    // Initialised again from another map's records, the layer reads the new grid.
    eval("var other = qf.TMXMapInfo.createWithXML(tmxText.replace('1,2,0,2,1,1', '2,2,2,1,1,1'), dir);"
         "var again = made.initWithTilesetInfo(other.getTilesets()[0], other.getLayers()[0], other);");
    // The other map's text differs only in its CSV, so these values show that nothing of the first
    // grid is left.
    EXPECT_EQ(json("[again, Array.from(made.getTiles())]"), "[true,[2,2,2,1,1,1]]");
    eval("made.setTileSet(null);");
    // Without a tileset the layer answers 0 even for (1, 0), where the grid has just been seen to
    // hold 2.
    EXPECT_EQ(json("[made.getTileSet(), made.getTileGIDAt({x: 1, y: 0})]"), "[null,0]");

    // One element that is not a layer record refuses the whole array, and the next check shows
    // that the old list stays as it was.
    const std::string bad = printed("info.setLayers([layerInfo, 5]);");
    EXPECT_TRUE(contains(bad, "js_qf_TMXMapInfo_setLayers : Error processing arguments")) << bad;
    EXPECT_EQ(json("info.getLayers().length"), "1");
    // The keys of the tile properties are strings in script but stand for tile numbers, so "12"
    // must survive the trip in and back out.
    eval("info.setLayers([]); info.setTileProperties({'12': {a: 1}});");
    EXPECT_EQ(json("[info.getLayers().length, info.getTileProperties(), info.parseXMLString(''),"
                   " qf.TMXMapInfo.create(dir + 'no-such-map.tmx')]"),
              "[0,{\"12\":{\"a\":1}},false,null]");
}

TEST_F(TileMapBindingTest, ATileMapAtlasReadsAndChangesItsCells)
{
    // A 2 × 1 24-bit TGA map: tile 1, then tile 2.
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0, 0, 1, 0, 0, 2};
    {
        // Binary mode keeps the bytes as they are on platforms that translate line ends in text
        // mode.
        FILE* file = std::fopen((documents.path() + "cells.tga").c_str(), "wb");
        // Stops the test here if the file cannot be opened, since writing through a null FILE
        // pointer is undefined.
        ASSERT_NE(file, nullptr);
        std::fwrite(tga, 1, sizeof(tga), file);
        // Closing flushes the buffered bytes to disk, which has to happen before the atlas reads
        // the file.
        std::fclose(file);
    }
    eval("var atlas = qf.TileMapAtlas.create(dir + 'tiles.png', dir + 'cells.tga', 8, 8);");
    // The tile number of a cell is the red component of its pixel. The file has no alpha, and it
    // reads as 255.
    EXPECT_EQ(json("[atlas instanceof qf.TileMapAtlas, atlas.getTileAt({x: 0, y: 0}), atlas.getTileAt({x: 1, y: 0})]"),
              "[true,{\"r\":1,\"g\":0,\"b\":0,\"a\":255},{\"r\":2,\"g\":0,\"b\":0,\"a\":255}]");
    eval("atlas.setTile({r: 2, g: 0, b: 0}, {x: 0, y: 0});");
    EXPECT_EQ(json("atlas.getTileAt({x: 0, y: 0})"), "{\"r\":2,\"g\":0,\"b\":0,\"a\":255}");
    // The colour comes first and the cell second. Swapped, the position has no r, g or b to
    // convert, so the call is refused.
    const std::string swapped = printed("atlas.setTile({x: 0, y: 0}, {r: 1, g: 0, b: 0});");
    EXPECT_TRUE(contains(swapped, "js_qf_TileMapAtlas_setTile : Error processing arguments")) << swapped;
    // Columns are 0 and 1, so x = 2 is outside. The second read uses a cell that was valid before,
    // so only the release can explain its refusal.
    const std::string outside = printed("var off = atlas.getTileAt({x: 2, y: 0}); atlas.releaseMap(); var gone = atlas.getTileAt({x: 0, y: 0});");
    EXPECT_TRUE(contains(outside, "outside the 2 × 1 map")) << outside;
    EXPECT_TRUE(contains(outside, "after the map was released")) << outside;
    // Both refused reads answer opaque black, whose red component 0 is neither of the tile numbers
    // used in this map.
    EXPECT_EQ(json("[off, gone]"), "[{\"r\":0,\"g\":0,\"b\":0,\"a\":255},{\"r\":0,\"g\":0,\"b\":0,\"a\":255}]");
}

} // namespace
} // namespace qf::test
