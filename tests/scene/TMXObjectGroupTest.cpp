/*
 * Builds TMX maps in memory from XML and checks the object groups that come out of them: group
 * size and settings, object lookup, and the display node made for an object. The fixture's
 * `groupOf` wraps object XML in a 10 × 10 map with one small tileset, parses it and returns the
 * group named "g"; `firstNode` goes on from there to the first object's node and casts it to the
 * type the test expects. The latest map is kept in a member shared by the helpers, and the groups,
 * objects and nodes are reached through it. The expectations are about coordinates above all: map
 * files count y downward from the top, nodes count it upward from the bottom. No frame is drawn
 * here, so geometry is checked through getters.
 */
#include "TmxFixture.h"

#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXObject.h"
#include "scene/tilemap/TMXObjectGroup.h"
#include "scene/tilemap/TMXObjectImage.h"
#include "scene/tilemap/TMXObjectShape.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

class TMXObjectGroupTest : public TmxDrawTest {
protected:
    // The group "g" of a 10 × 10 map with the objects, tiles tileWidth × tileHeight of the tileset.
    TMXObjectGroup* groupOf(const std::string& objects, const std::string& orientation = "orthogonal",
                            int tileWidth = 32, int tileHeight = 32, const std::string& mapAttributes = "",
                            const std::string& groupAttributes = "")
    {
        // The tileset states no tile count, so the number of tiles has to come from its image. Its
        // tiles stay 8 × 8 whatever the map's cell size, which lets the tile object test see a
        // scale that comes from the object's size alone.
        map = TMXTiledMap::createWithXML(
            tmx::map(orientation, 10, 10, tileWidth, tileHeight,
                     " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" tileheight=\"8\">\n"
                     "  <image source=\"tiles.png\"/>\n </tileset>\n" +
                         tmx::objectGroup("g", objects, groupAttributes),
                     mapAttributes),
            resources());
        // A map that fails to load gives null here instead of a crash, which is why callers assert
        // the result before they use it.
        return map ? map->getObjectGroup("g") : nullptr;
    }

    // The display node of the group's first object.
    template <class T>
    T* firstNode(const std::string& objects, const std::string& orientation = "orthogonal")
    {
        TMXObjectGroup* group = groupOf(objects, orientation);
        // The cast makes a non-null result a check in itself: an object that got the other kind of
        // node gives null, just as a missing group or an empty one does.
        return group && !group->getObjects().empty() ? dynamic_cast<T*>(group->getObjects().at(0)->getNode())
                                                     : nullptr;
    }

    // A plain pointer that takes no reference. Each `groupOf` call replaces it, so a group or node
    // should be used before the next call.
    TMXTiledMap* map = nullptr;
};

TEST_F(TMXObjectGroupTest, GroupSizePerOrientation)
{
    // Orthogonal is columns × width by rows × height: 10 × 32 and 10 × 16. Isometric is (10 + 10)
    // half tiles each way: 20 × 32 and 20 × 16. Staggered along y, every other row is shifted by
    // half a tile, so the width is 10 × 64 + 32 = 672, and rows overlap by half, so the height is
    // (10 + 1) × 16 = 176. Staggering along x swaps the two rules: 11 × 32 = 352 and 10 × 32 + 16
    // = 336.
    const struct {
        const char* orientation;
        int tileWidth;
        int tileHeight;
        const char* attributes;
        Size size;
    } cases[] = {
        {"orthogonal", 32, 16, "", Size(320, 160)},
        {"isometric", 64, 32, "", Size(640, 320)},
        {"staggered", 64, 32, " staggeraxis=\"y\"", Size(672, 176)},
        {"staggered", 64, 32, " staggeraxis=\"x\"", Size(352, 336)},
        // Ten rows of 24 pixels and the last row's lower point, 8 pixels: the editor's extent.
        {"hexagonal", 32, 32, " staggeraxis=\"y\" hexsidelength=\"16\"", Size(336, 248)},
        {"hexagonal", 32, 32, " staggeraxis=\"x\" hexsidelength=\"16\"", Size(248, 336)},
    };
    for (const auto& testCase : cases) {
        // The orientation alone would not tell the two staggered or the two hexagonal cases apart,
        // so the attributes are part of the trace.
        SCOPED_TRACE(std::string(testCase.orientation) + testCase.attributes);
        TMXObjectGroup* group = groupOf("", testCase.orientation, testCase.tileWidth, testCase.tileHeight,
                                        testCase.attributes);
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->getContentSize().equals(testCase.size))
            << group->getContentSize().width << " × " << group->getContentSize().height;
    }
}

TEST_F(TMXObjectGroupTest, GroupSettingsObjectsAndLookups)
{
    TMXObjectGroup* group = groupOf(
        tmx::properties(tmx::property("layer", "walls")) +
            "  <object id=\"1\" name=\"door\" x=\"10\" y=\"20\" width=\"8\" height=\"8\">" +
            tmx::properties(tmx::property("locked", "yes")) + "  </object>\n"
            "  <object id=\"2\" name=\"door\" x=\"30\" y=\"20\"/>\n"
            "  <object id=\"3\" x=\"1\" y=\"2\" visible=\"0\"/>\n",
        "orthogonal", 32, 32, "", " offsetx=\"4\" offsety=\"6\" opacity=\"0.5\" visible=\"0\"");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->getGroupName(), "g");
    EXPECT_TRUE(group->getPositionOffset().equals(Vec2(4, 6)));
    // The offset is kept as the file states it, but the node's y is negated: 6 pixels down in the
    // file is -6 where y grows upward.
    EXPECT_TRUE(group->getPosition().equals(Vec2(4, -6)));
    EXPECT_TRUE(group->getAnchorPoint().equals(Vec2::ZERO));
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(group->getProperty("layer").asString(), "walls");
    EXPECT_TRUE(group->getProperty("none").isNull());

    ASSERT_EQ(group->getObjects().size(), 3u);
    TMXObject* door = group->getObject("door");
    // Two objects are named "door"; the lookup returns the first in file order.
    EXPECT_EQ(door, group->getObjects().at(0));
    // The third object has no name attribute and is found under the empty name, so that lookup
    // does not mean "no object".
    EXPECT_EQ(group->getObject(""), group->getObjects().at(2));
    EXPECT_EQ(group->getObject("window"), nullptr);
    EXPECT_EQ(door->getId(), 1);
    EXPECT_EQ(door->getType(), TMXObjectType::RECTANGLE);
    EXPECT_TRUE(door->getOffset().equals(Vec2(10, 20)));
    EXPECT_TRUE(door->getObjectSize().equals(Size(8, 8)));
    EXPECT_EQ(door->getGid(), 0u);
    EXPECT_TRUE(door->getObjectVisible());
    EXPECT_EQ(door->getProperty("locked").asString(), "yes");
    // The object's own attributes can be read through the same call as its custom properties, here
    // as a number.
    EXPECT_EQ(door->getProperty("x").asInt(), 10);
    // The object knows the size of its group, 10 × 32 each way. The height is what turns a y
    // counted from the top into one counted from the bottom.
    EXPECT_TRUE(door->getGroupSize().equals(Size(320, 320)));

    // Display nodes are the children, by object order, with the group's opacity.
    for (int i = 0; i < 3; ++i) {
        Node* node = group->getObjects().at(i)->getNode();
        EXPECT_EQ(node->getParent(), group);
        EXPECT_EQ(node->getTag(), i);
        EXPECT_EQ(node->getLocalZOrder(), i);
        // 0.5 × 255 is 127.5, and the fraction is dropped rather than rounded up to 128.
        EXPECT_EQ(node->getOpacity(), 127);
    }
    // This object carries its own visible="0", apart from the one on the group.
    EXPECT_FALSE(group->getObjects().at(2)->getNode()->isVisible());
}

TEST_F(TMXObjectGroupTest, RectanglesAndEllipses)
{
    // An object's x and y name its top left corner, hence the anchor (0, 1) for shapes with a
    // size. An object without a size gets a 20 × 20 marker centred on its point instead. Line
    // vertices come in pairs, one pair per segment: four sides make 8, and the ellipse's 51
    // segments make 102, whatever its size.
    const struct {
        const char* name;
        const char* object;
        Size contentSize;
        Vec2 anchor;
        int lineVertices;
    } cases[] = {
        {"rectangle", "<object x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>", Size(30, 40), Vec2(0, 1), 8},
        {"empty rectangle", "<object x=\"10\" y=\"20\"/>", Size(20, 20), Vec2(0.5f, 0.5f), 8},
        {"ellipse", "<object x=\"10\" y=\"20\" width=\"100\" height=\"50\"><ellipse/></object>", Size(100, 50),
         Vec2(0, 1), 2 * 51},
        {"empty ellipse", "<object x=\"10\" y=\"20\"><ellipse/></object>", Size(20, 20), Vec2(0.5f, 0.5f), 2 * 51},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto* shape = firstNode<TMXObjectShape>(testCase.object);
        ASSERT_TRUE(shape);
        EXPECT_TRUE(shape->getContentSize().equals(testCase.contentSize));
        EXPECT_TRUE(shape->getAnchorPoint().equals(testCase.anchor));
        // Both anchors lead to the same position, because the anchor is the point the file names:
        // y 20 from the top of a 320 pixel map is 300 from the bottom.
        EXPECT_TRUE(shape->getPosition().equals(Vec2(10, 320 - 20)));
        EXPECT_EQ(shape->getLineVertexCount(), testCase.lineVertices);
        EXPECT_EQ(shape->getLineWidth(), 1.0f);
        EXPECT_EQ(shape->getMapOrientation(), TMXOrientation::ORTHOGONAL);
    }
}

TEST_F(TMXObjectGroupTest, PolygonsAndPolylines)
{
    auto* polygon = firstNode<TMXObjectShape>(
        "<object x=\"50\" y=\"60\" rotation=\"30\"><polygon points=\"0,0 10,-10 -20,5\"/></object>");
    ASSERT_TRUE(polygon);
    // The points run from x -20 to 10 and from y -10 to 5, so the box is 30 × 15. The object's
    // position is the point 0,0, which lies 20 from the left edge and, as y grows downward in the
    // file, 5 above the bottom edge. The anchor is therefore (20/30, 5/15), and the rotation turns
    // about that point, not about the centre of the box.
    EXPECT_TRUE(polygon->getContentSize().equals(Size(30, 15)));
    EXPECT_TRUE(polygon->getAnchorPoint().equals(Vec2(20.0f / 30, 5.0f / 15)));
    EXPECT_EQ(polygon->getRotation(), 30);
    // A polygon is closed: three points give three segments. The polyline of the same points below
    // stays open and has two, so 4 vertices.
    EXPECT_EQ(polygon->getLineVertexCount(), 6);

    auto* polyline = firstNode<TMXObjectShape>("<object x=\"50\" y=\"60\"><polyline points=\"0,0 10,-10 -20,5\"/></object>");
    ASSERT_TRUE(polyline);
    EXPECT_EQ(polyline->getLineVertexCount(), 4);

    // Points on one line span no height: the anchor stays finite.
    auto* flat = firstNode<TMXObjectShape>("<object x=\"5\" y=\"6\"><polyline points=\"0,0 10,0\"/></object>");
    ASSERT_TRUE(flat);
    // The height is 0, so dividing by it would give 0/0, which is not a number; the anchor's y has
    // to be 0 in that case.
    EXPECT_TRUE(flat->getAnchorPoint().equals(Vec2(0, 0)));
}

TEST_F(TMXObjectGroupTest, TileObjects)
{
    // The flip flags are the high bits of the GID and are written into the XML as part of one
    // decimal number. The diagonal flag alone sets neither mirror on the sprite.
    const struct {
        const char* name;
        uint32_t gid;
        bool flippedX;
        bool flippedY;
    } cases[] = {
        {"plain", 2, false, false},
        {"horizontal", 2 | kTMXTileHorizontalFlag, true, false},
        {"vertical", 2 | kTMXTileVerticalFlag, false, true},
        {"diagonal only", 2 | kTMXTileDiagonalFlag, false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto* image = firstNode<TMXObjectImage>("<object gid=\"" + std::to_string(testCase.gid) +
                                                "\" x=\"16\" y=\"48\" width=\"16\" height=\"32\"/>");
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->isVisible());
        EXPECT_EQ(image->isFlippedX(), testCase.flippedX);
        EXPECT_EQ(image->isFlippedY(), testCase.flippedY);
        // The flags must be masked off before the tile is looked up: 2 minus the first GID 1 is
        // index 1, the second tile of the top row, at x 8.
        EXPECT_TRUE(rectIs(image->getTextureRect(), Rect(8, 0, 8, 8)));
        // The sprite is stretched from its 8 × 8 tile to the object's size: 16 / 8 = 2 and 32 / 8
        // = 4.
        EXPECT_EQ(image->getScaleX(), 2);
        EXPECT_EQ(image->getScaleY(), 4);
        // Unlike shapes, tile objects on an orthogonal map stand on their point: x and y name the
        // bottom left corner.
        EXPECT_TRUE(image->getAnchorPoint().equals(Vec2::ZERO));
        EXPECT_TRUE(image->getPosition().equals(Vec2(16, 320 - 48)));
        // The object itself keeps the full number, flags included.
        EXPECT_EQ(image->getContainer()->getGid(), testCase.gid);
    }

    // A tile past the tileset's last (its image holds four): nothing to show either.
    testing::internal::CaptureStdout();
    auto* pastTheEnd = firstNode<TMXObjectImage>("<object gid=\"5\" x=\"1\" y=\"1\" width=\"8\" height=\"8\"/>");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(pastTheEnd);
    EXPECT_FALSE(pastTheEnd->isVisible());
    EXPECT_EQ(pastTheEnd->getTexture(), nullptr);
    EXPECT_NE(log.find("the tile 5 is past the last tile of the tileset \"tiles\""), std::string::npos) << log;

    // A tile of no tileset: an empty, invisible sprite, still a child.
    auto* missing = firstNode<TMXObjectImage>("<object gid=\"0\" x=\"1\" y=\"1\"/>");
    // The presence of the gid attribute selects the image node, even when its value is 0; without
    // the attribute the same object would become a rectangle.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isVisible());
    EXPECT_EQ(missing->getTexture(), nullptr);
    EXPECT_TRUE(missing->getParent());
}

TEST_F(TMXObjectGroupTest, IsometricObjects)
{
    TMXObjectGroup* group = groupOf(
        "<object gid=\"1\" x=\"32\" y=\"0\" width=\"8\" height=\"8\"/>\n"
        "<object x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n"
        "<object x=\"0\" y=\"0\"/>\n",
        "isometric", 64, 32);
    ASSERT_TRUE(group);
    auto* image = dynamic_cast<TMXObjectImage*>(group->getObjects().at(0)->getNode());
    ASSERT_TRUE(image);
    // On an isometric map a tile object stands on its point with the middle of its bottom edge,
    // not with its left corner.
    EXPECT_TRUE(image->getAnchorPoint().equals(Vec2(0.5f, 0)));
    // One tile height along x from the top corner: half a tile right and down.
    EXPECT_TRUE(image->getPosition().equals(Vec2(32 * 11, 16 * 19)));

    auto* box = dynamic_cast<TMXObjectShape*>(group->getObjects().at(1)->getNode());
    ASSERT_TRUE(box);
    // The map is 640 × 320 and its top corner is the middle of the top edge, which is where object
    // coordinates 0,0 lie.
    EXPECT_TRUE(box->getPosition().equals(Vec2(320, 320)));
    EXPECT_EQ(box->getLineVertexCount(), 8);
    // A 32 × 32 square in object coordinates is one tile height along both axes, so it is drawn as
    // the diamond of one cell, 64 × 32.
    EXPECT_TRUE(box->getContentSize().equals(Size(64, 32)));

    auto* empty = dynamic_cast<TMXObjectShape*>(group->getObjects().at(2)->getNode());
    ASSERT_TRUE(empty);
    // An object without a size gets no marker here, in contrast to the 20 × 20 one on an
    // orthogonal map.
    EXPECT_EQ(empty->getLineVertexCount(), 0);
}

// Whatever the tiles' shape, on a map that is not square, an object three tile heights along x and
// one along y (object coordinates count tile heights along both axes) stands at the top corner of
// cell (3, 1), as the editor places it: shapes and tile objects alike.
TEST_F(TMXObjectGroupTest, IsometricObjectsMeetTheirCellsWhateverTheTilesShape)
{
    // Only the first shape is twice as wide as high. There half the width equals the height, so a
    // formula that mixes the two up would still pass; the other shapes tell them apart.
    const struct {
        int tileWidth;
        int tileHeight;
    } cases[] = {{64, 32}, {64, 16}, {32, 32}, {48, 32}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.tileWidth) + " × " + std::to_string(testCase.tileHeight));
        const std::string x = std::to_string(3 * testCase.tileHeight);
        const std::string y = std::to_string(testCase.tileHeight);
        map = TMXTiledMap::createWithXML(
            tmx::map("isometric", 8, 4, testCase.tileWidth, testCase.tileHeight,
                     " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" tileheight=\"8\">\n"
                     "  <image source=\"tiles.png\"/>\n </tileset>\n" +
                         tmx::layer("ground", 8, 4, tmx::data(std::vector<uint32_t>(32, 1), tmx::Encoding::CSV, 8)) +
                         tmx::objectGroup("g", "<object gid=\"1\" x=\"" + x + "\" y=\"" + y +
                                                   "\" width=\"8\" height=\"8\"/>\n<object x=\"" + x + "\" y=\"" +
                                                   y + "\" width=\"32\" height=\"32\"/>\n")),
            resources());
        ASSERT_TRUE(map);
        TMXLayer* ground = map->getLayer("ground");
        TMXObjectGroup* group = map->getObjectGroup("g");
        ASSERT_TRUE(ground);
        ASSERT_TRUE(group);
        // `getPositionAt` gives the bottom left of the cell's bounding box, so half a width and a
        // full height lead to the diamond's top corner. With 64 × 32 tiles the corner is at x (4 +
        // 3 - 1) × 32 = 192 and y 192 - (3 + 1) × 16 = 128. The 4 is the number of rows, which is
        // why the map must not be square.
        const Vec2 topCorner = ground->getPositionAt(Vec2(3, 1)) +
                               Vec2(static_cast<float>(testCase.tileWidth) / 2, static_cast<float>(testCase.tileHeight));
        auto* image = dynamic_cast<TMXObjectImage*>(group->getObjects().at(0)->getNode());
        auto* box = dynamic_cast<TMXObjectShape*>(group->getObjects().at(1)->getNode());
        ASSERT_TRUE(image);
        ASSERT_TRUE(box);
        EXPECT_TRUE(image->getPosition().equals(topCorner)) << image->getPosition().x << ", " << image->getPosition().y;
        EXPECT_TRUE(box->getPosition().equals(topCorner)) << box->getPosition().x << ", " << box->getPosition().y;
        // Twelve half tiles each way: eight columns and four rows.
        EXPECT_TRUE(map->getContentSize().equals(Size(6.0f * testCase.tileWidth, 6.0f * testCase.tileHeight)));
    }
}

} // namespace
} // namespace qf::test
