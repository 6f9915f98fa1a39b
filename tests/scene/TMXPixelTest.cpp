// A small orthogonal map drawn and read back: each cell's tile, every flip of an asymmetric tile, and an
// object's outline in its group's colour.

#include "TmxFixture.h"

#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

constexpr uint32_t kH = kTMXTileHorizontalFlag;
constexpr uint32_t kV = kTMXTileVerticalFlag;
constexpr uint32_t kD = kTMXTileDiagonalFlag;

// 4 × 4 cells of 8 pixels, row 0 at the top: solid tiles 1 to 3 and the quartered tile 4 flipped
// every way.
const std::vector<uint32_t> kCells = {
    1,      2,      3,      4,          //
    4 | kH, 4 | kV, 4 | kD, 4 | kH | kV, //
    0,      1,      0,      4 | kD | kH, //
    3,      0,      4 | kD | kV, 4 | kD | kH | kV,
};

class TMXPixelTest : public TmxDrawTest {
protected:
    // The pixel inside a quarter of cell (x, y), with the cell's row 0 at the top of the map.
    Pixel quarter(int x, int y, bool top, bool left) const
    {
        return pixel(x * kTile + (left ? 2 : 6), (3 - y) * kTile + (top ? 6 : 2));
    }

    TMXTiledMap* drawMap()
    {
        TMXTiledMap* map = TMXTiledMap::createWithXML(
            tmx::map("orthogonal", 4, 4, kTile, kTile,
                     tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                         tmx::layer("ground", 4, 4, tmx::data(kCells, tmx::Encoding::GZIP, 4)) +
                         tmx::objectGroup("outlines", "  <object id=\"1\" x=\"40\" y=\"4\" width=\"16\" height=\"12\"/>\n",
                                          " color=\"#00ff00\"")),
            resources());
        if (map) {
            show(map);
        }
        return map;
    }
};

TEST_F(TMXPixelTest, EachCellShowsItsTile)
{
    ASSERT_TRUE(drawMap());
    const Pixel background = pixel(62, 2);
    const struct {
        int x;
        int y;
        Pixel color;
    } solid[] = {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kBlue}, {1, 2, kRed}, {0, 3, kBlue},
                 {0, 2, background}, {2, 2, background}, {1, 3, background}};
    for (const auto& cell : solid) {
        SCOPED_TRACE("cell " + std::to_string(cell.x) + ", " + std::to_string(cell.y));
        for (bool top : {true, false}) {
            for (bool left : {true, false}) {
                EXPECT_TRUE(pixelNear(quarter(cell.x, cell.y, top, left), cell.color));
            }
        }
    }
}

TEST_F(TMXPixelTest, FlippedTilesShowTheirQuartersMoved)
{
    ASSERT_TRUE(drawMap());
    const Pixel kWhiteQuarter = kWhite;
    const Pixel kBlackQuarter = kBlack;
    const Pixel kYellowQuarter = {255, 255, 0, 255};
    const Pixel kMagentaQuarter = {255, 0, 255, 255};
    const struct {
        const char* name;
        int x;
        int y;
        Pixel topLeft;
        Pixel topRight;
        Pixel bottomLeft;
        Pixel bottomRight;
    } cases[] = {
        {"unflipped", 3, 0, kWhiteQuarter, kBlackQuarter, kYellowQuarter, kMagentaQuarter},
        {"horizontal", 0, 1, kBlackQuarter, kWhiteQuarter, kMagentaQuarter, kYellowQuarter},
        {"vertical", 1, 1, kYellowQuarter, kMagentaQuarter, kWhiteQuarter, kBlackQuarter},
        {"diagonal: mirrored about the main diagonal", 2, 1, kWhiteQuarter, kYellowQuarter, kBlackQuarter,
         kMagentaQuarter},
        {"horizontal and vertical: half a turn", 3, 1, kMagentaQuarter, kYellowQuarter, kBlackQuarter, kWhiteQuarter},
        {"diagonal and horizontal: a quarter turn clockwise", 3, 2, kYellowQuarter, kWhiteQuarter, kMagentaQuarter,
         kBlackQuarter},
        {"diagonal and vertical: a quarter turn anticlockwise", 2, 3, kBlackQuarter, kMagentaQuarter, kWhiteQuarter,
         kYellowQuarter},
        {"all three: mirrored about the other diagonal", 3, 3, kMagentaQuarter, kBlackQuarter, kYellowQuarter,
         kWhiteQuarter},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_TRUE(pixelNear(quarter(testCase.x, testCase.y, true, true), testCase.topLeft));
        EXPECT_TRUE(pixelNear(quarter(testCase.x, testCase.y, true, false), testCase.topRight));
        EXPECT_TRUE(pixelNear(quarter(testCase.x, testCase.y, false, true), testCase.bottomLeft));
        EXPECT_TRUE(pixelNear(quarter(testCase.x, testCase.y, false, false), testCase.bottomRight));
    }
}

TEST_F(TMXPixelTest, EditedCellsAreDrawnAtTheNextFrame)
{
    TMXTiledMap* map = drawMap();
    ASSERT_TRUE(map);
    TMXLayer* ground = map->getLayer("ground");
    ASSERT_TRUE(ground);
    const Pixel background = pixel(62, 2);
    ground->setTileGID(2, Vec2(0, 2));
    ground->removeTileAt(Vec2(0, 0));
    ground->setTileGID(4, Vec2(3, 0), kH);
    // Asking for a cell's sprite changes nothing on screen.
    ASSERT_TRUE(ground->getTileAt(Vec2(2, 1)));
    show(map);
    EXPECT_TRUE(pixelNear(quarter(0, 2, true, true), kGreen));
    EXPECT_TRUE(pixelNear(quarter(0, 0, true, true), background));
    EXPECT_TRUE(pixelNear(quarter(3, 0, true, true), kBlack));
    EXPECT_TRUE(pixelNear(quarter(2, 1, true, false), {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(quarter(2, 1, false, true), kBlack));
}

TEST_F(TMXPixelTest, ObjectsAreOutlinedInTheirGroupsColour)
{
    ASSERT_TRUE(drawMap());
    const Pixel background = pixel(62, 2);
    // The rectangle spans x 40 to 56 and y 16 to 28 (the map is 32 pixels high, y grows upward).
    const auto edgeHas = [&](int x0, int y0, int x1, int y1) {
        return pixelNear(pixel(x0, y0), kGreen) || pixelNear(pixel(x1, y1), kGreen);
    };
    EXPECT_TRUE(edgeHas(48, 16, 48, 15)) << "bottom edge";
    EXPECT_TRUE(edgeHas(48, 28, 48, 27)) << "top edge";
    EXPECT_TRUE(edgeHas(40, 22, 39, 22)) << "left edge";
    EXPECT_TRUE(edgeHas(56, 22, 55, 22)) << "right edge";
    EXPECT_TRUE(pixelNear(pixel(48, 22), background)) << "inside";
    EXPECT_TRUE(pixelNear(pixel(48, 10), background)) << "below";
}

} // namespace
} // namespace qf::test
