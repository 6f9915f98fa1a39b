// A game started into an installed update (as after __restartVM) gets the update's ad configuration
// and creatives whether it calls the plug-ins' init before or after it makes its qf.AssetsManager,
// and a game that carries on after an update reads the new creative of an ad at its next cache.
#include "AdsFixture.h"

#include "core/files/ReplacedFiles.h"

namespace qf::test {
namespace {

// The update's configuration: the "gameover" ad shows another picture, and "fresh" is new.
constexpr const char* kUpdatedConfig = R"({
  "admob": {
    "gameover": {"kind": "interstitial", "creative": "gameover.png"},
    "fresh": {"kind": "interstitial", "creative": "gameover.png"}
  }
})";

class AdConfigAfterUpdateTest : public AdsTest {
protected:
    void SetUp() override
    {
        AdsTest::SetUp();
        // The bundle's manifest (1.0) and an installed update (2.0) in the storage folder "upd".
        writeFile("builtin.manifest", R"({"version": "1.0", "packageUrl": "http://127.0.0.1:9/", "assets": {}})");
        const std::string storage = FileUtils::getInstance()->getWritablePath() + "upd/";
        FileUtils::getInstance()->createDirectory(storage);
        std::ofstream(storage + "project.manifest")
            << R"({"version": "2.0", "packageUrl": "http://127.0.0.1:9/", "assets": {)"
            << R"("sdkbox_config.json": {"md5": "a"}, "gameover.png": {"md5": "b"}}})";
        std::ofstream(storage + "sdkbox_config.json") << kUpdatedConfig;
        writePng("upd/gameover.png", 8, 8, kBlue);
        startGame();
    }

    void startGame()
    {
        eval("var builtIn = '" + documents.path() + "builtin.manifest', am = null;"
             "sdkbox.PluginAdMob.setListener(recorder('admob', admobMethods));");
    }
};

TEST_F(AdConfigAfterUpdateTest, EveryInitReadsTheConfigurationTheSearchPathsFind)
{
    const struct {
        const char* order;
        const char* start;
    } rows[] = {
        {"init before the manager", "sdkbox.PluginAdMob.init(); am = new qf.AssetsManager(builtIn, 'upd');"
                                    " sdkbox.PluginAdMob.init();"},
        {"the manager before init", "am = new qf.AssetsManager(builtIn, 'upd'); sdkbox.PluginAdMob.init();"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.order);
        restartWithAds();
        startGame();
        eval(row.start);
        eval("sdkbox.PluginAdMob.cache('fresh'); sdkbox.PluginAdMob.cache('gameover');");
        ASSERT_TRUE(waitFor("calls.length >= 2")) << takeCalls();
        EXPECT_EQ(json("calls.map(function (c) { return c[1] + ' ' + c[2]; }).sort()"),
                  R"(["adViewDidReceiveAd fresh","adViewDidReceiveAd gameover"])");
        eval("calls = []; sdkbox.PluginAdMob.show('gameover');");
        EXPECT_EQ(shownPixel(240, 160), kBlue) << "the update's picture";
        tapCloseBox();
        settle();
        eval("calls = [];");
    }
}

// Carrying on: the update replaces the creative in place; the ad cached before shows its old picture
// until the game caches it again.
TEST_F(AdConfigAfterUpdateTest, ACacheAfterAnUpdateReadsTheCreativeItReplaced)
{
    eval("am = new qf.AssetsManager(builtIn, 'upd'); sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.cache('gameover');");
    ASSERT_TRUE(waitFor("calls.length >= 1")) << takeCalls();
    const std::string creative = FileUtils::getInstance()->fullPathForFilename("gameover.png");
    writePng("upd/gameover.png", 8, 8, kGreen);
    notifyFilesReplaced({creative}); // as the update's move does, before UPDATE_DONE
    eval("calls = []; sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.cache('gameover');");
    ASSERT_TRUE(waitFor("calls.length >= 1")) << takeCalls();
    eval("sdkbox.PluginAdMob.show('gameover');");
    EXPECT_EQ(shownPixel(240, 160), kGreen);
}

} // namespace
} // namespace qf::test
