// A pooled level whose sprites run targeted actions aimed at themselves or at their pooled parent: taken
// out without cleanup (removeFromParent(false)) and dropped, it goes with its running actions, level
// after level; memory stays level.

#include "bindings/GameOwnBuiltins.h"
#include "bindings/TrackedOwnersFixture.h"
#include "support/AllocatedBytes.h"

#include "core/base/WeakLink.h"
#include "scene/Node.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

namespace qf::test {
namespace {

// level(count, aim) builds a layer of count sprites in the scene, each running a targeted action
// aimed at itself ('self') or at the layer ('parent') inside a repeat forever and a sequence with a
// callback; pool(layer) takes it out as a pool does and drops it.
const char* const kLevels = R"JS(
var ticks = 0;
function level(count, aim) {
    var layer = new qf.Node(); layer.init(); scene.addChild(layer);
    for (var i = 0; i < count; ++i) {
        var sprite = new qf.Sprite(); sprite.init(); layer.addChild(sprite);
        sprite.note = {index: i, layer: layer};
        var moved = qf.MoveBy.create(0.05, {x: 1, y: 0});
        var aimed = new qf.TargetedAction(); aimed.initWithTarget(aim === 'self' ? sprite : layer, moved);
        var seq = new qf.Sequence(); seq.init([aimed, qf.CallFunc.create(function () { ticks++; }, sprite)]);
        sprite.runAction(seq.repeatForever());
    }
    return layer;
}
function pool(layer) { layer.removeFromParent(false); }
)JS";

struct Aim {
    const char* name;
    const char* aim;
};

const Aim kAims[] = {{"AimedAtItself", "self"}, {"AimedAtItsParent", "parent"}};

class PooledNodeActionsMemoryTest : public TrackedOwnersTest,
                                    public ::testing::WithParamInterface<std::tuple<Aim, Collections>> {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        director->setFixedDeltaTime(0.05f);
        eval(kMakeGarbage);
        eval(kLevels);
    }

    const char* aim() const { return std::get<Aim>(GetParam()).aim; }
    bool forced() const { return std::get<Collections>(GetParam()) == Collections::Forced; }

    // A level of count sprites played for a few frames, then pooled and dropped.
    void playLevel(int count)
    {
        eval("var current = level(" + std::to_string(count) + ", '" + aim() + "');");
        for (int frame = 0; frame < 4; ++frame) {
            bringCollections(std::get<Collections>(GetParam()));
            runFrames(1);
        }
        eval("pool(current); current = undefined;");
    }
};

TEST_P(PooledNodeActionsMemoryTest, APooledLevelGoesWithItsRunningActions)
{
    eval("var before = ticks; var current = track(level(20, '" + std::string(aim()) + "'));"
         "current.getChildren().forEach(track);");
    Node* layer = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("current"), &layer));
    Node* sprite = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("current.getChildren()[7]"), &sprite));
    const WeakLink<Node> layerLink(layer);
    const WeakLink<Node> spriteLink(sprite);
    runFrames(4);
    EXPECT_EQ(json("ticks > before"), "true") << "the levels' actions run";
    eval("pool(current); current = undefined;");
    EXPECT_EQ(aliveAfterCollections(collectionRounds(forced()), forced()), 0);
    // The natives go once the collector has swept what it collected, which ordinary allocation brings
    // in its own time.
    for (int round = 0; round < collectionRounds(forced()) && (layerLink.get() || spriteLink.get()); ++round) {
        bringCollections(std::get<Collections>(GetParam()));
        runFrames(1);
        if (!forced()) {
            passFrameTime();
        }
    }
    EXPECT_EQ(layerLink.get(), nullptr) << "the layer is freed";
    EXPECT_EQ(spriteLink.get(), nullptr) << "its sprite is freed";
}

// Measured with collections at known times (forced).
class PooledLevelsMemoryTest : public PooledNodeActionsMemoryTest {};

TEST_P(PooledLevelsMemoryTest, LevelAfterLevelMemoryStaysLevel)
{
    constexpr int kSprites = 100;
    const auto playLevels = [this](int count) {
        int64_t most = 0;
        for (int index = 0; index < count; ++index) {
            playLevel(kSprites);
            collectGarbage();
            runFrames(1);
            collectGarbage();
            runFrames(1);
            most = std::max(most, allocatedBytes());
        }
        return most;
    };
    const int64_t warm = playLevels(8);
    constexpr int kLevels = 30;
    const int64_t later = playLevels(kLevels);
    // Every level kept holds its 100 sprites with their actions, some 400 KB: 12 to 18 MB over the 30
    // levels. What the allocators and the script machine settle into stays within a few hundred KB.
    const int64_t grown = later - warm;
    EXPECT_LT(grown, 2 * 1024 * 1024) << "grew by " << grown / 1024 << " KB over " << kLevels << " levels";
    EXPECT_EQ(json("scene.getChildrenCount()"), "0");
}

INSTANTIATE_TEST_SUITE_P(Aims, PooledNodeActionsMemoryTest,
                         ::testing::Combine(::testing::ValuesIn(kAims),
                                            ::testing::Values(Collections::Forced, Collections::Ordinary)),
                         rowName<Aim>);
INSTANTIATE_TEST_SUITE_P(Aims, PooledLevelsMemoryTest,
                         ::testing::Combine(::testing::ValuesIn(kAims), ::testing::Values(Collections::Forced)),
                         rowName<Aim>);

} // namespace
} // namespace qf::test
