// A game that carries on after each update (1.0, in the bundle, then 2.0, 3.0 and 4.0 in one run)
// reads every asset through the script API as a fresh start at that version would: each loading call
// of each class a script can reach (pictures, sprites, sprite sheets, TrueType and system-font
// labels, tile maps, particles, Spine, DragonBones data and atlases parsed from the files' text, file
// text and require), whether it first read the asset from the bundle or from storage.
#include "AssetsUpdateFiles.h"
#include "AssetsUpdateFixture.h"
#include "ScriptNetworkFixture.h"
#include "core/files/FileUtils.h"
#include "scripting/script-engine/Object.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// The font of each version, 1 to 4: every one the family "Quillfen Update Test" in the system-font
// files, as an updated font keeps its family.
const char* const kFontOfVersion[] = {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf",
                                      "DejaVuSansCondensed.ttf"};
const char* const kFamily = "Quillfen Update Test";

// The game: its manager, and what it reads of each asset, as numbers (a width tells a font).
const char* const kGame = R"(
var res = 'files/res/', am = null, codes = [], shown = [];
var files = qf.FileUtils.getInstance(), factory = dragonBones.QFFactory.getFactory();
function startManager(manifest) {
    am = new qf.AssetsManager(manifest, 'upd');
    var listener = new qf.EventListenerAssetsManager();
    listener.init(am, function (event) { codes.push(event.getEventCode()); });
    qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);
    shown.push(listener);
}
function readEverything() {
    var read = {};
    read['TextureCache.addImage'] = qf.Director.getInstance().getTextureCache().addImage(res + 'pic.png').getPixelsWide();
    var sprite = new qf.Sprite();
    sprite.initWithFile(res + 'pic.png');
    read['Sprite.initWithFile'] = sprite.getTexture().getPixelsWide();
    var frames = qf.SpriteFrameCache.getInstance();
    frames.addSpriteFrames(res + 'sheet.plist');
    read['SpriteFrameCache.addSpriteFrames'] = frames.getSpriteFrame('f.png').getRect().width;
    read["a sprite frame's texture"] = frames.getSpriteFrame('f.png').getTexture().getPixelsWide() - 4;
    read['Label.createWithTTF'] = qf.Label.createWithTTF('MMMM', res + 'font.ttf', 40).getContentSize().width;
    read['Label.createWithSystemFont'] =
        qf.Label.createWithSystemFont('MMMM', res + 'sys.ttf', 24).getContentSize().width;
    var labelTTF = new qf.LabelTTF(), render = labelTTF.getRenderLabel();
    render.setSystemFontName(res + 'sys.ttf');
    render.setSystemFontSize(24);
    render.setString('MMMM');
    read['LabelTTF'] = render.getContentSize().width;
    read['TMXTiledMap.create'] =
        qf.TMXTiledMap.create(res + 'map.tmx').getLayer('ground').getTexture().getPixelsWide() / 4;
    read['ParticleSystem.create'] = qf.ParticleSystem.create(res + 'particle.plist').getTexture().getPixelsWide();
    read['SkeletonAnimation.createWithJsonFile'] =
        sp.SkeletonAnimation.createWithJsonFile(res + 'spine.json', res + 'spine.atlas').findBone('root').x;
    factory.parseDragonBonesData(files.getStringFromFile(res + 'dragon_ske.json'), 'D');
    factory.parseTextureAtlasData(files.getStringFromFile(res + 'dragon_tex.json'), res + 'dragon.png', 'D');
    read['parseDragonBonesData'] = factory.getDragonBonesData('D').getArmature('hero').frameRate - 10;
    var region = factory.getTextureDisplay('white', 'D');
    read['parseTextureAtlasData'] = region.getContentSize().width;
    read["the atlas's picture"] = region.getTexture().getPixelsWide();
    var armature = factory.buildArmatureDisplay('hero', 'D');
    read["an armature's slot"] = armature.armature().getSlot('s').getRawDisplay().getContentSize().width;
    shown.push(armature);
    read['FileUtils.getStringFromFile'] = Number(files.getStringFromFile(res + 'data.txt'));
    require(res + 'module.js');
    read['require'] = moduleVersion;
    return read;
}
)";

// Each version's files: sizes and numbers are the version, so that what the game reads tells it.
std::vector<AssetFile> filesOfVersion(const TempDir& scratch, int version)
{
    const std::string font = kFonts + kFontOfVersion[version - 1];
    const std::string number = std::to_string(version);
    return {{"res/pic.png", pngBytes(scratch, version, version)},
            {"res/sheet.png", pngBytes(scratch, version + 4, version + 4)},
            {"res/sheet.plist", sheetPlist(version)},
            {"res/font.ttf", readFile(font)},
            {"res/sys.ttf", fontNamed(font, kFamily)},
            {"res/map.tmx", kKeyedTileMap},
            {"res/tiles.png", pngBytes(scratch, 4 * version, 4 * version)},
            {"res/particle.plist", particlePlist(pngBytes(scratch, version, version))},
            {"res/spine.json", spineSkeleton(version)},
            {"res/spine.atlas", spineAtlas(version)},
            {"res/spine.png", pngBytes(scratch, version, version)},
            {"res/dragon_ske.json", dragonSkeleton(version)},
            {"res/dragon_tex.json", dragonAtlas(version)},
            {"res/dragon.png", pngBytes(scratch, version, version)},
            {"res/data.txt", number},
            {"res/module.js", "var moduleVersion = " + number + ";"}};
}

class ScriptAssetsUpdateReadsTest : public ScriptNetworkTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        for (const AssetFile& file : filesOfVersion(scratch, 1)) {
            documents.write("bundle/files/" + file.key, file.content);
        }
        builtIn = documents.write("bundle/project.manifest", assetManifestJson(server, "1.0", filesOfVersion(scratch, 1)));
        FileUtils::getInstance()->addSearchPath(documents.path() + "bundle/", true);
        eval(kGame);
        // What each version's fonts give, read where no update can reach: the TrueType files as they
        // are, the system-font files each under a family of its own.
        for (int version = 1; version <= 4; ++version) {
            const std::string font = kFonts + kFontOfVersion[version - 1];
            const std::string own = scratch.write("reference" + std::to_string(version) + ".ttf",
                                                  fontNamed(font, std::string("Quillfen Reference ") + "ABCD"[version - 1]));
            ttfWidths.push_back(eval("qf.Label.createWithTTF('MMMM', '" + font + "', 40).getContentSize().width").toNumber());
            systemWidths.push_back(
                eval("qf.Label.createWithSystemFont('MMMM', '" + own + "', 24).getContentSize().width").toNumber());
        }
    }

    // The version a value read tells: a width is that of a version's font.
    int versionOf(const std::string& call, double value) const
    {
        const std::vector<double>* widths = call == "Label.createWithTTF"                             ? &ttfWidths
                                            : call == "Label.createWithSystemFont" || call == "LabelTTF" ? &systemWidths
                                                                                                          : nullptr;
        if (!widths) {
            return static_cast<int>(value);
        }
        for (size_t version = 0; version < widths->size(); ++version) {
            if ((*widths)[version] == value) {
                return static_cast<int>(version) + 1;
            }
        }
        return -1;
    }

    std::map<std::string, int> readEverything()
    {
        std::map<std::string, int> read;
        const se::Value values = eval("readEverything()");
        EXPECT_TRUE(values.isObject());
        if (!values.isObject()) {
            return read;
        }
        std::vector<std::string> keys;
        values.toObject()->getAllKeys(&keys);
        for (const std::string& key : keys) {
            se::Value value;
            values.toObject()->getProperty(key.c_str(), &value);
            read[key] = value.isNumber() ? versionOf(key, value.toNumber()) : -1;
        }
        return read;
    }

    bool updateTo(int version)
    {
        publishAssets(server, std::to_string(version) + ".0", filesOfVersion(scratch, version));
        eval("codes = []; am.checkUpdate();");
        if (!waitFor("codes.indexOf(3) >= 0", 20.0)) {
            return false;
        }
        eval("codes = []; am.update();");
        return waitFor("codes.indexOf(8) >= 0 || codes.indexOf(9) >= 0", 20.0) && json("codes.indexOf(8) >= 0") == "true";
    }

    DownloadServer server;
    TempDir scratch;
    std::string builtIn;
    std::vector<double> ttfWidths;
    std::vector<double> systemWidths;
};

TEST_P(ScriptAssetsUpdateReadsTest, EveryScriptLoadingCallReadsEachVersionAfterItsUpdate)
{
    for (size_t first = 0; first < 4; ++first) {
        for (size_t other = first + 1; other < 4; ++other) {
            ASSERT_NE(ttfWidths[first], ttfWidths[other]) << "the fonts tell the versions apart";
            ASSERT_NE(systemWidths[first], systemWidths[other]) << "the fonts tell the versions apart";
        }
    }
    const bool firstReadFromBundle = GetParam();
    eval("startManager('" + builtIn + "');");
    if (firstReadFromBundle) {
        const std::map<std::string, int> read = readEverything();
        EXPECT_EQ(read.size(), 16u);
        for (const auto& [call, version] : read) {
            EXPECT_EQ(version, 1) << call << " before any update";
        }
    }
    for (int version = 2; version <= 4; ++version) {
        ASSERT_TRUE(updateTo(version)) << version << ".0: " << json("codes");
        const std::map<std::string, int> read = readEverything();
        EXPECT_EQ(read.size(), 16u);
        for (const auto& [call, seen] : read) {
            EXPECT_EQ(seen, version) << call << " after the update to " << version << ".0";
        }
    }
}

// A DragonBones atlas whose text alone (2.0: its region grows) or picture alone (3.0) an update
// changes, the skeleton's text staying: parsed again from the files' text after each update carried on,
// what the game builds shows the new region and picture.
TEST_P(ScriptAssetsUpdateReadsTest, AnAtlasWhoseTextOrPictureAloneChangedIsBuiltFromAfterItsUpdate)
{
    eval("function builtFromAtlas() {"
         "  factory.parseDragonBonesData(files.getStringFromFile(res + 'dragon_ske.json'), 'D');"
         "  factory.parseTextureAtlasData(files.getStringFromFile(res + 'dragon_tex.json'), res + 'dragon.png', 'D');"
         "  var armature = factory.buildArmatureDisplay('hero', 'D'), slot = armature.armature().getSlot('s');"
         "  shown.push(armature);"
         "  return [slot.getRawDisplay().getContentSize().width, slot.getRawDisplay().getTexture().getPixelsWide()];"
         "}");
    // Each version's files: the first version's, with the atlas's region side and picture side given.
    const auto filesWith = [this](int region, int picture) {
        std::vector<AssetFile> files = filesOfVersion(scratch, 1);
        for (AssetFile& file : files) {
            if (file.key == "res/dragon_tex.json") {
                file.content = dragonAtlas(region);
            } else if (file.key == "res/dragon.png") {
                file.content = pngBytes(scratch, picture, picture);
            }
        }
        return files;
    };
    eval("startManager('" + builtIn + "');");
    if (GetParam()) {
        EXPECT_EQ(json("builtFromAtlas()"), "[1,1]");
    }
    const struct {
        const char* version;
        int region;
        int picture;
    } versions[] = {{"2.0", 2, 1}, {"3.0", 2, 3}};
    for (const auto& version : versions) {
        publishAssets(server, version.version, filesWith(version.region, version.picture));
        eval("codes = []; am.checkUpdate();");
        ASSERT_TRUE(waitFor("codes.indexOf(3) >= 0", 20.0)) << version.version << ": " << json("codes");
        eval("codes = []; am.update();");
        ASSERT_TRUE(waitFor("codes.indexOf(8) >= 0", 20.0)) << version.version << ": " << json("codes");
        EXPECT_EQ(json("builtFromAtlas()"),
                  "[" + std::to_string(version.region) + "," + std::to_string(version.picture) + "]")
            << version.version;
    }
}

INSTANTIATE_TEST_SUITE_P(FirstRead, ScriptAssetsUpdateReadsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FromTheBundle" : "FromStorage";
                         });

} // namespace
} // namespace qf::test
