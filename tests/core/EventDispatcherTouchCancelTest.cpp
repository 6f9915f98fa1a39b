// A touch listener whose node leaves the running scene (covered by a pushed scene, replaced, removed
// with it or alone), or that is paused, disabled or removed, or whose dispatcher is disabled (an
// input lock during a cut-scene) while it follows a touch hears that touch cancelled, once, and
// nothing more of it: every touch it heard begin ends for it in exactly one of ended or cancelled,
// whenever and however often it comes back. A listener that starts listening meanwhile hears nothing
// of a touch whose began it did not hear.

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
    EventListener* listener;
};

enum class ComesBack { BEFORE_THE_LIFT, AFTER_THE_LIFT };

struct Leaving {
    const char* name;
    // Takes the card out of the running scene (or stops its listener from hearing).
    void (*leave)(const Stage&);
    // Brings it back where that is possible (a popped scene, a resumed listener); null otherwise.
    void (*comeBack)(const Stage&);
    ComesBack when = ComesBack::BEFORE_THE_LIFT;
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
    {"Disabled", [](const Stage& stage) { stage.listener->setEnabled(false); },
     [](const Stage& stage) { stage.listener->setEnabled(true); }},
    {"ListenerRemoved", [](const Stage& stage) { stage.dispatcher->removeEventListener(stage.listener); }, nullptr},
    {"ListenersOfTheNodeRemoved",
     [](const Stage& stage) { stage.dispatcher->removeEventListenersForTarget(stage.card); }, nullptr},
    {"DispatcherDisabledAndEnabledBeforeTheLift", [](const Stage& stage) { stage.dispatcher->setEnabled(false); },
     [](const Stage& stage) { stage.dispatcher->setEnabled(true); }},
    {"DispatcherDisabledUntilAfterTheLift", [](const Stage& stage) { stage.dispatcher->setEnabled(false); },
     [](const Stage& stage) { stage.dispatcher->setEnabled(true); }, ComesBack::AFTER_THE_LIFT},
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
    EventListener* listenOnCard(Kind kind)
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
            return listener;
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
        return listener;
    }

    // A listener of the kind, ahead of every other, that logs every phase it hears into newcomerLog.
    void listenFromNowOn(Kind kind)
    {
        auto note = [this](const std::string& phase) { newcomerLog.push_back(phase); };
        if (kind == Kind::ONE_BY_ONE) {
            auto* listener = EventListenerTouchOneByOne::create();
            listener->onTouchBegan = [note](Touch*, Event*) {
                note("began");
                return true;
            };
            listener->onTouchMoved = [note](Touch*, Event*) { note("moved"); };
            listener->onTouchEnded = [note](Touch*, Event*) { note("ended"); };
            listener->onTouchCancelled = [note](Touch*, Event*) { note("cancelled"); };
            dispatcher->addEventListenerWithFixedPriority(listener, -1);
            return;
        }
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [note](const std::vector<Touch*>&, Event*) { note("began"); };
        listener->onTouchesMoved = [note](const std::vector<Touch*>&, Event*) { note("moved"); };
        listener->onTouchesEnded = [note](const std::vector<Touch*>&, Event*) { note("ended"); };
        listener->onTouchesCancelled = [note](const std::vector<Touch*>&, Event*) { note("cancelled"); };
        dispatcher->addEventListenerWithFixedPriority(listener, -1);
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
    CallLog newcomerLog;
};

TEST_P(EventDispatcherTouchCancelTest, ATouchInProgressIsCancelledOnceWhenTheNodeLeavesAndNeverEnds)
{
    const Kind kind = std::get<0>(GetParam());
    const Leaving& leaving = kLeavings[std::get<1>(GetParam())];
    EventListener* listener = listenOnCard(kind);
    Touch* finger = touch(0);
    Touch* other = touch(1);
    dispatchTouches(EventTouch::EventCode::BEGAN, {finger, other});
    dispatchTouches(EventTouch::EventCode::ENDED, {other}); // one touch already over: not cancelled
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    const CallLog heard = kind == Kind::ONE_BY_ONE ? CallLog{"began:0", "began:1", "ended:1", "moved:0"}
                                                   : CallLog{"began:01", "ended:1", "moved:0"};
    EXPECT_EQ(log, heard);
    log.clear();

    const Stage stage{scene, dispatcher, table, card, listener};
    leaving.leave(stage);
    EXPECT_EQ(log, CallLog{"cancelled:0"});
    log.clear();
    listenFromNowOn(kind);

    // While it is away and after it comes back, the finger moves and lifts: none of it is heard, by
    // the card's listener or by the one that came since.
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    if (leaving.comeBack && leaving.when == ComesBack::BEFORE_THE_LIFT) {
        leaving.comeBack(stage);
        EXPECT_EQ(log, CallLog{}) << "coming back cancels nothing more";
        dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    }
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});
    if (leaving.comeBack && leaving.when == ComesBack::AFTER_THE_LIFT) {
        leaving.comeBack(stage);
    }
    EXPECT_EQ(log, CallLog{});
    EXPECT_EQ(newcomerLog, CallLog{});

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

// A listener removed by the game hears its touch cancelled: added again, it does not hear the end of
// a touch it claimed before.
TEST_F(EventDispatcherTouchEndTest, ARemovedListenerHearsItsTouchCancelledAndNotItsEnd)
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
    EXPECT_EQ(log, CallLog{"cancelled"});
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});
    EXPECT_EQ(log, CallLog{"cancelled"});
    listener->release();
}

// What the touch hooks keep for a touch from its began (the script objects of touches) is let go at
// its end, also when the finger lifts while input is locked, or went down while it was.
TEST_F(EventDispatcherTouchEndTest, TheTouchHooksSeeEveryBeganAndEndWhileTheDispatcherIsDisabled)
{
    static std::vector<std::string>* hookLog;
    CallLog hooks;
    hookLog = &hooks;
    static auto codeOf = [](Event* event) {
        return std::to_string(static_cast<int>(static_cast<EventTouch*>(event)->getEventCode()));
    };
    dispatcher->setBeforeDispatchHook(Event::Type::TOUCH,
                                      [](Event* event) { hookLog->push_back("before:" + codeOf(event)); });
    dispatcher->setAfterDispatchHook(Event::Type::TOUCH,
                                     [](Event* event) { hookLog->push_back("after:" + codeOf(event)); });
    claimingNode(nullptr, nullptr);
    Touch* lifted = touch(0);
    Touch* put = touch(1);
    dispatchTouches(EventTouch::EventCode::BEGAN, {lifted});
    dispatcher->setEnabled(false);
    dispatchTouches(EventTouch::EventCode::ENDED, {lifted});
    dispatchTouches(EventTouch::EventCode::BEGAN, {put});
    dispatcher->setEnabled(true);
    dispatchTouches(EventTouch::EventCode::CANCELLED, {put});
    EXPECT_EQ(hooks, (CallLog{"before:0", "after:0", "before:2", "after:2", "before:0", "after:0", "before:3",
                              "after:3"}));
    EXPECT_EQ(log, (CallLog{"began:0", "cancelled:0"})) << "no listener hears what went on while it was disabled";
    dispatcher->setBeforeDispatchHook(Event::Type::TOUCH, nullptr);
    dispatcher->setAfterDispatchHook(Event::Type::TOUCH, nullptr);
}

// Ways a listener stops being heard from inside its own began callback, as it takes the touch (a
// button that starts a cut-scene and locks input on its press).
struct StopInBegan {
    const char* name;
    void (*stop)(EventDispatcher*, EventListener*, Node*);
    // Lets it hear again before the finger lifts; null when it cannot.
    void (*undo)(EventDispatcher*, EventListener*, Node*);
};

const StopInBegan kStopsInBegan[] = {
    {"DisablesItself", [](EventDispatcher*, EventListener* self, Node*) { self->setEnabled(false); },
     [](EventDispatcher*, EventListener* self, Node*) { self->setEnabled(true); }},
    {"RemovesItself",
     [](EventDispatcher* dispatcher, EventListener* self, Node*) { dispatcher->removeEventListener(self); }, nullptr},
    {"PausesItsNode",
     [](EventDispatcher* dispatcher, EventListener*, Node* target) {
         dispatcher->pauseEventListenersForTarget(target);
     },
     [](EventDispatcher* dispatcher, EventListener*, Node* target) {
         dispatcher->resumeEventListenersForTarget(target);
     }},
    {"RemovesItsNode", [](EventDispatcher*, EventListener*, Node* target) { target->removeFromParent(); }, nullptr},
    {"DisablesTheDispatcher", [](EventDispatcher* dispatcher, EventListener*, Node*) { dispatcher->setEnabled(false); },
     [](EventDispatcher* dispatcher, EventListener*, Node*) { dispatcher->setEnabled(true); }},
};

// True when every began is followed by moves only and then exactly one ended or cancelled, and
// nothing comes before a began.
bool endsOnceForEveryBegan(const CallLog& phases)
{
    bool down = false;
    for (const std::string& phase : phases) {
        if (phase == "began") {
            if (down) {
                return false;
            }
            down = true;
        } else if (!down) {
            return false;
        } else if (phase == "ended" || phase == "cancelled") {
            down = false;
        }
    }
    return !down;
}

class EventDispatcherStopInBeganTest : public EventDispatcherTest,
                                       public ::testing::WithParamInterface<std::tuple<Kind, size_t>> {};

TEST_P(EventDispatcherStopInBeganTest, AListenerThatStopsInItsBeganHearsNoEndWithoutACancel)
{
    const Kind kind = std::get<0>(GetParam());
    const StopInBegan& stopping = kStopsInBegan[std::get<1>(GetParam())];
    Node* target = node();
    EventListener* listener = nullptr;
    auto note = [this](const std::string& phase) { log.push_back(phase); };
    auto stop = [this, &listener, target, &stopping]() {
        stopping.stop(dispatcher, listener, target);
        // The node's removal leaves it to the dispatch, which keeps it until the callback returns.
        EXPECT_EQ(target->getEventDispatcher(), dispatcher);
    };
    if (kind == Kind::ONE_BY_ONE) {
        auto* oneByOne = EventListenerTouchOneByOne::create();
        oneByOne->onTouchBegan = [note, stop](Touch*, Event*) {
            note("began");
            stop();
            return true;
        };
        oneByOne->onTouchMoved = [note](Touch*, Event*) { note("moved"); };
        oneByOne->onTouchEnded = [note](Touch*, Event*) { note("ended"); };
        oneByOne->onTouchCancelled = [note](Touch*, Event*) { note("cancelled"); };
        listener = oneByOne;
    } else {
        auto* allAtOnce = EventListenerTouchAllAtOnce::create();
        allAtOnce->onTouchesBegan = [note, stop](const std::vector<Touch*>&, Event*) {
            note("began");
            stop();
        };
        allAtOnce->onTouchesMoved = [note](const std::vector<Touch*>&, Event*) { note("moved"); };
        allAtOnce->onTouchesEnded = [note](const std::vector<Touch*>&, Event*) { note("ended"); };
        allAtOnce->onTouchesCancelled = [note](const std::vector<Touch*>&, Event*) { note("cancelled"); };
        listener = allAtOnce;
    }
    listener->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(listener, target);
    // A listener asked after it hears the touch whole or not at all.
    CallLog witnessLog;
    auto* witness = EventListenerTouchOneByOne::create();
    witness->onTouchBegan = [&witnessLog](Touch*, Event*) {
        witnessLog.push_back("began");
        return true;
    };
    witness->onTouchMoved = [&witnessLog](Touch*, Event*) { witnessLog.push_back("moved"); };
    witness->onTouchEnded = [&witnessLog](Touch*, Event*) { witnessLog.push_back("ended"); };
    witness->onTouchCancelled = [&witnessLog](Touch*, Event*) { witnessLog.push_back("cancelled"); };
    dispatcher->addEventListenerWithFixedPriority(witness, 1);

    Touch* finger = touch(0);
    dispatchTouches(EventTouch::EventCode::BEGAN, {finger});
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    if (stopping.undo) {
        stopping.undo(dispatcher, listener, target);
    }
    dispatchTouches(EventTouch::EventCode::MOVED, {finger});
    dispatchTouches(EventTouch::EventCode::ENDED, {finger});

    // A one-by-one listener claims nothing it could not hear end; an all-at-once one heard the
    // began, so it hears the cancel.
    EXPECT_EQ(log, kind == Kind::ONE_BY_ONE ? CallLog{"began"} : (CallLog{"began", "cancelled"}));
    EXPECT_TRUE(endsOnceForEveryBegan(witnessLog)) << ::testing::PrintToString(witnessLog);
    listener->release();
}

INSTANTIATE_TEST_SUITE_P(StopsAndKinds, EventDispatcherStopInBeganTest,
                         ::testing::Combine(::testing::Values(Kind::ONE_BY_ONE, Kind::ALL_AT_ONCE),
                                            ::testing::Range<size_t>(0, std::size(kStopsInBegan))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Kind::ONE_BY_ONE ? "OneByOne_"
                                                                                            : "AllAtOnce_")
                                    + kStopsInBegan[std::get<1>(info.param)].name;
                         });

} // namespace
} // namespace qf::test
