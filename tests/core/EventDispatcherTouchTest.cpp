/*
 * Checks which listener hears which phase of a touch. One-by-one listeners decide in their began
 * callback whether to claim a touch, and without a claim they hear none of its later phases;
 * all-at-once listeners then receive, in a single call, the touches that nobody swallowed. The
 * fixture's helpers register listeners that write to one shared log, and phase() returns the calls
 * caused by one dispatched phase. A test therefore has to send began before the phases that depend
 * on a claim. The remaining tests cover stopped events, the current target, pausing and cloning.
 */
#include "EventDispatcherFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace qf::test {
namespace {

// Nodes created later are drawn on top and asked first, so the oneByOne calls in a test read from
// bottom to top.
class EventDispatcherTouchTest : public EventDispatcherTest {
protected:
    // A one-by-one listener on its own node that logs "<name>.<phase>:<touch id>" and claims the
    // touches whose ids are in claims.
    EventListenerTouchOneByOne* oneByOne(const std::string& name, std::vector<int> claims, bool swallow,
                                         Node* target = nullptr)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        // Name and claims are captured by value because the callback outlives this call. With
        // claims {0}, touch 1 is still logged as began but refused.
        listener->onTouchBegan = [this, name, claims](Touch* touch, Event*) {
            record(name + ".began", touch);
            return std::find(claims.begin(), claims.end(), touch->getID()) != claims.end();
        };
        listener->onTouchMoved = [this, name](Touch* touch, Event*) { record(name + ".moved", touch); };
        listener->onTouchEnded = [this, name](Touch* touch, Event*) { record(name + ".ended", touch); };
        listener->onTouchCancelled = [this, name](Touch* touch, Event*) { record(name + ".cancelled", touch); };
        // Without a target each listener gets a fresh node, which puts it above those registered
        // earlier.
        dispatcher->addEventListenerWithSceneGraphPriority(listener, target ? target : node());
        return listener;
    }

    // An all-at-once listener at fixed priority 1 that logs "<name>.<phase>:<ids>".
    EventListenerTouchAllAtOnce* allAtOnce(const std::string& name)
    {
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase; the entry is copied into it, since the parameter is gone
        // by the time a touch arrives. Ids are joined without a separator, so touches 0 and 1 in
        // one call give "all.began:01".
        auto logger = [this](const std::string& entry) {
            return [this, entry](const std::vector<Touch*>& phaseTouches, Event*) {
                std::string ids;
                for (Touch* each : phaseTouches) {
                    ids += std::to_string(each->getID());
                }
                log.push_back(entry + ":" + ids);
            };
        };
        listener->onTouchesBegan = logger(name + ".began");
        listener->onTouchesMoved = logger(name + ".moved");
        listener->onTouchesEnded = logger(name + ".ended");
        listener->onTouchesCancelled = logger(name + ".cancelled");
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        return listener;
    }

    void record(const std::string& entry, Touch* touch) { log.push_back(entry + ":" + std::to_string(touch->getID())); }

    // Clears the log first, so entries written earlier are lost to the caller. Calls that happen
    // outside a dispatch have to be read from log directly. The result is a copy and survives the
    // next clear.
    CallLog phase(EventTouch::EventCode code, const std::vector<Touch*>& phaseTouches)
    {
        log.clear();
        dispatchTouches(code, phaseTouches);
        return log;
    }
};

TEST_F(EventDispatcherTouchTest, SwallowedTouchNeverReachesListenersBelow)
{
    oneByOne("below", {0}, false);
    oneByOne("top", {0}, true); // the later sibling is on top
    allAtOnce("all");
    Touch* finger = touch(0);

    // "top" claims and swallows the touch, so neither "below" nor "all" is asked. The following
    // two lines show that this holds for the whole touch, not just for its began.
    EXPECT_EQ(phase(EventTouch::EventCode::BEGAN, {finger}), (CallLog{"top.began:0"}));
    EXPECT_EQ(phase(EventTouch::EventCode::MOVED, {finger}), (CallLog{"top.moved:0"}));
    EXPECT_EQ(phase(EventTouch::EventCode::ENDED, {finger}), (CallLog{"top.ended:0"}));
}

TEST_F(EventDispatcherTouchTest, UnclaimedTouchGetsNoLaterPhases)
{
    // Claims nothing: the swallow flag alone gives it no hold on a touch it refused.
    oneByOne("refuser", {}, true);
    Touch* finger = touch(0);

    EXPECT_EQ(phase(EventTouch::EventCode::BEGAN, {finger}), (CallLog{"refuser.began:0"}));
    EXPECT_EQ(phase(EventTouch::EventCode::MOVED, {finger}), CallLog{});
    EXPECT_EQ(phase(EventTouch::EventCode::ENDED, {finger}), CallLog{});
    EXPECT_EQ(phase(EventTouch::EventCode::CANCELLED, {finger}), CallLog{});
}

TEST_F(EventDispatcherTouchTest, ClaimEndsWithEndedOrCancelled)
{
    for (EventTouch::EventCode ending : {EventTouch::EventCode::ENDED, EventTouch::EventCode::CANCELLED}) {
        SCOPED_TRACE(static_cast<int>(ending));
        // Takes away the claimer of the previous round, which would otherwise log a second entry
        // for each phase.
        dispatcher->removeAllEventListeners();
        oneByOne("claimer", {0}, false);
        Touch* finger = touch(0);

        phase(EventTouch::EventCode::BEGAN, {finger});
        // Only the number of calls is compared, because the phase name in the entry differs
        // between the two endings.
        EXPECT_EQ(phase(ending, {finger}).size(), 1u);
        // The touch is no longer claimed: a stray move is not delivered.
        EXPECT_EQ(phase(EventTouch::EventCode::MOVED, {finger}), CallLog{});
    }
}

TEST_F(EventDispatcherTouchTest, NonSwallowingClaimLetsTouchThrough)
{
    oneByOne("below", {0}, false);
    oneByOne("top", {0}, false);
    allAtOnce("all");
    Touch* finger = touch(0);

    // One-by-one listeners come first, from the top node down, and the all-at-once listener last.
    EXPECT_EQ(phase(EventTouch::EventCode::BEGAN, {finger}), (CallLog{"top.began:0", "below.began:0", "all.began:0"}));
    EXPECT_EQ(phase(EventTouch::EventCode::MOVED, {finger}), (CallLog{"top.moved:0", "below.moved:0", "all.moved:0"}));
}

TEST_F(EventDispatcherTouchTest, SwallowingListenerTakesOnlyTheTouchesItClaims)
{
    oneByOne("below", {0, 1}, false);
    oneByOne("top", {0}, true);
    allAtOnce("all");
    Touch* first = touch(0);
    Touch* second = touch(1);

    // Touches are handled one after the other: 0 stops at "top", which claims it; 1 is refused by
    // "top" despite its swallow flag, goes on to "below" and is the only touch left for "all".
    EXPECT_EQ(phase(EventTouch::EventCode::BEGAN, {first, second}),
              (CallLog{"top.began:0", "top.began:1", "below.began:1", "all.began:1"}));
    // Each ending follows the claims made at began: 0 belongs to "top", 1 to "below".
    EXPECT_EQ(phase(EventTouch::EventCode::ENDED, {first, second}),
              (CallLog{"top.ended:0", "below.ended:1", "all.ended:1"}));
}

TEST_F(EventDispatcherTouchTest, AllAtOnceListenersGetNothingWhenEveryTouchIsSwallowed)
{
    oneByOne("top", {0}, true);
    allAtOnce("all");
    // With no touch left the all-at-once callback is not called at all; a call with an empty list
    // would have logged "all.began:".
    EXPECT_EQ(phase(EventTouch::EventCode::BEGAN, {touch(0)}), (CallLog{"top.began:0"}));
}

TEST_F(EventDispatcherTouchTest, WithoutAllAtOnceListenersSwallowingLeavesTouchesAlone)
{
    oneByOne("top", {0}, true);
    Touch* finger = touch(0);
    // Built by hand rather than through phase(), because the event's own touch list is inspected
    // after the dispatch.
    EventTouch event;
    event.setEventCode(EventTouch::EventCode::BEGAN);
    event.setTouches({finger});
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(event.getTouches(), std::vector<Touch*>{finger});
}

TEST_F(EventDispatcherTouchTest, StopHoldsBackOnlyTheTouchBeingDelivered)
{
    oneByOne("below", {}, false);
    Node* stopperNode = node(); // drawn later, so asked first
    auto* stopper = EventListenerTouchOneByOne::create();
    stopper->onTouchBegan = [this](Touch* touch, Event* event) {
        record("stopper.began", touch);
        if (touch->getID() == 0) {
            // Stops touch 0 only. Unlike swallowing, this does not take the touch away from the
            // all-at-once listeners.
            event->stopPropagation();
        }
        return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(stopper, stopperNode);
    allAtOnce("all");

    // Touch 0 never gets to "below", touch 1 does, and "all" still receives both in one call.
    EXPECT_EQ(phase(EventTouch::EventCode::BEGAN, {touch(0), touch(1)}),
              (CallLog{"stopper.began:0", "stopper.began:1", "below.began:1", "all.began:01"}));
}

TEST_F(EventDispatcherTouchTest, StopAmongAllAtOnceListenersEndsTheirDelivery)
{
    auto* stopper = EventListenerTouchAllAtOnce::create();
    stopper->onTouchesBegan = [this](const std::vector<Touch*>&, Event* event) {
        log.push_back("stopper");
        event->stopPropagation();
    };
    // Priority -1 runs before the 1 used by allAtOnce(), so the stop comes before "all" has had
    // its turn.
    dispatcher->addEventListenerWithFixedPriority(stopper, -1);
    allAtOnce("all");

    EventTouch event;
    event.setEventCode(EventTouch::EventCode::BEGAN);
    event.setTouches({touch(0)});
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(log, (CallLog{"stopper"}));
    // The stop made for all-at-once delivery stays visible on the event once the dispatch has
    // returned.
    EXPECT_TRUE(event.isStopped());
}

TEST_F(EventDispatcherTouchTest, CurrentTargetIsTheListenersNode)
{
    Node* target = node();
    Node* seen = nullptr;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&seen](Touch*, Event* event) {
        // Read inside the callback, while the event is being delivered to this listener; "seen"
        // starts as null, so a callback that never ran fails the test.
        seen = event->getCurrentTarget();
        return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, target);
    phase(EventTouch::EventCode::BEGAN, {touch(0)});
    EXPECT_EQ(seen, target);
}

// A pause ends the listener's claim: it hears the touch cancelled, and nothing more of it once resumed.
TEST_F(EventDispatcherTouchTest, PausedListenerHearsItsClaimCancelledAndNoMoreOfIt)
{
    Node* target = node();
    oneByOne("claimer", {0}, false, target);
    Touch* finger = touch(0);
    phase(EventTouch::EventCode::BEGAN, {finger});

    // Drops the began entry. The cancel comes from pause() itself and not from a dispatch, so the
    // log is read directly on the next lines.
    log.clear();
    target->pause();
    EXPECT_EQ(log, (CallLog{"claimer.cancelled:0"}));
    EXPECT_EQ(phase(EventTouch::EventCode::MOVED, {finger}), CallLog{});
    target->resume();
    // Resuming does not bring the claim back; the listener would need a new began.
    EXPECT_EQ(phase(EventTouch::EventCode::MOVED, {finger}), CallLog{});
}

// A clone carries the callbacks and the swallow flag but none of the touches its original follows,
// whenever it is made: it never hears a touch it did not begin, also when the touch object comes back
// for a later gesture (the view may make the next touch where the last one was).
TEST_F(EventDispatcherTouchTest, CloneStartsWithNoClaimedTouches)
{
    using Code = EventTouch::EventCode;
    // One point in the original's touch at which it is cloned. Each row runs through the same
    // checks below, so the clone must behave alike whatever the original was following.
    struct Moment {
        const char* name;
        // Phases of the finger the original hears before it is cloned, and after.
        std::vector<Code> beforeClone;
        // Delivered between cloning and swapping the listeners, when only the original is
        // registered. They end its claim while the clone already exists.
        std::vector<Code> afterClone;
    };
    const Moment moments[] = {
        {"idle", {}, {}},
        {"during a began touch", {Code::BEGAN}, {}},
        {"during a moved touch", {Code::BEGAN, Code::MOVED}, {}},
        {"during a touch that ends before the clone is added", {Code::BEGAN}, {Code::ENDED}},
        {"during a touch cancelled before the clone is added", {Code::BEGAN}, {Code::CANCELLED}},
        {"after the touch ended", {Code::BEGAN, Code::ENDED}, {}},
        {"after the touch was cancelled", {Code::BEGAN, Code::CANCELLED}, {}},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        // Claims id 0 only.
        EventListenerTouchOneByOne* original = oneByOne("listener", {0}, true);
        // The same touch object serves every gesture in this round, so a claim wrongly copied by
        // clone() would match it again.
        Touch* finger = touch(0);
        for (Code code : moment.beforeClone) {
            phase(code, {finger});
        }
        EventListenerTouchOneByOne* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isSwallowTouches());
        for (Code code : moment.afterClone) {
            phase(code, {finger});
        }
        // The copy logs under the same name as its original, so the original has to go before
        // entries can be attributed. A cancel logged by this removal is cleared by the next
        // phase() call.
        dispatcher->removeEventListener(original);
        dispatcher->addEventListenerWithSceneGraphPriority(copy, node());

        // The finger the clone never saw begin goes on and lifts unheard.
        EXPECT_EQ(phase(Code::MOVED, {finger}), CallLog{});
        EXPECT_EQ(phase(Code::ENDED, {finger}), CallLog{});
        // A later gesture on the same touch object, which the clone declines, is not its either.
        finger->setTouchInfo(1, 5.0f, 5.0f);
        // Id 1 is not among the copied claims {0}, so the clone hears the began, refuses it and
        // must stay silent for the rest.
        EXPECT_EQ(phase(Code::BEGAN, {finger}), (CallLog{"listener.began:1"}));
        EXPECT_EQ(phase(Code::MOVED, {finger}), CallLog{});
        EXPECT_EQ(phase(Code::ENDED, {finger}), CallLog{});
        // One it takes is heard through to its end.
        finger->setTouchInfo(0, 6.0f, 6.0f);
        // The counterpart to the silence above: with id 0 the clone claims the touch, which proves
        // that it is registered and its callbacks work.
        EXPECT_EQ(phase(Code::BEGAN, {finger}), (CallLog{"listener.began:0"}));
        EXPECT_EQ(phase(Code::MOVED, {finger}), (CallLog{"listener.moved:0"}));
        EXPECT_EQ(phase(Code::ENDED, {finger}), (CallLog{"listener.ended:0"}));
        // Leaves the dispatcher without this listener, so the next round starts with its own
        // original alone.
        dispatcher->removeEventListener(copy);
    }
}

} // namespace
} // namespace qf::test
