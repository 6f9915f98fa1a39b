/*
 * Moves a ParallaxNode that hangs under a plain root node and checks where its children end up.
 * Child positions are recomputed while the tree is visited, so the tests set positions first, call
 * visitTree and read getPosition last. They also check that the parallax array stays in step with
 * the child list when children are added, removed or refused.
 */
#include "SceneFixture.h"

#include "scene/ParallaxNode.h"

namespace qf::test {
namespace {

class ParallaxNodeTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        parallax = ParallaxNode::create();
        root = Node::create();
        root->addChild(parallax);
    }

    ParallaxNode* parallax = nullptr;
    Node* root = nullptr;
};

TEST_F(ParallaxNodeTest, ChildrenMoveByTheirRatioOfTheNodesMovement)
{
    Node* half = Node::create();
    Node* same = Node::create();
    Node* offset = Node::create();
    parallax->addChild(half, 0, Vec2(0.5f, 0.5f), Vec2::ZERO);
    parallax->addChild(same, 1, Vec2(1, 1), Vec2(30, 40));
    parallax->addChild(offset, -1, Vec2(0, 2), Vec2(5, 6));
    EXPECT_EQ(half->getPosition(), Vec2(0, 0));
    EXPECT_EQ(same->getPosition(), Vec2(30, 40));

    struct Case {
        Vec2 parallaxAt;
        Vec2 rootAt;
        Vec2 half;
        Vec2 same;
        Vec2 offset;
    };
    // A child ends at offset + p * (ratio - 1), with p the sum of both node positions. In the
    // second row p is (120, 10): half gets (-60, -5), and offset gets 5 - 120 = -115 and 6 + 10 =
    // 16.
    const Case cases[] = {
        {Vec2(100, 0), Vec2(0, 0), Vec2(-50, 0), Vec2(30, 40), Vec2(-95, 6)},
        {Vec2(100, 0), Vec2(20, 10), Vec2(-60, -5), Vec2(30, 40), Vec2(-115, 16)},
        {Vec2(-40, 80), Vec2(0, 0), Vec2(20, -40), Vec2(30, 40), Vec2(45, 86)},
    };
    for (const Case& c : cases) {
        parallax->setPosition(c.parallaxAt);
        root->setPosition(c.rootAt);
        visitTree(root);
        EXPECT_EQ(half->getPosition(), c.half);
        EXPECT_EQ(same->getPosition(), c.same);
        EXPECT_EQ(offset->getPosition(), c.offset);
    }
    // On screen the ratio-1 child moves with the node; the half child moves half as far.
    EXPECT_EQ(parallax->getPosition() + same->getPosition(), Vec2(-10, 120));
}

TEST_F(ParallaxNodeTest, ThePlainAddFormsAddNothing)
{
    // One node can serve all four calls because none of them gives it a parent.
    Node* child = Node::create();
    parallax->addChild(child);
    parallax->addChild(child, 3);
    parallax->addChild(child, 3, 7);
    parallax->addChild(child, 3, std::string("name"));
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(parallax->getChildrenCount(), 0u);
    EXPECT_TRUE(parallax->getParallaxArray().empty());
}

TEST_F(ParallaxNodeTest, RemovedChildrenAreNoLongerRepositioned)
{
    Node* child = Node::create();
    Node* kept = Node::create();
    parallax->addChild(child, 0, Vec2(0.5f, 0.5f), Vec2::ZERO);
    parallax->addChild(kept, 0, Vec2(0.5f, 0.5f), Vec2::ZERO);
    visitTree(root);
    parallax->removeChild(child, true);
    EXPECT_EQ(parallax->getParallaxArray().size(), 1u);
    // The removed child keeps the (0, 0) of the first visit, while kept moves to 100 * -0.5 = -50.
    parallax->setPosition(100, 0);
    visitTree(root);
    EXPECT_EQ(child->getPosition(), Vec2(0, 0));
    EXPECT_EQ(kept->getPosition(), Vec2(-50, 0));

    parallax->removeAllChildren();
    EXPECT_TRUE(parallax->getParallaxArray().empty());
    EXPECT_EQ(kept->getParent(), nullptr);
}

TEST_F(ParallaxNodeTest, AnAbsolutePositionOfMinus100DoesNotRepositionAtTheFirstVisit)
{
    Node* child = Node::create();
    parallax->addChild(child, 0, Vec2(0.5f, 0.5f), Vec2::ZERO);
    parallax->setPosition(-100, -100);
    // Set after addChild, which places the child itself. A recomputation at (-100, -100) would
    // give (50, 50), so (1, 2) shows that none took place.
    child->setPosition(1, 2);
    visitTree(root);
    EXPECT_EQ(child->getPosition(), Vec2(1, 2));
}

TEST_F(ParallaxNodeTest, RefusesChildrenThatCannotBeAdded)
{
    parallax->addChild(nullptr, 0, Vec2(1, 1), Vec2::ZERO);
    Node* owned = Node::create();
    root->addChild(owned);
    owned->setPosition(7, 7);
    parallax->addChild(owned, 0, Vec2(1, 1), Vec2::ZERO);
    // root is the parent of parallax, so accepting it would close a cycle in the tree.
    parallax->addChild(root, 0, Vec2(1, 1), Vec2::ZERO);
    EXPECT_TRUE(parallax->getParallaxArray().empty());
    EXPECT_EQ(owned->getPosition(), Vec2(7, 7));
}

} // namespace
} // namespace qf::test
