/*
 * Checks how each kind of event listener turns an incoming event into a callback, and how touches
 * and events store the data they carry. A table of cases drives the tests that hold for every
 * listener kind; each row supplies listeners, a matching event and the one log entry that delivery
 * should leave. Callbacks write to a log owned by the fixture, and a test compares that log after
 * dispatching through an enabled dispatcher of its own. The remaining tests cover rules of a
 * single listener kind, then touch points and forces, conversion to GL coordinates, and the
 * initial state of events.
 */
#include "DirectorFixture.h"

#include "core/base/AutoreleasePool.h"
#include "core/events/EventAcceleration.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventFocus.h"
#include "core/events/EventKeyboard.h"
#include "core/events/EventListenerAcceleration.h"
#include "core/events/EventListenerCustom.h"
#include "core/events/EventListenerFocus.h"
#include "core/events/EventListenerKeyboard.h"
#include "core/events/EventListenerMouse.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventMouse.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qf {
namespace {

using CallLog = std::vector<std::string>;

// Stand-ins for widgets: only their addresses matter to focus events.
struct FakeWidgets {
    // Two separate members give two distinct non-null addresses, so a test can notice when the
    // losing and getting widgets are swapped.
    alignas(8) char losing;
    alignas(8) char getting;
};

qf::ui::Widget* widgetAt(char* storage)
{
    // The result may be compared or tested for null but never dereferenced, because only one char
    // of storage lies behind it.
    return reinterpret_cast<qf::ui::Widget*>(storage);
}

// Listeners with logging callbacks, and an event each listener kind unpacks.
struct KindCase {
    // Becomes the suffix of the generated test names, which GoogleTest requires to be unique and
    // made of letters, digits or underscores.
    const char* name;
    std::function<EventListener*()> createEmpty;
    // The callbacks keep the log pointer, so the log must outlive the listener and any clone made
    // from it.
    std::function<EventListener*(CallLog*)> createWithCallbacks;
    // Each call builds a new event that the caller owns and must release.
    std::function<Event*()> makeEvent;
    EventListener::Type type;
    std::string listenerID;
    // The expected checkAvailable() result for a listener from createEmpty. It is true for mouse
    // and acceleration, which count as available even with nothing to call, and false for the
    // other kinds.
    bool availableWithoutCallbacks;
    // The whole log expected after one delivery, so a missing, extra or different call fails the
    // comparison.
    std::string expectedCall;
};

// Used as the listener ID and as the event name, which must match for a custom event to reach its
// listener. The callback logs the event name, so it is also the expected entry.
const std::string kCustomName = "listener_test";

// An event carrying one touch that lives for the whole program.
EventTouch* touchEvent(EventTouch::EventCode code)
{
    // The touch is created on the first call and shared by later events. Releasing an event in a
    // test must therefore leave it usable for the next one.
    static Touch* touch = new Touch();
    auto* event = new EventTouch();
    event->setEventCode(code);
    event->setTouches({touch});
    return event;
}

std::vector<KindCase> kindCases()
{
    return {
        {"TouchOneByOne", [] { return EventListenerTouchOneByOne::create(); },
         [](CallLog* log) {
             auto* listener = EventListenerTouchOneByOne::create();
             listener->onTouchBegan = [log](Touch*, Event*) {
                 log->push_back("began");
                 // The entry is logged before this return, so the answer given here has no bearing
                 // on the expected "began".
                 return false;
             };
             return listener;
         },
         [] { return touchEvent(EventTouch::EventCode::BEGAN); },
         EventListener::Type::TOUCH_ONE_BY_ONE, "__qf_touch_one_by_one", false, "began"},
        {"TouchAllAtOnce", [] { return EventListenerTouchAllAtOnce::create(); },
         [](CallLog* log) {
             auto* listener = EventListenerTouchAllAtOnce::create();
             listener->onTouchesBegan = [log](const std::vector<Touch*>&, Event*) { log->push_back("began"); };
             return listener;
         },
         [] { return touchEvent(EventTouch::EventCode::BEGAN); },
         EventListener::Type::TOUCH_ALL_AT_ONCE, "__qf_touch_all_at_once", false, "began"},
        {"Keyboard", [] { return EventListenerKeyboard::create(); },
         [](CallLog* log) {
             auto* listener = EventListenerKeyboard::create();
             // Only the release callback is set, so the row needs an event whose pressed flag is
             // false. Key code 42 then gives "released 42", which shows that the code arrives
             // along with the choice of callback.
             listener->onKeyReleased = [log](EventKeyboard::KeyCode code, Event*) {
                 log->push_back("released " + std::to_string(static_cast<int>(code)));
             };
             return listener;
         },
         [] { return new EventKeyboard(static_cast<EventKeyboard::KeyCode>(42), false); },
         EventListener::Type::KEYBOARD, "__qf_keyboard", false, "released 42"},
        {"Mouse", [] { return EventListenerMouse::create(); },
         [](CallLog* log) {
             auto* listener = EventListenerMouse::create();
             listener->onMouseScroll = [log](EventMouse* event) {
                 // The cast to int keeps the text short: a scroll of 3.0f becomes "scroll 3",
                 // whereas std::to_string on the float would give "3.000000".
                 log->push_back("scroll " + std::to_string(static_cast<int>(event->getScrollY())));
             };
             return listener;
         },
         [] {
             auto* event = new EventMouse(EventMouse::MouseEventType::SCROLL);
             event->setScrollData(0.0f, 3.0f);
             return event;
         },
         EventListener::Type::MOUSE, "__qf_mouse", true, "scroll 3"},
        {"Acceleration", [] { return EventListenerAcceleration::create(nullptr); },
         [](CallLog* log) {
             return EventListenerAcceleration::create([log](Acceleration* acceleration, Event*) {
                 log->push_back("x " + std::to_string(static_cast<int>(acceleration->x)));
             });
         },
         [] {
             // This reading is gone when the lambda returns, so the row works only because the
             // event keeps its own copy.
             Acceleration reading;
             reading.x = 7.0;
             return new EventAcceleration(reading);
         },
         EventListener::Type::ACCELERATION, "__qf_acceleration", true, "x 7"},
        {"Focus", [] { return EventListenerFocus::create(); },
         [](CallLog* log) {
             auto* listener = EventListenerFocus::create();
             listener->onFocusChanged = [log](qf::ui::Widget* losing, qf::ui::Widget* getting) {
                 // The text records which pointers were null. This row passes a losing widget and
                 // no getting one, so it yields "lose" followed by "+none".
                 log->push_back(std::string(losing ? "lose" : "-") + (getting ? "+get" : "+none"));
             };
             return listener;
         },
         [] {
             // Static storage keeps the address valid after the lambda returns, while the event
             // still holds it.
             static FakeWidgets widgets;
             return new EventFocus(widgetAt(&widgets.losing), nullptr);
         },
         EventListener::Type::FOCUS, "__qf_focus_event", false, "lose+none"},
        {"Custom", [] { return EventListenerCustom::create(kCustomName, nullptr); },
         [](CallLog* log) {
             return EventListenerCustom::create(kCustomName,
                                                [log](EventCustom* event) { log->push_back(event->getEventName()); });
         },
         [] { return new EventCustom(kCustomName); }, EventListener::Type::CUSTOM, kCustomName, false, kCustomName},
    };
}

// Runs each test once per table row, with a new dispatcher and an empty log each time.
class EventListenerKindTest : public testing::TestWithParam<KindCase> {
protected:
    EventListenerKindTest()
        : dispatcher(new EventDispatcher())
    {
        // Done before any test body runs, since the tests expect dispatched events to reach their
        // callbacks.
        dispatcher->setEnabled(true);
    }

    ~EventListenerKindTest() override
    {
        // The test bodies never release the listeners they create, so the autorelease pool is
        // drained here to keep them from piling up across tests.
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        dispatcher->release();
    }

    // Registers the listener, sends it one event of the row's kind, removes it again and returns a
    // copy of the log. The listener must not be registered on entry, and its callbacks must write
    // to this fixture's log, or the result stays empty.
    CallLog deliver(EventListener* listener)
    {
        // Drops entries from earlier steps of the same test, so the result holds this delivery
        // alone.
        log.clear();
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        Event* event = GetParam().makeEvent();
        dispatcher->dispatchEvent(event);
        event->release();
        dispatcher->removeEventListener(listener);
        return log;
    }

    EventDispatcher* dispatcher;
    CallLog log;
};

TEST_P(EventListenerKindTest, StartsUnregisteredWithItsTypeAndID)
{
    EventListener* listener = GetParam().createEmpty();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->getType(), GetParam().type);
    EXPECT_EQ(listener->getListenerID(), GetParam().listenerID);
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_FALSE(listener->isPaused());
    EXPECT_TRUE(listener->isEnabled());
    EXPECT_EQ(listener->checkAvailable(), GetParam().availableWithoutCallbacks);
    // Each row sets just one callback, and that must be enough to make the listener available.
    EXPECT_TRUE(GetParam().createWithCallbacks(&log)->checkAvailable());
}

TEST_P(EventListenerKindTest, UnpacksItsEventIntoTheCallback)
{
    EXPECT_EQ(deliver(GetParam().createWithCallbacks(&log)), (CallLog{GetParam().expectedCall}));
}

TEST_P(EventListenerKindTest, CloneOfRegisteredDisabledListenerStartsFresh)
{
    EventListener* original = GetParam().createWithCallbacks(&log);
    dispatcher->addEventListenerWithFixedPriority(original, 1);
    // The original is now registered, disabled and at priority 1, so each of these states would
    // show up if clone() carried it over.
    original->setEnabled(false);

    EventListener* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getType(), original->getType());
    EXPECT_EQ(copy->getListenerID(), original->getListenerID());
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->getFixedPriority(), 0);
    // With the original removed, the single entry expected below can only come from the copy. The
    // cloned callback still points to the same log.
    dispatcher->removeEventListener(original);

    EXPECT_EQ(deliver(copy), (CallLog{GetParam().expectedCall}));
}

TEST_P(EventListenerKindTest, BareEventOfTheSameTypeCallsNothing)
{
    EventListener* listener = GetParam().createWithCallbacks(&log);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    // Scripts can build an event of any type without the fields of its kind.
    const Event::Type type = std::unique_ptr<Event, void (*)(Event*)>(GetParam().makeEvent(), [](Event* event) {
                                 // The deleter gives up the reference with release() instead of
                                 // deleting the event. It runs at the end of the full expression,
                                 // after getType() has been read.
                                 event->release();
                             })->getType();
    // Only the type tag matches here. The object is a plain Event without touches, key code or
    // scroll data, so the tag alone must not lead a listener to its callback.
    Event bare(type);
    dispatcher->dispatchEvent(&bare);
    EXPECT_EQ(log, CallLog{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventListenerKindTest, testing::ValuesIn(kindCases()),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Gives the tests for a single listener kind the same setup without the table.
class EventListenerTest : public ::testing::Test {
protected:
    EventListenerTest()
        : dispatcher(new EventDispatcher())
    {
        dispatcher->setEnabled(true);
    }

    ~EventListenerTest() override
    {
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        dispatcher->release();
    }

    EventDispatcher* dispatcher;
    CallLog log;
};

TEST_F(EventListenerTest, MouseListenerCallsOneCallbackPerMouseAction)
{
    auto* listener = EventListenerMouse::create();
    listener->onMouseDown = [this](EventMouse*) { log.push_back("down"); };
    listener->onMouseUp = [this](EventMouse*) { log.push_back("up"); };
    listener->onMouseMove = [this](EventMouse*) { log.push_back("move"); };
    listener->onMouseScroll = [this](EventMouse*) { log.push_back("scroll"); };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    // Types 1 to 4 each select one callback. The values 0, 5 and -1 are cast in to show that a
    // type with no matching callback calls none, even though all four are set.
    const std::pair<int, CallLog> cases[] = {
        {0, {}}, {1, {"down"}}, {2, {"up"}}, {3, {"move"}}, {4, {"scroll"}}, {5, {}}, {-1, {}},
    };
    for (const auto& entry : cases) {
        // Without this, the entry for type 1 would still be present when type 2 is checked.
        log.clear();
        EventMouse event(static_cast<EventMouse::MouseEventType>(entry.first));
        dispatcher->dispatchEvent(&event);
        EXPECT_EQ(log, entry.second) << "mouse event type " << entry.first;
    }
}

TEST_F(EventListenerTest, MouseListenerWithoutCallbacksIgnoresEvents)
{
    // No callback is set, so dispatching must pass over the missing onMouseDown and leave the
    // listener registered.
    dispatcher->addEventListenerWithFixedPriority(EventListenerMouse::create(), 1);
    EventMouse event(EventMouse::MouseEventType::DOWN);
    dispatcher->dispatchEvent(&event);
    EXPECT_TRUE(dispatcher->hasEventListener(EventListenerMouse::LISTENER_ID));
}

TEST_F(EventListenerTest, KeyboardListenerChoosesByPressedFlag)
{
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [this](EventKeyboard::KeyCode, Event*) { log.push_back("pressed"); };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    // Both events carry the same key code and differ only in the flag. With no release callback
    // set, the second event must add nothing to the log.
    EventKeyboard pressed(static_cast<EventKeyboard::KeyCode>(1), true);
    EventKeyboard released(static_cast<EventKeyboard::KeyCode>(1), false);
    dispatcher->dispatchEvent(&pressed);
    dispatcher->dispatchEvent(&released);
    EXPECT_EQ(log, (CallLog{"pressed"}));
}

TEST_F(EventListenerTest, AccelerationListenerSeesTheEventsOwnCopy)
{
    Acceleration reading;
    reading.x = 1.0;
    reading.y = -2.0;
    reading.z = 0.5;
    reading.timestamp = 9.0;
    EventAcceleration event(reading);
    // Changed after the event was built: if the event referred to this variable, the callback
    // would see 100 instead of 1.
    reading.x = 100.0;

    Acceleration* seen = nullptr;
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerAcceleration::create([&seen](Acceleration* acceleration, Event*) { seen = acceleration; }), 1);
    dispatcher->dispatchEvent(&event);

    // Comparing pointers shows that the callback gets the event's own reading and not a temporary
    // copy. The assertion also stops the test before a null pointer is read if the callback never
    // ran.
    ASSERT_EQ(seen, event.getAcceleration());
    EXPECT_EQ(seen->x, 1.0);
    EXPECT_EQ(seen->y, -2.0);
    EXPECT_EQ(seen->z, 0.5);
    EXPECT_EQ(seen->timestamp, 9.0);
}

TEST_F(EventListenerTest, FocusListenerReceivesLosingThenGettingWidget)
{
    static FakeWidgets widgets;
    qf::ui::Widget* losing = widgetAt(&widgets.losing);
    qf::ui::Widget* getting = widgetAt(&widgets.getting);
    std::vector<qf::ui::Widget*> seen;
    auto* listener = EventListenerFocus::create();
    listener->onFocusChanged = [&seen](qf::ui::Widget* lose, qf::ui::Widget* get) {
        // Stores the arguments in the order received, so the final comparison fails if the two
        // widgets are exchanged.
        seen = {lose, get};
    };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    EventFocus event(losing, getting);
    EXPECT_EQ(event.getWidgetLoseFocus(), losing);
    EXPECT_EQ(event.getWidgetGetFocus(), getting);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(seen, (std::vector<qf::ui::Widget*>{losing, getting}));
}

TEST_F(EventListenerTest, AllAtOnceListenerIsAvailableWithAnyOneCallback)
{
    using Setter = void (*)(EventListenerTouchAllAtOnce*);
    // Lambdas without captures convert to plain function pointers, which lets the four setters
    // share one array.
    const Setter setters[] = {
        [](EventListenerTouchAllAtOnce* l) { l->onTouchesBegan = [](const std::vector<Touch*>&, Event*) {}; },
        [](EventListenerTouchAllAtOnce* l) { l->onTouchesMoved = [](const std::vector<Touch*>&, Event*) {}; },
        [](EventListenerTouchAllAtOnce* l) { l->onTouchesEnded = [](const std::vector<Touch*>&, Event*) {}; },
        [](EventListenerTouchAllAtOnce* l) { l->onTouchesCancelled = [](const std::vector<Touch*>&, Event*) {}; },
    };
    for (Setter set : setters) {
        // A new listener each round means that exactly one callback is set when availability is
        // checked.
        auto* listener = EventListenerTouchAllAtOnce::create();
        set(listener);
        EXPECT_TRUE(listener->checkAvailable());
    }
}

TEST_F(EventListenerTest, OneByOneListenerNeedsOnTouchBegan)
{
    auto* listener = EventListenerTouchOneByOne::create();
    // Move and end callbacks do not make this listener available without onTouchBegan, unlike the
    // all-at-once kind, where any one is enough.
    listener->onTouchMoved = [](Touch*, Event*) {};
    listener->onTouchEnded = [](Touch*, Event*) {};
    EXPECT_FALSE(listener->checkAvailable());
    EXPECT_FALSE(listener->isSwallowTouches());
}

TEST(Touch, FirstInfoIsStartAndPreviousPoint)
{
    auto* touch = new Touch();
    EXPECT_EQ(touch->getID(), 0);
    EXPECT_EQ(touch->getLocationInView(), Vec2::ZERO);

    // The first call has no earlier point, so (10, 20) becomes the start, previous and current
    // location together.
    touch->setTouchInfo(3, 10.0f, 20.0f);
    EXPECT_EQ(touch->getID(), 3);
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getLocationInView(), Vec2(10.0f, 20.0f));

    // From the second call on, the old current point moves to previous and the start stays put:
    // previous is (10, 20) and current is (15, 25).
    touch->setTouchInfo(3, 15.0f, 25.0f, 0.5f, 2.0f);
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getLocationInView(), Vec2(15.0f, 25.0f));
    EXPECT_EQ(touch->getCurrentForce(), 0.5f);
    EXPECT_EQ(touch->getMaxForce(), 2.0f);

    // Leaving out the force arguments resets both values to zero; the 0.5 and 2.0 from the call
    // before are not kept.
    touch->setTouchInfo(3, 16.0f, 27.0f);
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(15.0f, 25.0f));
    EXPECT_EQ(touch->getCurrentForce(), 0.0f);
    EXPECT_EQ(touch->getMaxForce(), 0.0f);
    touch->release();
}

void expectNear(const Vec2& actual, const Vec2& expected)
{
    // The tolerance absorbs floating-point rounding in the conversion to GL coordinates.
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// Touch points are kept in view coordinates (origin top left) and read in GL coordinates.
class TouchLocationTest : public test::DirectorTest {};

TEST_F(TouchLocationTest, LocationsAreConvertedToGLCoordinates)
{
    director->setProjection(Director::ProjectionKind::ORTHOGRAPHIC_2D);
    Touch touch;
    touch.setTouchInfo(0, 10.0f, 20.0f);
    touch.setTouchInfo(0, 15.0f, 25.0f);
    // Converting flips y against the view height, so a point 20 below the top is read as kHeight -
    // 20.
    expectNear(touch.getStartLocation(), Vec2(10.0f, kHeight - 20.0f));
    expectNear(touch.getPreviousLocation(), Vec2(10.0f, kHeight - 20.0f));
    expectNear(touch.getLocation(), Vec2(15.0f, kHeight - 25.0f));
    // The flip also reverses the vertical delta: (kHeight - 25) - (kHeight - 20) is -5, while x
    // still grows by 5.
    expectNear(touch.getDelta(), Vec2(5.0f, -5.0f));
}

TEST_F(TouchLocationTest, WithoutGLViewPointsStayInViewCoordinates)
{
    // With no view there is no height to flip against, so the points come back unchanged, exact
    // comparison works and the y delta stays +5.
    startFreshDirectorWithoutView();
    Touch touch;
    touch.setTouchInfo(0, 10.0f, 20.0f);
    touch.setTouchInfo(0, 15.0f, 25.0f);
    EXPECT_EQ(touch.getLocation(), Vec2(15.0f, 25.0f));
    EXPECT_EQ(touch.getDelta(), Vec2(5.0f, 5.0f));
}

TEST(EventTouch, HoldsCopiesOfTheTouchList)
{
    Touch first;
    Touch second;
    std::vector<Touch*> touches{&first};
    EventTouch event;
    EXPECT_EQ(event.getType(), Event::Type::TOUCH);
    // Checks reserved capacity, not size: room for the maximum number of touches is set aside
    // before any is stored.
    EXPECT_GE(event.getTouches().capacity(), static_cast<size_t>(EventTouch::MAX_TOUCHES));

    event.setTouches(touches);
    // Growing the caller's vector after setTouches must not change the event's list. Only the list
    // is copied; its pointers still refer to the same touches.
    touches.push_back(&second);
    EXPECT_EQ(event.getTouches(), std::vector<Touch*>{&first});
    event.setEventCode(EventTouch::EventCode::CANCELLED);
    EXPECT_EQ(event.getEventCode(), EventTouch::EventCode::CANCELLED);
    event.clearTouches();
    EXPECT_TRUE(event.getTouches().empty());
}

TEST(Event, StartsUnstoppedWithoutTarget)
{
    EventCustom event("name");
    EXPECT_EQ(event.getType(), Event::Type::CUSTOM);
    EXPECT_FALSE(event.isStopped());
    EXPECT_EQ(event.getCurrentTarget(), nullptr);
    EXPECT_EQ(event.getUserData(), nullptr);
    EXPECT_EQ(event.getEventName(), "name");
    event.stopPropagation();
    EXPECT_TRUE(event.isStopped());
}

} // namespace
} // namespace qf
