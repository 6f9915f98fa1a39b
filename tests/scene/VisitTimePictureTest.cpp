// What a node draws into a render texture is what it is when it is visited: a level's map or a sprite
// moved and scaled for a minimap, visited between begin and end, then put back, left there or hidden
// (directly or under a camera whose transform changes after) shows in the texture at the minimap's
// place and scale, with every cell the texture shows; the screen's own picture is unchanged.

#include "TmxFixture.h"
#include "TmxWriter.h"

#include "editor/CameraNode.h"
#include "renderer/Image.h"
#include "scene/draw/RenderTexture.h"
#include "scene/sprites/Sprite.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class VisitTimePictureTest : public TmxDrawTest {
protected:
    // 256 × 256 points of colour with its bottom-left corner at its position, at scale 1.
    Node* level(bool tileMap)
    {
        if (tileMap) {
            return TMXTiledMap::createWithXML(
                tmx::map("orthogonal", 32, 32, kTile, kTile,
                         tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                             tmx::layer("ground", 32, 32,
                                        tmx::data(std::vector<uint32_t>(32 * 32, 1), tmx::Encoding::CSV, 32))),
                resources());
        }
        Sprite* sprite = Sprite::createWithTexture(makeTexture("white 8", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)));
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setScale(32);
        return sprite;
    }

    static bool inkAt(Image* image, int x, int rowFromBottom)
    {
        const unsigned char* at = image->getData() + (static_cast<size_t>(rowFromBottom) * image->getWidth() + x) * 4;
        return at[0] > 60 || at[1] > 60 || at[2] > 60;
    }
};

TEST_F(VisitTimePictureTest, AMinimapHoldsTheLevelAsItWasVisited)
{
    const struct {
        const char* name;
        bool tileMap;
    } kinds[] = {{"tile map", true}, {"sprite", false}};
    // What the game does to the level once it is visited, before the frame renders.
    const struct {
        const char* name;
        std::function<void(Node* level, float scale)> after;
    } afters[] = {
        {"put back",
         [](Node* level, float scale) {
             level->setPosition(0, 0);
             level->setScale(scale);
         }},
        {"left at the minimap's place", [](Node*, float) {}},
        {"hidden", [](Node* level, float) { level->setVisible(false); }},
    };
    for (const auto& kind : kinds) {
        for (const auto& after : afters) {
            for (const bool underCamera : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + after.name + (underCamera ? ", under a camera" : ""));
                Scene* scene = Scene::create();
                Node* world = Node::create();
                scene->addChild(world);
                editor::CameraNode* camera = nullptr;
                if (underCamera) {
                    camera = new editor::CameraNode();
                    scene->addChild(camera);
                    camera->release();
                    camera->addTarget(world);
                    camera->setTransform(1, 0, 0, 1, 0, 0);
                }
                Node* map = level(kind.tileMap);
                ASSERT_TRUE(map);
                world->addChild(map);
                RenderTexture* minimap = RenderTexture::create(128, 128);
                ASSERT_TRUE(minimap);
                minimap->retain();
                drawFrame(scene);

                const float scale = map->getScale();
                map->setPosition(10, 20);
                map->setScale(scale / 4);
                minimap->beginWithClear(0, 0, 0, 1);
                world->visit();
                minimap->end();
                after.after(map, scale);
                if (camera) {
                    camera->setTransform(1, 0, 0, 1, 30, 30);
                }
                drawFrame(scene);

                Image* picture = minimap->newImage(false);
                ASSERT_TRUE(picture && picture->getData());
                for (const auto& inside : {Vec2(12, 22), Vec2(72, 40), Vec2(40, 82), Vec2(72, 82)}) {
                    EXPECT_TRUE(inkAt(picture, int(inside.x), int(inside.y))) << inside.x << ", " << inside.y;
                }
                for (const auto& outside : {Vec2(5, 5), Vec2(100, 100), Vec2(80, 30), Vec2(30, 90)}) {
                    EXPECT_FALSE(inkAt(picture, int(outside.x), int(outside.y))) << outside.x << ", " << outside.y;
                }
                picture->release();
                minimap->release();
            }
        }
    }
}

} // namespace
} // namespace qf::test
