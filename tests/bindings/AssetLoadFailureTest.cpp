// Every kind of asset a game loads, missing and undecodable, as the game's script asks for it: each
// failed load logs exactly one line that names the path as the script gave it and says why (not
// found in the search paths, unreadable, not decodable), and the call fails as before.

#include "bindings/BindingsFixture.h"

#include "audio/AudioEngine.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

// A case's script finds the path in `path`.
struct AssetCase {
    const char* kind;
    const char* path;
    const char* load; // the script that loads it; sets `done` when the result is known
    const char* reason; // what the line says why
};

constexpr const char* kNotFound = "not found in the search paths";
constexpr const char* kNotDecodable = "not decodable";

const AssetCase kCases[] = {
    {"image", "res/missing.png", "done = new qf.Sprite().initWithFile(path);", kNotFound},
    {"image", "res/bad.png", "done = new qf.Sprite().initWithFile(path);", kNotDecodable},
    {"image", "res/folder.png", "done = new qf.Sprite().initWithFile(path);", "unreadable (it is a folder)"},
    {"image file", "res/missing.png", "done = new qf.Image().initWithImageFile(path);", kNotFound},
    {"texture", "res/bad.png", "done = qf.Director.getInstance().getTextureCache().addImage(path);", kNotDecodable},
    {"texture, loaded in the background", "res/missing.png",
     "qf.Director.getInstance().getTextureCache().addImageAsync(path, function (t) { done = [t]; });", kNotFound},
    {"texture, loaded in the background", "res/bad.png",
     "qf.Director.getInstance().getTextureCache().addImageAsync(path, function (t) { done = [t]; });", kNotDecodable},
    {"sprite frames", "res/missing.plist", "qf.SpriteFrameCache.getInstance().addSpriteFrames(path); done = true;",
     kNotFound},
    {"sprite frames", "res/bad.plist", "qf.SpriteFrameCache.getInstance().addSpriteFrames(path); done = true;",
     kNotDecodable},
    {"sound", "res/missing.ogg", "done = jsb.AudioEngine.play2d(path);", kNotFound},
    {"sound", "res/bad.ogg", "jsb.AudioEngine.preload(path, function (ok) { done = [ok]; });", kNotDecodable},
    {"font", "res/missing.ttf", "done = qf.Label.createWithTTF('hi', path, 20);", kNotFound},
    {"font", "res/bad.ttf", "done = qf.Label.createWithTTF('hi', path, 20);", kNotDecodable},
    {"character map", "res/missing.plist", "done = qf.Label.createWithCharMap(path);", kNotFound},
    {"character map", "res/bad.plist", "done = qf.Label.createWithCharMap(path);", kNotDecodable},
    {"skeleton", "res/missing.json", "done = sp.SkeletonAnimation.createWithJsonFile(path, 'res/good.atlas');",
     kNotFound},
    {"skeleton", "res/bad.json", "done = sp.SkeletonAnimation.createWithJsonFile(path, 'res/good.atlas');",
     kNotDecodable},
    {"skeleton atlas", "res/missing.atlas", "done = sp.SkeletonAnimation.createWithJsonFile('res/bad.json', path);",
     kNotFound},
    {"skeleton atlas", "res/bad.atlas", "done = sp.SkeletonAnimation.createWithBinaryFile('res/bad.json', path);",
     kNotDecodable},
    {"armature texture", "res/missing.png",
     "done = dragonBones.QFFactory.getFactory().parseTextureAtlasData(atlasJson, path, 'missing');", kNotFound},
    {"armature texture", "res/bad.png",
     "done = dragonBones.QFFactory.getFactory().parseTextureAtlasData(atlasJson, path, 'bad');", kNotDecodable},
    {"particles", "res/missing.plist", "done = qf.ParticleSystem.create(path);", kNotFound},
    {"particles", "res/bad.plist", "done = qf.ParticleSystem.create(path);", kNotDecodable},
    {"property list", "res/missing.plist", "done = qf.FileUtils.getInstance().getValueMapFromFile(path);", kNotFound},
    {"property list", "res/bad.plist", "done = qf.FileUtils.getInstance().getValueMapFromFile(path);", kNotDecodable},
    {"tile map", "res/missing.tmx", "done = qf.TMXTiledMap.create(path);", kNotFound},
    {"tile map", "res/bad.tmx", "done = qf.TMXTiledMap.create(path);", kNotDecodable},
    // require throws into its caller: the refusal of a missing file is logged, the file's own error is
    // the caller's to report.
    {"script", "res/missing.js", "try { require(path); } catch (e) {} done = true;", kNotFound},
    {"script", "res/bad.js", "try { require(path); } catch (e) { log(e.sourceURL + ': ' + e); } done = true;",
     "SyntaxError"},
};

// A Spine atlas of one page (res/page.png) and one region.
constexpr const char* kGoodAtlas = "page.png\nsize: 2,2\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                   "r\n  rotate: false\n  xy: 0, 0\n  size: 1, 1\n  orig: 1, 1\n  offset: 0, 0\n"
                                   "  index: -1\n";

class AssetLoadFailureTest : public BindingsTest {
protected:
    void SetUp() override
    {
        // A sound device that plays into nothing, so that sounds are decoded here too.
        setenv("ALSOFT_DRIVERS", "null", 1);
        BindingsTest::SetUp();
        for (const char* name : {"res/bad.png", "res/bad.ogg", "res/bad.ttf"}) {
            documents.write(name, "this is not what its name says");
        }
        documents.write("res/bad.plist", "<?xml version=\"1.0\"?><plist><dict><key>a</key>");
        documents.write("res/bad.json", "{\"skeleton\": [ not json");
        documents.write("res/bad.atlas", "\n\n\nnot an atlas: at all\n  size: x\n");
        documents.write("res/good.atlas", kGoodAtlas);
        documents.write("res/bad.tmx", "<map version=\"1.0\" <layer>");
        documents.write("res/bad.js", "this is ( not a script");
        documents.write("res/folder.png/inside", "");
        writePng("res/page.png", 2, 2);
        eval("qf.FileUtils.getInstance().addSearchPath('" + documents.path() + "');"
             "var atlasJson = JSON.stringify({name: 'atlas', imagePath: 'x.png', width: 2, height: 2,"
               " SubTexture: [{name: 'r', x: 0, y: 0, width: 1, height: 1}]});");
    }

    void TearDown() override
    {
        output([] { experimental::AudioEngine::end(); });
        BindingsTest::TearDown();
        unsetenv("ALSOFT_DRIVERS");
    }

    // What loading the case printed, once its result is known.
    std::string load(const AssetCase& c)
    {
        return output([&] {
            eval(std::string("var done = undefined, path = '") + c.path + "';" + c.load);
            // Loads on other threads answer in a later frame.
            for (int frame = 0; frame < 3000 && json("done === undefined") == "true"; ++frame) {
                runFrames(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    static std::vector<std::string> linesNaming(const std::string& text, const std::string& path)
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            if (line.find(path) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(AssetLoadFailureTest, EveryFailedLoadLogsOneLineNamingThePathAndWhy)
{
    for (const AssetCase& c : kCases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        const std::string printed = load(c);
        ASSERT_EQ(json("done === undefined"), "false") << "the load never answered\n" << printed;
        const std::vector<std::string> lines = linesNaming(printed, c.path);
        ASSERT_EQ(lines.size(), 1u) << printed;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

TEST_F(AssetLoadFailureTest, TheCallsStillFailAsBefore)
{
    EXPECT_EQ(json("(function () { var s = new qf.Sprite(); return s.initWithFile('res/missing.png'); })()"), "false");
    EXPECT_EQ(json("jsb.AudioEngine.play2d('res/missing.ogg')"), "-1");
    EXPECT_EQ(json("qf.Label.createWithTTF('hi', 'res/bad.ttf', 20)"), "null");
    EXPECT_EQ(json("qf.TMXTiledMap.create('res/missing.tmx')"), "null");
    EXPECT_EQ(json("qf.ParticleSystem.create('res/bad.plist')"), "null");
    // A Spine node of a skeleton that does not load is a live, empty node.
    EXPECT_EQ(json("(function () { var n = sp.SkeletonAnimation.createWithJsonFile('res/missing.json',"
                   " 'res/good.atlas'); return [n instanceof sp.SkeletonAnimation, n.getSkeleton()]; })()"),
              "[true,null]");
}

} // namespace
} // namespace qf::test
