/*
 * Tests drawing order, enter and exit calls, adding and removal, listener lifetime and script
 * hooks on small node trees, against a bare dispatcher with no running scene. The fixture owns the
 * dispatcher and a root node; tests hang children under the root, drive the life cycle by calling
 * onEnter() and onExit() themselves, and then look at the results. Two shared records carry those
 * results: drawing nodes append their names to the log during a visit, and "ping" listeners append
 * their node to a vector during a dispatch. Both are emptied before each measurement, so a check
 * sees one visit or one dispatch.
 */
#include "core/base/AutoreleasePool.h"
#include "core/base/ScriptEngineManager.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace qf {
namespace {

using CallLog = std::vector<std::string>;

// A node that logs "<name>" whenever it draws.
class DrawingNode : public Node {
public:
    // Stores the log pointer without touching what it points to. The fixture relies on this,
    // because it passes the address of a log that is constructed after the root node.
    DrawingNode(EventDispatcher* dispatcher, const std::string& name, CallLog* log)
        : Node(dispatcher)
        , _log(log)
    {
        setName(name);
    }

    void draw(Renderer*, const Mat4&, uint32_t) override { _log->push_back(getName()); }

private:
    // Borrowed: the vector must still exist whenever the node is drawn.
    CallLog* _log;
};

class NodeLifecycleTest : public ::testing::Test {
protected:
    NodeLifecycleTest()
        : dispatcher(new EventDispatcher())
        , root(new DrawingNode(dispatcher, "root", &log))
    {
        dispatcher->setEnabled(true);
        // No scene runs here: scene-graph listeners keep their order of registration.
        dispatcher->setRunningSceneSource([]() -> Scene* { return nullptr; });
    }

    // The order matters. Releasing the root lets its tree take its listeners off the dispatcher,
    // clearing the pool drops autoreleased objects such as the listeners made by create(), and
    // only then does the fixture give up the dispatcher they used.
    ~NodeLifecycleTest() override
    {
        root->release();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        dispatcher->release();
    }

    // Returns a borrowed pointer. The new node's own reference is released once the parent holds
    // one, so the node lives as long as its parent keeps it; a test that removes the child and
    // still reads it must retain it first.
    DrawingNode* child(Node* parent, const std::string& name, int localZOrder)
    {
        auto* made = new DrawingNode(dispatcher, name, &log);
        parent->addChild(made, localZOrder);
        made->release();
        return made;
    }

    CallLog visitOrder()
    {
        log.clear();
        // A null renderer is enough, since draw() here ignores its arguments.
        root->visit(nullptr, Mat4::IDENTITY, 0);
        return log;
    }

    // Registers a listener for "ping" on the node and reports whether a dispatch reaches it.
    void listenOn(Node* node)
    {
        // The callback records which node was reached, so listeners on several nodes can be told
        // apart. The captured pointer is only stored and compared, not dereferenced.
        dispatcher->addEventListenerWithSceneGraphPriority(
            EventListenerCustom::create("ping", [this, node](EventCustom*) { pinged.push_back(node); }), node);
    }

    // Reads the result straight after the dispatch, so it depends on listeners being called before
    // dispatchCustomEvent() returns.
    bool reaches(Node* node)
    {
        pinged.clear();
        dispatcher->dispatchCustomEvent("ping");
        return std::find(pinged.begin(), pinged.end(), node) != pinged.end();
    }

    // Must stay declared before root: members are initialised in declaration order, and root's
    // constructor is given this pointer.
    EventDispatcher* dispatcher;
    DrawingNode* root;
    CallLog log;
    std::vector<Node*> pinged;
};

TEST_F(NodeLifecycleTest, VisitDrawsNegativeChildrenThenNodeThenTheRest)
{
    // Added from the highest z-order to the lowest, so drawing in order of insertion would fail
    // the check.
    child(root, "z2", 2);
    child(root, "z0", 0);
    child(root, "z-1", -1);
    EXPECT_EQ(visitOrder(), (CallLog{"z-1", "root", "z0", "z2"}));
}

TEST_F(NodeLifecycleTest, EqualZOrdersKeepChildOrder)
{
    // The two nodes at 1 are separated by one at 0. Sorting has to move "zero" ahead of both
    // without swapping the pair.
    child(root, "first1", 1);
    child(root, "zero", 0);
    child(root, "second1", 1);
    EXPECT_EQ(visitOrder(), (CallLog{"root", "zero", "first1", "second1"}));
}

TEST_F(NodeLifecycleTest, RaisingZOrderToAnEqualValueKeepsChildOrder)
{
    Node* a = child(root, "a", 0);
    child(root, "b", 5);
    // "a" reaches 5 later than "b" did, yet still draws first: a tie is settled by the order of
    // adding, not by when the z-order was set.
    a->setLocalZOrder(5);
    EXPECT_EQ(visitOrder(), (CallLog{"root", "a", "b"}));
}

TEST_F(NodeLifecycleTest, InvisibleNodeHidesItsSubtree)
{
    Node* hidden = child(root, "hidden", 0);
    child(hidden, "inside", 0);
    hidden->setVisible(false);
    EXPECT_EQ(visitOrder(), (CallLog{"root"}));
}

TEST_F(NodeLifecycleTest, EnteringResumesAndLeavingPausesListeners)
{
    Node* leaf = child(root, "leaf", 0);
    // Registered before the node has entered, so the listener starts out paused.
    listenOn(leaf);
    EXPECT_FALSE(leaf->isRunning());
    EXPECT_FALSE(reaches(leaf));

    // Only the root is called; the checks on the leaf show that entering is passed down the tree.
    root->onEnter();
    EXPECT_TRUE(root->isRunning());
    EXPECT_TRUE(leaf->isRunning());
    EXPECT_TRUE(reaches(leaf));

    root->onExit();
    EXPECT_FALSE(leaf->isRunning());
    EXPECT_FALSE(reaches(leaf));
}

TEST_F(NodeLifecycleTest, ChildAddedToRunningParentIsEnteredAtOnce)
{
    root->onEnter();
    root->onEnterTransitionDidFinish();
    // The root is already running, so addChild() itself has to enter the child. A listener
    // registered after that is active from the start.
    Node* late = child(root, "late", 0);
    EXPECT_TRUE(late->isRunning());
    listenOn(late);
    EXPECT_TRUE(reaches(late));
    root->onExit();
}

TEST_F(NodeLifecycleTest, RemovalExitsAndCleansUpTheChild)
{
    root->onEnter();
    Node* kept = child(root, "kept", 0);
    // The parent holds the only other reference, so without this the node would be gone before the
    // checks after removeChild().
    kept->retain();
    listenOn(kept);
    // Passing true asks for cleanup as well, which takes the listener off the dispatcher instead
    // of merely pausing it.
    root->removeChild(kept, true);
    EXPECT_FALSE(kept->isRunning());
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_FALSE(dispatcher->hasEventListener("ping"));
    kept->release();
    root->onExit();
}

TEST_F(NodeLifecycleTest, RemovalWithoutCleanupKeepsListenersPaused)
{
    root->onEnter();
    Node* moved = child(root, "moved", 0);
    moved->retain();
    listenOn(moved);
    root->removeChild(moved, false);
    EXPECT_TRUE(dispatcher->hasEventListener("ping"));
    EXPECT_FALSE(reaches(moved));

    // Adding to the running root enters the node again, which resumes the listener that survived
    // the removal.
    root->addChild(moved);
    EXPECT_TRUE(reaches(moved));
    moved->release();
    root->onExit();
}

TEST_F(NodeLifecycleTest, DestroyedNodeTakesItsListenersAlong)
{
    auto* loner = new Node(dispatcher);
    listenOn(loner);
    // Drops the last reference. The test holds only if registering a listener does not retain the
    // node.
    loner->release();
    EXPECT_FALSE(dispatcher->hasEventListener("ping"));
}

TEST_F(NodeLifecycleTest, NodeIsAddedOnceAndNeverUnderItself)
{
    Node* parent = child(root, "parent", 0);
    Node* grandchild = child(parent, "grandchild", 0);

    // Each of the three refused calls reports on stdout: a duplicate child, a cycle through a
    // grandchild, and a node added to itself. Reading the text back ends the capture before the
    // checks run.
    testing::internal::CaptureStdout();
    root->addChild(parent);
    grandchild->addChild(root);
    root->addChild(root);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output,
              "child already added. It can't be added again\n"
              "a node can't be added to itself or to one of its descendants\n"
              "a node can't be added to itself or to one of its descendants\n");
    EXPECT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(grandchild->getChildrenCount(), 0u);
}

TEST_F(NodeLifecycleTest, ChildrenAreFoundByTagAndName)
{
    Node* first = child(root, "twin", 0);
    child(root, "twin", 0);
    auto* tagged = new Node(dispatcher);
    tagged->setName("old");
    // The three-argument form sets z-order 3 and tag 7 and must leave the name "old" alone.
    root->addChild(tagged, 3, 7);
    tagged->release();

    EXPECT_EQ(root->getChildByName("twin"), first);
    EXPECT_EQ(root->getChildByName(""), nullptr);
    EXPECT_EQ(root->getChildByTag(7), tagged);
    EXPECT_EQ(tagged->getName(), "old");
    EXPECT_EQ(tagged->getLocalZOrder(), 3);

    root->removeChildByTag(7);
    // Removes one of the two twins. Of three children, one went by tag and one by name, which
    // leaves 1.
    root->removeChildByName("twin");
    EXPECT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(root->getChildByTag(7), nullptr);
}

// A JavaScript engine whose script handles every node event it is offered, logging its code.
class ConsumingScriptEngine : public ScriptEngineProtocol {
public:
    explicit ConsumingScriptEngine(CallLog* log)
        : _log(log)
    {
    }

    int32_t scriptKind() const override { return 2; }
    void linkScriptObject(Ref*, Ref*, TieReason) override {}
    void unlinkScriptObject(Ref*, Ref*, TieReason) override {}
    void unlinkChildrenRecursive(Node*) override {}
    void dropHandler(int32_t) override {}
    // Returning 1 reports the event as handled, so the node skips its native work. The cast
    // assumes that the event carries NodeHookData, which holds for the node events sent in this
    // test.
    int32_t deliverScriptEvent(ScriptHookEvent* event) override
    {
        const auto* data = static_cast<NodeHookData*>(event->data);
        _log->push_back("script " + std::to_string(static_cast<int32_t>(*data->code)));
        return 1;
    }
    void setCallFromScript(bool flag) override { _callFromScript = flag; }
    bool isCallFromScript() const override { return _callFromScript; }

private:
    CallLog* _log;
    bool _callFromScript = false;
};

TEST_F(NodeLifecycleTest, ScriptHandlesLifeCycleOfScriptNodes)
{
    auto* engine = new ConsumingScriptEngine(&log);
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    // Uninstalls the engine on every way out of the test body, so that later tests in the same
    // process do not meet it.
    struct Uninstall {
        ~Uninstall() { ScriptEngineManager::getInstance()->setScriptEngine(nullptr); }
    } uninstall;

    auto* scripted = new Node(dispatcher);
    listenOn(scripted);
    log.clear();
    scripted->onEnter();
    scripted->onEnterTransitionDidFinish();
    scripted->onExitTransitionDidStart();
    scripted->onExit();
    scripted->cleanup();
    // The codes do not follow the order of the calls: onEnter is 0, onExit 1, the two transition
    // calls 2 and 3, and cleanup 4.
    EXPECT_EQ(log, (CallLog{"script 0", "script 2", "script 3", "script 1", "script 4"}));
    // The script kept the native work from running: never entered, listener still paused.
    EXPECT_FALSE(scripted->isRunning());
    EXPECT_FALSE(reaches(scripted));

    // A call that comes from the script does the native work.
    engine->setCallFromScript(true);
    scripted->onEnter();
    EXPECT_TRUE(scripted->isRunning());
    EXPECT_FALSE(engine->isCallFromScript());
    EXPECT_TRUE(reaches(scripted));
    // The flag lasts for one call. onEnter() used it up, so without setting it again the script
    // would handle onExit() and the node would stay running.
    engine->setCallFromScript(true);
    scripted->onExit();
    scripted->release();
}

TEST_F(NodeLifecycleTest, SceneIsFoundAtTheRoot)
{
    auto* scene = new Scene(dispatcher);
    auto* middle = new Node(dispatcher);
    auto* leaf = new Node(dispatcher);
    scene->addChild(middle);
    middle->addChild(leaf);

    EXPECT_EQ(leaf->getScene(), scene);
    // A scene does not count as its own scene, and a tree with a plain node at the top has none.
    EXPECT_EQ(scene->getScene(), nullptr);
    EXPECT_EQ(root->getScene(), nullptr);
    EXPECT_EQ(scene->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());

    // The test and the parent each hold a reference to the two inner nodes, so these releases
    // leave the tree whole until the scene itself goes.
    leaf->release();
    middle->release();
    scene->release();
}

TEST_F(NodeLifecycleTest, SceneDescriptions)
{
    root->setTag(7);
    // The qualified call selects Node's own version without virtual dispatch.
    EXPECT_EQ(root->Node::getDescription(), "<Node | Tag = 7");
    auto* scene = new Scene(dispatcher);
    scene->setTag(3);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = 3>");
    scene->release();
}

} // namespace
} // namespace qf
