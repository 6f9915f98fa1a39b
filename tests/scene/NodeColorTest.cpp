/*
 * Checks how the colour and opacity a node displays are worked out from its own values and its
 * parent's. The values set on a node stay readable unchanged beside the displayed ones. The
 * cascade switches sit on the parent and decide what it hands down, both to children it has and to
 * those added later. Switching a cascade off treats colour and opacity differently, which the last
 * test pins down.
 */
#include "SceneFixture.h"

namespace qf::test {
namespace {

// Counts updateColor calls.
class ColorNode : public Node {
public:
    int colorUpdates = 0;

protected:
    void updateColor() override { ++colorUpdates; }
};

TEST_F(SceneTest, DisplayedOpacityIsRealTimesParentOver255Truncated)
{
    // The product is divided by 255 and cut off, not rounded: 200 × 100 / 255 = 78.4 gives 78, and
    // 1 × 254 / 255 = 0.996 gives 0.
    const struct {
        uint8_t own;
        uint8_t parent;
        uint8_t displayed;
    } cases[] = {{255, 128, 128}, {200, 100, 78}, {255, 255, 255}, {0, 255, 0}, {1, 254, 0}};
    for (const auto& opacity : cases) {
        auto* node = new ColorNode();
        node->setOpacity(opacity.own);
        node->updateDisplayedOpacity(opacity.parent);
        EXPECT_EQ(node->getDisplayedOpacity(), opacity.displayed) << int(opacity.own) << " × " << int(opacity.parent);
        EXPECT_EQ(node->getOpacity(), opacity.own);
        // One update from setOpacity and one from updateDisplayedOpacity.
        EXPECT_EQ(node->colorUpdates, 2);
        node->release();
    }
}

TEST_F(SceneTest, CascadingReachesExistingAndLaterChildren)
{
    Node* parent = Node::create();
    Node* early = Node::create();
    parent->addChild(early);
    parent->setOpacity(128);
    parent->setColor(Color3B(255, 128, 0));
    EXPECT_EQ(early->getDisplayedOpacity(), 255) << "no cascade yet";

    // Switching the cascade on passes the current values down at once; they need not be set again.
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(early->getDisplayedOpacity(), 128);
    EXPECT_EQ(early->getDisplayedColor(), Color3B(255, 128, 0));

    Node* late = Node::create();
    late->setColor(Color3B(128, 255, 255));
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
    // Worked out channel by channel: 128 × 255 / 255 = 128, 255 × 128 / 255 = 128 and 255 × 0 /
    // 255 = 0.
    EXPECT_EQ(late->getDisplayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(late->getColor(), Color3B(128, 255, 255));
}

TEST_F(SceneTest, DisablingCascadeColorKeepsTheNodesOwnTint)
{
    Node* grandparent = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    grandparent->addChild(parent);
    parent->addChild(child);
    grandparent->setCascadeColorEnabled(true);
    grandparent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    parent->setCascadeOpacityEnabled(true);
    grandparent->setColor(Color3B(0, 255, 255));
    grandparent->setOpacity(100);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(0, 255, 255));
    EXPECT_EQ(child->getDisplayedOpacity(), 100);

    // The switch cuts off only what the parent hands down, so the child returns to its own white.
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(0, 255, 255)) << "tinted by its parent still";
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);

    // Opacity differs from colour here: the parent itself also returns to 255, although the
    // grandparent still cascades its 100.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(parent->getDisplayedOpacity(), 255) << "back to its own opacity";
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
}

} // namespace
} // namespace qf::test
