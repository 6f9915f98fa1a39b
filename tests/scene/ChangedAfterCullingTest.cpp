// A node culled once is culled again when what it draws grows or moves without the node moving (a new
// texture rectangle, longer text, a shadow cast into the target, an outline reaching into it), on the
// screen and in a render texture.

#include "LabelFixture.h"

#include "scene/draw/RenderTexture.h"
#include "scene/sprites/Sprite.h"

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class ChangedAfterCullingTest : public SceneDrawTest {
protected:
    Texture2D* whiteTexture() { return makeTexture("white 32", 32, 8, std::vector<uint8_t>(32 * 8 * 4, 255)); }

    // On the screen, or in the texture's picture when there is one.
    bool inked(RenderTexture* texture, int x, int y) const
    {
        const Pixel found = texture ? picturePixel(texture, x, y) : pixel(x, y);
        return found[0] > 60 || found[1] > 60 || found[2] > 60;
    }
};

TEST_F(ChangedAfterCullingTest, WhatGrowsIntoTheTargetIsDrawn)
{
    // Each node starts just off the left edge and, changed, reaches in to (6, 4) at least.
    const struct {
        const char* name;
        std::function<Node*(Texture2D* white)> make;
        std::function<void(Node*)> change;
    } cases[] = {
        {"sprite given a wider texture rectangle",
         [](Texture2D* white) -> Node* {
             Sprite* sprite = Sprite::createWithTexture(white, Rect(0, 0, 4, 8));
             sprite->setAnchorPoint(Vec2(0, 0));
             sprite->setPosition(-8, 0);
             return sprite;
         },
         [](Node* node) { static_cast<Sprite*>(node)->setTextureRect(Rect(0, 0, 32, 8)); }},
        {"label given a longer text",
         [](Texture2D*) -> Node* {
             Label* label = Label::createWithTTF(ttfConfig(kMonoFont, 12), kFullBlock);
             label->setAnchorPoint(Vec2(0, 0));
             label->setPosition(-label->getContentSize().width - 2, 0);
             return label;
         },
         [](Node* node) {
             std::string blocks;
             for (int i = 0; i < 6; ++i) {
                 blocks += kFullBlock;
             }
             static_cast<Label*>(node)->setString(blocks);
         }},
        {"label given a shadow that falls in",
         [](Texture2D*) -> Node* {
             Label* label = Label::createWithTTF(ttfConfig(kMonoFont, 12), kFullBlock);
             label->setAnchorPoint(Vec2(0, 0));
             label->setPosition(-label->getContentSize().width - 2, 0);
             return label;
         },
         [](Node* node) { static_cast<Label*>(node)->enableShadow(Color4B::BLUE, Size(12, 0), 0); }},
        {"label given an outline that reaches in",
         [](Texture2D*) -> Node* {
             Label* label = Label::createWithTTF(ttfConfig(kMonoFont, 12), kFullBlock);
             label->setAnchorPoint(Vec2(0, 0));
             label->setPosition(-label->getContentSize().width - 1, 0);
             return label;
         },
         [](Node* node) { static_cast<Label*>(node)->enableOutline(Color4B::BLUE, 8); }},
    };
    for (const auto& each : cases) {
        for (const bool intoTexture : {false, true}) {
            SCOPED_TRACE(std::string(each.name) + (intoTexture ? ", in a render texture" : ", on the screen"));
            Scene* scene = Scene::create();
            Node* node = each.make(whiteTexture());
            ASSERT_TRUE(node);
            RenderTexture* texture = nullptr;
            if (intoTexture) {
                // At the origin, drawing its child every frame, its own picture hidden.
                texture = RenderTexture::create(kSize, kSize);
                ASSERT_TRUE(texture);
                texture->setAutoDraw(true);
                texture->setClearFlags(GL_COLOR_BUFFER_BIT);
                texture->getSprite()->setVisible(false);
                texture->addChild(node);
                scene->addChild(texture);
            } else {
                scene->addChild(node);
            }
            drawFrame(scene);
            ASSERT_FALSE(inked(texture, 6, 4));
            each.change(node);
            drawFrame(scene);
            EXPECT_TRUE(inked(texture, 6, 4));
        }
    }
}

} // namespace
} // namespace qf::test
