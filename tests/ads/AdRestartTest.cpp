// A game restarted with __restartVM() (as after a hot update) while its ads are loading, cached or
// on screen, and from inside an ad's delegate: the application shell runs main.js anew, the old
// game's ads are gone from the screen, nothing of the old game's reaches the new one, and the new
// game's caches are each answered once.

#include "platform/ShellFixture.h"

#include "platform/ios/MainQueue.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/OverlayView.h"
#include "renderer/Image.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <thread>

namespace qf::test {
namespace {

constexpr const char* kConfig = R"({
  "admob": {
    "inter1": {"kind": "interstitial", "creative": "red.png"},
    "rew1": {"kind": "rewarded", "creative": "blue.png", "reward": 2.5, "currency": "coins"},
    "banner1": {"kind": "banner", "creative": "green.png", "width": 320, "height": 50},
    "late1": {"kind": "interstitial", "creative": "red.png", "delay": 0.3}
  },
  "chartboost": {"Default": {"kind": "interstitial", "creative": "red.png"}},
  "sdkboxads": {"unitA": {"z1": {"kind": "rewarded", "creative": "blue.png", "reward": 3}}}
})";

// The game: every plug-in's delegate records its calls; each start caches every ad.
constexpr const char* kMain = R"(
var calls = [];
function recorder(methods) {
    var delegate = {};
    methods.forEach(function (method) {
        delegate[method] = function () {
            calls.push([method].concat(Array.prototype.slice.call(arguments)));
            if (method === restartIn) {
                __restartVM();
            }
        };
    });
    return delegate;
}
var restartIn = '';
sdkbox.PluginAdMob.init();
sdkbox.PluginAdMob.setListener(recorder(['adViewDidReceiveAd', 'adViewDidFailToReceiveAdWithError',
    'adViewWillPresentScreen', 'adViewDidDismissScreen', 'adViewWillDismissScreen', 'adViewWillLeaveApplication',
    'reward']));
sdkbox.PluginChartboost.init();
sdkbox.PluginChartboost.setListener(recorder(['onChartboostCached', 'onChartboostShouldDisplay',
    'onChartboostDisplay', 'onChartboostDismiss', 'onChartboostClose', 'onChartboostReward',
    'onChartboostFailedToLoad']));
sdkbox.PluginSdkboxAds.init();
sdkbox.PluginSdkboxAds.setListener(recorder(['onAdAction', 'onRewardAction']));
['inter1', 'rew1', 'banner1', 'late1'].forEach(function (name) { sdkbox.PluginAdMob.cache(name); });
sdkbox.PluginChartboost.cache('Default');
sdkbox.PluginSdkboxAds.cache('unitA', 'z1');
)";

// What every start hears, sorted.
constexpr const char* kLoaded = R"([["adViewDidReceiveAd","banner1"],["adViewDidReceiveAd","inter1"],)"
                                R"(["adViewDidReceiveAd","late1"],["adViewDidReceiveAd","rew1"],)"
                                R"(["onAdAction","unitA","z1",0],["onChartboostCached","Default"]])";

constexpr uint32_t kRed = 0xff0000ff;

class AdRestartTest : public ShellTest {
protected:
    void SetUp() override
    {
        writePng("red.png", kRed);
        writePng("green.png", 0x00ff00ff);
        writePng("blue.png", 0x0000ffff);
        launch({{"script/jsb_prepare.js", ""}, {"script/jsb_boot.js", ""}, {"sdkbox_config.json", kConfig},
                {"main.js", kMain}});
    }

    void writePng(const std::string& name, uint32_t rgba)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 8 * 8; ++i) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                pixels.push_back(static_cast<uint8_t>(rgba >> shift));
            }
        }
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 8, 8, 8, false);
        EXPECT_TRUE(image->saveToFile(bundle.path() + name, false)) << name;
        image->release();
    }

    void frame()
    {
        capturedOutput([] {
            const Application::ShellCall call;
            MainQueue::drain();
            Director::getInstance()->mainLoop();
        });
    }

    // Runs frames until the script expression is true (at most five seconds); its final value.
    bool waitFor(const std::string& expression)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            frame();
            if (evalScript("!!(" + expression + ")").toBoolean()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Frames for a while, for what must not arrive.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string sortedCalls()
    {
        return evalScript("JSON.stringify(calls.slice().sort(function (a, b) {"
                          "  a = JSON.stringify(a); b = JSON.stringify(b); return a < b ? -1 : a > b ? 1 : 0; }))")
            .toString();
    }

    static int visibleAdViews()
    {
        int visible = 0;
        for (const overlay::OverlayView* view : overlay::OverlayRegistry::getInstance().views()) {
            visible += view->isVisible() ? 1 : 0;
        }
        return visible;
    }

    // The player taps where a full-screen ad's close box is (upper right, window pixels).
    static void tapCloseBox()
    {
        const intptr_t ids[] = {1};
        const float xs[] = {kScreenWidth - 16.0f};
        const float ys[] = {16.0f};
        const auto scene = [](int, const intptr_t[], const float[], const float[]) {};
        for (const auto phase : {overlay::TouchPhase::Began, overlay::TouchPhase::Ended}) {
            overlay::OverlayRegistry::getInstance().routeTouches(phase, 1, ids, xs, ys, 1.0f, scene);
        }
    }

    // The centre of the overlay pass (what is drawn over the scene), drawn over black.
    uint32_t centrePixel()
    {
        gl.makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay::OverlayRegistry::getInstance().drawPass(kScreenWidth, kScreenHeight);
        const auto pixel = gl.pixelAt(kScreenWidth / 2, kScreenHeight / 2);
        return static_cast<uint32_t>(pixel[0]) << 24 | static_cast<uint32_t>(pixel[1]) << 16
               | static_cast<uint32_t>(pixel[2]) << 8 | pixel[3];
    }
};

TEST_F(AdRestartTest, TheRestartedGameHearsOnlyItsOwnAnswersAndSeesNoOldAd)
{
    struct Row {
        const char* name;
        // Run by the old game once its ads are cached (empty: the restart comes while they load).
        const char* beforeRestart;
        int adsOnScreen;
    };
    const Row rows[] = {
        {"while loading", "", 0},
        {"after caching", "calls = [];", 0},
        {"with every kind on screen",
         "sdkbox.PluginAdMob.show('rew1'); sdkbox.PluginAdMob.show('banner1'); sdkbox.PluginChartboost.show('Default');"
         " sdkbox.PluginSdkboxAds.playAd('unitA', 'z1'); sdkbox.PluginAdMob.show('inter1');",
         5},
        {"from the interstitial's adViewWillPresentScreen",
         "restartIn = 'adViewWillPresentScreen'; sdkbox.PluginAdMob.show('inter1');", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (*row.beforeRestart) {
            ASSERT_TRUE(waitFor("calls.length >= 6")) << sortedCalls();
            evalScript("calls = [];");
            evalScript(row.beforeRestart);
            EXPECT_EQ(visibleAdViews(), row.adsOnScreen);
            if (row.adsOnScreen > 0) {
                EXPECT_EQ(centrePixel(), kRed);
            }
        }
        evalScript("__restartVM();");
        frame();
        EXPECT_EQ(evalScript("JSON.stringify(calls)").toString(), "[]") << "main.js did not run again";

        EXPECT_EQ(visibleAdViews(), 0);
        EXPECT_NE(centrePixel(), kRed);
        // Closing what the old game showed, were it still there, would dismiss and reward.
        for (int ad = 0; ad < row.adsOnScreen; ++ad) {
            tapCloseBox();
        }
        EXPECT_TRUE(waitFor("calls.length >= 6")) << sortedCalls();
        settle();
        EXPECT_EQ(sortedCalls(), kLoaded);

        // The new game shows what it cached.
        evalScript("calls = []; sdkbox.PluginAdMob.show('inter1'); sdkbox.PluginChartboost.show('Default');");
        ASSERT_TRUE(waitFor("calls.length >= 3"));
        settle();
        EXPECT_EQ(sortedCalls(), R"([["adViewWillPresentScreen","inter1"],["onChartboostDisplay","Default"],)"
                                 R"(["onChartboostShouldDisplay","Default"]])");
        EXPECT_EQ(visibleAdViews(), 2);
        // Off again for the next row.
        evalScript("__restartVM();");
        frame();
    }
}

} // namespace
} // namespace qf::test
