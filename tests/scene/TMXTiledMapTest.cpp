/*
 * Builds tile maps from XML written in place and checks the child nodes, lookups, sizes and
 * properties that come out. Many cases go through build(), which puts one 2 by 2 tileset with
 * first id 1 ahead of the given layers and groups, so cell values 1 to 4 name its tiles and 0 is
 * an empty cell. Cases that need two tilesets, map properties, other layer sizes or files on disk
 * write the whole document themselves. Tests that count quads draw the map with show() first.
 */
#include "TmxFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXObjectGroup.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

using Gids = std::vector<uint32_t>;

class TMXTiledMapTest : public TmxDrawTest {
protected:
    // Width and height set only the map's own size. The layers in the body carry their own, and
    // layer() writes 4 by 2 whatever is passed here.
    TMXTiledMap* build(const std::string& body, int width = 4, int height = 2)
    {
        return TMXTiledMap::createWithXML(
            tmx::map("orthogonal", width, height, kTile, kTile, tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) + body),
            resources());
    }

    // The grid is fixed at 4 by 2, so gids needs eight values, row by row. Extra attributes are
    // passed with a leading space, as in the hidden layer below.
    static std::string layer(const std::string& name, const Gids& gids, const std::string& attributes = "")
    {
        return tmx::layer(name, 4, 2, tmx::data(gids, tmx::Encoding::ZLIB, 4), attributes);
    }
};

TEST_F(TMXTiledMapTest, ChildrenFollowTheDocumentSkippingHiddenLayers)
{
    // The hidden L2 uses up no number: L3 gets 1, not 2, and the group follows with 2.
    TMXTiledMap* map = build(layer("L1", Gids(8, 1)) + layer("L2", Gids(8, 2), " visible=\"0\"") +
                             layer("L3", Gids(8, 3)) + tmx::objectGroup("G1", ""));
    ASSERT_TRUE(map);
    const Vector<Node*>& children = map->getChildren();
    // This has to stop the test on a mismatch, because the loop indexes expected[] by child and a
    // fourth child would read past its end.
    ASSERT_EQ(children.size(), 3u);
    const struct {
        const char* name;
        int tag;
    } expected[] = {{"L1", 0}, {"L3", 1}, {"G1", 2}};
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(children.at(i)->getTag(), expected[i].tag);
        // Tag and z-order are the same number, so the drawing order follows the document.
        EXPECT_EQ(children.at(i)->getLocalZOrder(), expected[i].tag);
    }
    EXPECT_EQ(map->getLayer("L1"), children.at(0));
    EXPECT_EQ(map->getLayer("L3"), children.at(1));
    EXPECT_EQ(map->getLayer("L2"), nullptr);
    EXPECT_EQ(map->getObjectGroup("G1"), children.at(2));
    EXPECT_EQ(map->getLayerNum(), 2);
    EXPECT_EQ(map->getObjectGroups().size(), 1u);
}

TEST_F(TMXTiledMapTest, AnEmptyLayerTakesAPlaceButNoNode)
{
    // Unlike a hidden layer, a visible one with only zero cells still consumes its number: L1 is
    // 0, L2 would be 1, L3 is 2.
    TMXTiledMap* map = build(layer("L1", Gids(8, 1)) + layer("L2", Gids(8, 0)) + layer("L3", Gids(8, 1)));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getLayer("L1")->getTag(), 0);
    EXPECT_EQ(map->getLayer("L2"), nullptr);
    EXPECT_EQ(map->getLayer("L3")->getTag(), 2);
    EXPECT_EQ(map->getLayerNum(), 2);
}

TEST_F(TMXTiledMapTest, LookupsByName)
{
    // Layers and groups are numbered in one sequence: the two "same" layers take 0 and 1, the
    // unnamed group 2 and "things" 3.
    TMXTiledMap* map = build(layer("same", Gids(8, 1)) + layer("same", Gids(8, 2)) + tmx::objectGroup("", "") +
                             tmx::objectGroup("things", ""));
    ASSERT_TRUE(map);
    // With duplicate names the first in the document wins.
    EXPECT_EQ(map->getLayer("same")->getTag(), 0);
    EXPECT_EQ(map->getLayer(""), nullptr);
    // An empty name finds nothing even though a group with that name exists. The group is still
    // kept, which is why the count below is 2.
    EXPECT_EQ(map->getObjectGroup(""), nullptr);
    EXPECT_EQ(map->getObjectGroup("things")->getTag(), 3);
    EXPECT_EQ(map->getObjectGroups().size(), 2u);
}

TEST_F(TMXTiledMapTest, ALayerUsesTheLastTilesetItsCellsReach)
{
    // Ids 1 to 4 belong to "first" and 5 to 8 to "second". The layer "mixed" uses both ranges,
    // "early" only the lower one.
    const std::string xml = tmx::map(
        "orthogonal", 4, 2, kTile, kTile,
        tmx::tileset(1, "first", "tiles.png", kTile, kTile, 2, 2) + tmx::tileset(5, "second", "tiles.png", kTile, kTile, 2, 2) +
            layer("mixed", {1, 5, 2, 6, 0, 0, 0, 0}) + layer("early", {1, 2, 0, 0, 0, 0, 0, 0}));
    TMXTiledMap* map = TMXTiledMap::createWithXML(xml, resources());
    ASSERT_TRUE(map);
    TMXLayer* mixed = map->getLayer("mixed");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->getTileSet()->name, "second");
    // Cells of the earlier tileset are not drawn.
    show(map);
    // Of the four filled cells 1, 5, 2 and 6, only 5 and 6 get quads. So cell (0, 0), holding 1,
    // has no tile sprite, while (1, 0), holding 5, has one.
    EXPECT_EQ(mixed->getTextureAtlas()->getTotalQuads(), 2);
    EXPECT_EQ(mixed->getTileAt(Vec2(0, 0)), nullptr);
    EXPECT_TRUE(mixed->getTileAt(Vec2(1, 0)));
    EXPECT_EQ(map->getLayer("early")->getTileSet()->name, "first");
    EXPECT_EQ(map->getLayer("early")->getTextureAtlas()->getTotalQuads(), 2);
}

TEST_F(TMXTiledMapTest, SettingsPropertiesAndDescription)
{
    // Tile ids inside a tileset count from 0, so id 1 with first id 1 becomes global id 2, the key
    // used in the lookups below.
    TMXTiledMap* map = TMXTiledMap::createWithXML(
        tmx::map("orthogonal", 4, 2, kTile, kTile,
                 tmx::properties(tmx::property("music", "calm")) +
                     " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" tileheight=\"8\">\n"
                     "  <image source=\"tiles.png\"/>\n  <tile id=\"1\">" +
                     tmx::properties(tmx::property("solid", "1")) + "</tile>\n </tileset>\n" +
                     layer("a", Gids(8, 1)) + layer("b", Gids(8, 2)) + tmx::objectGroup("g", "")),
        resources());
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->getMapSize().equals(Size(4, 2)));
    EXPECT_TRUE(map->getTileSize().equals(Size(kTile, kTile)));
    EXPECT_EQ(map->getMapOrientation(), TMXOrientation::ORTHOGONAL);
    EXPECT_EQ(map->getProperty("music").asString(), "calm");
    EXPECT_TRUE(map->getProperty("missing").isNull());

    EXPECT_EQ(map->getPropertiesForGID(2).asValueMap().at("solid").asString(), "1");
    Value* stored = nullptr;
    // This overload reports success as a bool and hands out a pointer to the stored value.
    EXPECT_TRUE(map->getPropertiesForGID(2, &stored));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asValueMap().at("solid").asString(), "1");
    // Starts from a non-null pointer, so that a failed lookup that cleared or changed its output
    // would be noticed.
    Value* untouched = stored;
    EXPECT_TRUE(map->getPropertiesForGID(1).isNull());
    EXPECT_FALSE(map->getPropertiesForGID(1, &untouched));
    EXPECT_EQ(untouched, stored);

    map->setTag(5);
    // The number is 3 for two layers and one object group, so it is not the layer count alone.
    EXPECT_EQ(map->getDescription(), "<TMXTiledMap | Tag = 5, Layers = 3");
    // A map built from a string reports the XML text itself here. One built from a file reports
    // its path.
    EXPECT_NE(map->getResourceFile().find("<map"), std::string::npos);
}

TEST_F(TMXTiledMapTest, ContentSizeComesFromTheLayersOnly)
{
    TMXTiledMap* map = TMXTiledMap::createWithXML(
        tmx::map("orthogonal", 6, 5, kTile, kTile,
                 tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                     tmx::layer("wide", 6, 1, tmx::data(Gids(6, 1), tmx::Encoding::CSV, 6)) +
                     tmx::layer("tall", 2, 3, tmx::data(Gids(6, 1), tmx::Encoding::CSV, 2)) + tmx::objectGroup("g", "")),
        resources());
    ASSERT_TRUE(map);
    // Each axis takes the largest layer: 6 tiles of 8 from "wide" give 48, 3 tiles of 8 from
    // "tall" give 24. The map's declared 6 by 5 would have given a height of 40, which is the size
    // the group gets.
    EXPECT_TRUE(map->getContentSize().equals(Size(48, 24)));
    EXPECT_TRUE(map->getObjectGroup("g")->getContentSize().equals(Size(48, 40)));
}

TEST_F(TMXTiledMapTest, BuildingAgainReplacesLayersAndGroupsOnly)
{
    TMXTiledMap* map = build(layer("old", Gids(8, 1)) + tmx::objectGroup("oldGroup", ""));
    ASSERT_TRUE(map);
    // A child the map did not build itself. A rebuild must leave it in place.
    Node* extra = Node::create();
    map->addChild(extra, 9, 99);
    ASSERT_TRUE(map->initWithXML(tmx::map("orthogonal", 4, 2, kTile, kTile,
                                          tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) + layer("new", Gids(8, 2))),
                                 resources()));
    EXPECT_EQ(map->getLayer("old"), nullptr);
    EXPECT_EQ(map->getObjectGroup("oldGroup"), nullptr);
    ASSERT_TRUE(map->getLayer("new"));
    EXPECT_EQ(map->getChildByTag(99), extra);
    // The new layer and the extra node. The old layer and group are gone.
    EXPECT_EQ(map->getChildrenCount(), 2u);

    // A failed rebuild returns false and also resets the content size, so the size of the previous
    // map does not linger.
    EXPECT_FALSE(map->initWithXML("<map", resources()));
    EXPECT_TRUE(map->getContentSize().equals(Size::ZERO));
}

TEST_F(TMXTiledMapTest, MapsFromFilesWithAnExternalTileset)
{
    // The image path is relative to the tileset file: "../tiles.png" from sets/ leads back to the
    // folder that holds the map.
    folder.write("sets/main.tsx", tmx::tsxFile("main", "../tiles.png", kTile, kTile, 2, 2));
    folder.write("level.tmx", tmx::map("orthogonal", 4, 2, kTile, kTile,
                                       tmx::tilesetReference(1, "sets/main.tsx") + layer("ground", {1, 2, 3, 4, 4, 3, 2, 1})));
    TMXTiledMap* map = TMXTiledMap::create(folder.path() + "level.tmx");
    ASSERT_TRUE(map);
    TMXLayer* ground = map->getLayer("ground");
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->getTileSet()->name, "main");
    show(map);
    EXPECT_EQ(ground->getTextureAtlas()->getTotalQuads(), 8);
    EXPECT_EQ(map->getResourceFile(), folder.path() + "level.tmx");
}

TEST_F(TMXTiledMapTest, TheLayerTakesTheGridOverFromItsRecord)
{
    TMXMapInfo* info = TMXMapInfo::createWithXML(
        tmx::map("orthogonal", 4, 2, kTile, kTile, tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) + layer("l", Gids(8, 1))),
        resources());
    ASSERT_TRUE(info);
    TMXLayerInfo* record = info->getLayers().at(0);
    // Noted before the layer is made, since creation clears the record's pointer.
    const uint32_t* grid = record->tiles;
    TMXLayer* layer = TMXLayer::create(info->getTilesets().at(0), record, info);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getTiles(), grid);
    EXPECT_EQ(record->tiles, nullptr);
    EXPECT_FALSE(record->ownTiles);
    // A second layer of the same record finds no grid, instead of sharing (and freeing) the first's.
    EXPECT_EQ(TMXLayer::create(info->getTilesets().at(0), record, info), nullptr);
}

} // namespace
} // namespace qf::test
