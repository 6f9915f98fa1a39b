#pragma once

// The ad plug-ins as a game meets them: the widget fixture (a 480 × 320 test view, a running scene,
// touches through the GL view) with the script engine restarted with the application shell's six
// ad registrations, and a test bundle in the documents folder holding "sdkbox_config.json" and
// solid-colour creatives. The script global "calls" collects the delegates' calls as
// [tag, method, arguments...].

#include "ui/UiFixture.h"

#include "PluginAdMobJSHelper.h"
#include "PluginChartboostJSHelper.h"
#include "PluginSdkboxAdsJSHelper.h"
#include "jsb_PluginAdMobJS_auto.hpp"
#include "jsb_PluginChartboostJS_auto.hpp"
#include "jsb_PluginSdkboxAdsJS_auto.hpp"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "sdkbox/AdKit.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace qf::test {

constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kGreen = 0x00ff00ff;
constexpr uint32_t kBlue = 0x0000ffff;

// Interstitials and rewarded ads cover the view; the close box is the 32 × 32 square in the
// upper-right corner; the banner is 200 × 40 at the bottom centre.
constexpr const char* kConfig = R"({
  "admob": {
    "home": {"kind": "banner", "creative": "green.png", "width": 200, "height": 40},
    "gameover": {"kind": "interstitial", "creative": "red.png"},
    "video": {"kind": "rewarded", "creative": "blue.png", "reward": 2.5, "currency": "coins", "duration": 0.05},
    "slow": {"kind": "rewarded", "creative": "blue.png", "reward": 1, "currency": "coins", "duration": 600},
    "broken": {"kind": "interstitial", "creative": "red.png", "fill": false, "error": "no fill here", "errorCode": 7},
    "late": {"kind": "interstitial", "creative": "red.png", "delay": 0.2},
    "garbled": {"kind": "interstitial", "creative": "garbled.png"}
  },
  "chartboost": {
    "Default": {"kind": "interstitial", "creative": "red.png"},
    "Level": {"kind": "rewarded", "creative": "blue.png", "reward": 7, "duration": 0.05},
    "Late": {"kind": "interstitial", "creative": "red.png", "delay": 0.2},
    "broken": {"kind": "interstitial", "creative": "red.png", "fill": false, "errorCode": 7}
  },
  "sdkboxads": {
    "AdMob": {
      "home": {"kind": "banner", "creative": "green.png", "position": "top"},
      "video": {"kind": "rewarded", "creative": "blue.png", "reward": 5, "duration": 0.05},
      "late": {"kind": "interstitial", "creative": "red.png", "delay": 0.2}
    },
    "Chartboost": {
      "broken": {"kind": "interstitial", "creative": "red.png", "fill": false}
    }
  }
})";

class AdsTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        writePng("red.png", 8, 8, kRed);
        writePng("green.png", 8, 8, kGreen);
        writePng("blue.png", 8, 8, kBlue);
        writeFile("garbled.png", "\x89PNG not really");
        writeFile("sdkbox_config.json", kConfig);
        FileUtils::getInstance()->addSearchPath(documents.path(), true);
        restartWithAds();
    }

    void TearDown() override
    {
        sdkbox::kit::AdKit::getInstance().reset();
        runFrames(1);
        UiScriptTest::TearDown();
    }

    // The script engine again, as the application shell starts it: every module, then the six ad
    // registrations in the shell's order.
    void restartWithAds()
    {
        output([this] {
            eval("scene = undefined;");
            se::ScriptEngine* engine = se::ScriptEngine::getInstance();
            engine->cleanup();
            jsb_register_all_modules();
            engine->addRegisterCallback(register_all_PluginChartboostJS);
            engine->addRegisterCallback(register_all_PluginChartboostJS_helper);
            engine->addRegisterCallback(register_all_PluginAdMobJS);
            engine->addRegisterCallback(register_all_PluginAdMobJS_helper);
            engine->addRegisterCallback(register_all_PluginSdkboxAdsJS);
            engine->addRegisterCallback(register_all_PluginSdkboxAdsJS_helper);
            ASSERT_TRUE(engine->start());
            se::Value script;
            ASSERT_TRUE(native_ptr_to_seval(director->getRunningScene(), &script));
            engine->getGlobalObject()->setProperty("scene", script);
        });
        eval(R"(
            var calls = [];
            function recorder(tag, methods) {
                var delegate = {};
                methods.forEach(function (method) {
                    delegate[method] = function () {
                        calls.push([tag, method].concat(Array.prototype.slice.call(arguments)));
                    };
                });
                return delegate;
            }
            var admobMethods = ["adViewDidReceiveAd", "adViewDidFailToReceiveAdWithError", "adViewWillPresentScreen",
                "adViewDidDismissScreen", "adViewWillDismissScreen", "adViewWillLeaveApplication", "reward"];
            var chartboostMethods = ["onChartboostCached", "onChartboostShouldDisplay", "onChartboostDisplay",
                "onChartboostDismiss", "onChartboostClose", "onChartboostClick", "onChartboostReward",
                "onChartboostFailedToLoad", "onChartboostFailToRecordClick", "onChartboostConfirmation",
                "onChartboostCompleteStore"];
            var sdkboxAdsMethods = ["onAdAction", "onRewardAction"];
        )");
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream(documents.path() + name, std::ios::binary) << text;
    }

    // Runs frames until the script expression is true (at most two seconds); its final value.
    bool waitFor(const std::string& expression)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            runFrames(1);
            if (eval("!!(" + expression + ")").toBoolean()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The calls so far as JSON, and then forgets them.
    std::string takeCalls()
    {
        const std::string text = json("calls");
        eval("calls = [];");
        return text;
    }

    // Frames for a while, for what must not arrive.
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

    // The picture after a frame and the overlay pass, at a window point (y down).
    uint32_t shownPixel(int x, int y)
    {
        runFrames(1);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        return pixelAt(x, kHeight - 1 - y);
    }

    // A tap at a window point (y down).
    void tap(float x, float y)
    {
        began(x, static_cast<float>(kHeight) - y);
        ended(x, static_cast<float>(kHeight) - y);
    }
    void tapCloseBox() { tap(464.0f, 16.0f); }
    void tapCentre() { tap(240.0f, 160.0f); }
};

} // namespace qf::test
