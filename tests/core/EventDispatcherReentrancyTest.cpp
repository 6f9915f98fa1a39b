/*
 * Exercises changes made to the dispatcher from inside a running dispatch: callbacks add, remove,
 * re-add or clear listeners, dispatch again, take away their own node or throw. Listeners write to
 * the fixture's shared log, and each expectation compares the calls of one dispatch with an exact
 * list, order included. A further dispatch usually shows what state the first one left behind.
 * Where ownership matters, the test retains the listener itself and compares reference counts
 * taken before and after the dispatch.
 */
#include "EventDispatcherFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace qf::test {
namespace {

const std::string kEvent = "reentrancy_test";

using EventDispatcherReentrancyTest = EventDispatcherTest;

TEST_F(EventDispatcherReentrancyTest, ListenerAddedDuringDispatchWaitsForNextOne)
{
    // Limits the addition to the first call; without it every dispatch would register one more
    // "late".
    bool added = false;
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        log.push_back("adder");
        if (!added) {
            added = true;
            addFixed(kEvent, "late", 2);
        }
    });

    // Priority 2 places "late" behind the adder, where the running dispatch could still have come
    // to it, so its absence here shows that it waits.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"adder"}));
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"adder", "late"}));
}

TEST_F(EventDispatcherReentrancyTest, ListenerRemovedDuringDispatchIsSkippedAndReleasedAtEnd)
{
    EventListenerCustom* victim = customListener(kEvent, "victim");
    // The test's own reference keeps the victim valid for the checks made after the dispatcher has
    // let go of it.
    victim->retain();
    bool hasListenerInside = true;
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        log.push_back("remover");
        dispatcher->removeEventListener(victim);
        hasListenerInside = dispatcher->hasEventListener(kEvent);
    });
    dispatcher->addEventListenerWithFixedPriority(victim, 2);
    // Read after registration, so the dispatcher's reference is included and "references - 1"
    // below means that exactly this one was given up.
    const unsigned int references = victim->getReferenceCount();

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"remover"}));
    EXPECT_FALSE(hasListenerInside);
    EXPECT_TRUE(dispatcher->hasEventListener(kEvent));
    EXPECT_FALSE(victim->isRegistered());
    EXPECT_EQ(victim->getReferenceCount(), references - 1);
    victim->release();
}

TEST_F(EventDispatcherReentrancyTest, ListenerRemovingItselfSurvivesItsOwnCall)
{
    // Declared before the listener is created because the callback captures the variable by
    // reference and reads it only when called, after the assignment.
    EventListenerCustom* self = nullptr;
    self = EventListenerCustom::create(kEvent, [&](EventCustom*) {
        log.push_back("self");
        dispatcher->removeEventListener(self);
        // Still alive: the dispatcher lets go at the end of the dispatch.
        log.push_back(self->isRegistered() ? "registered" : "unregistered");
    });
    dispatcher->addEventListenerWithFixedPriority(self, 1);
    // Emptying the pool drops the reference left by create(), so nothing but the dispatcher keeps
    // the listener alive while its callback runs.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"self", "unregistered"}));
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
}

TEST_F(EventDispatcherReentrancyTest, RemoveThenAddAgainDuringDispatchKeepsOneRegistration)
{
    EventListenerCustom* listener = customListener(kEvent, "listener");
    listener->retain();
    dispatcher->addEventListenerWithFixedPriority(listener, 2);
    bool done = false;
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        if (!done) {
            done = true;
            dispatcher->removeEventListener(listener);
            // The removal just before is still being settled by the running dispatch, so this must
            // count as one new registration, not as a second one beside the old.
            dispatcher->addEventListenerWithFixedPriority(listener, 3);
        }
    });
    const unsigned int references = listener->getReferenceCount();

    // The calls of this dispatch are deliberately not compared; only the state it leaves behind
    // is.
    dispatchCustom(kEvent);
    EXPECT_TRUE(listener->isRegistered());
    // Removal and re-adding must balance: a lower count would mean a reference dropped twice, a
    // higher one a reference kept for the old registration.
    EXPECT_EQ(listener->getReferenceCount(), references);
    // A leftover of the first registration would show up as a second "listener" entry.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"listener"}));
    listener->release();
}

TEST_F(EventDispatcherReentrancyTest, RemoveAddRemoveDuringDispatchEndsUnregistered)
{
    EventListenerCustom* listener = customListener(kEvent, "listener");
    listener->retain();
    dispatcher->addEventListenerWithFixedPriority(listener, 2);
    const unsigned int references = listener->getReferenceCount();
    bool done = false;
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        if (!done) {
            done = true;
            dispatcher->removeEventListener(listener);
            dispatcher->addEventListenerWithFixedPriority(listener, 3);
            // The last request wins: this has to withdraw the registration made one line earlier,
            // which would otherwise take effect when the dispatch ends.
            dispatcher->removeEventListener(listener);
        }
    });

    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    EXPECT_FALSE(listener->isRegistered());
    // Of the add, remove, add, remove sequence only the dispatcher's reference counted in
    // "references" is gone; the second pair cancels out.
    EXPECT_EQ(listener->getReferenceCount(), references - 1);
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    listener->release();
}

TEST_F(EventDispatcherReentrancyTest, RemovingAnotherIdDuringDispatchReleasesAtTheEnd)
{
    EventListenerCustom* other = customListener("other", "other");
    other->retain();
    dispatcher->addEventListenerWithFixedPriority(other, 1);
    const unsigned int references = other->getReferenceCount();
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        // Removes listeners of an id other than the one being dispatched, so the clean-up cannot
        // be limited to the id in progress.
        dispatcher->removeCustomEventListeners("other");
        EXPECT_FALSE(dispatcher->hasEventListener("other"));
        // A nested dispatch of the removed id reaches nobody.
        dispatcher->dispatchCustomEvent("other");
    });

    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    EXPECT_EQ(other->getReferenceCount(), references - 1);
    EXPECT_FALSE(dispatcher->hasEventListener("other"));

    // Registering it again gives exactly one call per event.
    dispatcher->addEventListenerWithFixedPriority(other, 1);
    // If the old entry had survived the removal, this would log "other" twice.
    EXPECT_EQ(dispatchCustom("other"), (CallLog{"other"}));
    other->release();
}

TEST_F(EventDispatcherReentrancyTest, NestedDispatchLeavesCleanUpToOutermost)
{
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        log.push_back("outer");
        // Registered while "outer" runs, so it must keep waiting even when the nested dispatch
        // below ends first.
        addFixed("inner", "added-in-outer", 5);
        dispatcher->dispatchCustomEvent("inner");
    });
    addFixed("inner", "inner", 1);

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"outer", "inner"}));
    // Both are in place now and run by priority, 1 before 5.
    EXPECT_EQ(dispatchCustom("inner"), (CallLog{"inner", "added-in-outer"}));
}

TEST_F(EventDispatcherReentrancyTest, WaitingListenerFollowsItsNodesPauseAndResume)
{
    Node* target = node();
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        addSceneGraph("later", "later", target);
        // The listener added just above is still waiting at this point, so the pause has to reach
        // waiting listeners as well as registered ones.
        target->pause();
    });
    dispatchCustom(kEvent);
    EXPECT_EQ(dispatchCustom("later"), CallLog{});
    target->resume();
    EXPECT_EQ(dispatchCustom("later"), (CallLog{"later"}));
}

TEST_F(EventDispatcherReentrancyTest, NodeDestroyedByItsOwnTouchListener)
{
    Node* doomed = node();
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this, doomed](Touch*, Event*) {
        log.push_back("began");
        doomed->removeFromParent(); // the scene held the only reference
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, doomed);
    auto* probe = EventListenerTouchAllAtOnce::create();
    probe->onTouchesBegan = [this](const std::vector<Touch*>&, Event*) { log.push_back("all"); };
    // Shows that the dispatch carries on after the node is gone: the touch was claimed but not
    // swallowed, so it still arrives here.
    dispatcher->addEventListenerWithFixedPriority(probe, 1);

    dispatchTouches(EventTouch::EventCode::BEGAN, {touch(0)});
    EXPECT_EQ(log, (CallLog{"began", "all"}));
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));
}

TEST_F(EventDispatcherReentrancyTest, RemoveAllDuringDispatchTakesWaitingListenersToo)
{
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        log.push_back("clearer");
        // Still waiting when everything is removed on the next line; if the removal missed it, the
        // "fresh" dispatch at the end would log it.
        addFixed("fresh", "fresh", 1);
        dispatcher->removeAllEventListeners();
    });
    addFixed(kEvent, "later", 2);

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"clearer"}));
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    EXPECT_EQ(dispatchCustom("fresh"), CallLog{});
}

TEST_F(EventDispatcherReentrancyTest, AfterHookAdditionsWaitForALaterDispatch)
{
    // Static so that the hook, a lambda without captures, can reach it and through it the fixture.
    static std::function<void()> hookAction;
    hookAction = [this] {
        // The hook takes itself out on its first run, so "hooked" is added once and not after
        // every dispatch.
        dispatcher->setAfterDispatchHook(Event::Type::CUSTOM, nullptr);
        addFixed(kEvent, "hooked", 1);
    };
    dispatcher->setAfterDispatchHook(Event::Type::CUSTOM, [](Event*) { hookAction(); });
    addFixed(kEvent, "first", 2);

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"first"}));
    // The hook ran after the first dispatch, yet its addition is still not heard here. The third
    // dispatch is the first to call it, ahead of "first" because 1 sorts before 2.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"first"}));
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"hooked", "first"}));
}

TEST_F(EventDispatcherReentrancyTest, ExceptionThroughDispatchLeavesDispatcherUsable)
{
    bool thrown = false;
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom*) {
        // Throws once only, so that the dispatch after the failure can run to its end.
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("listener failed");
        }
    });
    EXPECT_THROW(dispatcher->dispatchCustomEvent(kEvent), std::runtime_error);

    // Outside any dispatch again: a new listener is inserted at once.
    addFixed(kEvent, "after", 2);
    // Had the exception left the dispatcher counting itself as still dispatching, "after" would
    // only be waiting and this log would be empty.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"after"}));
}

} // namespace
} // namespace qf::test
