/*
 * Builds small tile maps from XML text and checks the layer named "l" through its public calls,
 * the quads in its texture atlas and the sprites it makes for single cells. Most tests get their
 * layer from a fixture helper, which also keeps the map; a frame of that map must be drawn before
 * the atlas is read, because drawing brings the quads up to date. Three views of a cell are held
 * against each other: the tile number and flags in the grid, the quad drawn for it, and the
 * sprite, which exists once asked for. Edits go through the layer or through a sprite, and the
 * next frame has to show the same result in all three.
 */
#include "TmxFixture.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/TextureAtlas.h"
#include "scene/sprites/Sprite.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using Gids = std::vector<uint32_t>;

// Holds the one map under test and the helpers that draw it and read its quads. Tests call layerOf
// first, then drawnQuads or showWhole, and only then the helpers that index the atlas.
class TMXLayerTest : public TmxDrawTest {
protected:
    // The layer "l" of a width × height map of the orientation, tiles tileWidth × tileHeight.
    TMXLayer* layerOf(const std::string& orientation, int width, int height, int tileWidth, int tileHeight,
                      const Gids& gids, const std::string& mapAttributes = "", const std::string& layerAttributes = "",
                      const std::string& layerBody = "")
    {
        // The tileset's first GID is 1, so a GID of 0 in the grid is an empty cell. Its tile
        // offset of (2, 3) is there on purpose: it makes a quad start somewhere other than the
        // cell's position, so that a test mixing up the two fails.
        map = TMXTiledMap::createWithXML(
            tmx::map(orientation, width, height, tileWidth, tileHeight,
                     " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"" + std::to_string(tileWidth) +
                         "\" tileheight=\"" + std::to_string(tileHeight) +
                         "\">\n  <tileoffset x=\"2\" y=\"3\"/>\n  <image source=\"tiles.png\"/>\n </tileset>\n" +
                         tmx::layer("l", width, height, layerBody + tmx::data(gids, tmx::Encoding::BASE64, width),
                                    layerAttributes),
                     mapAttributes),
            resources());
        // A map that could not be made gives a null layer instead of a crash, which is why callers
        // assert the layer before they use it.
        return map ? map->getLayer("l") : nullptr;
    }

    // A 4 × 2 orthogonal layer of 8-pixel tiles.
    TMXLayer* smallLayer(const Gids& gids) { return layerOf("orthogonal", 4, 2, kTile, kTile, gids); }

    // The quads a frame of the layer's map draws (the map is scaled to fit the surface).
    int drawnQuads(TMXLayer* layer)
    {
        // The whole map has to be in view: a layer leaves out cells the target cannot show, and
        // the count would then be of the visible cells, not of the filled ones.
        showWhole();
        return layer->getTextureAtlas()->getTotalQuads();
    }
    // Needs the map to be set. It changes the map's scale but not the layer's own coordinates, so
    // quad corners can still be compared with unscaled cell positions.
    void showWhole()
    {
        const Size& size = map->getContentSize();
        // The longer side decides the scale, and the limit of 1 keeps small maps at their own
        // size. On a surface 64 pixels wide a 320 × 320 map is drawn at 64 / 320 = 0.2, while a 32
        // × 16 map stays at 1.
        map->setScale(std::min(1.0f, static_cast<float>(kSize) / std::max(size.width, size.height)));
        show(map);
    }
    // Compares two quads corner by corner: positions in the plane and texture coordinates within a
    // small tolerance, depth and colour exactly.
    static bool quadsNear(const V3F_C4B_T2F_Quad& a, const V3F_C4B_T2F_Quad& b)
    {
        // The quad is read as an array of four vertices starting at tl, so this relies on tl being
        // its first member and on the other corners following it directly.
        const V3F_C4B_T2F* first = &a.tl;
        const V3F_C4B_T2F* second = &b.tl;
        for (int corner = 0; corner < 4; ++corner) {
            const Vec3& at = first[corner].position;
            const Vec3& other = second[corner].position;
            if (std::fabs(at.x - other.x) > 1e-3f || std::fabs(at.y - other.y) > 1e-3f || at.z != other.z ||
                std::memcmp(&first[corner].color, &second[corner].color, sizeof(Color4B)) != 0 ||
                std::fabs(first[corner].texCoords.u - second[corner].texCoords.u) > 1e-6f ||
                std::fabs(first[corner].texCoords.v - second[corner].texCoords.v) > 1e-6f) {
                return false;
            }
        }
        return true;
    }
    // The bottom-left corner of a quad of the atlas.
    static Vec2 quadOrigin(TMXLayer* layer, int index)
    {
        // The index counts quads in drawing order, not cells, and must be below the atlas's total.
        // The corner is in the layer's coordinates, before the map's scale.
        const V3F_C4B_T2F_Quad& quad = layer->getTextureAtlas()->getQuads()[index];
        return Vec2(quad.bl.position.x, quad.bl.position.y);
    }
    // Where a cell's quad starts: its position, moved by the tileset's tile offset (2, 3), y down
    // (hexagonal positions hold it already).
    static Vec2 drawnAt(TMXLayer* layer, const Vec2& cell)
    {
        // The map file counts the offset downwards and the scene counts y upwards, hence (2, -3).
        // Adding it for a hexagonal layer as well would apply it twice.
        const bool hexagonal = layer->getLayerOrientation() == TMXOrientation::HEXAGONAL;
        return layer->getPositionAt(cell) + (hexagonal ? Vec2::ZERO : Vec2(2, -3));
    }
    // The texture's left edge of a quad's bottom-left corner (which tile it shows, unflipped).
    static float quadU(TMXLayer* layer, int index) { return layer->getTextureAtlas()->getQuads()[index].bl.texCoords.u; }

    // Replaced by each layerOf call, and set directly by a test that writes its own XML. The
    // drawing helpers show this map, so a layer passed to drawnQuads has to belong to the latest
    // one.
    TMXTiledMap* map = nullptr;
};

// Each case places one cell of a 10 × 10 layer, then looks for a quad at that place, so that the
// position answered and the position drawn cannot drift apart.
TEST_F(TMXLayerTest, PositionsAndSizesPerOrientation)
{
    const Gids filled(100, 1);
    const struct {
        const char* name;
        const char* orientation;
        int tileWidth;
        int tileHeight;
        const char* attributes;
        Vec2 cell;
        // The cell's bottom-left corner, with row 0 at the top of the layer. For the isometric
        // cell (3, 1) of 64 × 32 tiles, x is 32 · (10 + 3 - 1 - 1) = 352 and y is 16 · (20 - 3 - 1
        // - 2) = 224. The hexagonal rows write the tile offset out as + 2 and - 3.
        Vec2 position;
        // Staggered layers overlap their rows or columns and need room for the shift. Ten rows of
        // 64 × 32 tiles staggered along y are 10 · 64 + 32 = 672 wide and 11 · 16 = 176 high.
        // Hexagonal rows with a side of 16 are 24 apart, so they reach 9 · 24 + 32 = 248.
        Size contentSize;
    } cases[] = {
        {"orthogonal first", "orthogonal", 32, 32, "", Vec2(0, 0), Vec2(0, 288), Size(320, 320)},
        {"orthogonal last", "orthogonal", 32, 32, "", Vec2(9, 9), Vec2(288, 0), Size(320, 320)},
        {"isometric", "isometric", 64, 32, "", Vec2(0, 0), Vec2(288, 288), Size(640, 320)},
        {"isometric inner", "isometric", 64, 32, "", Vec2(3, 1), Vec2(352, 224), Size(640, 320)},
        {"staggered odd row", "staggered", 64, 32, "", Vec2(0, 1), Vec2(32, 128), Size(672, 176)},
        {"staggered even row", "staggered", 64, 32, "", Vec2(0, 0), Vec2(0, 144), Size(672, 176)},
        // The editor's four staggers: the rows or columns of the index move half a tile right or down.
        {"staggered y even, even row", "staggered", 64, 32, " staggeraxis=\"y\" staggerindex=\"even\"", Vec2(0, 0),
         Vec2(32, 144), Size(672, 176)},
        {"staggered y even, odd row", "staggered", 64, 32, " staggeraxis=\"y\" staggerindex=\"even\"", Vec2(0, 1),
         Vec2(0, 128), Size(672, 176)},
        {"staggered x odd, even column", "staggered", 64, 32, " staggeraxis=\"x\" staggerindex=\"odd\"", Vec2(0, 0),
         Vec2(0, 304), Size(352, 336)},
        {"staggered x odd, odd column", "staggered", 64, 32, " staggeraxis=\"x\" staggerindex=\"odd\"", Vec2(1, 0),
         Vec2(32, 288), Size(352, 336)},
        {"staggered x even, even column", "staggered", 64, 32, " staggeraxis=\"x\" staggerindex=\"even\"", Vec2(0, 0),
         Vec2(0, 288), Size(352, 336)},
        {"staggered x even, odd column", "staggered", 64, 32, " staggeraxis=\"x\" staggerindex=\"even\"", Vec2(1, 3),
         Vec2(32, 208), Size(352, 336)},
        {"hexagonal y odd, odd row", "hexagonal", 32, 32, " hexsidelength=\"16\" staggeraxis=\"y\" staggerindex=\"odd\"",
         Vec2(0, 1), Vec2(16 + 2, 192 - 3), Size(336, 248)},
        {"hexagonal y even, odd row", "hexagonal", 32, 32,
         " hexsidelength=\"16\" staggeraxis=\"y\" staggerindex=\"even\"", Vec2(0, 1), Vec2(-16 + 2, 192 - 3),
         Size(336, 248)},
        {"hexagonal y, even row", "hexagonal", 32, 32, " hexsidelength=\"16\" staggeraxis=\"y\" staggerindex=\"odd\"",
         Vec2(1, 0), Vec2(32 + 2, 216 - 3), Size(336, 248)},
        {"hexagonal x odd, odd column", "hexagonal", 32, 32,
         " hexsidelength=\"16\" staggeraxis=\"x\" staggerindex=\"odd\"", Vec2(1, 0), Vec2(24 + 2, 288 - 16 - 3),
         Size(248, 336)},
        {"hexagonal x even, odd column", "hexagonal", 32, 32,
         " hexsidelength=\"16\" staggeraxis=\"x\" staggerindex=\"even\"", Vec2(1, 0), Vec2(24 + 2, 288 + 16 - 3),
         Size(248, 336)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TMXLayer* layer = layerOf(testCase.orientation, 10, 10, testCase.tileWidth, testCase.tileHeight, filled,
                                  testCase.attributes);
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->getPositionAt(testCase.cell).equals(testCase.position))
            << layer->getPositionAt(testCase.cell).x << ", " << layer->getPositionAt(testCase.cell).y;
        EXPECT_TRUE(layer->getContentSize().equals(testCase.contentSize))
            << layer->getContentSize().width << " × " << layer->getContentSize().height;
        // One of the quads (drawn in the map's order, not the cells') starts where the cell is, moved by
        // the tile offset.
        showWhole();
        int found = 0;
        for (int index = 0; index < layer->getTextureAtlas()->getTotalQuads(); ++index) {
            // A match adds 1, and the sum has to be exactly 1: 0 means the cell was drawn
            // elsewhere or left out, 2 that two quads landed on the same spot.
            found += quadOrigin(layer, index).equals(drawnAt(layer, testCase.cell));
        }
        EXPECT_EQ(found, 1);
    }
}

// A cell at NaN or an infinity has no position (nor a row or column to shift): (0, 0) and a line
// naming it, in every orientation. A coordinate beyond an int's range is placed by the parity of its
// truncated value, never converted to an int (which it would overflow): as a near cell of that parity.
TEST_F(TMXLayerTest, OnlyFiniteCellsArePositionedHoweverFar)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* orientation;
        int tileWidth;
        int tileHeight;
        const char* attributes;
    } maps[] = {
        {"orthogonal", 32, 32, ""},
        {"isometric", 64, 32, ""},
        {"staggered", 64, 32, ""},
        {"staggered", 64, 32, " staggeraxis=\"x\" staggerindex=\"even\""},
        {"hexagonal", 32, 32, " hexsidelength=\"16\" staggeraxis=\"y\" staggerindex=\"odd\""},
        {"hexagonal", 32, 32, " hexsidelength=\"16\" staggeraxis=\"x\" staggerindex=\"even\""},
    };
    for (const auto& each : maps) {
        SCOPED_TRACE(std::string(each.orientation) + each.attributes);
        TMXLayer* layer = layerOf(each.orientation, 10, 10, each.tileWidth, each.tileHeight, Gids(100, 1),
                                  each.attributes);
        ASSERT_TRUE(layer);
        // One bad coordinate is enough to refuse the cell, so NaN and the infinities are tried in
        // x and in y, with a finite partner and with each other.
        for (const Vec2& cell : {Vec2(nan, 1), Vec2(1, nan), Vec2(infinity, 0), Vec2(0, -infinity), Vec2(nan, infinity)}) {
            SCOPED_TRACE(std::to_string(cell.x) + ", " + std::to_string(cell.y));
            testing::internal::CaptureStdout();
            EXPECT_TRUE(layer->getPositionAt(cell).equals(Vec2::ZERO));
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_NE(log.find("TMXLayer: getPositionAt: the cell ("), std::string::npos) << log;
            EXPECT_NE(log.find(") of the layer \"l\" is not a finite coordinate; (0, 0) is answered"),
                      std::string::npos)
                << log;
        }
        // Every float from 2^24 on is even; a step of 4 rows or columns keeps any cell's parity.
        const struct {
            Vec2 far;
            // A cell close to the origin whose row and column have the same parity as the far one.
            // The literal 2147483651 is odd but has no float of its own: it is rounded to
            // 2147483648, so its near column is 0.
            Vec2 near;
        } pairs[] = {
            {Vec2(3e9f, 1), Vec2(0, 1)},      {Vec2(1, 3e9f), Vec2(1, 0)},      {Vec2(-3e9f, 5), Vec2(0, 5)},
            {Vec2(5, 2147483648.0f), Vec2(5, 0)}, {Vec2(1e30f, 2), Vec2(0, 2)}, {Vec2(2147483651.0f, 3), Vec2(0, 3)},
        };
        for (const auto& pair : pairs) {
            SCOPED_TRACE(std::to_string(pair.far.x) + ", " + std::to_string(pair.far.y));
            testing::internal::CaptureStdout();
            const Vec2 far = layer->getPositionAt(pair.far);
            // A far cell is a valid question, so unlike the cells above it must be answered
            // without a line in the log.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            // The position is affine in the cell but for the shift of its row or column.
            const Vec2 origin = layer->getPositionAt(Vec2(0, 0));
            // Measuring over four cells and dividing leaves the stagger out of the step. On the
            // staggered 64 × 32 map row 4 lies 64 below row 0, which gives (0, -16) a row;
            // measured from row 1 alone, the step would include the 32 pixels that row is moved
            // sideways.
            const Vec2 across = (layer->getPositionAt(Vec2(4, 0)) - origin) / 4;
            const Vec2 down = (layer->getPositionAt(Vec2(0, 4)) - origin) / 4;
            // What is left of the near cell's position once the even steps are taken away is the
            // shift of its row or column. For cell (0, 1) of the staggered map that is (32, 128) -
            // (0, 128) = (32, 0).
            const Vec2 shift = layer->getPositionAt(pair.near) - (origin + across * pair.near.x + down * pair.near.y);
            // Worked out in double so that the expected value adds no float rounding of its own.
            const double expectedX = static_cast<double>(origin.x) + static_cast<double>(across.x) * pair.far.x +
                                     static_cast<double>(down.x) * pair.far.y + shift.x;
            const double expectedY = static_cast<double>(origin.y) + static_cast<double>(across.y) * pair.far.x +
                                     static_cast<double>(down.y) * pair.far.y + shift.y;
            // The tolerance grows with the distance, because a float keeps only about seven
            // digits: at column 3e9 of 32-pixel tiles, x is near 9.6e10 and may differ by about
            // 96000. The added 1e-3 covers expected values at or near 0.
            EXPECT_NEAR(far.x, expectedX, std::fabs(expectedX) * 1e-6 + 1e-3);
            EXPECT_NEAR(far.y, expectedY, std::fabs(expectedY) * 1e-6 + 1e-3);
        }
    }
}

// A layer's x and y attributes are counted in cells, and the layer's node is moved by them in the
// manner of its orientation.
TEST_F(TMXLayerTest, LayerOffsetsPerOrientation)
{
    const struct {
        const char* orientation;
        int tileWidth;
        const char* attributes;
        // Where the offset of one cell across and two down puts the layer. Isometric: x is 32 · (1
        // - 2) = -32 and y is -16 · (1 + 2) = -48. Staggered: two rows of 16 give -32, with no
        // sideways shift because row 2 is even.
        Vec2 position;
    } cases[] = {
        {"orthogonal", 32, "", Vec2(32, -64)},
        {"isometric", 64, "", Vec2(-32, -48)},
        {"staggered", 64, "", Vec2(64, -32)},
        {"hexagonal", 32, " hexsidelength=\"16\" staggeraxis=\"y\" staggerindex=\"even\"", Vec2(32 + 16, -48)},
        {"hexagonal", 32, " hexsidelength=\"16\" staggeraxis=\"x\" staggerindex=\"odd\"", Vec2(24, -64 + 16)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.orientation) + testCase.attributes);
        TMXLayer* layer = layerOf(testCase.orientation, 4, 2, testCase.tileWidth, 32, Gids(8, 1), testCase.attributes,
                                  " x=\"1\" y=\"2\"");
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->getPosition().equals(testCase.position))
            << layer->getPosition().x << ", " << layer->getPosition().y;
    }
    // A negative odd row is shifted like a positive one. In C++ -3 % 2 is -1, so a parity test
    // that compares with 1 would miss this row and lose the 32 pixels; the three rows up give y =
    // 3 · 16 = 48.
    TMXLayer* oddRow = layerOf("staggered", 4, 2, 64, 32, Gids(8, 1), "", " x=\"1\" y=\"-3\"");
    ASSERT_TRUE(oddRow);
    EXPECT_TRUE(oddRow->getPosition().equals(Vec2(64 + 32, 48)));
}

// The cost of a layer follows its filled cells: 3 of the 100 cells have a tile, so a frame draws 3
// quads.
TEST_F(TMXLayerTest, OneQuadPerFilledCellAndNoNodes)
{
    Gids gids(100, 0);
    gids[3] = 1;
    gids[50] = 2;
    gids[99] = 4;
    TMXLayer* layer = layerOf("orthogonal", 10, 10, kTile, kTile, gids);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getTextureAtlas()->getCapacity(), 36);
    EXPECT_EQ(drawnQuads(layer), 3);
    // Drawing makes no sprites; a cell gets a node only when getTileAt asks for it.
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_TRUE(layer->getTileSet()->imageSize.equals(Size(16, 16)));
    EXPECT_EQ(layer->getLayerName(), "l");
    EXPECT_TRUE(layer->getLayerSize().equals(Size(10, 10)));
    EXPECT_TRUE(layer->getMapTileSize().equals(Size(kTile, kTile)));
    EXPECT_EQ(layer->getLayerOrientation(), TMXOrientation::ORTHOGONAL);
    layer->setTag(3);
    // The size in the description is that of a tile, 8 × 8 pixels, not the 10 × 10 cells of the
    // layer.
    EXPECT_EQ(layer->getDescription(), "<TMXLayer | tag = 3, size = 8,8>");
}

// Depth comes from a layer property: "automatic" derives it from the cell, a number gives it to
// the cells as it stands, and without the property it is 0. The depth is read from the cells'
// sprites.
TEST_F(TMXLayerTest, VertexZFromTheLayerProperty)
{
    const std::string automatic =
        tmx::properties(tmx::property("qf_vertexz", "automatic") + tmx::property("qf_alpha_func", "0.5"));
    TMXLayer* isometric = layerOf("isometric", 10, 10, 64, 32, Gids(100, 1), "", "", automatic);
    ASSERT_TRUE(isometric);
    // Automatic isometric depth is the column plus the row, minus width plus height: 0 + 0 - 20 =
    // -20 at the back and 9 + 9 - 20 = -2 at the front. Cells nearer the viewer therefore have the
    // greater z.
    EXPECT_EQ(isometric->getTileAt(Vec2(0, 0))->getPositionZ(), -20);
    EXPECT_EQ(isometric->getTileAt(Vec2(9, 9))->getPositionZ(), -2);
    // Compared by address, so the layer has to use the shared state of the alpha test program and
    // not a copy of it.
    EXPECT_EQ(isometric->getGLProgramState(),
              GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST));

    TMXLayer* orthogonal = layerOf("orthogonal", 10, 10, kTile, kTile, Gids(100, 1), "", "", automatic);
    ASSERT_TRUE(orthogonal);
    // On an orthogonal map only the row counts: 0 - 10 = -10 and 9 - 10 = -1, whatever the column.
    EXPECT_EQ(orthogonal->getTileAt(Vec2(0, 0))->getPositionZ(), -10);
    EXPECT_EQ(orthogonal->getTileAt(Vec2(3, 9))->getPositionZ(), -1);

    TMXLayer* fixed = layerOf("orthogonal", 4, 2, kTile, kTile, Gids(8, 1), "", "",
                              tmx::properties(tmx::property("qf_vertexz", "7")));
    ASSERT_TRUE(fixed);
    // This cell is in the last of two rows, where automatic depth would be 1 - 2 = -1, so 7 can
    // only come from the property.
    EXPECT_EQ(fixed->getTileAt(Vec2(2, 1))->getPositionZ(), 7);
    EXPECT_EQ(fixed->getProperty("qf_vertexz").asString(), "7");
    EXPECT_TRUE(fixed->getProperty("other").isNull());

    TMXLayer* flat = smallLayer(Gids(8, 1));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->getTileAt(Vec2(2, 1))->getPositionZ(), 0);
}

// Runs through all eight combinations of the three flags. The diagonal flag swaps the tile's x and
// y, which a sprite can only show as a quarter turn, joined by a mirroring where needed. With y
// down, mirroring takes (x, y) to (-x, y) and 270° clockwise takes that to (y, x), which is the
// "diagonal" case.
TEST_F(TMXLayerTest, FlipFlagsTurnAndMirrorTheTile)
{
    const struct {
        const char* name;
        TMXTileFlags flags;
        // Turned tiles are anchored at their centre, since a turn about the corner would swing
        // them out of their cell. Tiles that are only mirrored keep the corner anchor.
        Vec2 anchor;
        float rotation;
        bool flippedX;
        bool flippedY;
    } cases[] = {
        {"none", 0, Vec2(0, 0), 0, false, false},
        {"horizontal", kTMXTileHorizontalFlag, Vec2(0, 0), 0, true, false},
        {"vertical", kTMXTileVerticalFlag, Vec2(0, 0), 0, false, true},
        {"both", kTMXTileHorizontalFlag | kTMXTileVerticalFlag, Vec2(0, 0), 0, true, true},
        {"diagonal", kTMXTileDiagonalFlag, Vec2(0.5f, 0.5f), 270, true, false},
        {"diagonal horizontal", kTMXTileDiagonalFlag | kTMXTileHorizontalFlag, Vec2(0.5f, 0.5f), 90, false, false},
        {"diagonal vertical", kTMXTileDiagonalFlag | kTMXTileVerticalFlag, Vec2(0.5f, 0.5f), 270, false, false},
        {"all three", kTMXFlippedAllFlags, Vec2(0.5f, 0.5f), 90, true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The seventh entry is cell (2, 1), as 1 · 4 + 2 = 6. The flags share the 32-bit number
        // with the GID, and reading the cell has to separate them again.
        TMXLayer* layer = smallLayer({0, 0, 0, 0, 0, 0, 4 | testCase.flags, 0});
        ASSERT_TRUE(layer);
        TMXTileFlags flags = 0;
        EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 1), &flags), 4u);
        EXPECT_EQ(flags, testCase.flags);
        show(map);
        // Copied, not referenced, because the second frame writes into the same atlas. It is taken
        // before getTileAt, so it is the quad the layer makes without a sprite.
        const V3F_C4B_T2F_Quad quad = layer->getTextureAtlas()->getQuads()[0];
        Sprite* sprite = layer->getTileAt(Vec2(2, 1));
        ASSERT_TRUE(sprite);
        EXPECT_TRUE(sprite->getAnchorPoint().equals(testCase.anchor));
        EXPECT_EQ(sprite->getRotation(), testCase.rotation);
        EXPECT_EQ(sprite->isFlippedX(), testCase.flippedX);
        EXPECT_EQ(sprite->isFlippedY(), testCase.flippedY);
        // Turned about its centre: the centre stays the cell's centre.
        const Vec2 centre = drawnAt(layer, Vec2(2, 1)) + Vec2(kTile / 2, kTile / 2);
        const Vec2 anchorOffset(sprite->getAnchorPoint().x * kTile, sprite->getAnchorPoint().y * kTile);
        // Taking the anchor's offset off the position gives the tile's corner whatever the anchor
        // is. Here the corner is (18, -3) and the centre (22, 1): a centred sprite stands at (22,
        // 1) itself, a corner-anchored one at (18, -3).
        EXPECT_TRUE((sprite->getPosition() - anchorOffset + Vec2(kTile / 2, kTile / 2)).equals(centre));
        // Asking for the sprite does not change the quad the layer draws.
        show(map);
        // The sprite takes over its cell's quad; a total of 2 would mean the cell is drawn twice.
        ASSERT_EQ(layer->getTextureAtlas()->getTotalQuads(), 1);
        EXPECT_TRUE(quadsNear(quad, layer->getTextureAtlas()->getQuads()[0]));
    }
}

// On a hexagonal map the diagonal flag turns a tile by 60° and bit 28 by 120°, both about its centre;
// bit 28 is a flag there, not part of the tile number.
TEST_F(TMXLayerTest, HexagonalTilesTurnBySixtiethsOfACircle)
{
    const struct {
        const char* name;
        TMXTileFlags flags;
        float rotation;
        bool flippedX;
    } cases[] = {
        {"none", 0, 0, false},
        {"diagonal: 60°", kTMXTileDiagonalFlag, 60, false},
        {"bit 28: 120°", kTMXTileRotatedHexagonal120Flag, 120, false},
        {"both: 180°", kTMXTileDiagonalFlag | kTMXTileRotatedHexagonal120Flag, 180, false},
        {"mirrored, then 120°", kTMXTileHorizontalFlag | kTMXTileRotatedHexagonal120Flag, 120, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The sixth entry is cell (1, 1), as 1 · 4 + 1 = 5.
        TMXLayer* layer = layerOf("hexagonal", 4, 2, kTile, kTile, {0, 0, 0, 0, 0, 3 | testCase.flags, 0, 0},
                                  " hexsidelength=\"4\" staggeraxis=\"y\" staggerindex=\"odd\"");
        ASSERT_TRUE(layer);
        TMXTileFlags flags = 0;
        // Were bit 28 left in the tile number, this would be a huge GID outside the tileset
        // instead of 3.
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1), &flags), 3u);
        EXPECT_EQ(flags, testCase.flags);
        Sprite* sprite = layer->getTileAt(Vec2(1, 1));
        ASSERT_TRUE(sprite);
        // GID 3 is the third tile of an image two tiles wide, so it is in column 0 of the second
        // row and its rectangle starts at (0, 8).
        EXPECT_TRUE(rectIs(sprite->getTextureRect(), Rect(0, kTile, kTile, kTile)));
        EXPECT_EQ(sprite->getRotation(), testCase.rotation);
        EXPECT_EQ(sprite->isFlippedX(), testCase.flippedX);
        const Vec2 centre = layer->getPositionAt(Vec2(1, 1)) + Vec2(kTile / 2, kTile / 2);
        const Vec2 anchorOffset(sprite->getAnchorPoint().x * kTile, sprite->getAnchorPoint().y * kTile);
        EXPECT_TRUE((sprite->getPosition() - anchorOffset + Vec2(kTile / 2, kTile / 2)).equals(centre));
        EXPECT_EQ(drawnQuads(layer), 1);
    }
}

// A cell and its sprite live and die together, whichever of the two is removed.
TEST_F(TMXLayerTest, TileSpritesAreMadeOnceAndGoWithTheirCell)
{
    TMXLayer* layer = smallLayer({1, 0, 2, 0, 3, 0, 4, 0});
    ASSERT_TRUE(layer);
    Sprite* sprite = layer->getTileAt(Vec2(2, 0));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(layer->getTileAt(Vec2(2, 0)), sprite);
    EXPECT_EQ(sprite->getParent(), layer);
    // The tag is the cell's index in the grid, 0 · 4 + 2 = 2, which is how a sprite is tied to its
    // cell.
    EXPECT_EQ(sprite->getTag(), 2);
    EXPECT_EQ(drawnQuads(layer), 4);
    // The atlas index counts filled cells only: cell 1 is empty, so cell 2 has the second quad.
    // Tag and atlas index therefore differ as soon as a cell before it is empty.
    EXPECT_EQ(sprite->getAtlasIndex(), 1);
    EXPECT_EQ(layer->getTileAt(Vec2(1, 0)), nullptr);

    layer->removeTileAt(Vec2(2, 0));
    EXPECT_EQ(layer->getTileAt(Vec2(2, 0)), nullptr);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 0)), 0u);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(drawnQuads(layer), 3);

    // Removing the sprite itself empties the cell too.
    Sprite* last = layer->getTileAt(Vec2(2, 1));
    ASSERT_TRUE(last);
    last->removeFromParent();
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 1)), 0u);
    EXPECT_EQ(drawnQuads(layer), 2);

    // The tag form of addChild adds nothing.
    layer->addChild(Sprite::createWithTexture(layer->getTexture()), 0, 7);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(drawnQuads(layer), 2);
}

// Follows one sprite, in the last cell, while cells before it are filled and emptied: its atlas
// index has to move along, or it would write its quad over another cell's.
TEST_F(TMXLayerTest, SetTileGidInsertsReplacesAndRemovesQuadsInCellOrder)
{
    TMXLayer* layer = smallLayer({1, 0, 0, 0, 0, 0, 0, 2});
    ASSERT_TRUE(layer);
    Sprite* lastSprite = layer->getTileAt(Vec2(3, 1));
    ASSERT_TRUE(lastSprite);
    EXPECT_EQ(drawnQuads(layer), 2);
    EXPECT_EQ(lastSprite->getAtlasIndex(), 1);

    // Into an empty cell: its quad goes between the others, and the sprite after it moves up.
    layer->setTileGID(3, Vec2(1, 1));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1)), 3u);
    EXPECT_EQ(drawnQuads(layer), 3);
    // Cells 0, 5 and 7 are filled now, so the new quad is the second one.
    EXPECT_TRUE(quadOrigin(layer, 1).equals(drawnAt(layer, Vec2(1, 1))));
    EXPECT_EQ(lastSprite->getAtlasIndex(), 2);

    // Over a filled cell without a sprite: the quad shows the new tile.
    const float before = quadU(layer, 0);
    layer->setTileGID(2, Vec2(0, 0));
    EXPECT_EQ(drawnQuads(layer), 3);
    // Tiles 1 and 2 are side by side in the image, so the left texture edge is enough to tell them
    // apart.
    EXPECT_NE(quadU(layer, 0), before);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 2u);

    // Over a cell with a sprite: the sprite shows the new tile, turned as the flags say.
    layer->setTileGID(1, Vec2(3, 1), kTMXTileHorizontalFlag);
    EXPECT_TRUE(lastSprite->isFlippedX());
    EXPECT_TRUE(rectIs(lastSprite->getTextureRect(), Rect(0, 0, kTile, kTile)));
    // The same GID with other flags is still a change, and leaving the flags out clears them.
    layer->setTileGID(1, Vec2(3, 1));
    EXPECT_FALSE(lastSprite->isFlippedX());
    // Starts at 1 so that the check below proves the call writes 0 for a plain tile instead of
    // leaving the variable alone.
    TMXTileFlags flags = 1;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(3, 1), &flags), 1u);
    EXPECT_EQ(flags, 0u);

    // The same GID and flags change nothing; GID 0 empties the cell.
    layer->setTileGID(1, Vec2(3, 1));
    EXPECT_EQ(layer->getTileAt(Vec2(3, 1)), lastSprite);
    layer->setTileGID(0, Vec2(1, 1));
    EXPECT_EQ(drawnQuads(layer), 2);
    EXPECT_EQ(lastSprite->getAtlasIndex(), 1);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1)), 0u);
    // Emptying a cell that is already empty must not take a neighbour's quad away.
    layer->removeTileAt(Vec2(1, 1));
    EXPECT_EQ(drawnQuads(layer), 2);

    // A drawn frame writes the sprite's quad where its cell's quad is.
    show(map);
    EXPECT_TRUE(quadOrigin(layer, 1).equals(drawnAt(layer, Vec2(3, 1))));
}

TEST_F(TMXLayerTest, CellsOutsideTheLayerAreRefused)
{
    TMXLayer* layer = smallLayer(Gids(8, 1));
    ASSERT_TRUE(layer);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The row -0.5 would become 0 if it were truncated before the range check, and so pass for a
    // cell of the first row. NaN fails every ordered comparison, and 1e30 does not fit an int, so
    // both have to be caught before the conversion too.
    const Vec2 outside[] = {Vec2(-1, 0), Vec2(4, 0), Vec2(0, 2), Vec2(0, -0.5f), Vec2(nan, 0), Vec2(1e30f, 1e30f)};
    for (const Vec2& cell : outside) {
        SCOPED_TRACE(std::to_string(cell.x) + ", " + std::to_string(cell.y));
        testing::internal::CaptureStdout();
        EXPECT_EQ(layer->getTileAt(cell), nullptr);
        EXPECT_EQ(layer->getTileGIDAt(cell), 0u);
        EXPECT_EQ(layer->getTileFlagsAt(cell), 0u);
        layer->setTileGID(2, cell);
        layer->removeTileAt(cell);
        const std::string log = testing::internal::GetCapturedStdout();
        // Each line names the call that was refused.
        for (const char* call : {"getTileAt", "getTileGIDAt", "getTileFlagsAt", "setTileGID", "removeTileAt"}) {
            EXPECT_NE(log.find(std::string("TMXLayer: ") + call + ": the cell"), std::string::npos) << call << log;
        }
        EXPECT_NE(log.find("is outside the layer \"l\" of 4 × 2 tiles"), std::string::npos) << log;
    }
    // None of the refused calls may have emptied a cell or left a sprite behind.
    EXPECT_EQ(drawnQuads(layer), 8);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    // A fractional coordinate is the cell that holds it.
    EXPECT_EQ(layer->getTileAt(Vec2(3.9f, 1.9f)), layer->getTileAt(Vec2(3, 1)));
    // Cell (3, 1) has the index 1 · 4 + 3 = 7.
    EXPECT_EQ(layer->getTileAt(Vec2(3, 1))->getTag(), 7);
}

TEST_F(TMXLayerTest, TilesOfNoTilesetOfTheLayerAreRefused)
{
    // Written out here because layerOf starts its tileset at GID 1. This one starts at 5 and has 2
    // × 2 tiles, so it holds the GIDs 5 to 8.
    map = TMXTiledMap::createWithXML(
        tmx::map("orthogonal", 4, 2, kTile, kTile,
                 tmx::tileset(5, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                     tmx::layer("l", 4, 2, tmx::data({5, 0, 0, 0, 0, 0, 0, 6}, tmx::Encoding::CSV, 4))),
        resources());
    ASSERT_TRUE(map);
    TMXLayer* layer = map->getLayer("l");
    ASSERT_TRUE(layer);
    testing::internal::CaptureStdout();
    // Both GIDs are below the tileset's first. One is aimed at an empty cell and one at a filled
    // cell, and neither cell may change.
    layer->setTileGID(4, Vec2(1, 0));
    layer->setTileGID(2, Vec2(0, 0));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("the tile 4 is not in the tileset \"tiles\""), std::string::npos) << log;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 0u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 5u);
    EXPECT_EQ(drawnQuads(layer), 2);
}

TEST_F(TMXLayerTest, AfterReleaseMapTheQuadsStayAndTheCellsAreGone)
{
    TMXLayer* layer = smallLayer(Gids(8, 1));
    ASSERT_TRUE(layer);
    // Gives up the grid of GIDs. The layer can still be drawn from its quads, but calls that need
    // the grid are refused with a line in the log.
    layer->releaseMap();
    EXPECT_EQ(layer->getTiles(), nullptr);
    EXPECT_EQ(drawnQuads(layer), 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), nullptr);
    layer->setTileGID(2, Vec2(0, 0));
    layer->removeTileAt(Vec2(1, 0));
    layer->setTileOpacity(10);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("its map was released"), std::string::npos) << log;
    EXPECT_EQ(drawnQuads(layer), 8);
    show(map);
}

// Only cells whose sprite was asked for have children, so removing the children empties cells 1
// and 6 and leaves the six others filled.
TEST_F(TMXLayerTest, RemovingAllChildrenEmptiesTheirCellsOnly)
{
    TMXLayer* layer = smallLayer({1, 2, 3, 4, 1, 2, 3, 4});
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->getTileAt(Vec2(1, 0)));
    ASSERT_TRUE(layer->getTileAt(Vec2(2, 1)));
    layer->removeAllChildren();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(drawnQuads(layer), 6);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 0u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 1)), 0u);
    // The rest of the grid still matches the atlas.
    layer->removeTileAt(Vec2(3, 1));
    // Seven of eight cells would be filled without the removal above: cell 7 goes and cell 1 comes
    // back, so the count stays 6. Cells 0 to 5 are now the filled ones, which makes quad 5 the
    // cell (1, 1).
    layer->setTileGID(4, Vec2(1, 0));
    EXPECT_EQ(drawnQuads(layer), 6);
    EXPECT_TRUE(quadOrigin(layer, 1).equals(drawnAt(layer, Vec2(1, 0))));
    EXPECT_TRUE(quadOrigin(layer, 5).equals(drawnAt(layer, Vec2(1, 1))));
}

// Every cell takes the opacity, without a sprite made for each (a sprite a cell would be a node per
// cell of the map).
TEST_F(TMXLayerTest, TileOpacityReachesEveryCellAndCellSprite)
{
    TMXLayer* layer = layerOf("orthogonal", 4, 2, kTile, kTile, {1, 0, 2, 0, 3, 0, 4, 0}, "", " opacity=\"0.5\"");
    ASSERT_TRUE(layer);
    Sprite* early = layer->getTileAt(Vec2(0, 0));
    ASSERT_TRUE(early);
    // The file's 0.5 becomes 0.5 · 255 = 127.5, cut down to 127.
    EXPECT_EQ(early->getOpacity(), 127);
    layer->setTileOpacity(40);
    // Still only the sprite asked for above; the other three filled cells took the opacity without
    // getting a node.
    EXPECT_EQ(layer->getChildrenCount(), 1u);
    EXPECT_EQ(early->getOpacity(), 40);
    ASSERT_EQ(drawnQuads(layer), 4);
    for (int quad = 0; quad < 4; ++quad) {
        EXPECT_EQ(layer->getTextureAtlas()->getQuads()[quad].bl.color.a, 40) << quad;
    }
    // A sprite made after the change starts with the new opacity, not with the 127 from the map
    // file.
    EXPECT_EQ(layer->getTileAt(Vec2(2, 1))->getOpacity(), 40);
}

} // namespace
} // namespace qf::test
