/*
 * Checks the chain that paces drawing: RefreshClock turns points in time into numbers of screen
 * refreshes, DisplayLink calls its target once per chosen number of refreshes, RunLoop delivers
 * events and fires its links, and QFDirectorCaller uses this to draw the director's frames. Most
 * tests report refreshes by hand, so the results do not depend on real time. Links are
 * reference-counted, so a test that retains one must see it released again, and a link added to
 * the main run loop has to be invalidated before it can disturb a later test.
 */
#include "platform/PlatformFixture.h"

#include "platform/ios/DisplayLink.h"
#include "platform/ios/RunLoop.h"

#include <chrono>

namespace qf::test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(RefreshClockTest, CountsTheRefreshesThatPassedSixtyPerSecond)
{
    RefreshClock clock;
    const RefreshClock::TimePoint start{};
    // The first call counts one refresh at once and sets the start of the period grid.
    EXPECT_EQ(clock.advance(start), 1);
    EXPECT_EQ(clock.advance(start + milliseconds(10)), 0);
    EXPECT_EQ(clock.advance(start + microseconds(16700)), 1);
    // Two more periods passed beyond the one that was due.
    EXPECT_EQ(clock.advance(start + microseconds(66700)), 3);
    // Periods last 16666666 nanoseconds and are counted from the start, not from the latest call.
    // The fourth ended at 66.67 ms, just before the call at 66.7 ms, so the fifth, at 83.33 ms, is
    // next.
    EXPECT_EQ(clock.nextRefresh(), start + std::chrono::nanoseconds(5 * 16666666));
    EXPECT_EQ(clock.advance(start + microseconds(70000)), 0);
}

// A frame interval and the number of calls expected over twelve refreshes. An interval of 5 fires
// at the 5th and 10th, giving 2; 0 and negative values act like 1.
struct IntervalCase {
    int32_t frameInterval;
    int expectedCalls;
};

TEST(DisplayLinkTest, CallsItsTargetEveryFrameIntervalRefreshes)
{
    // Twelve refreshes, one at a time.
    const IntervalCase cases[] = {{1, 12}, {2, 6}, {3, 4}, {5, 2}, {0, 12}, {-4, 12}};
    for (const IntervalCase& row : cases) {
        int calls = 0;
        DisplayLink* link = DisplayLink::create([&calls](DisplayLink*) { ++calls; });
        // Takes a reference of the test's own, given back by release() at the end of the row.
        link->retain();
        link->setFrameInterval(row.frameInterval);
        for (int refresh = 0; refresh < 12; ++refresh) {
            link->displayRefreshed(1);
        }
        EXPECT_EQ(calls, row.expectedCalls) << "frame interval " << row.frameInterval;
        link->release();
    }
}

TEST(DisplayLinkTest, MissedRefreshesFireOnceAndKeepTheRemainder)
{
    int calls = 0;
    DisplayLink* link = DisplayLink::create([&calls](DisplayLink*) { ++calls; });
    link->retain();
    link->setFrameInterval(2);
    // Five refreshes at an interval of 2 make two calls due, but they merge into one and 1 refresh
    // is left over. The next refresh completes a pair and fires; the one after it does not.
    link->displayRefreshed(5);
    EXPECT_EQ(calls, 1);
    link->displayRefreshed(1);
    EXPECT_EQ(calls, 2);
    link->displayRefreshed(1);
    EXPECT_EQ(calls, 2);
    link->release();
}

TEST(DisplayLinkTest, ATargetMayInvalidateAndReleaseItsLinkFromInsideTheCall)
{
    RunLoop* loop = RunLoop::getMain();
    int calls = 0;
    DisplayLink* link = DisplayLink::create([&calls](DisplayLink* self) {
        ++calls;
        // The link is taken off the loop and loses the test's reference while its own callback is
        // still running, so the loop must cope with both.
        self->invalidate();
        self->release();
    });
    link->retain();
    link->addToRunLoop(loop);
    // Empties the pool, so that no pending autorelease keeps the link alive through the call.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

    loop->refreshDisplays(1);
    loop->refreshDisplays(1);
    EXPECT_EQ(calls, 1);
    // The link may be destroyed by now, so the test uses the pointer just as an address to look
    // up.
    EXPECT_FALSE(loop->hasDisplayLink(link));
}

TEST(DisplayLinkTest, ARunLoopPassDeliversEventsThenFiresTheLinks)
{
    auto owned = std::make_unique<HeadlessWindow>(Size(100, 100));
    // The plain pointer stays usable after the move because PlatformWindow owns the window until
    // setMain(nullptr).
    HeadlessWindow* window = owned.get();
    PlatformWindow::setMain(std::move(owned));
    std::vector<std::string> order;
    struct Handler : PlatformEventHandler {
        // A local struct cannot use the function's local variables, so it reaches the list through
        // a pointer.
        std::vector<std::string>* order = nullptr;
        void onTextInput(const std::string& text) override { order->push_back("text:" + text); }
    } handler;
    handler.order = &order;
    PlatformEvents::addHandler(&handler);
    DisplayLink* link = DisplayLink::create([&order](DisplayLink*) { order.push_back("tick"); });
    link->addToRunLoop(RunLoop::getMain());

    window->postNativeEvent(PlatformEvent::textInput("a"));
    // This first pass gets the clock going, and its entries are cleared. It returns the time of
    // the next refresh, at which the second pass runs, so that one has a tick due as well as the
    // event.
    const RefreshClock::TimePoint next = RunLoop::getMain()->runOnce(std::chrono::steady_clock::now());
    order.clear();
    window->postNativeEvent(PlatformEvent::textInput("b"));
    RunLoop::getMain()->runOnce(next);

    EXPECT_EQ(order, (std::vector<std::string>{"text:b", "tick"}));
    link->invalidate();
    // The handler lives on the stack and must be unregistered before the test returns.
    PlatformEvents::removeHandler(&handler);
    PlatformWindow::setMain(nullptr);
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

class DirectorCallerTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        attachView();
        caller = QFDirectorCaller::sharedDirectorCaller();
    }

    // Frames the director drew over that many refreshes of the main run loop.
    unsigned int framesOver(int refreshes)
    {
        const unsigned int before = Director::getInstance()->getTotalFrames();
        for (int i = 0; i < refreshes; ++i) {
            // Refreshes are reported one at a time, because several reported together would fire
            // the link just once.
            RunLoop::getMain()->refreshDisplays(1);
        }
        return Director::getInstance()->getTotalFrames() - before;
    }

    // Not valid after QFDirectorCaller::destroy(); tests that destroy the driver fetch the new one
    // from sharedDirectorCaller().
    QFDirectorCaller* caller = nullptr;
};

struct AnimationIntervalCase {
    double seconds;
    int32_t frameInterval;
};

TEST_F(DirectorCallerTest, TheAnimationIntervalBecomesRefreshesPerFrameTruncated)
{
    // The interval is seconds times 60 with the fraction dropped: 1/59 gives 1.02 and so 1, 0.05
    // gives 3, 1/120 gives 0.5 and so 0. A negative time gives 0 too, and the loop runs even then.
    const AnimationIntervalCase cases[] = {{1.0 / 60, 1}, {1.0 / 59, 1}, {1.0 / 30, 2}, {0.05, 3},
                                           {0.25, 15}, {1.0 / 120, 0}, {-1.0, 0}};
    for (const AnimationIntervalCase& row : cases) {
        caller->setAnimationInterval(row.seconds);
        EXPECT_EQ(caller->getInterval(), row.frameInterval) << row.seconds;
        EXPECT_TRUE(caller->isMainLoopRunning());
    }
}

TEST_F(DirectorCallerTest, SettingTheIntervalStartsAStoppedLoopAtThatRate)
{
    caller->stopMainLoop();
    EXPECT_EQ(framesOver(4), 0u);

    caller->setAnimationInterval(1.0 / 30);
    // Two refreshes per frame, so six refreshes draw three frames.
    EXPECT_EQ(framesOver(6), 3u);
    caller->setAnimationInterval(1.0 / 60);
    EXPECT_EQ(framesOver(6), 6u);
    // Below one refresh per frame: every refresh.
    caller->setAnimationInterval(1.0 / 120);
    EXPECT_EQ(framesOver(3), 3u);
}

TEST_F(DirectorCallerTest, NoFramesWhileTheApplicationIsInactive)
{
    caller->setAnimationInterval(1.0 / 60);
    PlatformEvents::post(PlatformEvent::lifecycle(LifecycleEvent::WILL_RESIGN_ACTIVE));
    EXPECT_FALSE(caller->isAppActive());
    EXPECT_EQ(framesOver(3), 0u);
    EXPECT_TRUE(director->isValid());

    PlatformEvents::post(PlatformEvent::lifecycle(LifecycleEvent::DID_BECOME_ACTIVE));
    // Drawing resumes at the old rate without the interval being set again.
    EXPECT_EQ(framesOver(3), 3u);
}

TEST_F(DirectorCallerTest, ADriverStartsWithTheApplicationsState)
{
    // The fixture has already created a driver, so it is destroyed first: the new one must take
    // its state from the application when it is created, with no event to tell it.
    QFDirectorCaller::destroy();
    PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
    EXPECT_FALSE(QFDirectorCaller::sharedDirectorCaller()->isAppActive());
    QFDirectorCaller::destroy();
    PlatformEvents::setApplicationState(ApplicationState::ACTIVE);
    EXPECT_TRUE(QFDirectorCaller::sharedDirectorCaller()->isAppActive());
}

TEST_F(DirectorCallerTest, DestroyingGivesAFreshDriverWithoutAnInterval)
{
    caller->setAnimationInterval(1.0 / 30);
    QFDirectorCaller::destroy();
    // The destroyed driver's link must no longer draw, although the run loop still gets refreshes.
    EXPECT_EQ(framesOver(2), 0u);

    QFDirectorCaller* fresh = QFDirectorCaller::sharedDirectorCaller();
    EXPECT_EQ(fresh->getInterval(), 0);
    EXPECT_FALSE(fresh->isMainLoopRunning());
}

TEST_F(DirectorCallerTest, EndingTheDirectorInsideATickDestroysTheDriver)
{
    caller->setAnimationInterval(1.0 / 60);
    director->end();
    // The director is ended from within this tick, so the driver goes away while its own link is
    // firing.
    RunLoop::getMain()->refreshDisplays(1);

    // The end purged the director and its view, whose end destroyed the driver and its link.
    EXPECT_FALSE(QFDirectorCaller::sharedDirectorCaller()->isMainLoopRunning());
    // Replaces the fixture's pointer, since the director it referred to has been purged.
    director = Director::getInstance();
    EXPECT_EQ(director->getOpenGLView(), nullptr);
}

TEST_F(DirectorCallerTest, EachTickMakesTheViewsContextCurrent)
{
    caller->setAnimationInterval(1.0 / 60);
    // Clearing the current context first means that the tick itself must have set it.
    PlatformGLContext::setCurrentContext(nullptr);
    RunLoop::getMain()->refreshDisplays(1);
    EXPECT_EQ(PlatformGLContext::getCurrentContext(), view->context());
}

} // namespace
} // namespace qf::test
