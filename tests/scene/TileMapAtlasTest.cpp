/*
 * Checks a node that turns a small TGA image into a grid of tiles: the red value of each pixel
 * picks the tile, and 0 leaves the cell empty. The fixture writes a tile sheet and a 4 by 3 map
 * into a temporary folder on the search path. The tests create the node from these, then compare
 * quad positions, texture coordinates and drawn pixels. Only cells filled at creation have quads,
 * which limits what later edits can do.
 */
#include "SceneFixture.h"
#include "SheetWriter.h"

#include "core/files/FileUtils.h"
#include "renderer/TextureAtlas.h"
#include "scene/atlas/TileMapAtlas.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// An uncompressed true-colour TGA of width × height cells given bottom row first; each cell's value
// is its red component (green and blue as given).
std::string tgaFile(int width, int height, const std::vector<Color3B>& cells, int bitsPerPixel = 24)
{
    // The 18-byte header starts as zeros. That includes the descriptor byte, whose zero puts the
    // origin at the bottom left, hence the bottom row first.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    // Sizes are stored low byte first.
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(bitsPerPixel);
    for (const Color3B& cell : cells) {
        // TGA stores colours as blue, green, red.
        bytes += static_cast<char>(cell.b);
        bytes += static_cast<char>(cell.g);
        bytes += static_cast<char>(cell.r);
        if (bitsPerPixel == 32) {
            bytes += static_cast<char>(0xFF);
        }
    }
    return bytes;
}

const Color3B kEmpty(0, 0, 0);

// A 4 × 3 map, bottom row first, with tiles at (0, 0), (0, 2) and (3, 1).
const std::vector<Color3B> kMap = {
    Color3B(1, 0, 0), kEmpty, kEmpty, kEmpty,           //
    kEmpty,           kEmpty, kEmpty, Color3B(5, 7, 9), //
    Color3B(2, 0, 0), kEmpty, kEmpty, kEmpty,           //
};

class TileMapAtlasTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        // The tests pass bare file names, so the folder has to be searchable before a node is
        // created.
        FileUtils::getInstance()->addSearchPath(folder.path());
        // 4 × 2 tiles of 2 × 2 texels: tile n has colour tileColor(n).
        std::vector<uint8_t> bytes;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 8; ++column) {
                // Each tile covers two rows and two columns of texels. Row 3, column 5 gives 1 * 4
                // + 2, tile 6.
                const Pixel color = tileColor((row / 2) * 4 + column / 2);
                bytes.insert(bytes.end(), color.begin(), color.end());
            }
        }
        ASSERT_TRUE(writePng(folder, "tiles.png", 8, 4, bytes));
        folder.write("map.tga", tgaFile(4, 3, kMap));
    }

    void TearDown() override
    {
        SceneDrawTest::TearDown();
        // Drops the shared instance along with the search path added in SetUp, so later tests do
        // not look in this folder.
        FileUtils::destroyInstance();
    }

    // Tile must be 0 to 7, as the index is not checked.
    static Pixel tileColor(int tile)
    {
        static const Pixel kColors[8] = {kBlack, kRed, kGreen, kBlue, kWhite, {255, 255, 0, 255}, {0, 255, 255, 255},
                                         {255, 0, 255, 255}};
        return kColors[tile];
    }

    static const V3F_C4B_T2F_Quad& quad(TileMapAtlas* map, int index)
    {
        // The reference points into the atlas, so it shows later changes. Copy the quad to keep
        // its old state.
        return map->getTextureAtlas()->getQuads()[index];
    }

    TempDir folder;
};

TEST_F(TileMapAtlasTest, EachFilledCellGetsAQuadColumnByColumn)
{
    TileMapAtlas* map = TileMapAtlas::create("tiles.png", "map.tga", 2, 2);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getTextureAtlas()->getTotalQuads(), 3);
    EXPECT_EQ(map->getContentSize(), Size(8, 6));
    // Quads 0, 1, 2 show (0, 0), (0, 2) and (3, 1).
    EXPECT_EQ(quad(map, 0).bl.position, Vec3(0, 0, 0));
    // Columns come first, so (0, 2) precedes (3, 1) although its row is later in the file.
    EXPECT_EQ(quad(map, 1).bl.position, Vec3(0, 4, 0));
    EXPECT_EQ(quad(map, 2).bl.position, Vec3(6, 2, 0));
    EXPECT_EQ(quad(map, 2).tr.position, Vec3(8, 4, 0));

    // Tile 5 of 4 per row: column 1, row 1, half a texel inside on every side.
    const Tex2F topLeft = quad(map, 2).tl.texCoords;
    const Tex2F bottomRight = quad(map, 2).br.texCoords;
    // The sheet is 8 by 4 texels and the tile starts at texel (2, 2). Horizontally the inset edges
    // are 2.5 / 8 and 3.5 / 8, vertically 2.5 / 4 and 3.5 / 4.
    EXPECT_FLOAT_EQ(topLeft.u, 5.0f / 16.0f);
    EXPECT_FLOAT_EQ(bottomRight.u, 7.0f / 16.0f);
    EXPECT_FLOAT_EQ(topLeft.v, 5.0f / 8.0f);
    EXPECT_FLOAT_EQ(bottomRight.v, 7.0f / 8.0f);

    // Each cell becomes 8 pixels wide, so the samples below hit cell centres: cell (3, 1) is
    // centred at (28, 12).
    map->setScale(4);
    Scene* scene = Scene::create();
    scene->addChild(map);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(4, 4), tileColor(1)));
    EXPECT_TRUE(pixelNear(pixel(4, 20), tileColor(2)));
    EXPECT_TRUE(pixelNear(pixel(28, 12), tileColor(5)));
    EXPECT_TRUE(pixelNear(pixel(12, 4), kBlack)) << "an empty cell";
}

TEST_F(TileMapAtlasTest, TilesReplaceTilesOnly)
{
    TileMapAtlas* map = TileMapAtlas::create("tiles.png", "map.tga", 2, 2);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getTileAt(Vec2(3, 1)), Color3B(5, 7, 9));

    // Cell (1, 1) has no quad to change, so the call has no effect.
    map->setTile(Color3B(3, 0, 0), Vec2(1, 1));
    EXPECT_EQ(map->getTileAt(Vec2(1, 1)), kEmpty) << "an empty cell stays empty";
    EXPECT_EQ(map->getTextureAtlas()->getTotalQuads(), 3);

    // A copy, not a reference, or the comparison below would read the quad against itself.
    const V3F_C4B_T2F_Quad before = quad(map, 0);
    map->setTile(Color3B(6, 1, 1), Vec2(3, 1));
    EXPECT_EQ(map->getTileAt(Vec2(3, 1)), Color3B(6, 1, 1));
    // Column 2 starts at texel 4, and half a texel inside gives 4.5 / 8.
    EXPECT_FLOAT_EQ(quad(map, 2).tl.texCoords.u, 9.0f / 16.0f) << "tile 6: column 2";
    EXPECT_EQ(quad(map, 0).tl.texCoords.u, before.tl.texCoords.u) << "other quads untouched";
}

TEST_F(TileMapAtlasTest, PositionsOutsideTheMapAreRefused)
{
    TileMapAtlas* map = TileMapAtlas::create("tiles.png", "map.tga", 2, 2);
    ASSERT_NE(map, nullptr);
    // The value -0.5 matters because cutting it to an integer would give 0, a valid row.
    for (const Vec2& outside : {Vec2(4, 0), Vec2(0, 3), Vec2(-1, 0), Vec2(0, -0.5f), Vec2(100000, 100000)}) {
        EXPECT_EQ(map->getTileAt(outside), kEmpty) << outside.x << ", " << outside.y;
        // The colour differs from the (1, 0, 0) stored at the origin, so a write that strayed
        // there would show in the check after the loop.
        map->setTile(Color3B(1, 1, 1), outside);
    }
    EXPECT_EQ(map->getTileAt(Vec2(0, 0)), Color3B(1, 0, 0));

    // Releasing the map drops the cell data only: reads then give the empty colour and edits do
    // nothing.
    map->releaseMap();
    EXPECT_EQ(map->getTGAInfo(), nullptr);
    EXPECT_EQ(map->getTileAt(Vec2(0, 0)), kEmpty);
    map->setTile(Color3B(1, 1, 1), Vec2(0, 0));
    EXPECT_EQ(map->getTextureAtlas()->getTotalQuads(), 3) << "the quads stay";
}

TEST_F(TileMapAtlasTest, MapsThatAreNoTrueColourTgaAreRefused)
{
    folder.write("deep.tga", tgaFile(2, 1, {Color3B(1, 0, 0), kEmpty}, 32));
    // The full file is 18 + 4 * 3 * 3 = 54 bytes. Cutting it at 30 leaves a valid header and just
    // four of the twelve cells.
    folder.write("short.tga", tgaFile(4, 3, kMap).substr(0, 30));
    folder.write("text.tga", "not an image");
    for (const char* file : {"deep.tga", "short.tga", "text.tga", "missing.tga"}) {
        EXPECT_EQ(TileMapAtlas::create("tiles.png", file, 2, 2), nullptr) << file;
    }
    EXPECT_EQ(TileMapAtlas::create("missing.png", "map.tga", 2, 2), nullptr);
    // A tile width of 0 is refused even though both files are good.
    EXPECT_EQ(TileMapAtlas::create("tiles.png", "map.tga", 0, 2), nullptr);
}

} // namespace
} // namespace qf::test
