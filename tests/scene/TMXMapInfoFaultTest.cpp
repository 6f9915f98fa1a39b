// Hostile or broken map files: every one fails cleanly, with a line in the log.

#include "TmxFixture.h"

#include "core/files/ZipUtils.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using Gids = std::vector<uint32_t>;

// What the parse wrote to the log.
template <class Parse>
std::string logOf(Parse&& parse)
{
    // GoogleTest allows one stdout capture at a time, so calls of logOf must not be nested. A
    // failed ASSERT inside the lambda returns from the lambda alone, so the capture is still ended
    // below.
    testing::internal::CaptureStdout();
    parse();
    return testing::internal::GetCapturedStdout();
}

// Each broken text has to fail at both levels, the parsed TMXMapInfo and the TMXTiledMap node
// built from it, with null rather than a half-filled map.
TEST_F(TmxTest, MalformedXmlFailsTheMap)
{
    const std::string good = groundMap(tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4));
    // Four ways to break the XML: cut off in the middle, an end tag that closes the wrong element,
    // no root element at all, and a second, unclosed root after a complete one. The last shows
    // that text after a good map counts too.
    const std::string cases[] = {
        good.substr(0, good.size() / 2),
        "<map width=\"4\" height=\"2\" tilewidth=\"8\" tileheight=\"8\"><layer></map>",
        "not xml at all",
        good + "<map>",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml);
        std::string log = logOf([&] {
            EXPECT_EQ(parse(xml), nullptr);
            EXPECT_EQ(TMXTiledMap::createWithXML(xml, resources()), nullptr);
        });
        EXPECT_NE(log.find("is not well-formed XML"), std::string::npos) << log;
        // Read from a file, the same text must be reported under the file's name, so that a log
        // with many maps tells which one is broken.
        log = logOf([&] { EXPECT_EQ(parseFile("broken.tmx", xml), nullptr); });
        EXPECT_NE(log.find("broken.tmx is not well-formed XML"), std::string::npos) << log;
    }
    // Empty text and missing files give null as well. These calls run outside logOf, so no
    // particular log line is asked of them.
    EXPECT_EQ(parse(""), nullptr);
    EXPECT_EQ(TMXMapInfo::create(folder.path() + "missing.tmx"), nullptr);
    EXPECT_EQ(TMXTiledMap::create(folder.path() + "missing.tmx"), nullptr);
}

// The ground layer has 4 × 2 = 8 cells of 4 bytes each, so its decoded data must be exactly 32
// bytes, or 8 numbers in CSV. Anything else costs the layer its tiles, but not the map.
TEST_F(TmxTest, LayerDataOfTheWrongLengthLeavesTheLayerWithoutTiles)
{
    // The byte counts follow from the GIDs: 7 × 4 = 28 and 9 × 4 = 36, while the ragged row is cut
    // to 30 bytes, no multiple of 4. The long gzip row reports a failed inflation instead of a
    // length, as its 36 bytes do not fit the room for 8 tiles. In the two rows with odd base64,
    // four digits still give 3 bytes, but a fifth digit alone carries 6 bits, less than a byte, so
    // that text does not decode.
    const struct {
        const char* name;
        std::string data;
        const char* message;
    } cases[] = {
        {"short base64", tmx::data(Gids(7, 1), tmx::Encoding::BASE64, 4), "holds 28 bytes, expected 32"},
        {"long base64", tmx::data(Gids(9, 1), tmx::Encoding::BASE64, 4), "holds 36 bytes, expected 32"},
        {"ragged base64", "<data encoding=\"base64\">" + tmx::base64(tmx::gidBytes(Gids(8, 1)).substr(0, 30)) + "</data>",
         "holds 30 bytes"},
        {"short zlib", tmx::data(Gids(7, 1), tmx::Encoding::ZLIB, 4), "holds 28 bytes"},
        {"long gzip", tmx::data(Gids(9, 1), tmx::Encoding::GZIP, 4), "does not inflate to 8 tiles"},
        {"short csv", tmx::data(Gids(7, 1), tmx::Encoding::CSV, 4), "CSV data holds 7 tiles, expected 8"},
        {"long csv", tmx::data(Gids(12, 1), tmx::Encoding::CSV, 4), "CSV data holds 12 tiles, expected 8"},
        {"not compressed", "<data encoding=\"base64\" compression=\"zlib\">" + tmx::base64(tmx::gidBytes(Gids(8, 1))) +
                               "</data>",
         "does not inflate"},
        {"incomplete base64", "<data encoding=\"base64\">QUFB=</data>", "holds 3 bytes"},
        {"single leftover digit", "<data encoding=\"base64\">QUFBQ=</data>", "does not decode"},
        {"unsupported compression", "<data encoding=\"base64\" compression=\"zstd\">AAAA</data>",
         "the compression \"zstd\" is not supported"},
        {"unsupported encoding", "<data encoding=\"base32\">AAAA</data>", "the encoding \"base32\" is not supported"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TMXMapInfo* map = nullptr;
        const std::string log = logOf([&] { map = parse(groundMap(testCase.data)); });
        ASSERT_TRUE(map);
        // The layer's record stays in the list, and a null grid is what marks it as unread. Code
        // that walks the layers has to check tiles before using it.
        EXPECT_EQ(map->getLayers().at(0)->tiles, nullptr);
        EXPECT_NE(log.find(testCase.message), std::string::npos) << log;
        // The line must name the layer as well as the reason, since a map may hold many layers.
        EXPECT_NE(log.find("layer \"ground\""), std::string::npos) << log;
        // No node for a layer without tiles.
        TMXTiledMap* tiledMap = TMXTiledMap::createWithXML(groundMap(testCase.data), resources());
        ASSERT_TRUE(tiledMap);
        EXPECT_EQ(tiledMap->getLayerNum(), 0);
    }
}

// An infinite map, as the editor saves it: each layer's data in chunks of 16 × 16 cells.
TEST_F(TmxTest, ChunkedLayersAreRefusedAsChunked)
{
    // The refusal must not depend on how the chunks are encoded, so each encoding is tried, plain
    // XML cells included.
    for (tmx::Encoding encoding :
         {tmx::Encoding::CSV, tmx::Encoding::BASE64, tmx::Encoding::ZLIB, tmx::Encoding::GZIP, tmx::Encoding::XML}) {
        SCOPED_TRACE(tmx::name(encoding));
        std::string chunks;
        // Two chunks of 16 × 16 cells, starting at columns -16 and 0, together hold the 512 cells
        // of the 32 × 16 layer. The negative start is normal for an infinite map.
        for (int x : {-16, 0}) {
            chunks += "   <chunk x=\"" + std::to_string(x) + "\" y=\"0\" width=\"16\" height=\"16\">" +
                      tmx::dataText(Gids(256, 1), encoding, 16) + "</chunk>\n";
        }
        std::string data = tmx::data({}, encoding, 16);
        // The empty data element supplies the start tag with its encoding attributes. The chunks
        // go right behind the first '>', which ends that tag, and so become the element's
        // children.
        data.insert(data.find('>') + 1, chunks);
        std::string xml = tmx::map("orthogonal", 32, 16, 8, 8,
                                   tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2) + tmx::layer("ground", 32, 16, data));
        // The replaced text infinite="0" is 12 characters long. If tmx::map stopped writing it,
        // find would return npos and replace would throw std::out_of_range, so the test cannot
        // quietly go on with a finite map.
        xml.replace(xml.find("infinite=\"0\""), 12, "infinite=\"1\"");
        TMXMapInfo* map = nullptr;
        const std::string log = logOf([&] { map = parse(xml); });
        ASSERT_TRUE(map);
        EXPECT_EQ(map->getLayers().at(0)->tiles, nullptr);
        EXPECT_NE(log.find("TMXMapInfo: layer \"ground\": chunked layers (of infinite maps) are not supported; its "
                           "tiles are not read, and the layer gets no node"),
                  std::string::npos)
            << log;
        // The words "bytes" and "expected" belong to the messages about data of the wrong length.
        // Finding them here would mean that the chunked layer was also measured as an ordinary
        // one, which would mislead the reader of the log.
        EXPECT_EQ(log.find("bytes"), std::string::npos) << log;
        EXPECT_EQ(log.find("expected"), std::string::npos) << log;
        TMXTiledMap* tiledMap = nullptr;
        // The returned log is dropped on purpose: capturing keeps the repeated message out of the
        // test's output.
        logOf([&] { tiledMap = TMXTiledMap::createWithXML(xml, resources()); });
        ASSERT_TRUE(tiledMap);
        EXPECT_EQ(tiledMap->getLayerNum(), 0);
    }
}

// The layer needs 8 × 4 = 32 bytes, while the stream would inflate to 16 777 216. Inflation has to
// stop at the layer's size instead of unpacking everything and comparing lengths afterwards.
TEST_F(TmxTest, InflationStopsAtTheLayersSize)
{
    // 16 MiB of zeros in a few kilobytes, for a layer of 8 cells.
    const std::string bomb = tmx::base64(tmx::compressed(std::string(16 << 20, '\0'), 15));
    const auto start = std::chrono::steady_clock::now();
    TMXMapInfo* map = nullptr;
    const std::string log =
        logOf([&] { map = parse(groundMap("<data encoding=\"base64\" compression=\"zlib\">" + bomb + "</data>")); });
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getLayers().at(0)->tiles, nullptr);
    // This message tells the two ways of failing apart: it comes from the limit during inflation,
    // not from a length check on the finished output.
    EXPECT_NE(log.find("output exceeds the inflation limit"), std::string::npos) << log;
    // A generous ceiling, meant to hold on slow machines too. It catches runaway work and does not
    // measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A bad size of the map, of its tiles, of a tileset's tiles or of a layer fails the whole map,
// unlike bad layer data, which costs just that layer its tiles.
TEST_F(TmxTest, SizesThatAreZeroOrAbsurdFailTheMap)
{
    const std::string tileset = tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2);
    // The attributes are passed as text so that a case can leave them out or write values such as
    // "nan" or "2.5", which a helper taking numbers could not produce.
    const auto mapWith = [](const std::string& size, const std::string& tileSize, const std::string& body) {
        return "<map orientation=\"orthogonal\" " + size + " " + tileSize + ">" + body + "</map>";
    };
    const std::string mapSize = "width=\"4\" height=\"2\"";
    const std::string tileSize = "tilewidth=\"8\" tileheight=\"8\"";
    // Missing attributes read as 0, hence the size 0 × 0, and a fraction is refused, not rounded.
    // 65536 × 65536 is 2^32 and the vast layer's 2^20 × 2^20 is 2^40: both products become 0 in 32
    // bits, so a check on a wrapped product would let them through. Messages that stop before the
    // numbers leave open how such values are printed.
    const struct {
        const char* name;
        std::string xml;
        const char* message;
    } cases[] = {
        {"map width 0", mapWith("width=\"0\" height=\"2\"", tileSize, tileset), "the map has the size 0 × 2"},
        {"no map size", mapWith("", tileSize, tileset), "the map has the size 0 × 0"},
        {"negative map height", mapWith("width=\"4\" height=\"-2\"", tileSize, tileset), "the map has the size"},
        {"fractional map width", mapWith("width=\"2.5\" height=\"2\"", tileSize, tileset), "the map has the size"},
        {"not a number", mapWith("width=\"nan\" height=\"2\"", tileSize, tileset), "the map has the size"},
        {"cells beyond the limit", mapWith("width=\"65536\" height=\"65536\"", tileSize, tileset),
         "at most 16777216 tiles"},
        {"a side beyond the limit", mapWith("width=\"1e12\" height=\"1\"", tileSize, tileset), "the map has the size"},
        {"map tile width 0", mapWith(mapSize, "tilewidth=\"0\" tileheight=\"8\"", tileset),
         "the map has the tile size 0 × 8"},
        {"huge map tile", mapWith(mapSize, "tilewidth=\"8\" tileheight=\"1e9\"", tileset), "the map has the tile size"},
        {"tileset tile height 0",
         mapWith(mapSize, tileSize,
                 "<tileset firstgid=\"1\" name=\"flat\" tilewidth=\"8\" tileheight=\"0\"><image source=\"a.png\"/></tileset>"),
         "the tileset \"flat\" has the tile size 8 × 0"},
        {"layer of no cells", mapWith(mapSize, tileSize, tileset + tmx::layer("void", 0, 2, "")),
         "layer \"void\" has the size 0 × 2"},
        {"overflowing layer", mapWith(mapSize, tileSize, tileset + tmx::layer("vast", 1 << 20, 1 << 20, "")),
         "layer \"vast\" has the size"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string log = logOf([&] {
            EXPECT_EQ(parse(testCase.xml), nullptr);
            EXPECT_EQ(TMXTiledMap::createWithXML(testCase.xml, resources()), nullptr);
        });
        EXPECT_NE(log.find(testCase.message), std::string::npos) << log;
    }
}

// A map refused for its own size or a tileset's tile size says why, and only that: nothing after the
// refusal is read, so no tileset it names is reported unread.
TEST_F(TmxTest, ARefusalSaysOnlyItsReason)
{
    // This tileset exists and is valid, so any line about it could only come from the refusal of
    // the map, not from a fault in the file.
    folder.write("good.tsx", tmx::tsxFile("good", "tiles.png", 8, 8, 2, 2));
    // The tile height of 0 sits in the external file, so here the refusal arises while a second
    // file is being read and has to end the map's reading as well.
    folder.write("flat.tsx", "<tileset name=\"flat\" tilewidth=\"8\" tileheight=\"0\"><image source=\"tiles.png\"/></tileset>");
    const std::string reference = tmx::tilesetReference(1, "good.tsx");
    const struct {
        const char* name;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"map size", tmx::map("orthogonal", 0, 2, 8, 8, reference), "the map has the size 0 × 2"},
        {"map tile size", tmx::map("orthogonal", 4, 2, 0, 8, reference), "the map has the tile size 0 × 8"},
        {"tile size of an external tileset", tmx::map("orthogonal", 4, 2, 8, 8, tmx::tilesetReference(1, "flat.tsx")),
         "the tileset \"flat\" has the tile size 8 × 0"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Text and file are tried in turn, since reading from a file must not add a second line to
        // the log.
        for (const bool fromFile : {false, true}) {
            const std::string log = logOf([&] {
                EXPECT_EQ(fromFile ? parseFile("level.tmx", testCase.xml) : parse(testCase.xml), nullptr);
            });
            const size_t reason = log.find(testCase.reason);
            EXPECT_NE(reason, std::string::npos) << log;
            // The search starts one character after the first match, so it finds a repetition. If
            // the reason was missing, npos + 1 wraps to 0 and the search finds nothing again,
            // which leaves the failure to the check above.
            EXPECT_EQ(log.find(testCase.reason, reason + 1), std::string::npos) << "one line: " << log;
            EXPECT_EQ(log.find("was not read"), std::string::npos) << log;
            // Each log line ends in a newline, so a count of 1 means that nothing besides the
            // reason was written.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
    }
}

// The layers of one map are bounded together, before their tiles are read.
TEST_F(TmxTest, TheMapsLayersTogetherAreBounded)
{
    // With the ground layer the map holds three layers of 8 cells, 24 in all.
    const std::string layers = tmx::layer("a", 4, 2, tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4)) +
                               tmx::layer("b", 4, 2, tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4));
    const std::string xml = groundMap(tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4), layers);
    // At 16 the ground layer and "a" fill the bound exactly (8 + 8) and are accepted, so it is "b"
    // that crosses it, and the message must name that layer. The setting is static and outlives
    // the test, so it has to be put back at the end.
    TMXMapInfo::setMaxMapCells(16);
    const std::string log = logOf([&] { EXPECT_EQ(parse(xml), nullptr); });
    EXPECT_NE(log.find("layer \"b\" of 8 tiles takes the map's layers past 16 tiles in all"), std::string::npos) << log;
    // The bound is inclusive: 24 cells under a bound of 24 pass.
    TMXMapInfo::setMaxMapCells(24);
    EXPECT_TRUE(parse(xml));
    TMXMapInfo::setMaxMapCells(TMXMapInfo::kDefaultMaxMapCells);
}

// A map whose last layer crosses the bound decodes none of the layers before it: data that would
// say something when read (text that does not decode, a stream that does not inflate, cells that
// are not numbers) says nothing, and only the bound's line is written.
TEST_F(TmxTest, TheBoundIsCheckedBeforeAnyLayerIsRead)
{
    // Each text fails at a different stage of reading: decoding the base64, inflating the stream,
    // and turning CSV cells into numbers. A layer read too early would thus give itself away at
    // any of these stages.
    const std::string bad[] = {
        "<data encoding=\"base64\">A=</data>",
        "<data encoding=\"base64\" compression=\"zlib\">" + tmx::base64("not a zlib stream") + "</data>",
        "<data encoding=\"csv\">1,x,y,z,1,1,1,1</data>",
    };
    for (const std::string& data : bad) {
        SCOPED_TRACE(data);
        const std::string earlier = tmx::layer("early", 4, 2, data);
        const std::string crossing = tmx::layer("crossing", 4, 2, tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4));
        // Within the bound, the earlier layer's data is read, and named in a line.
        TMXMapInfo::setMaxMapCells(24);
        // The control run: at 24 the three layers fit, and the log must mention "early". Without
        // this, the silence checked below could just mean that the bad data never produces a
        // message.
        const std::string read = logOf([&] {
            EXPECT_TRUE(parse(groundMap(tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4), earlier + crossing)));
        });
        EXPECT_NE(read.find("layer \"early\""), std::string::npos) << read;
        // Now ground and "early" use up the 16 cells, and "crossing" takes the sum to 24.
        TMXMapInfo::setMaxMapCells(16);
        const std::string log = logOf([&] {
            EXPECT_EQ(parse(groundMap(tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4), earlier + crossing)), nullptr);
        });
        // Restored before the checks and in each round, so the lowered bound cannot reach the next
        // round or another test.
        TMXMapInfo::setMaxMapCells(TMXMapInfo::kDefaultMaxMapCells);
        EXPECT_NE(log.find("layer \"crossing\" of 8 tiles takes the map's layers past 16 tiles in all"),
                  std::string::npos)
            << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.find("layer \"early\""), std::string::npos) << log;
    }
}

// Values the editor never writes (an opacity that is not a number or outside 0 to 1, a negative margin
// or spacing) are read as the nearest value they can mean, and what the map holds but does not read
// (points, text objects, templates) is named: each with one line.
TEST_F(TmxTest, WhatTheEditorNeverWritesIsNamed)
{
    const auto layerIn = [](const std::string& attributes) {
        return tmx::layer("l", 4, 2, tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4), attributes);
    };
    // The 16 × 16 image holds 2 × 2 tiles of 8 pixels. The attributes go into the start tag, where
    // a case puts its margin and spacing.
    const auto tilesetWith = [](const std::string& attributes) {
        return " <tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"" + attributes +
               ">\n  <image source=\"tiles.png\" width=\"16\" height=\"16\"/>\n </tileset>\n";
    };
    const auto objectWith = [](const std::string& attributes, const std::string& body) {
        return tmx::objectGroup("g", "  <object id=\"4\" name=\"o\" x=\"1\" y=\"2\"" + attributes + ">" + body +
                                         "</object>\n");
    };
    // An opacity of -1 means that the row does not check one. Opacities are kept as 0 to 255:
    // "1.5" and "nan" give 255, "-0.5" gives 0. In the row with the outer group, the layer inside
    // is checked, and it must come out at 255 as the group is drawn at 1.
    const struct {
        const char* name;
        std::string body;
        const char* line;
        // The layer's or group's opacity (0 to 255), the tileset's margin and spacing as read.
        int opacity;
        // Margin and spacing are compared just for rows whose body holds a tileset; the zeros in
        // the other rows are fillers.
        int margin;
        int spacing;
    } cases[] = {
        {"a layer's opacity that is not a number", layerIn(" opacity=\"nan\""),
         "layer \"l\": its opacity \"nan\" is not a number from 0 to 1; it is drawn at 1", 255, 0, 0},
        {"a layer's opacity above 1", layerIn(" opacity=\"1.5\""),
         "layer \"l\": its opacity \"1.5\" is not a number from 0 to 1; it is drawn at 1", 255, 0, 0},
        {"a layer's opacity below 0", layerIn(" opacity=\"-0.5\""),
         "layer \"l\": its opacity \"-0.5\" is not a number from 0 to 1; it is drawn at 0", 0, 0, 0},
        {"a group's opacity that is not a number", " <group name=\"outer\" opacity=\"nan\">\n" + layerIn("") + " </group>\n",
         "group \"outer\": its opacity \"nan\" is not a number from 0 to 1; it is drawn at 1", 255, 0, 0},
        {"an object group's opacity above 1", tmx::objectGroup("g", "", " opacity=\"3\""),
         "object group \"g\": its opacity \"3\" is not a number from 0 to 1; it is drawn at 1", 255, 0, 0},
        {"a negative margin", tilesetWith(" margin=\"-2\" spacing=\"1\""),
         "tileset \"t\": its margin -2 is negative; it is read as 0", -1, 0, 1},
        {"a negative spacing", tilesetWith(" margin=\"1\" spacing=\"-3\""),
         "tileset \"t\": its spacing -3 is negative; it is read as 0", -1, 1, 0},
        {"a point", objectWith("", "<point/>"),
         "object \"o\" (id 4) is a point, which reads as a rectangle of no size (drawn as a 20 × 20 square)", -1, 0,
         0},
        {"a text object", objectWith(" width=\"40\" height=\"9\"", "<text wrap=\"1\">Hello</text>"),
         "object \"o\" (id 4) is a text object, whose text is not drawn (text objects are not supported): it reads "
         "as its rectangle",
         -1, 0, 0},
        {"a template object", objectWith(" template=\"door.tx\"", ""),
         "object \"o\" (id 4): its template \"door.tx\" is not read (templates are not supported): the object has "
         "only what its own element gives",
         -1, 0, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TMXMapInfo* map = nullptr;
        // The row's body is the map's whole content, so nothing else can add a line to the log,
        // and a map without any tileset must still parse.
        const std::string log = logOf([&] { map = parse(tmx::map("orthogonal", 4, 2, 8, 8, testCase.body)); });
        ASSERT_TRUE(map);
        EXPECT_NE(log.find("TMXMapInfo: " + std::string(testCase.line)), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // The layer comes first, because a row has either a layer or an object group. The test for
        // -1 is needed in the second branch, where the object rows have a group but no expected
        // opacity.
        if (!map->getLayers().empty()) {
            EXPECT_EQ(map->getLayers().at(0)->opacity, testCase.opacity);
        } else if (!map->getObjectGroups().empty() && testCase.opacity >= 0) {
            EXPECT_EQ(map->getObjectGroups().at(0)->opacity, testCase.opacity);
        }
        if (!map->getTilesets().empty()) {
            EXPECT_EQ(map->getTilesets().at(0)->margin, testCase.margin);
            EXPECT_EQ(map->getTilesets().at(0)->spacing, testCase.spacing);
        }
    }
}

// Cells the map gives but cannot mean: CSV cells that are no numbers, and a layer whose tiles come
// before every tileset's first GID. Each is named in a line.
TEST_F(TmxTest, CellsThatCannotBeMeantAreNamed)
{
    // Counted from 0, cell 2 is "x", cell 5 is empty and cell 7 is "8e2": three cells that are not
    // numbers. The line break after the fourth comma is no fault.
    std::string log = logOf([&] {
        TMXMapInfo* map = parse(groundMap("<data encoding=\"csv\">1,2,x,4,\n5,,7,8e2</data>"));
        ASSERT_TRUE(map);
        // A bad cell keeps its place, so the cells after it do not shift. "x" and the empty cell
        // become 0, while "8e2" keeps the digits before the "e" and reads as 8, not 800, though it
        // is counted as bad.
        EXPECT_EQ(tilesOf(map->getLayers().at(0)), Gids({1, 2, 0, 4, 5, 0, 7, 8}));
    });
    EXPECT_NE(log.find("layer \"ground\": 3 cells of its CSV data are not numbers (the first is cell 2)"),
              std::string::npos)
        << log;

    // All cells hold GID 3, but the one tileset starts at GID 10, so no tileset can supply them.
    // The parser cannot object to such a layer by its length; the fault shows when the node is
    // made.
    const std::string late = tmx::map("orthogonal", 4, 2, 8, 8,
                                      tmx::tileset(10, "late", "tiles.png", 8, 8, 2, 2) +
                                          tmx::layer("early", 4, 2, tmx::data(Gids(8, 3), tmx::Encoding::CSV, 4)));
    TMXTiledMap* map = nullptr;
    log = logOf([&] { map = TMXTiledMap::createWithXML(late, resources()); });
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getLayer("early"), nullptr);
    EXPECT_NE(log.find("layer \"early\": its tiles (up to GID 3) come before the first GID of every tileset"),
              std::string::npos)
        << log;
}

TEST_F(TmxTest, TheLayerLimitCanBeLowered)
{
    const std::string xml = groundMap(tmx::data(Gids(8, 1), tmx::Encoding::CSV, 4));
    // The layer has 8 cells, so 7 refuses it and 8 accepts it: this limit is inclusive too. It is
    // static like the bound on the whole map and must be restored in the same way.
    TMXMapInfo::setMaxLayerCells(7);
    EXPECT_EQ(parse(xml), nullptr);
    TMXMapInfo::setMaxLayerCells(8);
    EXPECT_TRUE(parse(xml));
    TMXMapInfo::setMaxLayerCells(TMXMapInfo::kDefaultMaxLayerCells);
}

TEST_F(TmxTest, TilesetsThatIncludeThemselvesAreRefused)
{
    // Three files make two loops: self.tsx names itself, while a.tsx and b.tsx name each other.
    // Followed without a check, either loop would never end.
    folder.write("self.tsx", tmx::tilesetReference(1, "self.tsx"));
    folder.write("a.tsx", tmx::tilesetReference(1, "b.tsx"));
    folder.write("b.tsx", tmx::tilesetReference(1, "a.tsx"));
    // The message names the file that is met a second time. In the cycle, a.tsx leads to b.tsx and
    // back to a.tsx, so a.tsx is reported and not b.tsx.
    const struct {
        const char* name;
        std::string reference;
        const char* message;
    } cases[] = {
        {"directly", tmx::tilesetReference(1, "self.tsx"), "the tileset \"self.tsx\" includes itself"},
        {"in a cycle", tmx::tilesetReference(1, "a.tsx"), "the tileset \"a.tsx\" includes itself"},
        {"the map itself", tmx::tilesetReference(1, "level.tmx"), "the tileset \"level.tmx\" includes itself"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string xml = tmx::map("orthogonal", 4, 2, 8, 8, testCase.reference);
        // The map must come from a file here: the last case needs it to have the name level.tmx,
        // so that a reference to that name leads back to the map.
        const std::string log = logOf([&] { EXPECT_EQ(parseFile("level.tmx", xml), nullptr); });
        EXPECT_NE(log.find(testCase.message), std::string::npos) << log;
    }
}

TEST_F(TmxTest, TilesetNestingIsBounded)
{
    // next<n>.tsx names next<n + 1>.tsx; the last holds a real tileset.
    const auto chain = [&](int depth) {
        // For a depth of 2 this writes next0 naming next1 and next1 naming next2, and the line
        // after the loop makes next2 the real tileset: three files in all.
        for (int level = 0; level < depth; ++level) {
            folder.write("next" + std::to_string(level) + ".tsx",
                         tmx::tilesetReference(1, "next" + std::to_string(level + 1) + ".tsx"));
        }
        folder.write("next" + std::to_string(depth) + ".tsx", tmx::tsxFile("deep", "tiles.png", 8, 8, 2, 2));
        return tmx::map("orthogonal", 4, 2, 8, 8, tmx::tilesetReference(1, "next0.tsx"));
    };
    // A short chain must work, and the map must end up with one tileset carrying the last file's
    // data, not one for each file passed through.
    TMXMapInfo* shallow = parse(chain(2));
    ASSERT_TRUE(shallow);
    ASSERT_EQ(shallow->getTilesets().size(), 1u);
    EXPECT_EQ(shallow->getTilesets().at(0)->name, "deep");

    // The longer chain rewrites the files of the short one, so next2 becomes a reference again.
    // The depth follows the constant, but the expected message below has the 8 written out, so the
    // two must be changed together.
    const std::string log = logOf([&] { EXPECT_EQ(parse(chain(TMXMapInfo::kMaxTilesetNesting + 2)), nullptr); });
    EXPECT_NE(log.find("is nested more than 8 files deep"), std::string::npos) << log;
}

TEST_F(TmxTest, MalformedExternalTilesetFailsTheMapAndAMissingOneIsLogged)
{
    // The image element is not closed, so the end tag of the tileset does not match.
    folder.write("broken.tsx", "<tileset name=\"broken\"><image source=\"x.png\"></tileset>");
    std::string log =
        logOf([&] { EXPECT_EQ(parse(tmx::map("orthogonal", 4, 2, 8, 8, tmx::tilesetReference(1, "broken.tsx"))), nullptr); });
    EXPECT_NE(log.find("broken.tsx is not well-formed XML"), std::string::npos) << log;

    TMXMapInfo* map = nullptr;
    // Unlike a malformed tileset, a missing one does not fail the map: it is left out of the list,
    // and the log names it.
    log = logOf([&] { map = parse(tmx::map("orthogonal", 4, 2, 8, 8, tmx::tilesetReference(1, "gone.tsx"))); });
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->getTilesets().empty());
    EXPECT_NE(log.find("the external tileset \"gone.tsx\" was not read"), std::string::npos) << log;
}

TEST_F(TmxTest, EachDataElementIsReadByItsOwnEncoding)
{
    const Gids first = {1, 2, 3, 4, 5, 6, 7, 8};
    const Gids second = {8, 7, 6, 5, 4, 3, 2, 1};
    // Neighbouring pairs differ in encoding or compression, so a setting left over from the first
    // element would spoil the second. After ZLIB, for example, plain BASE64 would be inflated. The
    // second grid is the first one reversed, so neither can pass for the other.
    const struct {
        tmx::Encoding before;
        tmx::Encoding after;
    } cases[] = {
        {tmx::Encoding::BASE64, tmx::Encoding::CSV}, {tmx::Encoding::ZLIB, tmx::Encoding::BASE64},
        {tmx::Encoding::GZIP, tmx::Encoding::XML},   {tmx::Encoding::CSV, tmx::Encoding::ZLIB},
        {tmx::Encoding::XML, tmx::Encoding::GZIP},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(tmx::name(testCase.before)) + " then " + tmx::name(testCase.after));
        TMXMapInfo* map = parse(groundMap(tmx::data(first, testCase.before, 4),
                                          tmx::layer("second", 4, 2, tmx::data(second, testCase.after, 4))));
        ASSERT_TRUE(map);
        EXPECT_EQ(tilesOf(map->getLayers().at(0)), first);
        EXPECT_EQ(tilesOf(map->getLayers().at(1)), second);
    }
}

TEST_F(TmxTest, TheTextOfABrokenLayerDoesNotSpillIntoTheNext)
{
    TMXMapInfo* map = nullptr;
    logOf([&] {
        // The first layer stops at 3 of its 8 cells. If its text were still there when the next
        // layer is read, that layer would start with 1, 2, 3 and have more than 8 cells.
        map = parse(groundMap("<data encoding=\"csv\">1,2,3</data>",
                              tmx::layer("next", 4, 2, tmx::data(Gids(8, 2), tmx::Encoding::CSV, 4))));
    });
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getLayers().at(0)->tiles, nullptr);
    EXPECT_EQ(tilesOf(map->getLayers().at(1)), Gids(8, 2));
}

TEST_F(TmxTest, ElementsOutOfPlaceChangeNothingOutsideTheRecords)
{
    // The first two lines of elements come before any tileset, layer or object group is open, so
    // each lacks the record it would normally fill in. The tileset tests the range: first GID
    // 2147483647 plus tile id 2147483647 is 4294967294, which fits 32 unsigned bits but not a
    // signed int. In the layer, a tile stands outside the data, and a first data element gives
    // just one of 8 cells.
    TMXMapInfo* map = parse(
        "<map width=\"4\" height=\"2\" tilewidth=\"8\" tileheight=\"8\">"
        "<tile id=\"3\"/><image source=\"stray.png\"/><tileoffset x=\"1\" y=\"1\"/>"
        "<data encoding=\"csv\">1,2</data><object name=\"stray\"/><polygon points=\"1,1\"/><ellipse/>"
        "<property name=\"to the map\" value=\"1\"/>"
        "<tileset firstgid=\"2147483647\" name=\"high\" tilewidth=\"8\" tileheight=\"8\"><tile id=\"2147483647\">"
        "<properties><property name=\"wrapped\" value=\"yes\"/></properties></tile></tileset>"
        "<layer name=\"l\" width=\"4\" height=\"2\"><tile gid=\"5\"/><data><tile gid=\"1\"/></data>"
        "<data encoding=\"csv\">1,1,1,1,1,1,1,1</data></layer>"
        "</map>");
    ASSERT_TRUE(map);
    // The stray object's end tag leaves no parent for the property.
    EXPECT_TRUE(map->getProperties().empty());
    // The stray image, tile and offset must not create a tileset, so the one written in full
    // remains alone.
    EXPECT_EQ(map->getTilesets().size(), 1u);
    // The single entry is the property of the high tile; the stray tile with id 3 adds none.
    EXPECT_EQ(map->getTileProperties().size(), 1u);
    // A second data element replaces the first's grid.
    EXPECT_EQ(tilesOf(map->getLayers().at(0)), Gids(8, 1));
}

} // namespace
} // namespace qf::test
