// A game caches its ads again at every level start: each cache is answered, whatever the ad is
// doing. Cached: loaded again at once; loading: when the load ends; on screen: once the ad has left
// the screen (closed or hidden) and loaded again.

#include "ads/AdsFixture.h"

namespace qf::test {
namespace {

class AdRepeatedCacheTest : public AdsTest {
protected:
    // How many of the calls so far are this one (JSON).
    int count(const std::string& call)
    {
        return static_cast<int>(eval(countOf(call)).toNumber());
    }
    bool waitForCall(const std::string& call) { return waitFor(countOf(call) + " >= 1"); }

    // Each row starts from a kit as at launch, with no call of the row before still on its way.
    void nextRow()
    {
        settle();
        sdkbox::kit::AdKit::getInstance().reset();
        eval("calls = [];");
    }

private:
    static std::string countOf(const std::string& call)
    {
        return "calls.filter(function (c) { return JSON.stringify(c) === '" + call + "'; }).length";
    }
};

struct Plugin {
    const char* name;
    const char* setUp;
    // The ad: its cache, show, how it leaves the screen, isAvailable, and its load answer.
    const char* cache;
    const char* show;
    const char* leave;
    const char* available;
    const char* loaded;
    // An ad that answers 0.2 s after its cache.
    const char* cacheLate;
    const char* loadedLate;
};

const Plugin kPlugins[] = {
    {"AdMob interstitial", "sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));",
     "sdkbox.PluginAdMob.cache('gameover')", "sdkbox.PluginAdMob.show('gameover')", "closeBox",
     "sdkbox.PluginAdMob.isAvailable('gameover')", R"(["a","adViewDidReceiveAd","gameover"])",
     "sdkbox.PluginAdMob.cache('late')", R"(["a","adViewDidReceiveAd","late"])"},
    {"AdMob banner", "sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));",
     "sdkbox.PluginAdMob.cache('home')", "sdkbox.PluginAdMob.show('home')", "sdkbox.PluginAdMob.hide('home')",
     "sdkbox.PluginAdMob.isAvailable('home')", R"(["a","adViewDidReceiveAd","home"])",
     "sdkbox.PluginAdMob.cache('late')", R"(["a","adViewDidReceiveAd","late"])"},
    {"Chartboost", "sdkbox.PluginChartboost.init(); sdkbox.PluginChartboost.setListener(recorder('c', chartboostMethods));",
     "sdkbox.PluginChartboost.cache('Default')", "sdkbox.PluginChartboost.show('Default')", "closeBox",
     "sdkbox.PluginChartboost.isAvailable('Default')", R"(["c","onChartboostCached","Default"])",
     "sdkbox.PluginChartboost.cache('Late')", R"(["c","onChartboostCached","Late"])"},
    {"SdkboxAds", "sdkbox.PluginSdkboxAds.init(); sdkbox.PluginSdkboxAds.setListener(recorder('s', sdkboxAdsMethods));",
     "sdkbox.PluginSdkboxAds.cache('AdMob', 'video')", "sdkbox.PluginSdkboxAds.playAd('AdMob', 'video')", "closeBox",
     "sdkbox.PluginSdkboxAds.isAvailable('video')", R"(["s","onAdAction","AdMob","video",0])",
     "sdkbox.PluginSdkboxAds.cache('AdMob', 'late')", R"(["s","onAdAction","AdMob","late",0])"},
};

TEST_F(AdRepeatedCacheTest, ACachedAdAnswersLoadedAgain)
{
    for (const Plugin& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        eval(std::string(plugin.setUp) + plugin.cache + ";");
        ASSERT_TRUE(waitForCall(plugin.loaded));
        EXPECT_EQ(takeCalls(), std::string("[") + plugin.loaded + "]");
        for (int level = 0; level < 3; ++level) {
            eval(std::string(plugin.cache) + ";");
            ASSERT_TRUE(waitFor("calls.length >= 1")) << "level " << level;
            settle();
            EXPECT_EQ(takeCalls(), std::string("[") + plugin.loaded + "]") << "level " << level;
        }
        EXPECT_TRUE(eval(plugin.available).toBoolean());
        nextRow();
    }
}

// However often it is cached while it loads, the load answers once (a game caching every frame is
// not flooded).
TEST_F(AdRepeatedCacheTest, CachesOfALoadingAdAreAnsweredWhenTheLoadEnds)
{
    for (const Plugin& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        eval(std::string(plugin.setUp) + plugin.cacheLate + "; " + plugin.cacheLate + ";");
        settle();
        EXPECT_EQ(takeCalls(), "[]") << "answered before the load ended";
        eval(std::string(plugin.cacheLate) + ";");
        ASSERT_TRUE(waitFor("calls.length >= 1"));
        settle();
        EXPECT_EQ(takeCalls(), std::string("[") + plugin.loadedLate + "]");
        nextRow();
    }
}

TEST_F(AdRepeatedCacheTest, ACacheWhileTheAdShowsIsAnsweredOnceItCanShowAgain)
{
    for (const Plugin& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        eval(std::string(plugin.setUp) + plugin.cache + ";");
        ASSERT_TRUE(waitForCall(plugin.loaded));
        eval(std::string("calls = [];") + plugin.show + ";");
        eval(std::string(plugin.cache) + ";");
        settle();
        EXPECT_EQ(count(plugin.loaded), 0) << "answered while the ad is on screen";
        EXPECT_FALSE(eval(plugin.available).toBoolean());

        if (std::string(plugin.leave) == "closeBox") {
            tapCloseBox();
        } else {
            eval(std::string(plugin.leave) + ";");
        }
        ASSERT_TRUE(waitFor(std::string("calls.length && JSON.stringify(calls[calls.length - 1]) === '") + plugin.loaded
                            + "'"))
            << json("calls");
        settle();
        EXPECT_EQ(count(plugin.loaded), 1) << json("calls");
        EXPECT_TRUE(eval(plugin.available).toBoolean());
        // It shows again.
        eval(std::string("calls = [];") + plugin.show + ";");
        EXPECT_FALSE(eval(plugin.available).toBoolean());
        nextRow();
    }
}

// Chartboost caching a closed location on its own answers once, even when the game also cached it
// while it showed.
TEST_F(AdRepeatedCacheTest, ChartboostAutoCacheAndACacheWhileShownAnswerOnce)
{
    eval("sdkbox.PluginChartboost.init(); sdkbox.PluginChartboost.setListener(recorder('c', chartboostMethods));"
         "sdkbox.PluginChartboost.setAutoCacheAds(true); sdkbox.PluginChartboost.cache('Default');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    eval("calls = []; sdkbox.PluginChartboost.show('Default'); sdkbox.PluginChartboost.cache('Default');");
    tapCloseBox();
    ASSERT_TRUE(waitFor("calls.length >= 5"));
    settle();
    EXPECT_EQ(takeCalls(), R"([["c","onChartboostShouldDisplay","Default"],["c","onChartboostDisplay","Default"],)"
                           R"(["c","onChartboostDismiss","Default"],["c","onChartboostClose","Default"],)"
                           R"(["c","onChartboostCached","Default"]])");
    EXPECT_TRUE(eval("sdkbox.PluginChartboost.isAvailable('Default')").toBoolean());
}

} // namespace
} // namespace qf::test
