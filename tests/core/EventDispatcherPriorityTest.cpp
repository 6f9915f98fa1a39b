/*
 * Checks which listeners an event reaches and in what order, mostly with custom events whose
 * listeners append their names to one log. Negative fixed priorities come first, then scene-graph
 * listeners, then positive fixed ones; within the scene graph, the node drawn last is asked first.
 * Later tests cover hooks, refused registrations, removal, and which owner keeps a listener's
 * script object, with two parameterized suites running one body over a table of ways to remove.
 * dispatchCustom clears the log before it dispatches, whereas tests that dispatch directly must
 * clear it or start with it empty.
 */
#include "EventDispatcherFixture.h"

#include "core/base/ScriptEngineManager.h"
#include "core/events/EventListenerAcceleration.h"
#include "core/events/EventListenerKeyboard.h"
#include "core/events/EventListenerMouse.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

const std::string kEvent = "priority_test";

using EventDispatcherPriorityTest = EventDispatcherTest;

TEST_F(EventDispatcherPriorityTest, NegativeFixedThenSceneGraphThenPositiveFixed)
{
    // The listeners are added out of order on purpose, so the expected result can only come from
    // sorting and not from the order of registration.
    addFixed(kEvent, "+5", 5);
    addFixed(kEvent, "-3", -3);
    addSceneGraph(kEvent, "node", node());
    addFixed(kEvent, "+2", 2);
    addFixed(kEvent, "-7", -7);

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"-7", "-3", "node", "+2", "+5"}));
}

TEST_F(EventDispatcherPriorityTest, LaterSiblingIsAskedFirstUntilGlobalZOrderChanges)
{
    Node* first = node();
    Node* second = node();
    addSceneGraph(kEvent, "first", first);
    addSceneGraph(kEvent, "second", second);
    // Both nodes have local z order 0, so the one added later is drawn on top and is asked first.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"second", "first"}));

    // A global z order of 1 against the default 0 outranks the sibling order.
    first->setGlobalZOrder(1.0f);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"first", "second"}));
}

TEST_F(EventDispatcherPriorityTest, LocalZOrderChangeReordersSiblings)
{
    // Here the earlier sibling has the higher z order, 2 against 1, so it is drawn last and asked
    // first.
    Node* first = node(nullptr, 2);
    Node* second = node(nullptr, 1);
    addSceneGraph(kEvent, "first", first);
    addSceneGraph(kEvent, "second", second);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"first", "second"}));

    // Going from 2 to 0 puts first below second. No listener is added or removed, so the z order
    // change alone must make the dispatcher sort again.
    first->setLocalZOrder(0);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"second", "first"}));
}

TEST_F(EventDispatcherPriorityTest, DrawingOrderOfTreeDecides)
{
    // Drawn: below (z -1 child of parent), parent, above (z 1 child), sibling (drawn last).
    Node* parent = node();
    Node* below = node(parent, -1);
    Node* above = node(parent, 1);
    Node* sibling = node();
    addSceneGraph(kEvent, "parent", parent);
    addSceneGraph(kEvent, "below", below);
    addSceneGraph(kEvent, "above", above);
    addSceneGraph(kEvent, "sibling", sibling);

    // This is the drawing order read backwards.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"sibling", "above", "parent", "below"}));
}

TEST_F(EventDispatcherPriorityTest, NodesOutsideRunningSceneComeLast)
{
    auto* detached = new Node(dispatcher);
    // The node has no parent to enter it, so it is entered by hand; otherwise its listener would
    // stay paused and never show up in the log.
    detached->onEnter();
    addSceneGraph(kEvent, "detached", detached);
    addSceneGraph(kEvent, "inScene", node());

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"inScene", "detached"}));
    // No parent owns this node, so the test has to exit it and give back the reference from new
    // itself.
    detached->onExit();
    detached->release();
}

TEST_F(EventDispatcherPriorityTest, WithoutRunningSceneOrderWaitsForOne)
{
    // The dispatcher asks the fixture's lambda for the running scene, so clearing this member is
    // enough to take the scene away. The nodes below still enter through the scene's tree and are
    // not paused.
    runningScene = nullptr;
    Node* first = node();
    Node* second = node();
    addSceneGraph(kEvent, "first", first);
    addSceneGraph(kEvent, "second", second);
    // With no scene to walk there is no drawing order, and the listeners stay in the order they
    // were added.
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"first", "second"}));

    // The id stayed dirty, so the first dispatch with a scene sorts it.
    runningScene = scene;
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"second", "first"}));
}

TEST_F(EventDispatcherPriorityTest, SetPriorityReordersFixedListenersOnly)
{
    EventListenerCustom* movable = customListener(kEvent, "movable");
    dispatcher->addEventListenerWithFixedPriority(movable, 1);
    addFixed(kEvent, "two", 2);
    EventListenerCustom* graph = customListener(kEvent, "graph");
    dispatcher->addEventListenerWithSceneGraphPriority(graph, node());
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"graph", "movable", "two"}));

    // This moves the listener from 1 to -1, across the scene-graph listeners, so it now runs
    // before graph instead of after it.
    dispatcher->setPriority(movable, -1);
    // A scene-graph listener takes its place from its node, so this call has no effect and its
    // fixed priority stays 0.
    dispatcher->setPriority(graph, 5);
    EXPECT_EQ(movable->getFixedPriority(), -1);
    EXPECT_EQ(graph->getFixedPriority(), 0);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"movable", "graph", "two"}));
}

TEST_F(EventDispatcherPriorityTest, NodeOutsideRunningTreeIsPausedUntilResumed)
{
    // The node has neither a parent nor an onEnter call, so its listener is registered in a paused
    // state.
    auto* waiting = new Node(dispatcher);
    addSceneGraph(kEvent, "waiting", waiting);
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});

    // Adding a child to a running scene enters it, and that resumes its listeners.
    scene->addChild(waiting);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"waiting"}));

    // The node is still a child of the scene and its listener is still registered; leaving the
    // running state is enough to silence it.
    waiting->onExit();
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    waiting->release();
}

TEST_F(EventDispatcherPriorityTest, DisabledListenerIsSkipped)
{
    EventListenerCustom* listener = customListener(kEvent, "off");
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    // Disabling does not unregister the listener, so enabling it again needs no second
    // registration.
    listener->setEnabled(false);
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    listener->setEnabled(true);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"off"}));
}

TEST_F(EventDispatcherPriorityTest, StoppedEventReachesNoLaterListener)
{
    dispatcher->addCustomEventListener(kEvent, [this](EventCustom* event) {
        log.push_back("stopper");
        event->stopPropagation();
    });
    addFixed(kEvent, "later", 2);

    // The event is built here rather than by dispatchCustomEvent so that its stopped state can be
    // read after the dispatch.
    EventCustom event(kEvent);
    log.clear();
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(log, (CallLog{"stopper"}));
    EXPECT_TRUE(event.isStopped());
}

TEST_F(EventDispatcherPriorityTest, CurrentTargetIsListenersNode)
{
    Node* target = node();
    std::vector<Node*> targets;
    dispatcher->addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create(kEvent, [&](EventCustom* event) { targets.push_back(event->getCurrentTarget()); }),
        target);
    // A listener added this way belongs to no node, so its current target is null. It also runs
    // after the scene-graph listener, which fixes the order of the two entries.
    dispatcher->addCustomEventListener(kEvent,
                                       [&](EventCustom* event) { targets.push_back(event->getCurrentTarget()); });
    dispatcher->dispatchCustomEvent(kEvent);
    EXPECT_EQ(targets, (std::vector<Node*>{target, nullptr}));
}

TEST_F(EventDispatcherPriorityTest, CustomEventCarriesUserData)
{
    int payload = 0;
    void* received = nullptr;
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom* event) { received = event->getUserData(); });
    dispatcher->dispatchCustomEvent(kEvent, &payload);
    // The address itself must arrive, not a copy of the payload.
    EXPECT_EQ(received, &payload);
}

TEST_F(EventDispatcherPriorityTest, SecondRegistrationIsRefusedWithErrorLine)
{
    EventListenerCustom* graph = customListener(kEvent, "graph");
    EventListenerCustom* fixed = customListener(kEvent, "fixed");
    dispatcher->addEventListenerWithSceneGraphPriority(graph, node());
    dispatcher->addEventListenerWithFixedPriority(fixed, 1);
    // The counts are taken after the first registration, so they include the dispatcher's own
    // reference. A refused second registration must not add another one.
    const unsigned int graphReferences = graph->getReferenceCount();
    const unsigned int fixedReferences = fixed->getReferenceCount();

    testing::internal::CaptureStdout();
    dispatcher->addEventListenerWithSceneGraphPriority(graph, node());
    dispatcher->addEventListenerWithFixedPriority(fixed, 2);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output,
              "addEventListenerWithSceneGraphPriority ERROR: the listener has been registered\n"
              "addEventListenerWithFixedPriority ERROR: the listener has been registered\n");
    EXPECT_EQ(graph->getReferenceCount(), graphReferences);
    EXPECT_EQ(fixed->getReferenceCount(), fixedReferences);
    // The refused call asked for priority 2, and the listener must keep the 1 it was registered
    // with.
    EXPECT_EQ(fixed->getFixedPriority(), 1);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"graph", "fixed"}));
}

TEST_F(EventDispatcherPriorityTest, RefusedRegistrations)
{
    EventListenerCustom* zero = customListener(kEvent, "zero");
    testing::internal::CaptureStdout();
    // Zero is the value scene-graph listeners report as their fixed priority, so it is refused as
    // a fixed one.
    dispatcher->addEventListenerWithFixedPriority(zero, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(zero->isRegistered());

    // Not available: no callback. Refused without a word.
    testing::internal::CaptureStdout();
    // The caller still gets a listener object back, which is why registration has to be checked
    // separately from the pointer.
    EventListenerCustom* empty = dispatcher->addCustomEventListener(kEvent, nullptr);
    // A one-by-one touch listener without onTouchBegan counts as not available either.
    dispatcher->addEventListenerWithSceneGraphPriority(EventListenerTouchOneByOne::create(), node());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isRegistered());
    EXPECT_FALSE(dispatcher->hasEventListener(kEvent));
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));
}

TEST_F(EventDispatcherPriorityTest, DisabledDispatcherReachesNobodyAndRunsNoHook)
{
    // The hooks are lambdas without captures, so the counter must be static for them to reach it.
    // A static keeps its value if the test is repeated in the same process, hence the reset below.
    static int hookCalls;
    hookCalls = 0;
    dispatcher->setBeforeDispatchHook(Event::Type::CUSTOM, [](Event*) { ++hookCalls; });
    dispatcher->setAfterDispatchHook(Event::Type::CUSTOM, [](Event*) { ++hookCalls; });
    addFixed(kEvent, "listener", 1);

    dispatcher->setEnabled(false);
    EXPECT_EQ(dispatchCustom(kEvent), CallLog{});
    EXPECT_EQ(hookCalls, 0);

    dispatcher->setEnabled(true);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"listener"}));
    // One call from the before hook and one from the after hook; the dispatch made while disabled
    // added nothing.
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(EventDispatcherPriorityTest, HooksRunAroundEveryDispatchOfTheirType)
{
    static CallLog* hookLog;
    // The static pointer is aimed at this test's own log each time, because every test gets a new
    // fixture object.
    hookLog = &log;
    dispatcher->setBeforeDispatchHook(Event::Type::CUSTOM, [](Event*) { hookLog->push_back("before"); });
    dispatcher->setAfterDispatchHook(Event::Type::CUSTOM, [](Event*) { hookLog->push_back("after"); });
    // This hook must stay silent, since only custom events are dispatched here.
    dispatcher->setBeforeDispatchHook(Event::Type::TOUCH, [](Event*) { hookLog->push_back("touch"); });
    addFixed(kEvent, "listener", 1);

    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"before", "listener", "after"}));
    // No listener for the name: the hooks still run.
    EXPECT_EQ(dispatchCustom("nobody"), (CallLog{"before", "after"}));

    // Passing null takes the after hook away and leaves the before hook in place.
    dispatcher->setAfterDispatchHook(Event::Type::CUSTOM, nullptr);
    EXPECT_EQ(dispatchCustom(kEvent), (CallLog{"before", "listener"}));
}

TEST_F(EventDispatcherPriorityTest, EventsOfUnknownTypeOrClassReachNobody)
{
    static int hookCalls;
    hookCalls = 0;
    // Each type code from 0 to 6 gets a hook that adds 1. The out-of-range hooks add 100 instead,
    // so a single call of one of them would stand out in the total.
    for (int type = 0; type <= 6; ++type) {
        dispatcher->setBeforeDispatchHook(static_cast<Event::Type>(type), [](Event*) { ++hookCalls; });
    }
    // Out-of-table types cannot have hooks.
    dispatcher->setBeforeDispatchHook(static_cast<Event::Type>(7), [](Event*) { hookCalls += 100; });
    dispatcher->setBeforeDispatchHook(static_cast<Event::Type>(-1), [](Event*) { hookCalls += 100; });

    dispatcher->addCustomEventListener("", [this](EventCustom*) { log.push_back("custom"); });
    // These listeners would log something if a bare event were taken for one of their kind, so the
    // log must stay empty to the end.
    auto* mouse = EventListenerMouse::create();
    mouse->onMouseDown = [this](EventMouse*) { log.push_back("mouse"); };
    dispatcher->addEventListenerWithFixedPriority(mouse, 1);
    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyPressed = [this](EventKeyboard::KeyCode, Event*) { log.push_back("keyboard"); };
    keyboard->onKeyReleased = keyboard->onKeyPressed;
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerAcceleration::create([this](Acceleration*, Event*) { log.push_back("acceleration"); }), 1);
    dispatcher->addEventListenerWithSceneGraphPriority(EventListenerTouchOneByOne::create(), node());

    // Bare events of every type code, including codes no kind of event has.
    for (int type : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 1000}) {
        // This is a plain Event and not one of its subclasses, so its type code promises data that
        // the object does not have.
        Event event(static_cast<Event::Type>(type));
        dispatcher->dispatchEvent(&event);
    }
    EXPECT_EQ(log, CallLog{});
    // Ten events are sent, but only the codes 0 to 6 have hooks, which gives 7 calls; -1, 7 and
    // 1000 run none.
    EXPECT_EQ(hookCalls, 7);
}

TEST_F(EventDispatcherPriorityTest, TouchListenersUnderCustomNamesAreHarmless)
{
    // A custom listener filed under a touch id, and a custom event named like one.
    dispatcher->addCustomEventListener(EventListenerTouchOneByOne::LISTENER_ID,
                                       [this](EventCustom*) { log.push_back("custom"); });
    auto* touchListener = EventListenerTouchOneByOne::create();
    // Returning true claims the touch. The callback is also needed for the listener to be accepted
    // at all.
    touchListener->onTouchBegan = [this](Touch*, Event*) {
        log.push_back("touch");
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, node());

    dispatchTouches(EventTouch::EventCode::BEGAN, {touch(0)});
    // Both listeners are filed under the same id, yet the touch event passes over the custom
    // listener, and the custom event below passes over the touch listener.
    EXPECT_EQ(log, (CallLog{"touch"}));
    EXPECT_EQ(dispatchCustom(EventListenerTouchOneByOne::LISTENER_ID), (CallLog{"custom"}));
}

// One way to remove listeners. The function is a plain pointer, so the lambdas in the table cannot
// capture anything and are handed the dispatcher and the parent node instead.
struct RemovalCase {
    const char* name;
    void (*remove)(EventDispatcher* dispatcher, Node* target);
    // What still logs afterwards: the calls for kEvent followed by those for the event named
    // other.
    CallLog remaining;
};

// Joins the dispatcher fixture with a table of cases, so every case starts with a new dispatcher,
// scene and log.
class EventDispatcherRemovalTest : public EventDispatcherTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(EventDispatcherRemovalTest, RemovesTheChosenListeners)
{
    Node* parent = node();
    Node* child = node(parent);
    addSceneGraph(kEvent, "parent", parent);
    addSceneGraph(kEvent, "child", child);
    addFixed(kEvent, "fixed", 1);
    addFixed("other", "other", 1);

    // The target is the parent, so a removal that does not recurse must leave the child's listener
    // alone.
    GetParam().remove(dispatcher, parent);

    // Each dispatchCustom call clears the log, so the first result is kept as a copy and the
    // second is appended to it.
    CallLog calls = dispatchCustom(kEvent);
    const CallLog other = dispatchCustom("other");
    calls.insert(calls.end(), other.begin(), other.end());
    EXPECT_EQ(calls, GetParam().remaining);
}

// Without recursion only the parent's listener goes, leaving child, fixed and other. Cleaning up
// the node gives the same result as the recursive removal. Removal by id spares the event named
// other, and removing a type that nobody registered leaves all four, with the child ahead of its
// parent because it is drawn later.
INSTANTIATE_TEST_SUITE_P(
    Removal, EventDispatcherRemovalTest,
    testing::Values(
        RemovalCase{"TargetOnly", [](EventDispatcher* d, Node* n) { d->removeEventListenersForTarget(n, false); },
                    {"child", "fixed", "other"}},
        RemovalCase{"TargetRecursive", [](EventDispatcher* d, Node* n) { d->removeEventListenersForTarget(n, true); },
                    {"fixed", "other"}},
        RemovalCase{"NodeCleanup", [](EventDispatcher*, Node* n) { n->cleanup(); }, {"fixed", "other"}},
        RemovalCase{"ById", [](EventDispatcher* d, Node*) { d->removeCustomEventListeners(kEvent); }, {"other"}},
        RemovalCase{"All", [](EventDispatcher* d, Node*) { d->removeAllEventListeners(); }, {}},
        RemovalCase{"TypeOfOtherKind",
                    [](EventDispatcher* d, Node*) { d->removeEventListenersForType(EventListener::Type::MOUSE); },
                    {"child", "parent", "fixed", "other"}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

TEST_F(EventDispatcherPriorityTest, RemovalReleasesTheDispatchersReference)
{
    EventListenerCustom* listener = customListener(kEvent, "listener");
    listener->retain();
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    // The three references are the one from create, which the autorelease pool holds, the retain
    // above and the dispatcher's own.
    EXPECT_EQ(listener->getReferenceCount(), 3u);
    dispatcher->removeEventListener(listener);
    EXPECT_EQ(listener->getReferenceCount(), 2u);
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_FALSE(dispatcher->hasEventListener(kEvent));
    // Gives back the test's own retain; the remaining reference goes when the fixture clears the
    // pool.
    listener->release();
}

// Logs every link and unlink of a listener, naming the owner: "dispatcher", "node" (the watched
// node) or "other".
class LinkRecordingEngine : public ScriptEngineProtocol {
public:
    // The two objects are only compared by address with the owners reported later. The log is
    // borrowed and must outlive the engine's use.
    LinkRecordingEngine(Ref* dispatcher, Ref* node, CallLog* log)
        : _dispatcher(dispatcher)
        , _node(node)
        , _log(log)
    {
    }

    int32_t scriptKind() const override { return 0; }
    void linkScriptObject(Ref* owner, Ref* target, TieReason) override { record("link ", owner, target); }
    void keepScriptObject(Ref* owner, Ref* target, TieReason) override { record("keep ", owner, target); }
    void unlinkScriptObject(Ref* owner, Ref* target, TieReason) override { record("unlink ", owner, target); }
    // This and the stubs below only complete the interface; the tests need nothing from them.
    void unlinkChildrenRecursive(Node*) override {}
    void dropHandler(int32_t) override {}
    int32_t deliverScriptEvent(ScriptHookEvent*) override { return 0; }
    void setCallFromScript(bool) override {}
    bool isCallFromScript() const override { return false; }

private:
    void record(const std::string& what, Ref* owner, Ref* target)
    {
        // Nodes and other objects are tied to script objects through the same calls, so anything
        // that is not an event listener is left out of the log.
        if (dynamic_cast<EventListener*>(target)) {
            _log->push_back(what + (owner == _dispatcher ? "dispatcher" : owner == _node ? "node" : "other"));
        }
    }

    Ref* _dispatcher;
    Ref* _node;
    CallLog* _log;
};

// A listener's script object is kept while it is registered by its node's (scene-graph priority) or
// the dispatcher's (fixed priority), and let go of once, when it stops being registered, whichever
// way it goes: a node's never by the dispatcher, which the director's rooted script object keeps.
struct KeeperCase {
    const char* name;
    // Chooses the registration: with the target node when true, at fixed priority 1 when false.
    bool underNode;
    void (*remove)(EventDispatcher* dispatcher, EventListener* listener, Node* node);
    // The expected keep and unlink entries in order, each naming the owner.
    CallLog ties;
};

// Runs every removal way against a new dispatcher while a recording engine is installed.
class ListenerKeeperTest : public EventDispatcherTest, public testing::WithParamInterface<KeeperCase> {};

TEST_P(ListenerKeeperTest, KeepsTheScriptObjectThroughItsNodeOrTheDispatcherWhileRegistered)
{
    Node* target = node();
    CallLog ties;
    ScriptEngineManager::getInstance()->setScriptEngine(new LinkRecordingEngine(dispatcher, target, &ties));
    // Takes the engine out however the test body ends. It is declared after ties, so it is
    // destroyed first, and the engine is uninstalled before the log it writes to goes away. That
    // also happens before the fixture tears down its scene.
    struct Uninstall {
        ~Uninstall() { ScriptEngineManager::getInstance()->setScriptEngine(nullptr); }
    } uninstall;

    EventListenerCustom* listener = customListener(kEvent, "listener");
    if (GetParam().underNode) {
        dispatcher->addEventListenerWithSceneGraphPriority(listener, target);
    } else {
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }
    // Only the removal differs between cases; the single keep entry for the listener comes from
    // the registration above.
    GetParam().remove(dispatcher, listener, target);
    EXPECT_EQ(ties, GetParam().ties);
}

// The owner in the unlink entry must match the one in the keep entry, whether the listener is
// removed directly, by its event name, through its node or together with its node.
INSTANTIATE_TEST_SUITE_P(
    Ways, ListenerKeeperTest,
    testing::Values(
        KeeperCase{"FixedRemoved", false, [](EventDispatcher* d, EventListener* l, Node*) { d->removeEventListener(l); },
                   {"keep dispatcher", "unlink dispatcher"}},
        KeeperCase{"FixedRemovedByItsId", false,
                   [](EventDispatcher* d, EventListener*, Node*) { d->removeCustomEventListeners(kEvent); },
                   {"keep dispatcher", "unlink dispatcher"}},
        KeeperCase{"UnderNodeRemoved", true, [](EventDispatcher* d, EventListener* l, Node*) { d->removeEventListener(l); },
                   {"keep node", "unlink node"}},
        KeeperCase{"UnderNodeRemovedForItsNode", true,
                   [](EventDispatcher* d, EventListener*, Node* n) { d->removeEventListenersForTarget(n); },
                   {"keep node", "unlink node"}},
        KeeperCase{"UnderNodeRemovedWithTheNode", true, [](EventDispatcher*, EventListener*, Node* n) { n->removeFromParent(); },
                   {"keep node", "unlink node"}},
        // Taken out during the dispatch, given back when it ends: let go of once, at once.
        KeeperCase{"UnderNodeRemovedWhileDispatching", true,
                   [](EventDispatcher* d, EventListener* l, Node*) {
                       // The callback removes the other listener while a dispatch is still
                       // running, under a different event name than the one being dispatched.
                       auto* remover = EventListenerCustom::create("remover", [d, l](EventCustom*) { d->removeEventListener(l); });
                       d->addEventListenerWithFixedPriority(remover, 1);
                       d->dispatchCustomEvent("remover");
                       // The remover has fixed priority, so it adds its own pair of dispatcher
                       // entries. Its unlink comes last because it is only removed here, after the
                       // node has already let go of the first listener.
                       d->removeEventListener(remover);
                   },
                   {"keep node", "keep dispatcher", "unlink node", "unlink dispatcher"}}),
    [](const testing::TestParamInfo<KeeperCase>& info) { return std::string(info.param.name); });

TEST_F(EventDispatcherPriorityTest, RemoveByTypeTakesThatKind)
{
    auto* mouse = EventListenerMouse::create();
    dispatcher->addEventListenerWithFixedPriority(mouse, 1);
    addFixed(kEvent, "custom", 1);
    dispatcher->removeEventListenersForType(EventListener::Type::MOUSE);
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerMouse::LISTENER_ID));
    // The custom listener has the same fixed priority as the mouse listener, so only its kind can
    // have spared it.
    EXPECT_TRUE(dispatcher->hasEventListener(kEvent));
    // The custom kind is not removed by type.
    dispatcher->removeEventListenersForType(EventListener::Type::CUSTOM);
    EXPECT_TRUE(dispatcher->hasEventListener(kEvent));
}

TEST_F(EventDispatcherPriorityTest, RemoveAllKeepsInternalListeners)
{
    // Listeners for these three event names survive removeAllEventListeners; any other custom
    // name, such as kEvent, is dropped.
    const char* internalIDs[] = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
    for (const char* id : internalIDs) {
        addFixed(id, id, 1);
    }
    addFixed(kEvent, "custom", 1);

    dispatcher->removeAllEventListeners();
    EXPECT_FALSE(dispatcher->hasEventListener(kEvent));
    for (const char* id : internalIDs) {
        // Dispatching proves more than asking whether a listener exists: each one must still be
        // called, and called exactly once.
        EXPECT_EQ(dispatchCustom(id), (CallLog{id})) << id;
    }
}

} // namespace
} // namespace qf::test
