// A game that carries on after each update (1.0, in the bundle, then 2.0, 3.0 and 4.0 in one run) reads
// every asset it loads by name as a fresh start at that version would, from every cache: whether it
// first read the asset from the bundle (which the storage folder then shadows) or from storage (which
// the next updates replace in place), and whatever the cache keys its entries by. What it showed
// before stays as it was.
#include "AssetsUpdateFiles.h"
#include "AssetsUpdateFixture.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/RefPtr.h"
#include "core/files/FileUtils.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "editor-support/dragonBones/QFTextureData.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/Label.h"
#include "scene/particles/ParticleSystemQuad.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"
#include "spine/spine.h"
#include "support/GLStateCacheReset.h"
#include "support/GlesContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

// The font file of each version, 1 to 4.
const char* const kFontOfVersion[] = {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf",
                                      "DejaVuSansCondensed-Bold.ttf"};
// The game's names start here: the manifest's paths are "files/<key>".
const std::string kRes = "files/res/";

// Each version's files: picture sizes and the like grow with the version, so that what the game reads
// tells the version.
std::vector<AssetFile> filesOfVersion(const TempDir& scratch, int version)
{
    const std::string sheetPng = pngBytes(scratch, version + 4, version + 4);
    return {{"res/pic.png", pngBytes(scratch, version, version)},
            {"res/sheet.png", sheetPng},
            {"res/sheet.plist", sheetPlist(version)},
            {"res/font.ttf", readFile(kFonts + kFontOfVersion[version - 1])},
            {"res/bitmap.json", kBitmapFont},
            {"res/map.tmx", kKeyedTileMap},
            {"res/tiles.png", pngBytes(scratch, 4 * version, 4 * version)},
            {"res/particle.plist", particlePlist(pngBytes(scratch, version, version))},
            {"res/spine.atlas", spineAtlas(version)},
            {"res/spine.png", pngBytes(scratch, version, version)},
            {"res/dragon_ske.json", dragonSkeleton(version)},
            {"res/dragon_tex.json", dragonAtlas(1)},
            {"res/dragon.png", pngBytes(scratch, version, version)}};
}

int pixelsWide(const Texture2D* texture)
{
    return texture ? texture->getPixelsWide() : -1;
}

class AssetsUpdateCachesTest : public AssetsUpdateFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.isValid()) << context.error();
        // The nodes' programs must be this context's: a director an earlier test left ends first (what
        // it deletes of an older context's objects is no error of this test's).
        endDirector();
        while (glGetError() != GL_NO_ERROR) {
        }
        resetGLStateCacheForNewContext();
        AssetsUpdateFixture::SetUp();
        Configuration::getInstance()->gatherGPUInfo();
        // The bundle holds 1.0's files and is searched, as the game's own folder is.
        for (const AssetFile& file : filesOfVersion(scratch, 1)) {
            bundle.write("files/" + file.key, file.content);
        }
        FileUtils::getInstance()->addSearchPath(bundle.path(), true);
        FileUtils::getInstance()->purgeCachedEntries();
        for (const char* font : kFontOfVersion) {
            FontAtlas* original = ttfAtlas(kFonts + font, 40.0f);
            fontAdvance.push_back(advanceOf(original, u'M'));
            FontAtlasCache::releaseAtlas(original);
        }
    }

    void TearDown() override
    {
        shown.clear();
        for (FontAtlas* atlas : labelsShown) {
            FontAtlasCache::releaseAtlas(atlas);
        }
        labelsShown.clear();
        for (dragonBones::QFArmatureDisplay* armature : armaturesShown) {
            armature->dispose();
            armature->release();
        }
        armaturesShown.clear();
        emptyCaches();
        AssetsUpdateFixture::TearDown();
        endDirector(); // with the GL context its programs belong to
    }

    // As a new start finds them.
    static void emptyCaches()
    {
        dragonBones::QFFactory::getFactory()->clear(true);
        SpriteFrameCache::destroyInstance();
        FontAtlasCache::purgeCachedData();
        Director::getInstance()->getTextureCache()->removeAllTextures();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Publishes the version (2 to 4) and has the manager check and install it.
    bool updateTo(AssetsManagerEx* manager, int version)
    {
        const std::string name = std::to_string(version) + ".0";
        publish(name, filesOfVersion(scratch, version));
        return checkAndUpdate(manager);
    }

    static void endDirector()
    {
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }

    // What the game reads of each asset, as the version it tells.
    std::map<std::string, int> readEverything()
    {
        std::map<std::string, int> read;
        TextureCache* textures = Director::getInstance()->getTextureCache();
        Texture2D* picture = textures->addImage(kRes + "pic.png");
        read["picture"] = pixelsWide(picture);
        shown.emplace_back(picture);

        SpriteFrameCache* frames = SpriteFrameCache::getInstance();
        frames->addSpriteFramesWithFile(kRes + "sheet.plist");
        SpriteFrame* frame = frames->getSpriteFrameByName("f.png");
        read["sprite frame"] = frame ? static_cast<int>(frame->getRectInPixels().size.width) : -1;
        read["sprite frame's texture"] = frame ? pixelsWide(frame->getTexture()) - 4 : -1;

        FontAtlas* font = ttfAtlas(kRes + "font.ttf", 40.0f);
        const int advance = advanceOf(font, u'M');
        read["TTF font"] = -1;
        for (size_t version = 0; version < fontAdvance.size(); ++version) {
            read["TTF font"] = advance == fontAdvance[version] ? static_cast<int>(version) + 1 : read["TTF font"];
        }
        labelsShown.push_back(font);

        if (frame) {
            frame->retain(); // the label takes one reference over
        }
        RefPtr<Label> bitmapLabel(Label::createWithBMFont(
            FileUtils::getInstance()->getStringFromFile(kRes + "bitmap.json"), "A", frame));
        FontAtlas* bitmapAtlas = bitmapLabel ? bitmapLabel->getFontAtlas() : nullptr;
        read["bitmap font's page from a sheet"] = bitmapAtlas ? pixelsWide(bitmapAtlas->getTexture(0)) - 4 : -1;
        shown.emplace_back(bitmapLabel.get());

        TMXTiledMap* map = TMXTiledMap::create(kRes + "map.tmx");
        TMXLayer* layer = map ? map->getLayer("ground") : nullptr;
        read["TMX tileset with a transparent colour"] = layer ? pixelsWide(layer->getTexture()) / 4 : -1;
        shown.emplace_back(map);

        ParticleSystemQuad* particles = ParticleSystemQuad::create(kRes + "particle.plist");
        read["particles with an embedded picture"] = particles ? pixelsWide(particles->getTexture()) : -1;
        shown.emplace_back(particles);

        spAtlas* spine = spAtlas_createFromFile((kRes + "spine.atlas").c_str(), nullptr);
        read["Spine atlas page"] =
            spine && spine->pages ? pixelsWide(static_cast<Texture2D*>(spine->pages->rendererObject)) : -1;
        if (spine) {
            spAtlas_dispose(spine);
        }

        dragonBones::QFFactory* factory = dragonBones::QFFactory::getFactory();
        dragonBones::DragonBonesData* data = factory->parseDragonBonesData(kRes + "dragon_ske.json", "D");
        if (data && data->isReleased()) {
            data->removeHold(); // handed out, not stored
        }
        dragonBones::TextureAtlasData* parsedAtlas = factory->parseTextureAtlasData(kRes + "dragon_tex.json", "D");
        if (parsedAtlas && parsedAtlas->isReleased()) {
            parsedAtlas->removeHold();
        }
        // What armatures are built from: the data and atlas stored under the name.
        const dragonBones::DragonBonesData* stored = factory->getDragonBonesData("D");
        read["DragonBones data"] = stored ? static_cast<int>(stored->frameRate) - 10 : -1;
        const auto* atlases = factory->getTextureAtlasData("D");
        read["DragonBones atlas"] =
            atlases && !atlases->empty()
                ? pixelsWide(static_cast<dragonBones::QFTextureAtlasData*>(atlases->front())->texture.get())
                : -1;
        if (dragonBones::QFArmatureDisplay* armature = factory->buildArmatureDisplay("hero", "D")) {
            armature->retain();
            armaturesShown.push_back(armature);
        }
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        return read;
    }

    GlesContext context;
    TempDir scratch;
    std::vector<int> fontAdvance; // of each version's font
    std::vector<RefPtr<Ref>> shown;
    std::vector<FontAtlas*> labelsShown;
    std::vector<dragonBones::QFArmatureDisplay*> armaturesShown;
};

class AssetsUpdateFirstReadTest : public AssetsUpdateCachesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AssetsUpdateFirstReadTest, EveryCacheReadsEachVersionAfterItsUpdate)
{
    const bool firstReadFromBundle = GetParam();
    for (size_t first = 0; first < fontAdvance.size(); ++first) {
        for (size_t other = first + 1; other < fontAdvance.size(); ++other) {
            ASSERT_NE(fontAdvance[first], fontAdvance[other]) << "the fonts tell the versions apart";
        }
    }
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    if (firstReadFromBundle) {
        for (const auto& [asset, version] : readEverything()) {
            EXPECT_EQ(version, 1) << asset << " before any update";
        }
    }
    for (int version = 2; version <= 4; ++version) {
        const std::string name = std::to_string(version) + ".0";
        ASSERT_TRUE(updateTo(manager, version)) << name;
        if (!firstReadFromBundle && version == 2) {
            ASSERT_EQ(FileUtils::getInstance()->fullPathForFilename(kRes + "pic.png"),
                      storagePath() + kRes + "pic.png");
        }
        for (const auto& [asset, read] : readEverything()) {
            EXPECT_EQ(read, version) << asset << " after the update to " << name;
        }
    }
    // What the game showed before stays as it was.
    EXPECT_EQ(pixelsWide(static_cast<Texture2D*>(shown.front().get())), firstReadFromBundle ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(FirstRead, AssetsUpdateFirstReadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FromTheBundle" : "FromStorage";
                         });

// A start after an update: the game shows its first screen from the bundle before it makes its
// manager, which puts the installed version's folder in front. What it reads from then on is that
// version's.
TEST_F(AssetsUpdateCachesTest, AManagerMadeAfterTheFirstReadsBringsTheInstalledVersion)
{
    const std::string builtIn = installBuiltIn("1.0");
    ASSERT_TRUE(updateTo(makeManager(builtIn), 2));
    releaseManagers();
    emptyCaches();
    std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
    searchPaths.erase(std::remove(searchPaths.begin(), searchPaths.end(), storagePath()), searchPaths.end());
    FileUtils::getInstance()->setSearchPaths(searchPaths);
    for (const auto& [asset, version] : readEverything()) {
        ASSERT_EQ(version, 1) << asset << " from the bundle";
    }

    makeManager(builtIn);
    for (const auto& [asset, version] : readEverything()) {
        EXPECT_EQ(version, 2) << asset << " once the manager is made";
    }
}

} // namespace
} // namespace qf::test
