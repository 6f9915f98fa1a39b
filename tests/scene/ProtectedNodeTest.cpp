/*
 * Tests a node that keeps protected children apart from its ordinary ones: how both lists are
 * drawn, how opacity, colour, life cycle events and cleanup reach the protected ones, and how
 * events are offered to a script engine. The fixture holds one reference to root and releases it
 * at the end, so a test that replaces root must leave one reference for that release. Helper nodes
 * write to a shared log when drawn, and drawOrder() clears it, visits the tree and returns the
 * names.
 */
#include "FakeScriptEngine.h"
#include "SceneFixture.h"

#include "scene/ProtectedNode.h"
#include "scene/actions/ActionInterval.h"

namespace qf::test {
namespace {

class ProtectedNodeTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        root = ProtectedNode::create();
        root->setName("root");
        root->retain();
    }
    void TearDown() override
    {
        root->release();
        SceneTest::TearDown();
    }

    // A logging node made as a child of no one.
    FlagsNode* made(const std::string& name, int localZOrder = 0)
    {
        auto* node = new FlagsNode(name, &drawn);
        node->setLocalZOrder(localZOrder);
        // Hands the creation reference to the autorelease pool, so a removed node stays readable
        // until the pool is cleared.
        node->autorelease();
        return node;
    }
    FlagsNode* ordinary(const std::string& name, int localZOrder)
    {
        FlagsNode* node = made(name);
        root->addChild(node, localZOrder);
        return node;
    }
    FlagsNode* part(const std::string& name, int localZOrder)
    {
        FlagsNode* node = made(name);
        root->addProtectedChild(node, localZOrder);
        return node;
    }

    // The names in drawing order (the root draws nothing itself, so a marker child stands for it).
    CallLog drawOrder()
    {
        drawn.clear();
        visitTree(root);
        CallLog names;
        for (const std::string& entry : drawn) {
            // Entries start with the name and a colon; the rest is cut off, so a name must not
            // hold a colon itself.
            names.push_back(entry.substr(0, entry.find(':')));
        }
        return names;
    }

    ProtectedNode* root = nullptr;
    CallLog drawn;
};

// Draws as "self" when visited through the protected node's draw.
class SelfDrawingProtectedNode : public ProtectedNode {
public:
    explicit SelfDrawingProtectedNode(CallLog* log) : _log(log) {}
    void draw(Renderer*, const Mat4&, uint32_t flags) override { _log->push_back("self:" + std::to_string(flags)); }

private:
    CallLog* _log;
};

TEST_F(ProtectedNodeTest, DrawingOrderInterleavesTheTwoLists)
{
    auto* node = new SelfDrawingProtectedNode(&drawn);
    root->release();
    // The reference from new takes the place of the retain() in SetUp, and TearDown's release
    // balances it.
    root = node;
    ordinary("child+1", 1);
    ordinary("child-1", -1);
    part("part0", 0);
    part("part-1", -1);
    part("part-2", -2);
    ordinary("child0", 0);
    // The lists are not merged by z order: child-1 comes before part-2 despite its higher z.
    // Negative children and then negative parts go before the node itself; after it the parts come
    // first, so part0 precedes child0 although both are at 0.
    EXPECT_EQ(drawOrder(), (CallLog{"child-1", "part-2", "part-1", "self", "part0", "child0", "child+1"}));
}

TEST_F(ProtectedNodeTest, OrdinaryChildOperationsDoNotSeeProtectedChildren)
{
    FlagsNode* keep = part("keep", 0);
    keep->setTag(5);
    ordinary("gone", 0);
    EXPECT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(root->getChildByTag(5), nullptr);
    EXPECT_EQ(root->getProtectedChildByTag(5), keep);
    EXPECT_EQ(keep->getParent(), root);
    root->removeAllChildren();
    EXPECT_EQ(drawOrder(), (CallLog{"keep"}));
}

TEST_F(ProtectedNodeTest, ReorderingChangesTheProtectedOrderAtTheNextVisitAndKeepsTiesInListOrder)
{
    FlagsNode* a = part("a", 0);
    part("b", 0);
    part("c", 1);
    EXPECT_EQ(drawOrder(), (CallLog{"a", "b", "c"}));
    // The move to 1 does not put a behind c: the list still holds a before c, and sorting keeps
    // that order among equals.
    root->reorderProtectedChild(a, 1);
    EXPECT_EQ(drawOrder(), (CallLog{"b", "a", "c"})) << "a and c tie at 1 and keep their list order";
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAlwaysFollowTheNodesOpacityAndColor)
{
    FlagsNode* child = ordinary("child", 0);
    FlagsNode* protectedPart = part("part", 0);
    root->setOpacity(128);
    root->setColor(Color3B(128, 64, 32));
    // Cascading is off at this point, and the part follows the node all the same.
    EXPECT_EQ(protectedPart->getDisplayedOpacity(), 128);
    EXPECT_EQ(protectedPart->getDisplayedColor(), Color3B(128, 64, 32));
    EXPECT_EQ(child->getDisplayedOpacity(), 255) << "cascading is off for ordinary children";

    root->setCascadeOpacityEnabled(true);
    root->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    // Switching off resets the part too, although root's own opacity stays at 128. That is why
    // cascading is turned on again before late is added.
    root->setCascadeOpacityEnabled(false);
    root->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    EXPECT_EQ(protectedPart->getDisplayedOpacity(), 255) << "disabling passes 255 to both lists";
    EXPECT_EQ(protectedPart->getDisplayedColor(), Color3B::WHITE);

    root->setCascadeOpacityEnabled(true);
    FlagsNode* late = part("late", 0);
    EXPECT_EQ(late->getDisplayedOpacity(), 128) << "a new part takes the cascaded opacity";
}

TEST_F(ProtectedNodeTest, LifeCycleReachesProtectedChildren)
{
    FlagsNode* early = part("early", 0);
    root->onEnter();
    root->onEnterTransitionDidFinish();
    EXPECT_TRUE(early->isRunning());
    FlagsNode* late = part("late", 0);
    EXPECT_TRUE(late->isRunning()) << "a running node enters a new part at once";

    // A delay of 5 s that is never stepped gives cleanup() an action to stop.
    late->runAction(DelayTime::create(5.0f));
    root->onExitTransitionDidStart();
    root->onExit();
    EXPECT_FALSE(early->isRunning());
    EXPECT_FALSE(late->isRunning());

    root->cleanup();
    EXPECT_EQ(late->getNumberOfRunningActions(), 0) << "cleanup reaches the parts";
    root->removeProtectedChild(late, true);
    EXPECT_EQ(late->getParent(), nullptr);
    EXPECT_EQ(root->getProtectedChildren().size(), 1u);
    // With late gone, early is the one part left, so the lookup finds it even if both had the same
    // tag.
    root->removeProtectedChildByTag(early->getTag());
    EXPECT_TRUE(root->getProtectedChildren().empty());
}

TEST_F(ProtectedNodeTest, RemovingARunningPartExitsIt)
{
    FlagsNode* keep = part("keep", 0);
    FlagsNode* leave = part("leave", 0);
    // Both nodes are read after their removal, so the test holds references of its own.
    keep->retain();
    leave->retain();
    root->onEnter();
    root->removeProtectedChild(leave, false);
    EXPECT_FALSE(leave->isRunning());
    root->removeAllProtectedChildrenWithCleanup(true);
    EXPECT_FALSE(keep->isRunning());
    EXPECT_EQ(keep->getParent(), nullptr);
    root->onExit();
    keep->release();
    leave->release();
}

TEST_F(ProtectedNodeTest, RefusesNullChildrenAndChildrenWithAParent)
{
    root->addProtectedChild(nullptr);
    root->addProtectedChild(nullptr, 1);
    root->addProtectedChild(nullptr, 1, 2);
    FlagsNode* adopted = ordinary("adopted", 0);
    root->addProtectedChild(adopted);
    FlagsNode* elsewhere = made("elsewhere");
    Node* other = Node::create();
    other->addChild(elsewhere);
    // Being a child of another node is refused just like being an ordinary child of root, and so
    // is adding root to itself; the existing parent stays.
    root->addProtectedChild(elsewhere, 0, 1);
    root->addProtectedChild(root);
    EXPECT_TRUE(root->getProtectedChildren().empty());
    EXPECT_EQ(elsewhere->getParent(), other);
}

TEST_F(ProtectedNodeTest, TheDestructorLetsGoOfItsParts)
{
    FlagsNode* survivor = part("survivor", 0);
    survivor->retain();
    root->release();
    // create() also leaves its object to the pool, so the old root can live on until the pool is
    // cleared. The new root gets its own reference first, to outlive that clearing and serve
    // TearDown.
    root = ProtectedNode::create();
    root->retain();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(survivor->getParent(), nullptr);
    survivor->release();
}

TEST_F(ProtectedNodeTest, TheScriptIsOfferedEachLifeCycleEventOnce)
{
    CallLog offered;
    FakeScriptEngine* engine = FakeScriptEngine::install(&offered);
    ProtectedNode* scripted = ProtectedNode::create();
    scripted->setName("widget");
    Node* innerPart = Node::create();
    innerPart->setName("part");
    scripted->addProtectedChild(innerPart);
    EXPECT_EQ(engine->ties.size(), 1u);

    scripted->onEnter();
    EXPECT_EQ(offered, (CallLog{"widget offered 0", "widget offered 0", "part offered 0"}))
        << "the extended query, then the plain node's own";
    EXPECT_TRUE(innerPart->isRunning());

    // A call from script passes the extended query and leaves the flag for the plain node's query.
    offered.clear();
    engine->setCallFromScript(true);
    // With the flag set, the extended query passes without an offer. The plain node's query then
    // uses up the flag, so widget is not offered the exit but the part, reached afterwards, is.
    scripted->onExit();
    EXPECT_EQ(offered, (CallLog{"part offered 1"}));
    EXPECT_FALSE(engine->isCallFromScript());

    // Handled by the script: nothing native runs.
    offered.clear();
    // 4 is the number cleanup() offers. Once it is handled for widget, the part is not offered it,
    // unlike enter and exit above.
    engine->handledNodeEvents = {4};
    scripted->cleanup();
    EXPECT_EQ(offered, (CallLog{"widget offered 4"}));

    scripted->removeProtectedChild(innerPart);
    EXPECT_EQ(engine->unties.size(), 1u);
}

} // namespace
} // namespace qf::test
