// Each plug-in from script: init, cache, show, click, close and reward, with the delegate's calls
// in order, the ad on screen by pixel read-back and gone afterwards.

#include "ads/AdsFixture.h"

namespace qf::test {
namespace {

// The tests drive the plug-ins through script and read the results from the script array "calls",
// where each record starts with the tag given to recorder. takeCalls returns the records and
// empties the array, so a later count starts from zero. Where a test does not empty it, the number
// in waitFor includes the earlier calls.
class AdFlowTest : public AdsTest {};

// The keys are sorted before the comparison, so the order of registration does not matter, but a
// fourth class or a missing one fails the test.
TEST_F(AdFlowTest, RegistrationPublishesTheThreeClassesOnOneSdkboxObject)
{
    EXPECT_EQ(json("Object.keys(sdkbox).sort()"), R"(["PluginAdMob","PluginChartboost","PluginSdkboxAds"])");
    struct Case {
        const char* plugin;
        const char* functions;
    };
    const Case cases[] = {
        {"PluginAdMob", "getCurrBannerHeight getCurrBannerHeightInPixel hide setTestDevices show "
                        "getCurrBannerWidthInPixel cache getCurrBannerWidth init getVersion setGDPR isAvailable setListener"},
        {"PluginChartboost", "handleOpenURL restrictDataCollection setStatusBarBehavior isAnyViewVisible getCustomID show "
                             "setShouldPrefetchVideoContent cache setShouldDisplayLoadingViewForMoreApps setAutoCacheAds "
                             "didPassAgeGate setShouldRequestInterstitialsInFirstSession init getAutoCacheAds "
                             "closeImpression setCustomID isAvailable setShouldPauseClickForConfirmation setListener"},
        {"PluginSdkboxAds", "hideAd hide placement cache init isAvailable setListener playAd"},
    };
    for (const Case& c : cases) {
        // The script splits the list at its spaces and keeps the names that are not functions on
        // the plug-in. An empty array passes, and a failure prints exactly the names that are
        // absent. Functions beyond the list are not noticed.
        const std::string missing = json("'" + std::string(c.functions) + "'.split(' ').filter(function (f) { return typeof sdkbox."
                                         + c.plugin + "[f] !== 'function'; })");
        EXPECT_EQ(missing, "[]") << c.plugin;
    }
}

// A configuration file far deeper than any configuration, or not JSON at all: init says no with a
// line saying what is wrong and where, and the game goes on.
TEST_F(AdFlowTest, AConfigurationThatCannotBeReadMakesInitFailWithItsReason)
{
    std::string deepObject;
    // Each level adds five characters and none is ever closed. The depth limit must therefore stop
    // the parser before it can complain about the missing end.
    for (int level = 0; level < 200000; ++level) {
        deepObject += "{\"a\":";
    }
    // In the object text the 33rd brace stands at 32 × 5 = 160, which is the offset expected for
    // it. The last reason has no closing bracket because it is only the start of the message.
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {std::string(200000, '[') + std::string(200000, ']'), "(nested deeper than 32 levels at offset 32)"},
        {deepObject, "(nested deeper than 32 levels at offset 160)"},
        {R"({"admob": {}} // a note)", "(not JSON at offset 14: The document root must not be followed"},
    };
    for (const auto& c : cases) {
        // The kit is a single shared instance, so it is reset before each row and init has to deal
        // with the file written for that row.
        sdkbox::kit::AdKit::getInstance().reset();
        writeFile("sdkbox_config.json", c.text);
        std::string result;
        // The lambda keeps init's return value in result, while output hands back what was printed
        // during the call, so one run gives both.
        const std::string text = output([&] { result = json("sdkbox.PluginAdMob.init()"); });
        EXPECT_EQ(result, "false");
        EXPECT_TRUE(contains(text, std::string("sdkbox: \"sdkbox_config.json\" is malformed ") + c.reason)) << text;
    }
}

// Availability is checked at three points: false before the cache, true once the ad is received,
// and false again after the close. One cache is good for one showing.
TEST_F(AdFlowTest, AdMobInterstitialCachesShowsTakesAClickAndCloses)
{
    EXPECT_EQ(json("sdkbox.PluginAdMob.init()"), "true");
    eval("sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));");
    EXPECT_EQ(json("sdkbox.PluginAdMob.isAvailable('gameover')"), "false");
    eval("sdkbox.PluginAdMob.cache('gameover');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["a","adViewDidReceiveAd","gameover"]])");
    EXPECT_EQ(json("sdkbox.PluginAdMob.isAvailable('gameover')"), "true");
    // Caching alone must put nothing on the screen; the red picture may appear only after show.
    EXPECT_NE(shownPixel(240, 160), kRed);

    // The one synchronous callback has run when show returns.
    EXPECT_EQ(json("(sdkbox.PluginAdMob.show('gameover'), calls)"), R"([["a","adViewWillPresentScreen","gameover"]])");
    // The check above read the array without emptying it. Left in place, its record would satisfy
    // the next wait before the click had been reported.
    eval("calls = [];");
    EXPECT_EQ(shownPixel(240, 160), kRed);
    // A point near the lower left corner shows that the interstitial covers the window and not
    // just its middle.
    EXPECT_EQ(shownPixel(20, 300), kRed);

    tapCentre();
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["a","adViewWillLeaveApplication","gameover"]])");
    // A click reports that the player leaves the application, but it does not close the ad.
    EXPECT_EQ(shownPixel(240, 160), kRed);

    tapCloseBox();
    ASSERT_TRUE(waitFor("calls.length >= 2"));
    // The wait ends as soon as two calls are in. Settling before the comparison gives an unwanted
    // third call the chance to arrive and fail the test.
    settle();
    EXPECT_EQ(takeCalls(), R"([["a","adViewWillDismissScreen","gameover"],["a","adViewDidDismissScreen","gameover"]])");
    EXPECT_NE(shownPixel(240, 160), kRed);
    EXPECT_EQ(json("sdkbox.PluginAdMob.isAvailable('gameover')"), "false");
}

// Both ads are cached up front and the order of their answers is left open, so the array is simply
// emptied. The reward, when earned, comes between the present call and the two dismiss calls.
TEST_F(AdFlowTest, RewardedAdsRewardOnlyWhenClosedAfterTheirDuration)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));"
         "sdkbox.PluginAdMob.cache('video'); sdkbox.PluginAdMob.cache('slow');");
    ASSERT_TRUE(waitFor("calls.length >= 2"));
    eval("calls = [];");

    eval("sdkbox.PluginAdMob.show('video');");
    EXPECT_EQ(shownPixel(240, 160), kBlue);
    // The pause lets "video" play past its duration before the close box is tapped. "slow" is
    // closed below without a pause, so it gives three calls and no reward.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    tapCloseBox();
    ASSERT_TRUE(waitFor("calls.length >= 4"));
    EXPECT_EQ(takeCalls(), R"([["a","adViewWillPresentScreen","video"],["a","reward","video","coins",2.5],)"
                           R"(["a","adViewWillDismissScreen","video"],["a","adViewDidDismissScreen","video"]])");

    eval("sdkbox.PluginAdMob.show('slow');");
    tapCloseBox();
    ASSERT_TRUE(waitFor("calls.length >= 3"));
    settle();
    EXPECT_EQ(takeCalls(), R"([["a","adViewWillPresentScreen","slow"],)"
                           R"(["a","adViewWillDismissScreen","slow"],["a","adViewDidDismissScreen","slow"]])");
}

TEST_F(AdFlowTest, BannerSitsAtItsPlaceAndIsGoneAfterHide)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));"
         "sdkbox.PluginAdMob.cache('home');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    // The size is known once the banner is cached, before it is shown. Asking without a name, or
    // for "gameover", which is not cached here, gives 0.
    EXPECT_EQ(json("[sdkbox.PluginAdMob.getCurrBannerWidth('home'), sdkbox.PluginAdMob.getCurrBannerHeight('home'),"
                   " sdkbox.PluginAdMob.getCurrBannerWidthInPixel('home'), sdkbox.PluginAdMob.getCurrBannerHeightInPixel('home'),"
                   " sdkbox.PluginAdMob.getCurrBannerWidth(), sdkbox.PluginAdMob.getCurrBannerHeight('gameover')]"),
              "[200,40,200,40,0,0]");
    eval("sdkbox.PluginAdMob.show('home');");
    // With x = 240 as the centre, a banner 200 wide covers 140 to 340, so 150 is inside and 120
    // outside. Here y counts from the top of the window.
    EXPECT_EQ(shownPixel(240, 300), kGreen);
    EXPECT_EQ(shownPixel(150, 285), kGreen);
    EXPECT_NE(shownPixel(120, 300), kGreen); // left of the banner
    EXPECT_NE(shownPixel(240, 270), kGreen); // above it
    // A banner has no close box: a tap is a click.
    tap(240.0f, 300.0f);
    ASSERT_TRUE(waitFor("calls.length >= 3"));
    eval("sdkbox.PluginAdMob.hide('home');");
    // The banner is gone as soon as hide returns, and the list below shows that hiding makes no
    // delegate call.
    EXPECT_NE(shownPixel(240, 300), kGreen);
    settle();
    EXPECT_EQ(takeCalls(), R"([["a","adViewDidReceiveAd","home"],["a","adViewWillPresentScreen","home"],)"
                           R"(["a","adViewWillLeaveApplication","home"]])");
}

TEST_F(AdFlowTest, ABannerFollowsTheWindowsSize)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));"
         "sdkbox.PluginAdMob.cache('home');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    eval("sdkbox.PluginAdMob.show('home');");
    EXPECT_EQ(shownPixel(240, 300), kGreen);
    // The window shrinks to 400 × 200: the banner's 200 × 40 sit at the new bottom centre, window
    // pixels (100, 160) to (300, 200), the bottom rows of the smaller viewport.
    runFrames(1);
    // The pass is drawn directly at the smaller size, so the pixels are read with pixelAt. Its y
    // counts from the bottom: the banner covers x 100 to 299 and y 0 to 39, which leaves 90 and 42
    // just outside.
    overlay::OverlayRegistry::getInstance().drawPass(400, 200);
    EXPECT_EQ(pixelAt(110, 2), kGreen);
    EXPECT_EQ(pixelAt(290, 37), kGreen);
    EXPECT_NE(pixelAt(90, 2), kGreen);
    EXPECT_NE(pixelAt(200, 42), kGreen);
    // A tap's y counts from the top, so 198 is close to the bottom of the 200 high window. The
    // point lies outside the place the banner had at first, so the click arrives only if the touch
    // area moved with the picture.
    tap(110.0f, 198.0f);
    ASSERT_TRUE(waitFor("calls.length >= 3"));
    eval("sdkbox.PluginAdMob.hide('home');");
    settle();
    EXPECT_EQ(takeCalls(), R"([["a","adViewDidReceiveAd","home"],["a","adViewWillPresentScreen","home"],)"
                           R"(["a","adViewWillLeaveApplication","home"]])");
}

TEST_F(AdFlowTest, ChartboostLocationCachesDisplaysTakesAClickAndRewards)
{
    eval("sdkbox.PluginChartboost.init(); sdkbox.PluginChartboost.setListener(recorder('c', chartboostMethods));"
         "sdkbox.PluginChartboost.cache('Level');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["c","onChartboostCached","Level"]])");
    EXPECT_EQ(json("[sdkbox.PluginChartboost.isAvailable('Level'), sdkbox.PluginChartboost.isAnyViewVisible()]"),
              "[true,false]");
    eval("sdkbox.PluginChartboost.show('Level');");
    EXPECT_EQ(json("sdkbox.PluginChartboost.isAnyViewVisible()"), "true");
    EXPECT_EQ(shownPixel(240, 160), kBlue);
    tapCentre();
    // The three calls are the two display calls and the click. Waiting for the click first makes
    // sure that it is handled before the ad is closed.
    ASSERT_TRUE(waitFor("calls.length >= 3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    tapCloseBox();
    // Nothing has been taken since show, so the six include the three already waited for. The
    // reward must come after the click and before the dismiss and close calls.
    ASSERT_TRUE(waitFor("calls.length >= 6"));
    settle();
    EXPECT_EQ(takeCalls(), R"([["c","onChartboostShouldDisplay","Level"],["c","onChartboostDisplay","Level"],)"
                           R"(["c","onChartboostClick","Level"],["c","onChartboostReward","Level",7],)"
                           R"(["c","onChartboostDismiss","Level"],["c","onChartboostClose","Level"]])");
    EXPECT_NE(shownPixel(240, 160), kBlue);
}

// The glue answers the kit at once; the delegate's answer comes later and cannot hide the ad.
TEST_F(AdFlowTest, AChartboostDelegateAnsweringFalseStillSeesTheAdShown)
{
    eval("sdkbox.PluginChartboost.init(); var refusing = recorder('c', chartboostMethods);"
         "refusing.onChartboostShouldDisplay = function (name) { calls.push(['c', 'refused', name]); return false; };"
         "sdkbox.PluginChartboost.setListener(refusing); sdkbox.PluginChartboost.cache('Default');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["c","onChartboostCached","Default"]])");
    eval("sdkbox.PluginChartboost.show('Default');");
    // The ad is already visible when show returns, before the test waits for the delegate's
    // refusal. The second read of the pixel, after that refusal, shows that the ad stayed.
    EXPECT_EQ(json("sdkbox.PluginChartboost.isAnyViewVisible()"), "true");
    EXPECT_EQ(shownPixel(240, 160), kRed);
    ASSERT_TRUE(waitFor("calls.length >= 2"));
    EXPECT_EQ(takeCalls(), R"([["c","refused","Default"],["c","onChartboostDisplay","Default"]])");
    EXPECT_EQ(shownPixel(240, 160), kRed);
    tapCloseBox();
    // The array was emptied above, so these two calls can only come from the close.
    ASSERT_TRUE(waitFor("calls.length >= 2"));
}

TEST_F(AdFlowTest, SdkboxAdsZoneLoadsPlaysAndRewards)
{
    eval("sdkbox.PluginSdkboxAds.init(); sdkbox.PluginSdkboxAds.setListener(recorder('s', sdkboxAdsMethods));"
         "sdkbox.PluginSdkboxAds.cache('AdMob', 'video');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["s","onAdAction","AdMob","video",0]])");
    // cache takes a unit and a zone, while isAvailable is asked with the zone alone. "home" has
    // not been cached yet, so it answers false.
    EXPECT_EQ(json("[sdkbox.PluginSdkboxAds.isAvailable('video'), sdkbox.PluginSdkboxAds.isAvailable('home')]"),
              "[true,false]");
    eval("sdkbox.PluginSdkboxAds.playAd('AdMob', 'video');");
    EXPECT_EQ(shownPixel(240, 160), kBlue);
    tapCentre();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    tapCloseBox();
    // The click is not waited for on its own here. All four records, from the start of play to the
    // close, are counted together and compared in order.
    ASSERT_TRUE(waitFor("calls.length >= 4"));
    settle();
    EXPECT_EQ(takeCalls(), R"([["s","onAdAction","AdMob","video",3],["s","onAdAction","AdMob","video",2],)"
                           R"(["s","onRewardAction","AdMob","video",5,true],["s","onAdAction","AdMob","video",4]])");
    EXPECT_NE(shownPixel(240, 160), kBlue);

    // A top banner through its placement, taken away with hideAd.
    eval("sdkbox.PluginSdkboxAds.cache('AdMob', 'home');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    eval("sdkbox.PluginSdkboxAds.placement('home');");
    // This zone's banner is at the top of the window, while the AdMob plug-in's ad of the same
    // name sits at the bottom. The same name in two sections stands for two separate ads.
    EXPECT_EQ(shownPixel(240, 4), kGreen);
    eval("sdkbox.PluginSdkboxAds.hideAd('AdMob', 'home');");
    EXPECT_NE(shownPixel(240, 4), kGreen);
}

TEST_F(AdFlowTest, FailingAdsReportTheirFailureToEachPlugin)
{
    struct Case {
        const char* calls;
        const char* expected;
    };
    // The order of the rows matters. The first row for each plug-in calls init and sets the
    // listener, and the later rows for that plug-in rely on both. "gameover", "Default" and
    // "video" are never cached here, so showing or playing them must fail.
    const Case cases[] = {
        {"sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));"
         "sdkbox.PluginAdMob.cache('broken');",
         R"([["a","adViewDidFailToReceiveAdWithError","broken","no fill here"]])"},
        {"sdkbox.PluginAdMob.cache('garbled');",
         R"([["a","adViewDidFailToReceiveAdWithError","garbled","creative could not be loaded"]])"},
        {"sdkbox.PluginAdMob.cache('nowhere');", R"([["a","adViewDidFailToReceiveAdWithError","nowhere","unknown ad"]])"},
        {"sdkbox.PluginAdMob.show('gameover');", R"([["a","adViewDidFailToReceiveAdWithError","gameover","ad is not cached"]])"},
        {"sdkbox.PluginChartboost.init(); sdkbox.PluginChartboost.setListener(recorder('c', chartboostMethods));"
         "sdkbox.PluginChartboost.cache('broken');",
         R"([["c","onChartboostFailedToLoad","broken",7]])"},
        {"sdkbox.PluginChartboost.show('Default');", R"([["c","onChartboostFailedToLoad","Default",3]])"},
        {"sdkbox.PluginSdkboxAds.init(); sdkbox.PluginSdkboxAds.setListener(recorder('s', sdkboxAdsMethods));"
         "sdkbox.PluginSdkboxAds.cache('Chartboost', 'broken');",
         R"([["s","onAdAction","Chartboost","broken",1]])"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', 'video');", R"([["s","onAdAction","AdMob","video",5]])"},
    };
    for (const Case& c : cases) {
        printed(c.calls);
        // EXPECT lets the remaining rows run after a failure, and takeCalls empties the array so
        // that no row sees the calls of the one before.
        EXPECT_TRUE(waitFor("calls.length >= 1")) << c.calls;
        settle();
        EXPECT_EQ(takeCalls(), c.expected) << c.calls;
    }
    EXPECT_NE(shownPixel(240, 160), kRed);
}

TEST_F(AdFlowTest, DelayedAnswersArriveAfterTheDelayAndNotBefore)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));"
         "sdkbox.PluginAdMob.cache('late');");
    // The clock starts after cache has been called, so the measured time can come out slightly
    // shorter than the ad's real delay. The check is a lower bound only; a late answer fails just
    // when waitFor gives up.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_EQ(takeCalls(), R"([["a","adViewDidReceiveAd","late"]])");
}

} // namespace
} // namespace qf::test
