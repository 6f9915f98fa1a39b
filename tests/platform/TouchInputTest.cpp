/*
 * Checks how raw finger and mouse input becomes the engine's touch events: which slot id a finger
 * gets, where its point lands, and which calls are merged, cut short or held back. Input enters
 * either as platform events queued on the window and delivered by pumpEvents(), or by calling the
 * view's touch methods directly. A TouchRecorder on the director's event dispatcher keeps what
 * comes out, and the tests compare its list of events. Finger slots outlive a single test, so the
 * first fixture frees them on the way out. A second fixture drives the same path from SDL events
 * through a real SDL window.
 */
#include "platform/PlatformFixture.h"

#include "platform/ios/QFUITextInput.h"

#include <SDL.h>

#include <cstdlib>

namespace qf::test {
namespace {

// Touch ids of these tests stay below 40.
class TouchInputTest : public PlatformTest {
protected:
    // The recorder needs the director that the base set-up provides, so it is made last.
    // viewScale() is asked for here rather than in a constructor, so that a derived fixture's
    // override takes effect.
    void SetUp() override
    {
        PlatformTest::SetUp();
        attachView(viewScale());
        recorder = std::make_unique<TouchRecorder>(director->getEventDispatcher());
    }

    // Runs in the reverse order of SetUp: the recorder was built on the director's dispatcher, so
    // it goes before the base class takes its part down.
    void TearDown() override
    {
        // Lift every finger still down, so the process-wide slots start empty in the next test.
        std::vector<PlatformTouch> all;
        for (intptr_t id = 0; id < 40; ++id) {
            all.push_back(platformTouch(id, 1, 1));
        }
        // Each call passes a full batch, so the 40 ids must stay a multiple of kMaxTouchesPerCall;
        // otherwise the last call would read past the end of the vector. A test using an id of 40
        // or more would leave its finger down.
        for (size_t first = 0; first < all.size(); first += kMaxTouchesPerCall) {
            view->touchesCancelled(all.data() + first, kMaxTouchesPerCall);
        }
        recorder.reset();
        PlatformTest::TearDown();
    }

    virtual float viewScale() const { return 1.0f; }

    // Queues one event and delivers it before returning, so the recorder can be checked right
    // after. Tests about merging must queue several events themselves before one pump.
    void post(TouchPhase phase, std::vector<PlatformTouch> touches)
    {
        window->postNativeEvent(PlatformEvent::touches(phase, std::move(touches)));
        window->pumpEvents();
    }

    std::unique_ptr<TouchRecorder> recorder;
};

TEST_F(TouchInputTest, FingersTakeTheLowestFreeSlot)
{
    // Finger 11 takes slot 0 and finger 12 slot 1. Lifting 11 frees slot 0, so finger 13 gets 0
    // and not 2, although slot 1 is still held.
    post(TouchPhase::BEGAN, {platformTouch(11, 10, 10), platformTouch(12, 20, 20)});
    post(TouchPhase::ENDED, {platformTouch(11, 10, 10)});
    post(TouchPhase::BEGAN, {platformTouch(13, 30, 30)});

    ASSERT_EQ(recorder->events.size(), 3u);
    EXPECT_EQ(recorder->events[0].code, EventTouch::EventCode::BEGAN);
    EXPECT_EQ(recorder->events[0].ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(recorder->events[1].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(recorder->events[1].ids, (std::vector<int32_t>{0}));
    EXPECT_EQ(recorder->events[2].ids, (std::vector<int32_t>{0}));
}

TEST_F(TouchInputTest, PositionsArriveInDesignUnits)
{
    // The 480 × 320 surface shows a 240 × 160 design at scale 2 without borders, so (100, 50)
    // becomes (50, 25) and (120, 60) becomes (60, 30).
    glView->setDesignResolutionSize(240, 160, ResolutionPolicy::SHOW_ALL);
    post(TouchPhase::BEGAN, {platformTouch(1, 100, 50)});
    post(TouchPhase::MOVED, {platformTouch(1, 120, 60)});

    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].points[0], Vec2(50, 25));
    EXPECT_EQ(recorder->events[1].code, EventTouch::EventCode::MOVED);
    EXPECT_EQ(recorder->events[1].points[0], Vec2(60, 30));
}

class DoubleDensityTouchInputTest : public TouchInputTest {
protected:
    float viewScale() const override { return 2.0f; }
};

TEST_F(DoubleDensityTouchInputTest, ViewPointsBecomeSurfacePixelsByTheContentScale)
{
    // 480 × 320 points are 960 × 640 pixels, which the design area matches.
    glView->setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);

    // The half and quarter points show that nothing is rounded before scaling: 100.5 × 2 is 201
    // and 50.25 × 2 is 100.5, while a rounded x would give 200 or 202.
    post(TouchPhase::BEGAN, {platformTouch(1, 100.5f, 50.25f)});
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].points[0], Vec2(201, 100.5f));
}

TEST_F(TouchInputTest, FifteenTouchesLiveAtMostAndTheSixteenthIsNeverReported)
{
    std::vector<PlatformTouch> fingers;
    for (intptr_t id = 0; id < 16; ++id) {
        fingers.push_back(platformTouch(id, 5, 5));
    }
    // Sixteen fingers need two calls, because one call carries ten at most. The first fills slots
    // 0 to 9, the second slots 10 to 14, and the last finger finds none free.
    view->touchesBegan(fingers.data(), 10);
    view->touchesBegan(fingers.data() + 10, 6);
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].ids.size(), 10u);
    EXPECT_EQ(recorder->events[1].ids, (std::vector<int32_t>{10, 11, 12, 13, 14}));

    // The same six fingers move, but the one without a slot is left out of the event while the
    // other five go through.
    view->touchesMoved(fingers.data() + 10, 6);
    ASSERT_EQ(recorder->events.size(), 3u);
    EXPECT_EQ(recorder->events[2].ids.size(), 5u);
    // Lifting the finger that never got a slot adds no event, so the count stays at three.
    view->touchesEnded(fingers.data() + 15, 1);
    EXPECT_EQ(recorder->events.size(), 3u);
}

TEST_F(TouchInputTest, OneCallCarriesAtMostTenTouches)
{
    std::vector<PlatformTouch> fingers;
    for (intptr_t id = 0; id < 12; ++id) {
        fingers.push_back(platformTouch(id, 5, 5));
    }
    // Goes straight to the view, past the window's queue. The two fingers beyond ten are dropped
    // and do not follow in a second event.
    view->touchesBegan(fingers.data(), static_cast<int>(fingers.size()));

    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].ids.size(), 10u);
}

TEST_F(TouchInputTest, TheWindowMergesFingersOfOnePhaseIntoOneCall)
{
    // Began of two fingers, then a move of each, then the first finger twice: it cannot be in one
    // call twice.
    window->postNativeEvent(PlatformEvent::touches(TouchPhase::BEGAN, {platformTouch(1, 10, 10)}));
    window->postNativeEvent(PlatformEvent::touches(TouchPhase::BEGAN, {platformTouch(2, 20, 20)}));
    window->postNativeEvent(PlatformEvent::touches(TouchPhase::MOVED, {platformTouch(1, 11, 11)}));
    window->postNativeEvent(PlatformEvent::touches(TouchPhase::MOVED, {platformTouch(2, 21, 21)}));
    window->postNativeEvent(PlatformEvent::touches(TouchPhase::MOVED, {platformTouch(1, 12, 12)}));
    window->pumpEvents();

    // Five queued events become three calls. The second move of finger 1 starts a call of its own
    // instead of overwriting the first, so no position is lost.
    ASSERT_EQ(recorder->events.size(), 3u);
    EXPECT_EQ(recorder->events[0].ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(recorder->events[1].ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(recorder->events[2].ids, (std::vector<int32_t>{0}));
    EXPECT_EQ(recorder->events[2].points[0], Vec2(12, 12));
}

TEST_F(TouchInputTest, AMoveIntoTheBorderHoldsBackTheWholeCall)
{
    // Letterboxed: the design area is 480 × 240 pixels, 40 below the top of the surface.
    glView->setDesignResolutionSize(480, 240, ResolutionPolicy::SHOW_ALL);
    post(TouchPhase::BEGAN, {platformTouch(1, 10, 100), platformTouch(2, 20, 100)});
    // The border is (320 - 240) / 2 = 40 pixels high. Finger 2 at y = 10 lies in it, and that also
    // holds back finger 1, whose y of 110 is inside the design area.
    post(TouchPhase::MOVED, {platformTouch(1, 11, 110), platformTouch(2, 21, 10)});
    ASSERT_EQ(recorder->events.size(), 1u);

    // An end must get through wherever the finger is, or the game would keep a touch that never
    // finishes. At scale 1, y = 5 becomes 5 - 40 = -35.
    post(TouchPhase::ENDED, {platformTouch(1, 12, 120), platformTouch(2, 22, 5)});
    ASSERT_EQ(recorder->events.size(), 2u);
    const SeenTouchEvent& ended = recorder->events[1];
    EXPECT_EQ(ended.code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(ended.ids, (std::vector<int32_t>{0, 1}));
    // Ending outside the design area is still reported, at the converted point.
    EXPECT_EQ(ended.points[1], Vec2(22, -35));
}

TEST_F(TouchInputTest, TouchesThatNeverBeganAreIgnored)
{
    // Finger 7 has no slot, so none of the three phases has a touch to report.
    post(TouchPhase::MOVED, {platformTouch(7, 10, 10)});
    post(TouchPhase::ENDED, {platformTouch(7, 10, 10)});
    post(TouchPhase::CANCELLED, {platformTouch(7, 10, 10)});
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(TouchInputTest, MovesCarryTheForcesOfThePlatform)
{
    Touch* seen = nullptr;
    auto* listener = EventListenerTouchAllAtOnce::create();
    // Starts at -1, which no assertion below accepts, so a listener that never ran cannot pass for
    // one that saw the forces.
    float force = -1.0f;
    float maxForce = -1.0f;
    listener->onTouchesMoved = [&](const std::vector<Touch*>& touches, Event*) {
        seen = touches[0];
        force = seen->getCurrentForce();
        maxForce = seen->getMaxForce();
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 2);

    // The move needs a began touch before it, since a move of an unknown finger is ignored.
    post(TouchPhase::BEGAN, {platformTouch(1, 10, 10)});
    PlatformTouch pressed = platformTouch(1, 12, 12);
    pressed.force = 0.5f;
    pressed.maxForce = 1.0f;
    post(TouchPhase::MOVED, {pressed});

    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(force, 0.5f);
    EXPECT_EQ(maxForce, 1.0f);
    // The listener captures locals of this test by reference, so it must be gone before they are.
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(TouchInputTest, TouchesOutsideTheWindowOrWithoutAViewInItAreNotPassedOn)
{
    view->removeFromSuperview();
    post(TouchPhase::BEGAN, {platformTouch(1, 10, 10)});
    EXPECT_TRUE(recorder->events.empty());
    // Puts the view back, so that TearDown meets the fixture as SetUp left it.
    view->addToMainWindow();
}

// A native field reduced to what the dismissal needs: whether it has the focus, and how often it
// was asked to give it up. The styling calls do nothing.
class FakeTextField : public QFUITextInput {
public:
    std::string qfui_text() const override { return text; }
    void qfui_setText(const std::string& value) override { text = value; }
    std::string qfui_placeholder() const override { return {}; }
    void qfui_setPlaceholder(const std::string& /*placeholder*/) override {}
    Color4B qfui_textColor() const override { return Color4B(); }
    void qfui_setTextColor(const Color4B& /*color*/) override {}
    QFUIFont qfui_font() const override { return {}; }
    void qfui_setFont(const QFUIFont& /*font*/) override {}
    bool qfui_secureTextEntry() const override { return false; }
    void qfui_setSecureTextEntry(bool /*secure*/) override {}
    bool isFirstResponder() const override { return firstResponder; }
    bool resignFirstResponder() override
    {
        firstResponder = false;
        ++resigned;
        return true;
    }

    std::string text;
    bool firstResponder = false;
    int resigned = 0;
};

TEST_F(TouchInputTest, WithTheKeyboardShownATapDismissesTheNativeFieldInstead)
{
    FakeTextField idle;
    FakeTextField editing;
    editing.firstResponder = true;
    view->addSubview(&idle);
    view->addSubview(&editing);
    KeyboardNotification shown;
    shown.kind = KeyboardNotificationKind::DID_SHOW;
    // The keyboard covers y from 220 to 320, so the tap at y = 10 below falls outside it.
    shown.beginFrame = shown.endFrame = Rect(0, 220, 480, 100);
    window->postNativeEvent(PlatformEvent::keyboard(shown));
    window->pumpEvents();
    ASSERT_TRUE(view->isKeyboardShown());

    post(TouchPhase::BEGAN, {platformTouch(1, 10, 10)});
    post(TouchPhase::MOVED, {platformTouch(1, 12, 12)});
    post(TouchPhase::ENDED, {platformTouch(1, 12, 12)});

    // The whole tap is swallowed, its move and end included. The focused field is asked to resign
    // just once, and the idle one not at all.
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(editing.resigned, 1);
    EXPECT_EQ(idle.resigned, 0);
    // The fields live on this test's stack and the view was given their addresses, so they are
    // taken out before they go out of scope.
    view->removeSubview(&idle);
    view->removeSubview(&editing);
}

// The SDL driver on its offscreen video driver: a real window and context, no screen.
class SdlTouchInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These must be set before the window is created. The last argument decides who wins: 1
        // forces the offscreen driver, 0 keeps a value the environment already has.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::unique_ptr<PlatformWindow> sdlWindow = PlatformWindow::createSdlWindow(WindowSettings{"touch", 320, 200});
        if (!sdlWindow) {
            GTEST_SKIP() << "SDL cannot open an offscreen window here";
        }
        // The window becomes the main one before the view is attached, as addToMainWindow() is
        // told of no other window.
        PlatformWindow::setMain(std::move(sdlWindow));
        PlatformEvents::setApplicationState(ApplicationState::ACTIVE);
        director = Director::getInstance();
        view = QFEAGLView::viewWithFrame(Rect(0, 0, 320, 200), kEAGLColorFormatRGBA8);
        ASSERT_NE(view, nullptr);
        view->addToMainWindow();
        director->setOpenGLView(GLViewImpl::createWithEAGLView(view));
        recorder = std::make_unique<TouchRecorder>(director->getEventDispatcher());
    }

    // Also runs after a skipped SetUp, when director is still null; hence the check before it is
    // ended. The main window is dropped after the director.
    void TearDown() override
    {
        recorder.reset();
        if (director) {
            director->end();
            director->mainLoop();
        }
        QFDirectorCaller::destroy();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        PlatformWindow::setMain(nullptr);
        PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
    }

    // SDL copies the event into its queue, so the local may go out of scope. Nothing reaches the
    // view until the window pumps its events.
    static void pushMouseButton(Uint32 type, int x, int y)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    Director* director = nullptr;
    QFEAGLView* view = nullptr;
    std::unique_ptr<TouchRecorder> recorder;
};

TEST_F(SdlTouchInputTest, AClickArrivesAsOneTouchBeganAndEnded)
{
    pushMouseButton(SDL_MOUSEBUTTONDOWN, 40, 30);
    pushMouseButton(SDL_MOUSEBUTTONUP, 44, 33);
    // One pump delivers both button events. They stay two touch events, and with no design size
    // set here the points are the window's own.
    PlatformWindow::getMain()->pumpEvents();

    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].code, EventTouch::EventCode::BEGAN);
    EXPECT_EQ(recorder->events[0].ids, (std::vector<int32_t>{0}));
    EXPECT_EQ(recorder->events[0].points[0], Vec2(40, 30));
    EXPECT_EQ(recorder->events[1].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(recorder->events[1].points[0], Vec2(44, 33));
}

TEST_F(SdlTouchInputTest, FingersArriveAsTouchesAtTheirWindowPosition)
{
    SDL_Event down{};
    down.type = SDL_FINGERDOWN;
    down.tfinger.touchId = 1;
    down.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window: 0.5 × 320 is 160 and 0.25 × 200 is
    // 50.
    down.tfinger.x = 0.5f;
    down.tfinger.y = 0.25f;
    SDL_PushEvent(&down);
    // Copying the event keeps the same finger id, so the lift ends the touch that began above.
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    SDL_PushEvent(&up);
    PlatformWindow::getMain()->pumpEvents();

    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].points[0], Vec2(160, 50));
    EXPECT_EQ(recorder->events[1].code, EventTouch::EventCode::ENDED);
}

} // namespace
} // namespace qf::test
