/*
 * Checks the tree of nodes: the order of children, the forms of adding and removing them, the
 * search by name pattern, and the life-cycle calls that run through a subtree. Order is tested by
 * reading the child list after sortAllChildren, because z-order changes take effect in the list
 * only there. The search tests share one small tree and record each match as parent and name,
 * which tells equal names apart. The life-cycle tests call onEnter, onExit and cleanup by hand on
 * nodes that log them.
 */
#include "SceneFixture.h"

#include "core/base/Scheduler.h"

namespace qf::test {
namespace {

// A node that logs "<call>:<name>" for every life-cycle call it receives.
class LifeCycleNode : public Node {
public:
    // The node keeps the pointer, so the log must outlive it.
    LifeCycleNode(const std::string& name, CallLog* log) : _log(log) { setName(name); }

    void onEnter() override
    {
        // Logged before the base call, because Node passes the call on to the children. Logged
        // afterwards, the children would come before their parent.
        record("enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        record("entered");
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        record("exiting");
        Node::onExitTransitionDidStart();
    }
    void onExit() override
    {
        record("exit");
        Node::onExit();
    }
    void cleanup() override
    {
        record("cleanup");
        Node::cleanup();
    }

private:
    void record(const char* call) { _log->push_back(std::string(call) + ":" + getName()); }

    CallLog* _log;
};

// The new node belongs to the parent; the pointer returned stays usable while the parent keeps it,
// and can itself serve as the parent of a further call.
Node* named(Node* parent, const std::string& name, int localZOrder = 0)
{
    Node* child = Node::create();
    child->setName(name);
    parent->addChild(child, localZOrder);
    return child;
}

// Gives the list as it stands now, which need not be in z order until the parent has been sorted.
std::vector<std::string> names(const Node* parent)
{
    std::vector<std::string> result;
    for (const Node* child : parent->getChildren()) {
        result.push_back(child->getName());
    }
    return result;
}

TEST_F(SceneTest, InsertedChildTakesTheZOrderAndPlaceOfItsSibling)
{
    Node* parent = Node::create();
    named(parent, "a", 1);
    Node* r = named(parent, "r", 5);
    named(parent, "b", 9);
    Node* c = Node::create();
    c->setName("c");
    // The new child takes z order 5 from r and stands directly before it, which sorting must keep.
    parent->insertChildBefore(c, r);

    EXPECT_EQ(c->getLocalZOrder(), 5);
    EXPECT_EQ(c->getParent(), parent);
    parent->sortAllChildren();
    EXPECT_EQ(names(parent), (std::vector<std::string>{"a", "c", "r", "b"}));
    // The inserted child and everything after it are stamped anew, in order.
    EXPECT_LT(c->getOrderOfArrival(), r->getOrderOfArrival());
    EXPECT_LT(r->getOrderOfArrival(), parent->getChildByName("b")->getOrderOfArrival());

    testing::internal::CaptureStdout();
    parent->insertChildBefore(c, r);
    // Neither node is a child of the parent. The new one passes the first check, and the unknown
    // sibling then stops the call.
    parent->insertChildBefore(Node::create(), Node::create());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "child already added. It can't be added again\nThe relativeChild is not a child of this node\n");
    EXPECT_EQ(parent->getChildrenCount(), 4u);
}

TEST_F(SceneTest, ReorderingToTheSameZOrderKeepsTheVisitingOrder)
{
    Node* parent = Node::create();
    Node* first = named(parent, "first", 2);
    named(parent, "second", 2);
    parent->sortAllChildren();
    const uint32_t stamp = first->getOrderOfArrival();
    parent->reorderChild(first, 2);
    EXPECT_GT(first->getOrderOfArrival(), stamp);
    // The first child now has the newer stamp, yet it stays in front: children of equal z order
    // keep their places in the list.
    parent->sortAllChildren();
    EXPECT_EQ(names(parent), (std::vector<std::string>{"first", "second"}));

    // A negative child added last still comes first once sorted.
    named(parent, "under", -1);
    parent->sortAllChildren();
    EXPECT_EQ(names(parent), (std::vector<std::string>{"under", "first", "second"}));
}

TEST_F(SceneTest, AddFormsKeepOrSetTheTagAndName)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    child->setTag(7);
    child->setName("old");
    parent->addChild(child);
    EXPECT_EQ(child->getTag(), 7);
    EXPECT_EQ(child->getName(), "old");
    // Removed without cleanup so that the same node can be added again through the next form.
    parent->removeChild(child, false);

    // A string as third argument replaces the name and leaves the tag alone; an integer, as used
    // below, sets the tag.
    parent->addChild(child, 0, "x");
    EXPECT_EQ(child->getName(), "x");
    EXPECT_EQ(child->getTag(), 7);
    EXPECT_EQ(parent->getChildByName("x"), child);
    parent->removeChild(child, false);

    parent->addChild(child, 3, 11);
    EXPECT_EQ(child->getTag(), 11);
    EXPECT_EQ(child->getLocalZOrder(), 3);
    EXPECT_EQ(parent->getChildByTag(11), child);
}

// root ─ ui ─ button1, button2, label
//      ├ enemy ─ enemy
//      └ hero ─ enemy, ui
class ChildSearchTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        root = Node::create();
        Node* ui = named(root, "ui");
        named(ui, "button1");
        named(ui, "button2");
        named(ui, "label");
        // The inner call returns the first enemy, which becomes the parent of the second.
        named(named(root, "enemy"), "enemy");
        Node* hero = named(root, "hero");
        named(hero, "enemy");
        named(hero, "ui");
    }

    // "<parent>/<name>" of every node offered to the callback; the callback stops after stopAfter.
    std::vector<std::string> search(const std::string& pattern, size_t stopAfter = 100)
    {
        std::vector<std::string> found;
        // Returning true ends the search. The default limit of 100 is far above the size of the
        // tree, so searches without a limit run to the end.
        root->enumerateChildren(pattern, [&found, stopAfter](Node* node) {
            found.push_back(node->getParent()->getName() + "/" + node->getName());
            return found.size() >= stopAfter;
        });
        return found;
    }

    Node* root = nullptr;
};

TEST_F(ChildSearchTest, PatternsReachTheNamedLevels)
{
    // The fixture leaves the root unnamed, and the expected results need its name in front of its
    // children.
    root->setName("root");
    // A plain pattern looks at the root's children only, "//" looks at any depth, and "/"
    // separates levels. A part must match the whole name, so "ui/button" finds nothing although
    // button1 begins that way. "ui/.." offers the ui one level down, under hero, not the root's
    // own.
    const struct {
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {"enemy", {"root/enemy"}},
        {"//enemy", {"root/enemy", "enemy/enemy", "hero/enemy"}},
        {"ui/button.*", {"ui/button1", "ui/button2"}},
        {"ui/button", {}},
        {"[a-z]+/enemy", {"enemy/enemy", "hero/enemy"}},
        {"ui/..", {"hero/ui"}},
        {"//button[0-9]", {"ui/button1", "ui/button2"}},
        {"nobody", {}},
    };
    for (const auto& searched : cases) {
        EXPECT_EQ(search(searched.pattern), searched.found) << searched.pattern;
    }
}

TEST_F(ChildSearchTest, TrueFromTheCallbackStopsTheWholeWalk)
{
    root->setName("root");
    // The tree holds a third match, hero/enemy, which is no longer offered. The next line checks
    // the same for a stop below the first level.
    EXPECT_EQ(search("//enemy", 2), (std::vector<std::string>{"root/enemy", "enemy/enemy"}));
    EXPECT_EQ(search("ui/.*", 1), (std::vector<std::string>{"ui/button1"}));
}

TEST_F(ChildSearchTest, AnInvalidPatternIsLoggedAndMatchesNothing)
{
    // Back-references and look-around need backtracking: the matcher does not offer them.
    for (const char* pattern : {"ui/button[", "//(enemy", "*", "//..", "(e)nem\\1", "(?=e)enemy", "ui/(?!l).*"}) {
        testing::internal::CaptureStdout();
        // Declared outside the macro so that the result can be checked after the statement inside
        // it.
        std::vector<std::string> found;
        EXPECT_NO_THROW(found = search(pattern)) << pattern;
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(found.empty()) << pattern;
        // The pattern "//.." must also match nothing without throwing, but the message about
        // regular expressions is not required of it.
        if (std::string(pattern) != "//..") {
            EXPECT_NE(output.find("not a valid regular expression"), std::string::npos) << pattern;
        }
    }
    testing::internal::CaptureStdout();
    root->enumerateChildren("ui", nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no callback"), std::string::npos);
}

TEST_F(ChildSearchTest, LongNamesAreMatchedWithoutExhaustingTheStack)
{
    // Names of this length took a backtracking matcher one stack frame per character and more.
    const std::string longName = std::string(300000, 'a') + "b";
    // One long name ends in "b" and sits under ui; the other ends in "ba" and is a child of the
    // root.
    named(root->getChildByName("ui"), longName);
    named(root, longName + "a");
    // The counts follow from where the names sit: "(a|b)*" sees only the root's children and finds
    // the one ending in "ba", while "//(a|b)*b" finds the one under ui. "//a*c" and "(a+)+$" fail
    // only near the end of a name, which is costly for a matcher that backtracks.
    const struct {
        const char* pattern;
        size_t found;
    } cases[] = {
        {"(a|b)*", 1},
        {"//(a|b)*b", 1},
        {"ui/(a|ab)+", 1},
        {"//a*c", 0},
        {"(a+)+$", 0},
        {"//.*/.*b", 1},
    };
    for (const auto& searched : cases) {
        EXPECT_EQ(search(searched.pattern).size(), searched.found) << searched.pattern;
    }
}

TEST_F(SceneTest, LifeCycleCallsReachTheSubtreeInOrder)
{
    CallLog log;
    auto* parent = new LifeCycleNode("parent", &log);
    auto* child = new LifeCycleNode("child", &log);
    parent->addChild(child);
    // The parent holds the child from here on, so releasing the parent at the end frees both.
    child->release();

    parent->onEnter();
    parent->onEnterTransitionDidFinish();
    parent->onExitTransitionDidStart();
    parent->onExit();
    parent->cleanup();
    EXPECT_EQ(log, (CallLog{"enter:parent", "enter:child", "entered:parent", "entered:child", "exiting:parent",
                            "exiting:child", "exit:parent", "exit:child", "cleanup:parent", "cleanup:child"}));
    parent->release();
}

TEST_F(SceneTest, RemovingEveryChildWithoutCleanupOnlyExitsThem)
{
    CallLog log;
    auto* parent = new LifeCycleNode("parent", &log);
    auto* first = new LifeCycleNode("first", &log);
    auto* second = new LifeCycleNode("second", &log);
    parent->addChild(first);
    parent->addChild(second);
    parent->onEnter();
    // Scheduled after the parent has entered, so the update is running and the exit below is what
    // pauses it.
    first->scheduleUpdate();

    // Drops the entries from onEnter, so that only the removal is compared.
    log.clear();
    parent->removeAllChildrenWithCleanup(false);
    // One child goes through both exit calls before the next begins, and no cleanup appears. The
    // test still has its own references, so both children can be used afterwards.
    EXPECT_EQ(log, (CallLog{"exiting:first", "exit:first", "exiting:second", "exit:second"}));
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(first->getParent(), nullptr);
    // Not cleaned up: its update is still registered, paused.
    EXPECT_TRUE(director->getScheduler()->isTargetPaused(first));

    first->cleanup();
    // Cleanup takes the node out of the scheduler, and a target it does not know counts as not
    // paused.
    EXPECT_FALSE(director->getScheduler()->isTargetPaused(first));
    first->release();
    second->release();
    parent->release();
}

TEST_F(SceneTest, SceneOfANodeIsTheRunningRoot)
{
    Scene* scene = Scene::create();
    Node* child = named(scene, "child");
    // Entered by hand instead of through the director, so the test must also call onExit to leave
    // nothing running.
    scene->onEnter();
    EXPECT_EQ(child->getScene(), scene);
    EXPECT_EQ(Node::create()->getScene(), nullptr);
    scene->onExit();
}

} // namespace
} // namespace qf::test
