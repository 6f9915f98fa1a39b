/*
 * Posts life-cycle events directly, through a headless window and through SDL, and checks what the
 * handlers hear and which application state results. The handlers, the state and the main window
 * are reached through static calls and can outlast a test, so the fixture resets the state before
 * and after each one and drops the window. A recorder registers itself when it is built, so the
 * place of its declaration decides which events it sees.
 */
#include "platform/ios/HeadlessWindow.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/RunLoop.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace qf::test {
namespace {

// Writes down the life-cycle events, as the application shell sees them.
class LifecycleRecorder : public PlatformEventHandler {
public:
    LifecycleRecorder() { PlatformEvents::addHandler(this); }
    void onLifecycle(LifecycleEvent event) override { events.push_back(event); }

    std::vector<LifecycleEvent> events;
};

class PlatformLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformEvents::setApplicationState(ApplicationState::INACTIVE); }
    void TearDown() override
    {
        PlatformWindow::setMain(nullptr);
        PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
    }

    HeadlessWindow* useHeadlessWindow()
    {
        auto owned = std::make_unique<HeadlessWindow>(Size(100, 100));
        // Taken before the move, which leaves owned empty. The main window owns the object from
        // then on, so the pointer is no use after TearDown replaces it.
        HeadlessWindow* window = owned.get();
        PlatformWindow::setMain(std::move(owned));
        return window;
    }
};

struct StateCase {
    LifecycleEvent event;
    ApplicationState state;
};

TEST_F(PlatformLifecycleTest, LifecycleEventsMoveTheApplicationState)
{
    // The rows run as one sequence on the same state, so their order matters and WILL_TERMINATE
    // comes last.
    const StateCase cases[] = {
        {LifecycleEvent::DID_BECOME_ACTIVE, ApplicationState::ACTIVE},
        {LifecycleEvent::WILL_RESIGN_ACTIVE, ApplicationState::INACTIVE},
        {LifecycleEvent::DID_ENTER_BACKGROUND, ApplicationState::BACKGROUND},
        {LifecycleEvent::WILL_ENTER_FOREGROUND, ApplicationState::INACTIVE},
        {LifecycleEvent::DID_BECOME_ACTIVE, ApplicationState::ACTIVE},
        {LifecycleEvent::WILL_TERMINATE, ApplicationState::TERMINATED},
    };
    LifecycleRecorder recorder;
    for (const StateCase& row : cases) {
        PlatformEvents::post(PlatformEvent::lifecycle(row.event));
        EXPECT_EQ(PlatformEvents::getApplicationState(), row.state) << static_cast<int>(row.event);
    }
    EXPECT_EQ(recorder.events.size(), std::size(cases));
}

TEST_F(PlatformLifecycleTest, AHandlerRemovedDuringDeliveryGetsNoFurtherCalls)
{
    LifecycleRecorder second;
    struct Remover : PlatformEventHandler {
        PlatformEventHandler* victim = nullptr;
        void onLifecycle(LifecycleEvent /*event*/) override { PlatformEvents::removeHandler(victim); }
    } remover;
    // The recorder registered itself in its constructor, ahead of remover. It is taken out and
    // added again so that remover is called first and removes it while the event is still being
    // delivered.
    PlatformEvents::removeHandler(&second);
    remover.victim = &second;
    PlatformEvents::addHandler(&remover);
    PlatformEvents::addHandler(&second);

    PlatformEvents::post(PlatformEvent::lifecycle(LifecycleEvent::DID_BECOME_ACTIVE));
    EXPECT_TRUE(second.events.empty());
}

TEST_F(PlatformLifecycleTest, TheRunLoopActivatesTheApplicationAndReturnsWhenItTerminates)
{
    HeadlessWindow* window = useHeadlessWindow();
    LifecycleRecorder recorder;
    // Queued before the loop starts, yet expected second: run() has to announce the activation
    // before it handles the window's events. Without this event nothing here would end the loop.
    window->postNativeEvent(PlatformEvent::lifecycle(LifecycleEvent::WILL_TERMINATE));

    RunLoop::getMain()->run();

    EXPECT_EQ(recorder.events,
              (std::vector<LifecycleEvent>{LifecycleEvent::DID_BECOME_ACTIVE, LifecycleEvent::WILL_TERMINATE}));
}

TEST_F(PlatformLifecycleTest, SdlMinimiseRestoreAndQuitBecomeLifecycleEvents)
{
    // Set before the window is created, because SDL picks its video driver when its video part
    // starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::unique_ptr<PlatformWindow> sdlWindow = PlatformWindow::createSdlWindow(WindowSettings{"life", 64, 64});
    if (!sdlWindow) {
        GTEST_SKIP() << "SDL cannot open an offscreen window here";
    }
    PlatformWindow::setMain(std::move(sdlWindow));
    // Drains what opening the window queued, so that the recorder, built next, hears just the
    // events pushed below.
    PlatformWindow::getMain()->pumpEvents();
    LifecycleRecorder recorder;

    // Each change is sent twice to show that a repeat adds nothing: the first minimise gives two
    // events and the second none, likewise for restore, and quit gives one, five in all.
    const Uint8 windowEvents[] = {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
                                  SDL_WINDOWEVENT_RESTORED};
    for (Uint8 windowEvent : windowEvents) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = windowEvent;
        SDL_PushEvent(&event);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    PlatformWindow::getMain()->pumpEvents();

    EXPECT_EQ(recorder.events,
              (std::vector<LifecycleEvent>{LifecycleEvent::WILL_RESIGN_ACTIVE, LifecycleEvent::DID_ENTER_BACKGROUND,
                                           LifecycleEvent::WILL_ENTER_FOREGROUND, LifecycleEvent::DID_BECOME_ACTIVE,
                                           LifecycleEvent::WILL_TERMINATE}));
    EXPECT_EQ(PlatformEvents::getApplicationState(), ApplicationState::TERMINATED);
}

} // namespace
} // namespace qf::test
