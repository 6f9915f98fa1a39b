// Frames presented where nothing shows them (the pbuffer of a headless run, whose swap flushes
// nothing) must still reach the driver frame by frame: a software driver otherwise keeps every
// frame's commands and the vertex buffers they use queued, and a headless game grows for as long as
// it runs.

#include "platform/PlatformFixture.h"
#include "support/AllocatedBytes.h"

#include "scene/Scene.h"
#include "scene/sprites/Sprite.h"

#include <cstdint>

namespace qf::test {
namespace {

class HeadlessFrameMemoryTest : public PlatformTest {};

TEST_F(HeadlessFrameMemoryTest, FramesPresentedWithoutAScreenLeaveNothingQueuedInTheDriver)
{
    attachView();
    Scene* scene = Scene::create();
    for (int i = 0; i < 40; ++i) {
        Sprite* sprite = Sprite::create();
        sprite->setTextureRect(Rect(0.0f, 0.0f, 12.0f, 12.0f));
        sprite->setPosition(Vec2(10.0f + 11.0f * static_cast<float>(i), 160.0f));
        scene->addChild(sprite);
    }
    director->runWithScene(scene);
    const auto runFrames = [this](int count) {
        for (int frame = 0; frame < count; ++frame) {
            director->mainLoop();
        }
    };
    // The driver's pools and the allocator's arenas settle within the first thousand frames or so
    // (some megabytes, more on a busy machine); frames kept queued would grow the memory for good.
    runFrames(1000);
    const int64_t before = allocatedBytes();
    constexpr int kFrames = 2000;
    runFrames(kFrames);
    const int64_t after = allocatedBytes();
    // Each frame's batched vertices are some kilobytes: kept queued, 2,000 frames would add tens of
    // megabytes.
    EXPECT_LT(after, before + 8 * 1024 * 1024) << "grew by " << (after - before) / 1024 << " KB over " << kFrames
                                                << " frames";
}

} // namespace
} // namespace qf::test
