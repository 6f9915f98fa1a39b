/*
 * Builds small TMX documents as text, turns them into a TMXMapInfo and compares its layers,
 * tilesets, object groups and properties with literal expectations. The markup comes from the
 * tmx:: string builders, with hand-written pieces where the exact characters matter, and goes in
 * through parse for text or parseFile for a map on disk. One parameterised test repeats the same
 * cells in five data encodings; the others use the plain fixture and run once each. Tests with an
 * external tileset write it into the fixture's folder first, because parsing the map reads that
 * file. Much of what is pinned down is lenient handling: fallbacks, truncation, duplicates and odd
 * input.
 */
#include "TmxFixture.h"

#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXObjectGroupInfo.h"
#include "scene/tilemap/TMXTilesetInfo.h"
#include "scene/tilemap/TMXValues.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

using Gids = std::vector<uint32_t>;

// Every flag combination and an empty cell, in eight cells.
const Gids kFlaggedGids = {1,
                           0,
                           2 | kTMXTileHorizontalFlag,
                           3 | kTMXTileVerticalFlag,
                           4 | kTMXTileDiagonalFlag,
                           1 | kTMXTileHorizontalFlag | kTMXTileVerticalFlag,
                           2 | kTMXFlippedAllFlags,
                           3 | kTMXTileDiagonalFlag | kTMXTileHorizontalFlag};

// Adds the encoding parameter to the common fixture. Tests that don't depend on the encoding use
// TmxTest directly, so they are not repeated for each instantiated value.
class TMXMapInfoTest : public TmxTest, public ::testing::WithParamInterface<tmx::Encoding> {};

TEST_P(TMXMapInfoTest, EveryEncodingGivesTheGidsWithTheirFlags)
{
    const tmx::Encoding encoding = GetParam();
    // The 4 is the row width, so the eight GIDs form the two rows of a 4 by 2 layer.
    TMXMapInfo* map = parse(groundMap(tmx::data(kFlaggedGids, encoding, 4)));
    // A fatal assertion, since the lines below dereference the pointer; the same guard follows the
    // parse calls in the other tests.
    ASSERT_TRUE(map);
    ASSERT_EQ(map->getLayers().size(), 1u);
    EXPECT_EQ(tilesOf(map->getLayers().at(0)), kFlaggedGids);
    // Indexed by the numeric value of the encoding, so the entries must stay in the enum's order.
    // The two compressed forms also carry the BASE64 bit, because their bytes are compressed first
    // and then written as base64 text.
    static const int kBits[] = {TMXLayerAttrib::NONE, TMXLayerAttrib::BASE64, TMXLayerAttrib::BASE64 | TMXLayerAttrib::ZLIB,
                                TMXLayerAttrib::BASE64 | TMXLayerAttrib::GZIP, TMXLayerAttrib::CSV};
    EXPECT_EQ(map->getLayerAttribs(), TMXLayerAttrib::NONE | kBits[static_cast<int>(encoding)]);
    // The parser keeps its position in the document in the map info itself. After a complete parse
    // it must be back at rest, with no open parent element and no character data being collected.
    EXPECT_EQ(map->getParentElement(), TMXParentElement::NONE);
    EXPECT_FALSE(map->isStoringCharacters());
}

// The lambda turns each encoding into the suffix of its test name. GoogleTest needs these names to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, TMXMapInfoTest,
                         ::testing::Values(tmx::Encoding::XML, tmx::Encoding::BASE64, tmx::Encoding::ZLIB,
                                           tmx::Encoding::GZIP, tmx::Encoding::CSV),
                         [](const ::testing::TestParamInfo<tmx::Encoding>& info) { return tmx::name(info.param); });

TEST_F(TmxTest, OrientationsAndTheirStaggerSettings)
{
    // An axis of "x" gives 0 and "y" gives 1; an index of "odd" gives 0 and "even" gives 1.
    // Missing or unknown words such as "z" and "third" fall back to 1 and 1, and a missing or
    // unknown orientation falls back to orthogonal. The side length loses its fraction, so 12.9
    // becomes 12, and it is 0 when absent.
    const struct {
        const char* attributes;
        int orientation;
        int staggerAxis;
        int staggerIndex;
        int hexSideLength;
    } cases[] = {
        {"orientation=\"orthogonal\"", TMXOrientation::ORTHOGONAL, 1, 1, 0},
        {"orientation=\"isometric\"", TMXOrientation::ISOMETRIC, 1, 1, 0},
        {"orientation=\"staggered\" staggeraxis=\"x\" staggerindex=\"odd\"", TMXOrientation::STAGGERED, 0, 0, 0},
        {"orientation=\"hexagonal\" hexsidelength=\"12.9\" staggeraxis=\"y\" staggerindex=\"even\"",
         TMXOrientation::HEXAGONAL, 1, 1, 12},
        {"orientation=\"hexagonal\" staggeraxis=\"z\" staggerindex=\"third\"", TMXOrientation::HEXAGONAL, 1, 1, 0},
        {"", TMXOrientation::ORTHOGONAL, 1, 1, 0},
        {"orientation=\"oblique\"", TMXOrientation::ORTHOGONAL, 1, 1, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.attributes);
        // The map element closes itself, so these settings must come from its attributes alone,
        // without a tileset or layer.
        TMXMapInfo* map = parse(std::string("<map version=\"1.2\" width=\"3\" height=\"2\" tilewidth=\"16\" "
                                            "tileheight=\"8\" ") +
                                testCase.attributes + "/>");
        ASSERT_TRUE(map);
        EXPECT_EQ(map->getOrientation(), testCase.orientation);
        EXPECT_EQ(map->getStaggerAxis(), testCase.staggerAxis);
        EXPECT_EQ(map->getStaggerIndex(), testCase.staggerIndex);
        EXPECT_EQ(map->getHexSideLength(), testCase.hexSideLength);
        EXPECT_TRUE(map->getMapSize().equals(Size(3, 2)));
        EXPECT_TRUE(map->getTileSize().equals(Size(16, 8)));
    }
}

TEST_F(TmxTest, LayerSettings)
{
    // Parentheses matter here: Gids(8, 1) is eight cells of GID 1, while Gids{8, 1} would be two
    // cells and would not fill the 4 by 2 layer.
    const std::string data = tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4);
    TMXMapInfo* map = parse(tmx::map("orthogonal", 4, 2, 8, 8,
                                     tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2) +
                                         tmx::layer("plain", 4, 2, data) +
                                         tmx::layer("half", 4, 2, data, " opacity=\"0.5\" x=\"2\" y=\"-1\"") +
                                         tmx::layer("zero", 4, 2, data, " visible=\"0\"") +
                                         tmx::layer("false", 4, 2, data, " visible=\"false\"") +
                                         tmx::layer("shown", 4, 2, data, " visible=\"yes\" opacity=\"1\"")));
    ASSERT_TRUE(map);
    const Vector<TMXLayerInfo*>& layers = map->getLayers();
    ASSERT_EQ(layers.size(), 5u);
    // Opacity is scaled to 0..255 and truncated: 0.5 * 255 = 127.5 gives 127. A layer without the
    // attribute is fully opaque. Both "0" and "false" hide a layer, while "yes" leaves it visible.
    // The x and y attributes end up in offset and may be negative.
    const struct {
        const char* name;
        bool visible;
        int opacity;
        Vec2 offset;
    } expected[] = {{"plain", true, 255, Vec2()},
                    {"half", true, 127, Vec2(2, -1)},
                    {"zero", false, 255, Vec2()},
                    {"false", false, 255, Vec2()},
                    {"shown", true, 255, Vec2()}};
    // Rows of the table are matched to layers by position, so they must follow the order of the
    // layers in the markup. The size assertion above keeps the index inside the table.
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(layers.at(i)->name, expected[i].name);
        EXPECT_TRUE(layers.at(i)->layerSize.equals(Size(4, 2)));
        EXPECT_EQ(layers.at(i)->visible, expected[i].visible);
        EXPECT_EQ(layers.at(i)->opacity, expected[i].opacity);
        EXPECT_TRUE(layers.at(i)->offset.equals(expected[i].offset));
        EXPECT_TRUE(layers.at(i)->ownTiles);
    }
}

TEST_F(TmxTest, CsvRowsAndCellsAsTheEditorWritesThem)
{
    // A comma ends a cell and a line break does not, so "4,\n5" holds no empty cell, whereas
    // "4,\n,6" holds one, which reads as 0. A comma after the last cell adds nothing. Spaces
    // before a number are skipped, but a sign is not accepted: "+3" and "-4" stop before any digit
    // and give 0, while "1x" gives 1 and "2.9" gives 2. Flagged GIDs need the full unsigned range:
    // 3758096388 is 0xE0000004.
    const struct {
        const char* name;
        const char* text;
        Gids gids;
    } cases[] = {
        {"rows ending in commas", "\n1,2,3,4,\n5,6,7,8\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"empty cells between commas", "1,,3,4,\n,6,,8,", {1, 0, 3, 4, 0, 6, 0, 8}},
        {"flags in decimal", "2147483649,1073741826,536870915,3758096388,0,0,0,0", {0x80000001u, 0x40000002u,
                                                                                   0x20000003u, 0xE0000004u, 0, 0, 0, 0}},
        {"indented rows and CRLF", "\r\n    1, 2,3,4,\r\n    5,6,7,8\r\n  ", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"stops at the first other character", "1x,2.9,+3,-4,5,6,7,8", {1, 2, 0, 0, 5, 6, 7, 8}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The data element is written by hand so that the exact commas, spaces and line ends reach
        // the parser.
        TMXMapInfo* map = parse(groundMap(std::string("  <data encoding=\"csv\">") + testCase.text + "</data>\n"));
        ASSERT_TRUE(map);
        EXPECT_EQ(tilesOf(map->getLayers().at(0)), testCase.gids);
    }
}

TEST_F(TmxTest, XmlTilesBeyondTheCellsAreIgnoredAndMissingOnesStayEmpty)
{
    std::string surplus = "  <data>";
    // Ten tiles for eight cells. The last two must be dropped, as the layer has no cells to hold
    // them.
    for (uint32_t gid = 1; gid <= 10; ++gid) {
        surplus += "<tile gid=\"" + std::to_string(gid) + "\"/>";
    }
    TMXMapInfo* map = parse(groundMap(surplus + "</data>\n") + "");
    ASSERT_TRUE(map);
    EXPECT_EQ(tilesOf(map->getLayers().at(0)), (Gids{1, 2, 3, 4, 5, 6, 7, 8}));

    // 3221225473 is 0xC0000001, a GID with two flag bits set. The tile without a gid still takes
    // up a cell, so GID 2 lands in the third one, and the five cells with no element stay 0.
    map = parse(groundMap("  <data><tile gid=\"3221225473\"/><tile/><tile gid=\"2\"/></data>\n"));
    ASSERT_TRUE(map);
    EXPECT_EQ(tilesOf(map->getLayers().at(0)), (Gids{0xC0000001u, 0, 2, 0, 0, 0, 0, 0}));
}

TEST_F(TmxTest, TilesetsTheirTilesAndRectangles)
{
    // The first tileset has uneven geometry for the rectangle checks below; the second has a
    // negative firstgid, which is expected to become 0.
    TMXMapInfo* map = parse(tmx::map(
        "orthogonal", 4, 2, 32, 32,
        " <tileset firstgid=\"1\" name=\"spaced\" tilewidth=\"32\" tileheight=\"32\" spacing=\"1\" margin=\"2\">\n"
        "  <tileoffset x=\"3.5\" y=\"-4\"/>\n"
        "  <image source=\"art/spaced.png\" width=\"101\" height=\"101\"/>\n"
        " </tileset>\n"
        " <tileset firstgid=\"-7\" name=\"negative\" tilewidth=\"16\" tileheight=\"16\">\n"
        "  <image source=\"negative.png\"/>\n"
        " </tileset>\n"));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->getTilesets().size(), 2u);
    TMXTilesetInfo* spaced = map->getTilesets().at(0);
    EXPECT_EQ(spaced->name, "spaced");
    EXPECT_EQ(spaced->firstGid, 1);
    EXPECT_EQ(spaced->spacing, 1);
    EXPECT_EQ(spaced->margin, 2);
    EXPECT_TRUE(spaced->tileSize.equals(Size(32, 32)));
    EXPECT_TRUE(spaced->tileOffset.equals(Vec2(3.5f, -4)));
    EXPECT_EQ(spaced->imageSource, "art/spaced.png");
    // The source keeps its subfolder, and the path is the resource path, a slash and that source.
    EXPECT_EQ(spaced->imagePath, resources() + "/art/spaced.png");
    // The width and height written on the image element are not taken over. The size stays zero
    // after parsing, so the rectangle checks below have to set it first.
    EXPECT_TRUE(spaced->imageSize.equals(Size::ZERO));
    EXPECT_EQ(map->getTilesets().at(1)->firstGid, 0);

    // Three columns fit in 101 pixels: GID 5 is the middle of the second row.
    spaced->imageSize = Size(101, 101);
    // GID 5 less the first GID 1 is index 4, which with three columns is column 1 and row 1. Each
    // coordinate is then 1 * (32 + 1) + 2 = 35, that is tile plus spacing, then margin.
    EXPECT_TRUE(rectIs(spaced->getRectForGID(5), Rect(35, 35, 32, 32)));
    // Flag bits must be stripped before the index is worked out. What remains is GID 1, index 0,
    // at the margin in both directions.
    EXPECT_TRUE(rectIs(spaced->getRectForGID(1 | kTMXFlippedAllFlags), Rect(2, 2, 32, 32)));
    // An image narrower than one tile is one column.
    spaced->imageSize = Size(10, 101);
    // Index 1 moves down a row instead of across: x stays at the margin of 2 and y is 33 + 2 = 35.
    // The count of columns must not drop to zero, because the index is split into row and column
    // by it.
    EXPECT_TRUE(rectIs(spaced->getRectForGID(2), Rect(2, 35, 32, 32)));
}

TEST_F(TmxTest, ImagePathsResolveAgainstTheMapFileOrTheResourcePath)
{
    const std::string body = tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2);
    // The image is named relative to the map, so its path must gain the map's own subfolder and
    // not just the root of the test folder.
    TMXMapInfo* fromFile = parseFile("maps/level.tmx", tmx::map("orthogonal", 4, 2, 8, 8, body));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->getTMXFileName(), folder.path() + "maps/level.tmx");
    EXPECT_EQ(fromFile->getTilesets().at(0)->imagePath, folder.path() + "maps/tiles.png");

    // Calls the factory directly, so the test picks the resource path itself. The image source
    // must come through unchanged, with no slash put in front.
    TMXMapInfo* withoutPath = TMXMapInfo::createWithXML(tmx::map("orthogonal", 4, 2, 8, 8, body), "");
    ASSERT_TRUE(withoutPath);
    EXPECT_EQ(withoutPath->getTilesets().at(0)->imagePath, "tiles.png");
}

TEST_F(TmxTest, ExternalTilesetTakesTheReferencesFirstGidAndResolvesAgainstTheMap)
{
    // Written before the map is parsed, since the reference is followed during the parse. The
    // tileset sits in a subfolder of the map's folder, which makes the two possible bases for its
    // image path differ.
    folder.write("maps/sets/terrain.tsx",
                 tmx::tsxFile("terrain", "terrain.png", 8, 8, 2, 2,
                              "  <tile id=\"1\">\n" + tmx::properties(tmx::property("solid", "true")) + "  </tile>\n"));
    // The same tileset file is referenced twice, with first GIDs 5 and -3, after an embedded
    // tileset. The layer comes last, so it also shows that reading another file midway does not
    // disturb the rest of the map.
    TMXMapInfo* map = parseFile("maps/level.tmx",
                                tmx::map("orthogonal", 4, 2, 8, 8,
                                         tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2) +
                                             tmx::tilesetReference(5, "sets/terrain.tsx") +
                                             tmx::tilesetReference(-3, "sets/terrain.tsx") +
                                             tmx::layer("ground", 4, 2, tmx::data(Gids(8, 6), tmx::Encoding::CSV, 4))));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->getTilesets().size(), 3u);
    TMXTilesetInfo* terrain = map->getTilesets().at(1);
    EXPECT_EQ(terrain->name, "terrain");
    EXPECT_EQ(terrain->firstGid, 5);
    EXPECT_TRUE(terrain->tileSize.equals(Size(8, 8)));
    // Images of an external tileset still resolve against the map's folder.
    EXPECT_EQ(terrain->imagePath, folder.path() + "maps/terrain.png");
    // A negative first GID on a reference is clamped to 0, just as on an embedded tileset.
    EXPECT_EQ(map->getTilesets().at(2)->firstGid, 0);
    // The name is kept as the map wrote it, not resolved to a full path.
    EXPECT_EQ(map->getExternalTilesetFileName(), "sets/terrain.tsx");
    // Tile properties are keyed by GID, not by the local id: first GID 5 plus tile id 1 gives 6.
    // The reference's first GID must therefore be known before the tiles of the external file are
    // read.
    ASSERT_EQ(map->getTileProperties().count(6), 1u);
    EXPECT_EQ(map->getTileProperties().at(6).asValueMap().at("solid").asString(), "true");
    EXPECT_EQ(tilesOf(map->getLayers().at(0)), Gids(8, 6));

    // From text, the tileset file is looked up in the resource path.
    folder.write("direct.tsx", tmx::tsxFile("direct", "direct.png", 8, 8, 1, 1));
    TMXMapInfo* fromText = parse(tmx::map("orthogonal", 4, 2, 8, 8, tmx::tilesetReference(3, "direct.tsx")));
    ASSERT_TRUE(fromText);
    ASSERT_EQ(fromText->getTilesets().size(), 1u);
    EXPECT_EQ(fromText->getTilesets().at(0)->firstGid, 3);
    EXPECT_EQ(fromText->getTilesets().at(0)->imagePath, resources() + "/direct.png");
}

TEST_F(TmxTest, PropertiesOnMapLayerGroupObjectTilesetAndTile)
{
    // The same name twice, to show which value survives. On the map, a layer and an object group
    // the first one stays; on a tile and an object the last one wins.
    const std::string twice = tmx::properties(tmx::property("level", "first") + tmx::property("level", "second"));
    // Properties go to whichever element the parser last noted as parent. Those placed directly in
    // the tileset before any tile land on the map, and those after a closed tile still land on
    // that tile.
    TMXMapInfo* map = parse(tmx::map(
        "orthogonal", 4, 2, 8, 8,
        twice +
            " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" tileheight=\"8\">\n" +
            tmx::properties(tmx::property("tileset", "to the map")) + "  <image source=\"tiles.png\"/>\n" +
            "  <tile id=\"2\">\n" + tmx::properties(tmx::property("kind", "grass") + tmx::property("kind", "sand")) +
            "  </tile>\n" + tmx::properties(tmx::property("after", "to the tile")) + " </tileset>\n" +
            tmx::layer("ground", 4, 2, twice + tmx::data(Gids(8, 1), tmx::Encoding::BASE64, 4)) +
            tmx::objectGroup("things",
                             twice + "  <object id=\"1\" name=\"door\" x=\"1\" y=\"2\">\n" +
                                 tmx::properties(tmx::property("key", "a") + tmx::property("key", "b") +
                                                 tmx::property("x", "replaced") + "   <property name=\"empty\"/>\n") +
                                 "  </object>\n")));
    ASSERT_TRUE(map);
    const ValueMap& properties = map->getProperties();
    EXPECT_EQ(properties.at("level").asString(), "first");
    EXPECT_EQ(properties.at("tileset").asString(), "to the map");
    EXPECT_EQ(map->getLayers().at(0)->getProperties().at("level").asString(), "first");
    EXPECT_EQ(map->getObjectGroups().at(0)->getProperties().at("level").asString(), "first");

    // Tile id 2 in a tileset starting at GID 1 is stored under 1 + 2 = 3.
    const ValueMap& tile = map->getTileProperties().at(3).asValueMap();
    EXPECT_EQ(tile.at("kind").asString(), "sand");
    EXPECT_EQ(tile.at("after").asString(), "to the tile");

    const ValueMap& object = map->getObjectGroups().at(0)->objects.at(0).asValueMap();
    EXPECT_EQ(object.at("key").asString(), "b");
    // An object's custom properties share one dictionary with its built-in keys, so a property
    // named "x" replaces the coordinate that the attribute gave.
    EXPECT_EQ(object.at("x").asString(), "replaced");
    // A property without a value is still stored, as a null Value under its name, so at() finds
    // it.
    EXPECT_TRUE(object.at("empty").isNull());
}

// A property of a class type (members of their own, classes among them), as the editor writes one
// where the project defines the class.
std::string classProperty(const std::string& name, const std::string& members)
{
    // The members are markup ready to insert, so the result of one call can be passed within
    // another's members to nest classes.
    return "   <property name=\"" + name + "\" type=\"class\" propertytype=\"Stats\">\n    <properties>\n" + members +
           "    </properties>\n   </property>\n";
}

TEST_F(TmxTest, ClassPropertiesAreDictionariesOfTheirMembers)
{
    // Members named like the owner's own keys and properties, a nested class, a text of several
    // lines, and a class left at its defaults (no members written).
    const std::string members = tmx::property("x", "999") + tmx::property("level", "member") +
                                classProperty("inner", tmx::property("depth", "2")) +
                                "   <property name=\"notes\">two\nlines</property>\n";
    // The class sits between two plain properties. "after" only reaches the owner if the parser
    // returns to it once the class, its nested class and the self-closing one have ended.
    const std::string own = tmx::properties(tmx::property("level", "own") + classProperty("stats", members) +
                                            "   <property name=\"plain\" type=\"class\" propertytype=\"Stats\"/>\n" +
                                            tmx::property("after", "own too"));
    // The same block is attached to all five kinds of owner, because they store their properties
    // in different places and treat duplicates differently.
    TMXMapInfo* map = parse(tmx::map(
        "orthogonal", 4, 2, 8, 8,
        own + tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2, "  <tile id=\"2\">\n" + own + "  </tile>\n") +
            tmx::layer("ground", 4, 2, own + tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4)) +
            tmx::objectGroup("things", own + "  <object id=\"1\" name=\"door\" x=\"33.5\" y=\"2\">\n" + own +
                                           "  </object>\n")));
    ASSERT_TRUE(map);
    const struct {
        const char* owner;
        ValueMap properties;
    } cases[] = {
        {"map", map->getProperties()},
        {"tile", map->getTileProperties().at(3).asValueMap()},
        {"layer", map->getLayers().at(0)->getProperties()},
        {"object group", map->getObjectGroups().at(0)->getProperties()},
        {"object", map->getObjectGroups().at(0)->objects.at(0).asValueMap()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.owner);
        const ValueMap& properties = testCase.properties;
        EXPECT_EQ(propertyOf(properties, "level").asString(), "own");
        EXPECT_EQ(propertyOf(properties, "after").asString(), "own too");
        // Members must stay inside their class. The name "depth" comes from the nested class and
        // "notes" from the outer one, so either appearing here would mean that members were
        // flattened into the owner.
        EXPECT_EQ(properties.count("depth"), 0u);
        EXPECT_EQ(properties.count("notes"), 0u);
        const Value stats = propertyOf(properties, "stats");
        ASSERT_EQ(stats.getType(), Value::Type::MAP);
        const ValueMap& fields = stats.asValueMap();
        // The four members are x, level, inner and notes; the nested class counts as one, and its
        // "depth" is not added here.
        EXPECT_EQ(fields.size(), 4u);
        EXPECT_EQ(propertyOf(fields, "x").asString(), "999");
        EXPECT_EQ(propertyOf(fields, "level").asString(), "member");
        // This value is written as the element's text, not in a value attribute, and must keep its
        // line break.
        EXPECT_EQ(propertyOf(fields, "notes").asString(), "two\nlines");
        const Value inner = propertyOf(fields, "inner");
        ASSERT_EQ(inner.getType(), Value::Type::MAP);
        EXPECT_EQ(propertyOf(inner.asValueMap(), "depth").asString(), "2");
        const Value plain = propertyOf(properties, "plain");
        // A class without members is an empty dictionary, unlike an ordinary property without a
        // value, which is null.
        ASSERT_EQ(plain.getType(), Value::Type::MAP);
        EXPECT_TRUE(plain.asValueMap().empty());
    }
    // The object stays where the file puts it.
    EXPECT_EQ(map->getObjectGroups().at(0)->objects.at(0).asValueMap().at("x").asInt(), 33);
}

TEST_F(TmxTest, ObjectsOfEveryShape)
{
    // One object for each way of choosing the shape: by child element, by a gid attribute, or by
    // neither.
    TMXMapInfo* map = parse(tmx::map(
        "orthogonal", 4, 2, 8, 8,
        tmx::objectGroup(
            "shapes",
            "  <object id=\"1\" name=\"box\" type=\"door\" x=\"10.9\" y=\"-3.7\" width=\"20.5\" height=\"8\"/>\n"
            "  <object id=\"2\" x=\"1\" y=\"2\" width=\"30\" height=\"20\" rotation=\"45.5\" visible=\"0\"><ellipse/></object>\n"
            "  <object id=\"3\" x=\"4\" y=\"5\"><polygon points=\"0,0 10,-10 -20,5\"/></object>\n"
            "  <object id=\"4\" x=\"6\" y=\"7\"><polyline points=\"1.5,2  3 \"/></object>\n"
            "  <object id=\"5\" gid=\"2147483649\" x=\"8\" y=\"9\" width=\"16\" height=\"16\"/>\n"
            "  <object id=\"6\" x=\"1\" y=\"1\"><point/></object>\n",
            " color=\"#ff0000\" offsetx=\"4\" offsety=\"6\" opacity=\"0.25\"")));
    ASSERT_TRUE(map);
    TMXObjectGroupInfo* group = map->getObjectGroups().at(0);
    EXPECT_EQ(group->groupName, "shapes");
    EXPECT_TRUE(group->positionOffset.equals(Vec2(4, 6)));
    EXPECT_EQ(group->color, Color3B(255, 0, 0));
    // Truncated like a layer's opacity: 0.25 * 255 = 63.75 gives 63.
    EXPECT_EQ(group->opacity, 63);
    EXPECT_TRUE(group->visible);
    ASSERT_EQ(group->objects.size(), 6u);
    // The explicit return type matters. Without it the lambda would return a copy, and the point
    // lists bound by reference below would refer into a temporary that is already gone.
    const auto object = [&](size_t index) -> const ValueMap& { return group->objects.at(index).asValueMap(); };

    const ValueMap& box = object(0);
    EXPECT_EQ(box.at("name").asString(), "box");
    EXPECT_EQ(box.at("id").asString(), "1");
    // Attributes missing from the file still have a key, holding null, so code can look up "gid"
    // or "name" on any of these objects but must check for null.
    EXPECT_TRUE(box.at("gid").isNull());
    // The "type" key holds the shape constant as an integer. The file's own type text, "door"
    // here, is not what is stored there.
    EXPECT_EQ(box.at("type").getType(), Value::Type::INTEGER);
    EXPECT_EQ(box.at("type").asInt(), TMXObjectType::RECTANGLE);
    // Positions and sizes are cut towards zero, not rounded down: 10.9 gives 10 and -3.7 gives -3.
    // Rotation keeps its fraction and is a double even when absent.
    EXPECT_EQ(box.at("x").asInt(), 10);
    EXPECT_EQ(box.at("y").asInt(), -3);
    EXPECT_EQ(box.at("width").asInt(), 20);
    EXPECT_EQ(box.at("height").asInt(), 8);
    EXPECT_TRUE(box.at("visible").asBool());
    EXPECT_EQ(box.at("rotation").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(box.at("rotation").asDouble(), 0.0);

    const ValueMap& ellipse = object(1);
    EXPECT_EQ(ellipse.at("type").asInt(), TMXObjectType::ELLIPSE);
    EXPECT_TRUE(ellipse.at("name").isNull());
    EXPECT_FALSE(ellipse.at("visible").asBool());
    EXPECT_DOUBLE_EQ(ellipse.at("rotation").asDouble(), 45.5);

    const ValueMap& polygon = object(2);
    EXPECT_EQ(polygon.at("type").asInt(), TMXObjectType::POLYGON);
    EXPECT_EQ(polygon.at("width").asInt(), 0);
    const ValueVector& points = polygon.at("points").asValueVector();
    ASSERT_EQ(points.size(), 3u);
    // Unlike the object's position, points are kept as doubles, with their signs as written.
    EXPECT_EQ(points[1].asValueMap().at("x").asDouble(), 10.0);
    EXPECT_EQ(points[1].asValueMap().at("y").asDouble(), -10.0);
    EXPECT_EQ(points[2].asValueMap().at("x").asDouble(), -20.0);

    // Pieces between single spaces: "1.5,2", "" and "3"; the final space adds nothing.
    const ValueVector& line = object(3).at("polylinePoints").asValueVector();
    EXPECT_EQ(object(3).at("type").asInt(), TMXObjectType::POLYLINE);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].asValueMap().at("x").asDouble(), 1.5);
    EXPECT_EQ(line[0].asValueMap().at("y").asDouble(), 2.0);
    // An empty piece gives a point with no keys, and "3", having no comma, gives one with only x.
    // Code that walks these points can't count on both coordinates being present.
    EXPECT_TRUE(line[1].asValueMap().empty());
    EXPECT_EQ(line[2].asValueMap().size(), 1u);
    EXPECT_EQ(line[2].asValueMap().at("x").asDouble(), 3.0);

    EXPECT_EQ(object(4).at("type").asInt(), TMXObjectType::TILE_IMAGE);
    // Read as unsigned because the flag bit puts 2147483649 beyond the signed 32-bit range. The
    // flags stay on an object's GID, as they do on a layer's cells.
    EXPECT_EQ(object(4).at("gid").asUnsignedInt(), 0x80000001u);
    // A point object gets no type of its own and falls back to a rectangle.
    EXPECT_EQ(object(5).at("type").asInt(), TMXObjectType::RECTANGLE);
}

TEST_F(TmxTest, GroupColours)
{
    // Six digits are read as red, green and blue, with or without the hash. With eight, the
    // leading pair is alpha and is dropped, so "#40123456" gives 0x12, 0x34, 0x56. Text that is
    // not hexadecimal or has nine digits leaves the default white.
    const struct {
        const char* attribute;
        Color3B color;
    } cases[] = {
        {"", Color3B(255, 255, 255)},
        {" color=\"#ff0000\"", Color3B(255, 0, 0)},
        {" color=\"00ff80\"", Color3B(0, 255, 128)},
        {" color=\"#40123456\"", Color3B(0x12, 0x34, 0x56)},
        // Alpha first, beyond the signed range: the colour still counts.
        {" color=\"#ff123456\"", Color3B(0x12, 0x34, 0x56)},
        {" color=\"#zz\"", Color3B(255, 255, 255)},
        {" color=\"#123456789\"", Color3B(255, 255, 255)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.attribute);
        TMXMapInfo* map = parse(tmx::map("orthogonal", 4, 2, 8, 8, tmx::objectGroup("g", "", testCase.attribute)));
        ASSERT_TRUE(map);
        EXPECT_EQ(map->getObjectGroups().at(0)->color, testCase.color);
    }
}

TEST_F(TmxTest, ChildrenInDocumentOrderAndUnusedElementsIgnored)
{
    // The ground layer comes first and the second argument follows it. Each layer is filled with a
    // different GID, so a mix-up between them would show in the cells.
    TMXMapInfo* map = parse(groundMap(
        tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4),
        tmx::objectGroup("first", "") + tmx::layer("second", 4, 2, tmx::data(Gids(8, 2), tmx::Encoding::XML, 4)) +
            " <imagelayer id=\"5\" name=\"sky\"><image source=\"sky.png\" width=\"64\" height=\"64\"/></imagelayer>\n"
            " <group id=\"6\" name=\"folder\">" +
            tmx::layer("nested", 4, 2, tmx::data(Gids(8, 3), tmx::Encoding::ZLIB, 4)) + " </group>\n"));
    ASSERT_TRUE(map);
    const Vector<Ref*>& children = map->getAllChildren();
    ASSERT_EQ(children.size(), 4u);
    // Compares pointers: the common list must hold the very same objects as the typed lists, in
    // document order across both kinds.
    EXPECT_EQ(children.at(0), map->getLayers().at(0));
    EXPECT_EQ(children.at(1), map->getObjectGroups().at(0));
    EXPECT_EQ(children.at(2), map->getLayers().at(1));
    // The layer inside the group appears as a direct child of the map. Neither the group nor the
    // image layer adds an entry, which is why four children are expected.
    EXPECT_EQ(children.at(3), map->getLayers().at(2));
    EXPECT_EQ(tilesOf(map->getLayers().at(2)), Gids(8, 3));
    // An image layer's image is not the tileset's.
    EXPECT_EQ(map->getTilesets().at(0)->imageSource, "tiles.png");
}

} // namespace
} // namespace qf::test
