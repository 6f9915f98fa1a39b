// A map delivered by an update (in a storage folder searched before the bundle) whose tileset files
// stay in the bundle: the names the map holds, relative to it, are found as the map's own name was,
// through the search paths.

#include "SceneFixture.h"
#include "TmxFixture.h"

#include "core/files/FileUtils.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {
namespace {

class TMXSearchPathTest : public TmxDrawTest {
protected:
    void SetUp() override
    {
        TmxDrawTest::SetUp();
        FileUtils* files = FileUtils::getInstance();
        savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({folder.path() + "upd/", folder.path() + "bundle/"});
    }

    void TearDown() override
    {
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        TmxDrawTest::TearDown();
    }

    void writeTiles(const std::string& name) { ASSERT_TRUE(writePng(folder, name, 2 * kTile, 2 * kTile, tilesetTexels())); }

    std::vector<std::string> savedSearchPaths;
};

TEST_F(TMXSearchPathTest, TilesetFilesOfAnUpdatedMapAreFoundThroughTheSearchPaths)
{
    const std::string ground = tmx::layer("ground", 4, 2, tmx::data({1, 2, 3, 4, 4, 3, 2, 1}, tmx::Encoding::CSV, 4));
    const struct {
        const char* name;
        // The map's tileset (inline or a reference), and the files besides the map, by their paths in
        // the folder.
        std::string tileset;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> images;
        const char* imageFound;
    } cases[] = {
        {"an inline tileset's image in the bundle", tmx::tileset(1, "tiles", "../tiles.png", kTile, kTile, 2, 2), {},
         {"bundle/res/tiles.png"}, "bundle/res/tiles.png"},
        {"the update's own image first", tmx::tileset(1, "tiles", "../tiles.png", kTile, kTile, 2, 2), {},
         {"bundle/res/tiles.png", "upd/res/tiles.png"}, "upd/res/tiles.png"},
        {"an external tileset in the bundle, its image beside it", tmx::tilesetReference(1, "../sets/tiles.tsx"),
         {{"bundle/res/sets/tiles.tsx", tmx::tsxFile("tiles", "art/tiles.png", kTile, kTile, 2, 2)}},
         {"bundle/res/sets/art/tiles.png"}, "bundle/res/sets/art/tiles.png"},
        {"an external tileset in the bundle, its image beside the map", tmx::tilesetReference(1, "../sets/tiles.tsx"),
         {{"bundle/res/sets/tiles.tsx", tmx::tsxFile("tiles", "../tiles.png", kTile, kTile, 2, 2)}},
         {"bundle/res/tiles.png"}, "bundle/res/tiles.png"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        folder.write("upd/res/levels/level.tmx", tmx::map("orthogonal", 4, 2, kTile, kTile, testCase.tileset + ground));
        for (const auto& [path, text] : testCase.files) {
            folder.write(path, text);
        }
        for (const std::string& image : testCase.images) {
            writeTiles(image);
        }
        FileUtils::getInstance()->purgeCachedEntries();
        director->getTextureCache()->removeAllTextures();

        testing::internal::CaptureStdout();
        TMXTiledMap* map = TMXTiledMap::create("res/levels/level.tmx");
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(map) << log;
        TMXLayer* layer = map->getLayer("ground");
        ASSERT_TRUE(layer) << log;
        EXPECT_EQ(layer->getTileSet()->imagePath, folder.path() + testCase.imageFound);
        EXPECT_EQ(map->getContentSize().width, 4 * kTile);
        EXPECT_EQ(map->getContentSize().height, 2 * kTile);
        EXPECT_EQ(log.find("cannot load"), std::string::npos) << log;
        show(map);
        // Tile 1 (red) at the top left, tile 4 at the bottom left.
        EXPECT_TRUE(pixelNear(pixel(2, 2 * kTile - 2), kRed, 2));
        map->removeFromParent();
        for (const std::string& image : testCase.images) {
            std::remove((folder.path() + image).c_str());
        }
    }
}

} // namespace
} // namespace qf::test
