// What maps the editor wrote (tests/scene/fixtures/tiled) hold besides their pictures: every value
// read, and a line for each part of the map that is not drawn.

#include "SceneFixture.h"

#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXObjectGroup.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

const std::string kFixtures = QF_TMX_FIXTURES_DIR "/";

class TMXEditorMapDataTest : public SceneDrawTest {
protected:
    TMXTiledMap* load(const std::string& name, std::string* log)
    {
        testing::internal::CaptureStdout();
        TMXTiledMap* map = TMXTiledMap::create(kFixtures + name);
        *log = testing::internal::GetCapturedStdout();
        return map;
    }
};

// The editor writes a text of several lines as the property element's text.
TEST_F(TMXEditorMapDataTest, TextPropertiesOfSeveralLinesAreRead)
{
    std::string log;
    TMXTiledMap* map = load("text-properties.tmx", &log);
    ASSERT_TRUE(map);
    const std::string text = "first line\nsecond line";
    TMXLayer* ground = map->getLayer("ground");
    TMXObjectGroup* things = map->getObjectGroup("things");
    ASSERT_TRUE(ground);
    ASSERT_TRUE(things);
    ASSERT_TRUE(things->getObject("box"));
    const Value tile = map->getPropertiesForGID(3);
    ASSERT_EQ(tile.getType(), Value::Type::MAP);
    const struct {
        const char* owner;
        Value notes;
        Value one;
    } cases[] = {
        {"map", map->getProperty("notes"), map->getProperty("one")},
        {"layer", ground->getProperty("notes"), ground->getProperty("one")},
        {"object group", things->getProperty("notes"), things->getProperty("one")},
        {"object", things->getObject("box")->getProperty("notes"), things->getObject("box")->getProperty("one")},
        {"tileset tile", tile.asValueMap().at("notes"), tile.asValueMap().at("one")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.owner);
        EXPECT_EQ(testCase.notes.getType(), Value::Type::STRING);
        EXPECT_EQ(testCase.notes.asString(), text);
        EXPECT_EQ(testCase.one.asString(), "1");
    }
}

// A hidden layer, a layer without tiles, the cells of a second tileset on one layer, an image layer
// and a tint colour: none is drawn, the log names each and says how to reach the layers.
TEST_F(TMXEditorMapDataTest, WhatIsLeftOutIsNamedInTheLog)
{
    std::string log;
    TMXTiledMap* map = load("left-out-layers.tmx", &log);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->getLayer("Ground"));
    EXPECT_EQ(map->getLayer("Collision"), nullptr);
    EXPECT_EQ(map->getLayer("Items"), nullptr);
    const char* const lines[] = {
        "TMXTiledMap: layer \"Collision\" is hidden in the map file, so it gets no node",
        "TMXTiledMap: layer \"Items\" has no tiles, so it gets no node",
        "TMXTiledMap: layer \"Mixed\" draws the tiles of one tileset, \"second\": its cells of other tilesets are "
        "not drawn (6 of \"square\")",
        "TMXMapInfo: image layer \"Backdrop\" is not drawn: image layers are not supported",
        "TMXMapInfo: layer \"Ground\": its tint colour #ff8080 is not drawn",
    };
    for (const char* line : lines) {
        const size_t found = log.find(line);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, found + 1), std::string::npos) << "one line: " << line;
    }
    EXPECT_EQ(map->getLayer("Mixed")->getTileSet()->name, "second");

    // What the lines say: such a layer is made from the map's description, and then reads (and
    // edits) as any other.
    TMXMapInfo* info = TMXMapInfo::create(kFixtures + "left-out-layers.tmx");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->getLayers().size(), 4u);
    TMXLayer* collision = TMXLayer::create(info->getTilesets().at(0), info->getLayers().at(1), info);
    TMXLayer* items = TMXLayer::create(info->getTilesets().at(0), info->getLayers().at(2), info);
    ASSERT_TRUE(collision);
    ASSERT_TRUE(items);
    collision->setupTiles();
    items->setupTiles();
    EXPECT_EQ(collision->getLayerName(), "Collision");
    EXPECT_EQ(collision->getTileGIDAt(Vec2(0, 2)), 2u);
    EXPECT_EQ(collision->getTileGIDAt(Vec2(1, 2)), 0u);
    items->setTileGID(4, Vec2(3, 1));
    EXPECT_EQ(items->getTileGIDAt(Vec2(3, 1)), 4u);
}

} // namespace
} // namespace qf::test
