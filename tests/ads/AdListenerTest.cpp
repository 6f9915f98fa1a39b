// The delegates behind setListener: replaced while an ad shows, collected or left behind by a
// restart of the script engine, paused frames, and the threads the kit calls from.

#include "ads/AdsFixture.h"

#include "platform/ios/RunLoop.h"
#include "sdkbox/PluginAdMob.h"
#include "sdkbox/PluginChartboost.h"

#include <atomic>
#include <mutex>

namespace qf::test {
namespace {

class AdListenerTest : public AdsTest {};

TEST_F(AdListenerTest, NothingReachesScriptBeforeSetListener)
{
    // As in a fresh process: the kit holds no listener (earlier tests of this process set one).
    sdkbox::PluginAdMob::removeListener();
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.cache('gameover');");
    ASSERT_TRUE(waitFor("sdkbox.PluginAdMob.isAvailable('gameover')"));
    settle();
    EXPECT_EQ(takeCalls(), "[]");
    EXPECT_EQ(sdkbox::PluginAdMob::getListener(), nullptr);
    // The first setListener installs the glue's listener.
    eval("sdkbox.PluginAdMob.setListener(null);");
    EXPECT_NE(sdkbox::PluginAdMob::getListener(), nullptr);
}

TEST_F(AdListenerTest, AListenerReplacedMidShowGetsTheRestOfTheShow)
{
    eval("sdkbox.PluginChartboost.init(); sdkbox.PluginChartboost.setListener(recorder('first', chartboostMethods));"
         "sdkbox.PluginChartboost.cache('Default');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    sdkbox::ChartboostListener* listener = sdkbox::PluginChartboost::getListener();
    // The display callbacks are queued but not yet run when the delegate changes.
    eval("sdkbox.PluginChartboost.show('Default'); sdkbox.PluginChartboost.setListener(recorder('second', chartboostMethods));");
    // One listener; only its delegate changed.
    EXPECT_EQ(sdkbox::PluginChartboost::getListener(), listener);
    EXPECT_EQ(shownPixel(240, 160), kRed);
    tapCentre();
    tapCloseBox();
    ASSERT_TRUE(waitFor("calls.length >= 6"));
    settle();
    EXPECT_EQ(takeCalls(), R"([["first","onChartboostCached","Default"],["second","onChartboostShouldDisplay","Default"],)"
                           R"(["second","onChartboostDisplay","Default"],["second","onChartboostClick","Default"],)"
                           R"(["second","onChartboostDismiss","Default"],["second","onChartboostClose","Default"]])");
    EXPECT_NE(shownPixel(240, 160), kRed);
}

TEST_F(AdListenerTest, NullDelegatesPartialDelegatesAndThrowingMethods)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(null); sdkbox.PluginAdMob.cache('gameover');");
    ASSERT_TRUE(waitFor("sdkbox.PluginAdMob.isAvailable('gameover')"));
    settle();
    EXPECT_EQ(takeCalls(), "[]");
    // Only some methods, one of them no function, one throwing: the others still arrive.
    const std::string text = printed(
        "sdkbox.PluginAdMob.setListener({adViewWillPresentScreen: 5,"
        " adViewWillLeaveApplication: function (n) { throw new Error('from the delegate'); },"
        " adViewDidDismissScreen: function (n) { calls.push(['d', n]); }});"
        "sdkbox.PluginAdMob.show('gameover');");
    EXPECT_EQ(text, "");
    tapCentre();
    tapCloseBox();
    // The throwing method is reported by the script engine; later callbacks still arrive.
    output([&] { EXPECT_TRUE(waitFor("calls.length >= 1")); });
    EXPECT_EQ(takeCalls(), R"([["d","gameover"]])");
}

TEST_F(AdListenerTest, TheDelegateStaysAliveThroughCollections)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('kept', admobMethods));");
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
        runFrames(1);
    }
    eval("sdkbox.PluginAdMob.cache('gameover');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["kept","adViewDidReceiveAd","gameover"]])");
}

TEST_F(AdListenerTest, ARestartedScriptEngineNeverCallsTheOldDelegate)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('old', admobMethods));"
         "sdkbox.PluginAdMob.cache('late');");
    // The answer would come after the restart: the old game's load ends with it, nothing is called.
    restartWithAds();
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    EXPECT_EQ(takeCalls(), "[]");
    EXPECT_EQ(json("sdkbox.PluginAdMob.isAvailable('late')"), "false");
    // The new game starts as at launch; a new delegate works as before, through the same listener.
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('new', admobMethods));"
         "sdkbox.PluginAdMob.cache('late');");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    settle();
    EXPECT_EQ(takeCalls(), R"([["new","adViewDidReceiveAd","late"]])");
}

TEST_F(AdListenerTest, CallbacksWaitWhileTheDirectorIsPaused)
{
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));");
    director->pause();
    eval("sdkbox.PluginAdMob.cache('gameover'); sdkbox.PluginAdMob.cache('broken');");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    settle();
    EXPECT_EQ(takeCalls(), "[]");
    director->resume();
    ASSERT_TRUE(waitFor("calls.length >= 2"));
    EXPECT_EQ(takeCalls(), R"([["a","adViewDidReceiveAd","gameover"],)"
                           R"(["a","adViewDidFailToReceiveAdWithError","broken","no fill here"]])");
}

// A native listener beside the glue's: the kit calls from its worker, except the presenting call.
class ThreadRecorder : public sdkbox::AdMobListener {
public:
    void adViewDidReceiveAd(const std::string&) override { note("received"); }
    void adViewWillPresentScreen(const std::string&) override { note("present"); }
    void adViewWillLeaveApplication(const std::string&) override { note("click"); }
    void adViewDidDismissScreen(const std::string&) override { note("dismissed"); }

    std::string take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text = log;
        log.clear();
        return text;
    }
    std::atomic<int> count{0};

private:
    void note(const char* what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log += std::string(what) + (RunLoop::isMainThread() ? ":main " : ":worker ");
        ++count;
    }
    std::mutex mutex;
    std::string log;
};

TEST_F(AdListenerTest, TheKitCallsFromItsWorkerAndPresentsOnTheMainThread)
{
    ThreadRecorder recorder;
    sdkbox::PluginAdMob::setListener(&recorder);
    ASSERT_TRUE(sdkbox::PluginAdMob::init());
    sdkbox::PluginAdMob::cache("gameover");
    for (int i = 0; i < 400 && recorder.count < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sdkbox::PluginAdMob::show("gameover");
    tapCentre();
    tapCloseBox();
    for (int i = 0; i < 400 && recorder.count < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(recorder.take(), "received:worker present:main click:worker dismissed:worker ");
    sdkbox::PluginAdMob::removeListener();
}

// The glue's listener asked to call script from the kit's thread queues the call for the main thread.
TEST_F(AdListenerTest, NoScriptRunsOnTheKitsThreadEvenForThePresentingCall)
{
    eval("sdkbox.PluginAdMob.setListener({adViewWillPresentScreen: function (n) { calls.push(['present', n]); }});");
    sdkbox::AdMobListener* glue = sdkbox::PluginAdMob::getListener();
    ASSERT_NE(glue, nullptr);
    std::thread([glue] { glue->adViewWillPresentScreen("from a worker"); }).join();
    EXPECT_EQ(json("calls"), "[]");
    ASSERT_TRUE(waitFor("calls.length >= 1"));
    EXPECT_EQ(takeCalls(), R"([["present","from a worker"]])");
}

TEST_F(AdListenerTest, CallsQueuedFromAnotherThreadRunInOrderWithTheirOwnArguments)
{
    eval("sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));");
    sdkbox::AdMobListener* glue = sdkbox::PluginAdMob::getListener();
    ASSERT_NE(glue, nullptr);
    std::thread([glue] {
        std::string name = "first";
        glue->reward(name, "gems", 0.25);
        name = "second";
        glue->adViewDidDismissScreen(name);
    }).join();
    runFrames(1);
    EXPECT_EQ(takeCalls(), R"([["a","reward","first","gems",0.25],["a","adViewDidDismissScreen","second"]])");
}

} // namespace
} // namespace qf::test
