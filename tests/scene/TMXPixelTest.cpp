// A small orthogonal map drawn and read back: each cell's tile, every flip of an asymmetric tile, and an
// object's outline in its group's colour.

#include "TmxFixture.h"

#include "core/base/RefPtr.h"
#include "scene/sprites/Sprite.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXObject.h"
#include "scene/tilemap/TMXObjectGroup.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Flags are or-ed onto a tile number, so one cell value carries both the tile and its orientation.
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
        // A quarter is 4 pixels wide, so offsets 2 and 6 fall well inside it, away from the edges
        // where neighbours could bleed in. Pixels are read with y upward, so the row is counted
        // from the bottom: the top left quarter of cell (1, 2) is read at x 8 + 2 = 10 and y (3 -
        // 2) × 8 + 6 = 14.
        return pixel(x * kTile + (left ? 2 : 6), (3 - y) * kTile + (top ? 6 : 2));
    }

    TMXTiledMap* drawMap()
    {
        // The map is 32 pixels wide, and the object starts at x 40, to the right of it. Its
        // outline can therefore neither cover a cell nor be hidden by one.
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
        // Null when the map fails to load, in which case nothing has been shown; each test asserts
        // the result before it reads pixels.
        return map;
    }
};

TEST_F(TMXPixelTest, EachCellShowsItsTile)
{
    ASSERT_TRUE(drawMap());
    // This point is right of the map and below the object's outline, so it shows the bare
    // background. Reading it saves the test from assuming a clear colour.
    const Pixel background = pixel(62, 2);
    // The last three cells hold 0 and have to let the background through. The others are one solid
    // colour each, so all four quarters must agree.
    const struct {
        int x;
        int y;
        Pixel color;
    } solid[] = {{0, 0, kRed}, {1, 0, kGreen}, {2, 0, kBlue}, {1, 2, kRed}, {0, 3, kBlue},
                 {0, 2, background}, {2, 2, background}, {1, 3, background}};
    for (const auto& cell : solid) {
        SCOPED_TRACE("cell " + std::to_string(cell.x) + ", " + std::to_string(cell.y));
        // Checking every quarter also catches a tile that is shifted or covers just part of its
        // cell, which a single sample could miss.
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
    // The quartered tile has a different colour in each quarter, so each of the eight flag
    // combinations gives its own pattern and no two can be confused.
    const Pixel kWhiteQuarter = kWhite;
    const Pixel kBlackQuarter = kBlack;
    const Pixel kYellowQuarter = {255, 255, 0, 255};
    const Pixel kMagentaQuarter = {255, 0, 255, 255};
    // The diagonal flip comes first and swaps the top right and bottom left quarters; the
    // horizontal and vertical mirrors follow. Diagonal with horizontal, for example: white, black
    // / yellow, magenta becomes white, yellow / black, magenta, and mirroring left to right gives
    // yellow, white / magenta, black. With the steps in the other order the result would be the
    // opposite quarter turn.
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
    // The map has been drawn once before the edits, so they have to reach whatever the layer
    // prepared for that first frame.
    TMXTiledMap* map = drawMap();
    ASSERT_TRUE(map);
    TMXLayer* ground = map->getLayer("ground");
    ASSERT_TRUE(ground);
    const Pixel background = pixel(62, 2);
    // The three edits cover the different starts: a cell that was empty gets a tile, a filled cell
    // is cleared, and a filled cell keeps its tile number but gains a flip.
    ground->setTileGID(2, Vec2(0, 2));
    ground->removeTileAt(Vec2(0, 0));
    ground->setTileGID(4, Vec2(3, 0), kH);
    // Asking for a cell's sprite changes nothing on screen.
    ASSERT_TRUE(ground->getTileAt(Vec2(2, 1)));
    show(map);
    EXPECT_TRUE(pixelNear(quarter(0, 2, true, true), kGreen));
    EXPECT_TRUE(pixelNear(quarter(0, 0, true, true), background));
    // Mirrored left to right, the quartered tile's black top right quarter is now at the top left,
    // where white was before.
    EXPECT_TRUE(pixelNear(quarter(3, 0, true, true), kBlack));
    // The cell whose sprite was requested still shows its diagonal flip, with yellow and black
    // having changed places. These two quarters are the ones that tell it from the unflipped tile.
    EXPECT_TRUE(pixelNear(quarter(2, 1, true, false), {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(quarter(2, 1, false, true), kBlack));
}

TEST_F(TMXPixelTest, ObjectsAreOutlinedInTheirGroupsColour)
{
    ASSERT_TRUE(drawMap());
    const Pixel background = pixel(62, 2);
    // The rectangle spans x 40 to 56 and y 16 to 28 (the map is 32 pixels high, y grows upward).
    const auto edgeHas = [&](int x0, int y0, int x1, int y1) {
        // The outline runs exactly between two pixel rows or columns, and which of them it lights
        // is up to rasterization. Either neighbour counts as a hit.
        return pixelNear(pixel(x0, y0), kGreen) || pixelNear(pixel(x1, y1), kGreen);
    };
    EXPECT_TRUE(edgeHas(48, 16, 48, 15)) << "bottom edge";
    EXPECT_TRUE(edgeHas(48, 28, 48, 27)) << "top edge";
    EXPECT_TRUE(edgeHas(40, 22, 39, 22)) << "left edge";
    EXPECT_TRUE(edgeHas(56, 22, 55, 22)) << "right edge";
    // Only the border is drawn: the middle of the rectangle shows the background.
    EXPECT_TRUE(pixelNear(pixel(48, 22), background)) << "inside";
    EXPECT_TRUE(pixelNear(pixel(48, 10), background)) << "below";
}

// The tileset image holds 2 × 2 tiles. A number past its last tile would stretch the texture's
// edge texels over the cell: such cells are empty, with one log line per layer, and cannot be set.
TEST_F(TMXPixelTest, TileNumbersPastTheLastTileLeaveTheirCellsEmpty)
{
    // Only the image part of a tileset, so that the cases can put different attributes on the
    // element around it.
    const std::string image = tmx::tilesetBody("tiles.png", kTile, kTile, 2, 2);
    // The last valid number can come from a stated count or, without one, from the size of the
    // image. In the third case the stated count of 3 wins over the four tiles the image has room
    // for, so tile 4 is out of range as well.
    const struct {
        const char* name;
        std::string tileset;
        uint32_t lastGid;
    } cases[] = {
        {"count stated", tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2), 4},
        {"count from the image",
         " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" tileheight=\"8\">\n" + image + " </tileset>\n", 4},
        {"stated count below the image's",
         " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"3\">\n" + image +
             " </tileset>\n",
         3},
    };
    // 5, 9 with a flip and 1000 are past the end in every case. The two cells with tile 4 are past
    // it only when the last number is 3. The flag on the 9 makes sure that flags are removed
    // before the range check.
    const std::vector<uint32_t> cells = {
        1, 5,    2, 4 | kH, //
        0, 0,    0, 0,      //
        3, 9 | kV, 0, 1000, //
        0, 0,    0, 4,
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string xml =
            tmx::map("orthogonal", 4, 4, kTile, kTile,
                     testCase.tileset + tmx::layer("ground", 4, 4, tmx::data(cells, tmx::Encoding::CSV, 4)) +
                         tmx::layer("top", 4, 4, tmx::data(cells, tmx::Encoding::BASE64, 4)));
        // Only the creation of the map is captured, so the lines looked for below must be written
        // then and not at the first frame.
        testing::internal::CaptureStdout();
        TMXTiledMap* map = TMXTiledMap::createWithXML(xml, resources());
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(map);
        show(map);
        // Three cells are always out of range; with a count of 3 the two cells holding tile 4 join
        // them, one of which is flipped.
        const size_t past = testCase.lastGid == 3 ? 5 : 3;
        for (const char* layerName : {"ground", "top"}) {
            const std::string line = "TMXLayer: layer \"" + std::string(layerName) + "\": " + std::to_string(past) +
                                     " cells hold tile numbers past the last tile of the tileset \"tiles\" (GIDs 1 to " +
                                     std::to_string(testCase.lastGid) + "); they are left empty";
            const size_t first = log.find(line);
            EXPECT_NE(first, std::string::npos) << log;
            // The search resumes one character after the first hit, so a second copy of the line
            // would be found. Had the first search failed, npos + 1 wraps round to 0 and this
            // merely searches the whole log again.
            EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "one line per layer: " << log;
        }

        TMXLayer* ground = map->getLayer("ground");
        ASSERT_TRUE(ground);
        const Pixel background = pixel(62, 2);
        // These are the cells that are out of range in every case. They must read as 0 and have no
        // sprite, exactly like cells that were 0 in the file.
        for (const Vec2& empty : {Vec2(1, 0), Vec2(1, 2), Vec2(3, 2)}) {
            EXPECT_EQ(ground->getTileGIDAt(empty), 0u);
            EXPECT_EQ(ground->getTileAt(empty), nullptr);
            for (bool top : {true, false}) {
                for (bool left : {true, false}) {
                    EXPECT_TRUE(pixelNear(quarter(static_cast<int>(empty.x), static_cast<int>(empty.y), top, left),
                                          background));
                }
            }
        }
        // Tile 4 sits right on the limit: kept when the last number is 4, emptied when it is 3.
        EXPECT_EQ(ground->getTileGIDAt(Vec2(3, 3)), testCase.lastGid == 4 ? 4u : 0u);
        // Cells with valid numbers are drawn as usual, next to the ones that were emptied.
        EXPECT_TRUE(pixelNear(quarter(0, 0, true, true), kRed));
        EXPECT_TRUE(pixelNear(quarter(0, 2, true, true), kBlue));

        // Setting a number past the last tile changes nothing and says so.
        testing::internal::CaptureStdout();
        // Tried on a filled cell and on an empty one: the first must keep its tile 1 and the
        // second must stay 0.
        ground->setTileGID(testCase.lastGid + 1, Vec2(0, 0));
        ground->setTileGID(testCase.lastGid + 1, Vec2(1, 0));
        const std::string refused = testing::internal::GetCapturedStdout();
        EXPECT_NE(refused.find("setTileGID: the tile " + std::to_string(testCase.lastGid + 1) + " is not in the tileset"),
                  std::string::npos)
            << refused;
        EXPECT_EQ(ground->getTileGIDAt(Vec2(0, 0)), 1u);
        EXPECT_EQ(ground->getTileGIDAt(Vec2(1, 0)), 0u);
        // The last number itself is accepted, which pins the limit from both sides.
        ground->setTileGID(testCase.lastGid, Vec2(1, 0));
        EXPECT_EQ(ground->getTileGIDAt(Vec2(1, 0)), testCase.lastGid);
        show(map);
        EXPECT_TRUE(pixelNear(quarter(0, 0, true, true), kRed));
        // The new tile shows at the next frame: tile 4 has a white top left quarter, and tile 3 is
        // solid blue.
        EXPECT_TRUE(pixelNear(quarter(1, 0, true, true), testCase.lastGid == 4 ? kWhite : kBlue));
    }
}

// A tileset whose tiles are each their own image, as the editor saves it: its tiles cannot be cut
// from one texture, so the map says so once and leaves their cells and objects empty while the
// tiles of the other tileset still show.
TEST_F(TMXPixelTest, ImageCollectionTilesAreLeftEmpty)
{
    const Pixel kYellow = {255, 255, 0, 255};
    // Both images of the collection really exist in the folder, so its cells stay empty because of
    // the kind of tileset and not because a file is missing.
    ASSERT_TRUE(writePng(folder, "lamp.png", kTile, kTile, std::vector<uint8_t>(kTile * kTile * 4, 255)));
    std::vector<uint8_t> yellow;
    // Four bytes per pixel, red, green, blue and alpha, appended once for each pixel of the tile.
    for (int i = 0; i < kTile * kTile; ++i) {
        yellow.insert(yellow.end(), kYellow.begin(), kYellow.end());
    }
    ASSERT_TRUE(writePng(folder, "crate.png", kTile, kTile, yellow));
    // Attributes and body are shared by the embedded and the external form, so both describe the
    // same collection.
    const std::string collectionAttributes =
        "name=\"props\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"2\" columns=\"0\"";
    const std::string collectionBody = "  <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n"
                                       "  <tile id=\"0\">\n   <image width=\"8\" height=\"8\" source=\"lamp.png\"/>\n  </tile>\n"
                                       "  <tile id=\"1\">\n   <image width=\"8\" height=\"8\" source=\"crate.png\"/>\n"
                                       "   <properties>\n" +
                                       tmx::property("kind", "crate") + "   </properties>\n  </tile>\n";
    // The external file carries no firstgid. That number belongs to the map, which states it next
    // to its reference to the file.
    folder.write("props.tsx", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.10\" " +
                                  collectionAttributes + ">\n" + collectionBody + "</tileset>\n");
    const auto collection = [&](int firstGid, bool external) {
        return external ? tmx::tilesetReference(firstGid, "props.tsx")
                        : " <tileset firstgid=\"" + std::to_string(firstGid) + "\" " + collectionAttributes + ">\n" +
                              collectionBody + " </tileset>\n";
    };
    const struct {
        const char* name;
        bool collectionFirst;
        bool external;
    } cases[] = {
        {"collection after the tiles", false, false},
        {"collection before the tiles", true, false},
        {"collection in its own file", false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Numbers are handed out in tileset order. The ordinary tileset takes four and the
        // collection two, so the collection starts at 5 when it comes second, and the tiles start
        // at 3 when it comes first.
        const uint32_t tilesFirst = testCase.collectionFirst ? 3 : 1;
        const uint32_t propsFirst = testCase.collectionFirst ? 1 : 5;
        // Cells are written through these two helpers as an index within a tileset, so one grid
        // serves both orders: `tile(0)` is 1 or 3, and `prop(1)` is 6 or 2.
        const auto tile = [&](uint32_t index) { return tilesFirst + index; };
        const auto prop = [&](uint32_t index) { return propsFirst + index; };
        // Four cells use the collection, one of them flipped; that is the count the layer's log
        // line must give. The collection's tiles are mixed with ordinary ones so that the layer
        // still has something to draw.
        const std::vector<uint32_t> cells = {
            tile(0),       prop(0), tile(1), prop(1), //
            0,             0,       0,       0,       //
            prop(1) | kH,  0,       tile(2), 0,       //
            0,             0,       0,       prop(0),
        };
        const std::string tilesets =
            testCase.collectionFirst
                ? collection(propsFirst, testCase.external) + tmx::tileset(tilesFirst, "tiles", "tiles.png", kTile, kTile, 2, 2)
                : tmx::tileset(tilesFirst, "tiles", "tiles.png", kTile, kTile, 2, 2) + collection(propsFirst, testCase.external);
        const std::string objects = "  <object id=\"1\" gid=\"" + std::to_string(prop(1)) +
                                    "\" x=\"40\" y=\"16\" width=\"8\" height=\"8\"/>\n";
        const std::string xml = tmx::map(
            "orthogonal", 4, 4, kTile, kTile,
            tilesets + tmx::layer("ground", 4, 4, tmx::data(cells, tmx::Encoding::ZLIB, 4)) +
                tmx::layer("props only", 4, 4,
                           tmx::data({prop(0), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, prop(1)}, tmx::Encoding::CSV, 4)) +
                tmx::objectGroup("things", objects));

        testing::internal::CaptureStdout();
        // Kept past the frames drawn below, which drain the autorelease pool.
        const RefPtr<TMXMapInfo> info(TMXMapInfo::createWithXML(xml, resources()));
        TMXTiledMap* map = TMXTiledMap::createWithXML(xml, resources());
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(info);
        ASSERT_TRUE(map);
        // The tilesets are listed in file order, so the collection is at index 0 or 1 depending on
        // the case.
        const TMXTilesetInfo* props = info->getTilesets().at(testCase.collectionFirst ? 0 : 1);
        EXPECT_EQ(props->name, "props");
        EXPECT_TRUE(props->imageCollection);
        EXPECT_EQ(props->imagePath, "");
        EXPECT_FALSE(info->getTilesets().at(testCase.collectionFirst ? 1 : 0)->imageCollection);
        // Tile properties of the collection are still read.
        EXPECT_EQ(map->getPropertiesForGID(static_cast<int>(prop(1))).asValueMap().at("kind").asString(), "crate");
        EXPECT_NE(log.find("TMXMapInfo: tileset \"props\" is an image collection (each tile its own image), which is "
                           "not supported; its tiles are left empty"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("layer \"ground\": 4 cells show tiles of image collections; they are left empty"),
                  std::string::npos)
            << log;

        // A layer of collection tiles only is as empty as a layer without tiles: no node.
        EXPECT_EQ(map->getLayer("props only"), nullptr);
        TMXLayer* ground = map->getLayer("ground");
        ASSERT_TRUE(ground);
        // A layer draws from a single tileset. It must settle on the one that can be drawn, even
        // when the collection comes first and has the lower numbers.
        EXPECT_EQ(ground->getTileSet()->name, "tiles");
        show(map);
        const Pixel background = pixel(62, 2);
        // The same four cells that `prop` filled above; they now read as 0 and show the
        // background.
        for (const Vec2& empty : {Vec2(1, 0), Vec2(3, 0), Vec2(0, 2), Vec2(3, 3)}) {
            EXPECT_EQ(ground->getTileGIDAt(empty), 0u);
            for (bool top : {true, false}) {
                for (bool left : {true, false}) {
                    EXPECT_TRUE(pixelNear(quarter(static_cast<int>(empty.x), static_cast<int>(empty.y), top, left),
                                          background));
                }
            }
        }
        // The colours also check the numbering: with the collection first, GID 3 must show the red
        // tile, index 0, and not the third tile of the image.
        EXPECT_TRUE(pixelNear(quarter(0, 0, true, true), kRed));
        EXPECT_TRUE(pixelNear(quarter(2, 0, true, true), kGreen));
        EXPECT_TRUE(pixelNear(quarter(2, 2, true, true), kBlue));

        // The tile object of the collection shows nothing.
        TMXObjectGroup* things = map->getObjectGroup("things");
        ASSERT_TRUE(things);
        // The object still gets its node, only hidden and without a texture, so code that walks
        // the objects finds a sprite for it.
        auto* image = dynamic_cast<Sprite*>(things->getObjects().at(0)->getNode());
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->isVisible());
        EXPECT_EQ(image->getTexture(), nullptr);
        // The object is 8 × 8 with its point at y 32 - 16 = 16. Standing on that point it would
        // cover y 16 to 24, hanging from it 8 to 16. One sample in each range shows that nothing
        // is drawn either way.
        EXPECT_TRUE(pixelNear(pixel(44, 12), background));
        EXPECT_TRUE(pixelNear(pixel(44, 20), background));

        // A layer made by hand with the collection refuses it.
        testing::internal::CaptureStdout();
        // The first layer is "ground", which also has drawable tiles, so the refusal is due to the
        // tileset passed in. `info` is used here after a frame has been drawn, which is what its
        // reference is held for.
        EXPECT_EQ(TMXLayer::create(info->getTilesets().at(testCase.collectionFirst ? 0 : 1), info->getLayers().at(0),
                                   info.get()),
                  nullptr);
        const std::string refused = testing::internal::GetCapturedStdout();
        EXPECT_NE(refused.find("the tileset \"props\" is an image collection"), std::string::npos) << refused;
    }
}

} // namespace
} // namespace qf::test
