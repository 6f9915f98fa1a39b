// A touch listener whose node leaves the running scene (covered by a pushed scene, replaced, removed
// with it or alone) or whose listener is paused while it follows a touch hears that touch cancelled,
// once, and nothing more of it: every touch it heard begin ends for it in exactly one of ended or
// cancelled, whenever and however often the node comes back.

#include "EventDispatcherFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <tuple>

namespace qf::test {
namespace {

enum class Kind { ONE_BY_ONE, ALL_AT_ONCE };

// What a way of leaving works on: the running scene, its dispatcher, and the card node (under a
// table node) whose listener follows the touch.
struct Stage {
    Scene* scene;
    EventDispatcher* dispatcher;
    Node* table;
    Node* card;
};

struct Leaving {
    const char* name;
    // Takes the card out of the running scene (or pauses its listener).
    void (*leave)(const Stage&);
    // Brings it back where that is possible (a popped scene, a resumed listener); null otherwise.
    void (*comeBack)(const Stage&);
};

const Leaving kLeavings[] = {
    {"CoveredByAPushedScene", [](const Stage& stage) { stage.scene->onExit(); },
     [](const Stage& stage) { stage.scene->onEnter(); }},
    {"Replaced",
     [](const Stage& stage) {
         stage.scene->onExit();
         stage.scene->cleanup();
     },
     nullptr},
    {"Removed", [](const Stage& stage) { stage.card->removeFromParent(); }, nullptr},
    {"RemovedWithItsParent", [](const Stage& stage) { stage.table->removeFromParent(); }, nullptr},
    {"RemovedWithoutCleanup", [](const Stage& stage) { stage.table->removeChild(stage.card, false); },
     [](const Stage& stage) { stage.table->addChild(stage.card); }},
    {"Paused", [](const Stage& stage) { stage.dispatcher->pauseEventListenersForTarget(stage.card); },
     [](const Stage& stage) { stage.dispatcher->resumeEventListenersForTarget(stage.card); }},
    {"PausedWithItsParent",
     [](const Stage& stage) { stage.dispatcher->pauseEventListenersForTarget(stage.table, true); },
     [](const Stage& stage) { stage.dispatcher->resumeEventListenersForTarget(stage.table, true); }},
};

class EventDispatcherTouchCancelTest : public EventDispatcherTest,
                                       public ::testing::WithParamInterface<std::tuple<Kind, size_t>> {
protected:
    EventDispatcherTouchCancelTest()
    {
        table = node();
        // The card's node lives on past its removal, as a game's would while it holds it.
        card = node(table);
        card->retain();
    }

    ~EventDispatcherTouchCancelTest() override { card->release(); }

    // A listener on the card that logs "<phase>:<ids>" and claims every touch.
    void listenOnCard(Kind kind)
    {
        if (kind == Kind::ONE_BY_ONE) {
            auto* listener = EventListenerTouchOneByOne::create();
            listener->onTouchBegan = [this](Touch* touch, Event*) {
                record("began", {touch});
                return true;
            };
            listener->onTouchMoved = [this](Touch* touch, Event*) { record("moved", {touch}); };
            listener->onTouchEnded = [this](Touch* touch, Event*) { record("ended", {touch}); };
            listener->onTouchCancelled = [this](Touch* touch, Event* event) {
                record("cancelled", {touch});
                checkCancelEvent(event);
            };
            dispatcher->addEventListenerWithSceneGraphPriority(listener, card);
            return;
        }
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& phase, Event*) { record("began", phase); };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& phase, Event*) { record("moved", phase); };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& phase, Event*) { record("ended", phase); };
        listener->onTouchesCancelled = [this](const std::vector<Touch*>& phase, Event* event) {
            record("cancelled", phase);
            checkCancelEvent(event);
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, card);
    }

    void record(const std::string& phase, const std::vector<Touch*>& phaseTouches)
    {
        std::string ids;
        for (Touch* each : phaseTouches) {
            ids += std::to_string(each->getID());
        }
        log.push_back(phase + ":" + ids);
    }

    void checkCancelEvent(Event* event)
    {
        auto* touchEvent = dynamic_cast<EventTouch*>(event);
        ASSERT_NE(touchEvent, nullptr);
        EXPECT_EQ(touchEvent->getEventCode(), EventTouch::EventCode::CANCELLED);
        EXPECT_EQ(touchEvent->getCurrentTarget(), card);
    }

    Node* table = nullptr;
    Node* card = nullptr;
};

TEST_P(EventDispatcherTouchCancelTest, ATouchInProgressIsCancelledOnceWhenTheNodeLeavesAndNeverEnds)
{
    const Kind kind = std::get<0>(GetParam());
    const Leaving& leaving = kLeavings[std::get<1>(GetParam())];
    listenOnCard(kind);
    Touch* finger = touch(0);
    Touch* other = touch(1);
    dispatchTouches(EventTouch::EventCode::BEGAN, {finger, other});
    dispatchTouches(EventTouch::EventCode::ENDED, {other}); // one touch already over: not cancelled
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    const CallLog heard = kind == Kind::ONE_BY_ONE ? CallLog{"began:0", "began:1", "ended:1", "moved:0"}
                                                   : CallLog{"began:01", "ended:1", "moved:0"};
    EXPECT_EQ(log, heard);
    log.clear();

    const Stage stage{scene, dispatcher, table, card};
    leaving.leave(stage);
    EXPECT_EQ(log, CallLog{"cancelled:0"});
    log.clear();

    // While it is away and after it comes back, the finger moves and lifts: none of it is heard.
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    if (leaving.comeBack) {
        leaving.comeBack(stage);
        EXPECT_EQ(log, CallLog{}) << "coming back cancels nothing more";
        dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    }
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});
    EXPECT_EQ(log, CallLog{});

    if (leaving.comeBack) {
        // Back in the running scene, the listener hears a new touch from its start to its end.
        log.clear();
        Touch* next = touch(2);
        dispatchTouches(EventTouch::EventCode::BEGAN, {next});
        dispatchTouches(EventTouch::EventCode::ENDED, {next});
        EXPECT_EQ(log, (CallLog{"began:2", "ended:2"}));
    }
}

INSTANTIATE_TEST_SUITE_P(LeavingsAndKinds, EventDispatcherTouchCancelTest,
                         ::testing::Combine(::testing::Values(Kind::ONE_BY_ONE, Kind::ALL_AT_ONCE),
                                            ::testing::Range<size_t>(0, std::size(kLeavings))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Kind::ONE_BY_ONE ? "OneByOne_"
                                                                                            : "AllAtOnce_")
                                    + kLeavings[std::get<1>(info.param)].name;
                         });

class EventDispatcherTouchEndTest : public EventDispatcherTest {
protected:
    // A one-by-one listener on its own node that logs "<phase>:<id>", claims every touch and runs
    // the given step after logging the phase.
    Node* claimingNode(std::function<void(Node*)> onMoved, std::function<void(Node*)> onEnded)
    {
        Node* target = node();
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](Touch* touch, Event*) {
            log.push_back("began:" + std::to_string(touch->getID()));
            return true;
        };
        listener->onTouchMoved = [this, target, onMoved](Touch* touch, Event*) {
            log.push_back("moved:" + std::to_string(touch->getID()));
            if (onMoved) {
                onMoved(target);
            }
        };
        listener->onTouchEnded = [this, target, onEnded](Touch* touch, Event*) {
            log.push_back("ended:" + std::to_string(touch->getID()));
            if (onEnded) {
                onEnded(target);
            }
        };
        listener->onTouchCancelled = [this](Touch* touch, Event*) {
            log.push_back("cancelled:" + std::to_string(touch->getID()));
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, target);
        return target;
    }
};

// A card dropped on the discard pile removes itself when the finger lifts: its end is all it hears.
TEST_F(EventDispatcherTouchEndTest, ANodeRemovedInItsOwnEndedHearsNoCancel)
{
    claimingNode(nullptr, [](Node* target) { target->removeFromParent(); });
    Touch* finger = touch(0);
    dispatchTouches(EventTouch::EventCode::BEGAN, {finger});
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});
    EXPECT_EQ(log, (CallLog{"began:0", "ended:0"}));
}

// A card dragged onto the bin removes itself while the finger still moves: the touch is cancelled
// for it there, and its lifting is not heard.
TEST_F(EventDispatcherTouchEndTest, ANodeRemovedInItsOwnMovedHearsTheCancelOnceAndNoEnd)
{
    claimingNode([](Node* target) { target->removeFromParent(); }, nullptr);
    Touch* finger = touch(0);
    dispatchTouches(EventTouch::EventCode::BEGAN, {finger});
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});
    EXPECT_EQ(log, (CallLog{"began:0", "moved:0", "cancelled:0"}));
}

// A listener removed by the game (not paused) forgets its touches: added again, it does not hear
// the end of a touch it claimed before.
TEST_F(EventDispatcherTouchEndTest, ARemovedListenerForgetsItsTouches)
{
    auto* listener = EventListenerTouchOneByOne::create();
    listener->retain();
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    listener->onTouchEnded = [this](Touch*, Event*) { log.push_back("ended"); };
    listener->onTouchCancelled = [this](Touch*, Event*) { log.push_back("cancelled"); };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    Touch* finger = touch(0);
    dispatchTouches(EventTouch::EventCode::BEGAN, {finger});
    dispatcher->removeEventListener(listener);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});
    EXPECT_EQ(log, CallLog{});
    listener->release();
}

} // namespace
} // namespace qf::test
