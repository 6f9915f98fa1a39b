#include "PhysicsTestSupport.h"
#include "ReferenceScenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Chains whose shape decides what a body does, beside the positions Box2D 2.3 gives them: roofs
// (a peak whose slopes end at the chain's ends), the same peaks with flat run-ups, planks sent into
// steep V valleys, and balls and boxes sent into the free end of a chain ledge, each with the
// chain's points left to right and right to left. The scenes and 2.3's positions every 30 steps
// are in fixtures/box2d-2.3-chains (its README gives the formats, make_scenes.py how the scenes
// were made).

namespace qf::test {
namespace {

const std::string kTableDir = QF_PHYSICS_FIXTURE_DIR "/box2d-2.3-chains";

constexpr float kTolerance = 0.05f; // metres
constexpr int kComparedSteps[] = {60, 120};

// 2.3's pose of each body: x, y, angle.
const ReferenceNumbers<3>& reference()
{
    static const ReferenceNumbers<3> table = readReferenceNumbers<3>(kTableDir, 'P');
    return table;
}

// Rows where the engine parts from 2.3, each with the reason. Such a row is still run and must
// end where 2.3 ends it: its height at the last compared step is compared, not its way there.
struct PartingRow {
    const char* scene;
    const char* reason;
};

const PartingRow kPartingRows[] = {
    {"plank 2.5m at 13 m/s into a 78-deg valley LR",
     "its leading corner strikes the far ledge's corner and the plank turns over onto that ledge, "
     "as in 2.3; where along the ledge it lands forks with the launch: launched 0.02 m/s slower or "
     "1 cm further back, it lands 0.37 m further on, and 2.3's landing lies between the two"},
};

const PartingRow* partingRow(const std::string& scene)
{
    for (const PartingRow& row : kPartingRows) {
        if (scene == row.scene) {
            return &row;
        }
    }
    return nullptr;
}

class ChainReferenceTable : public ::testing::TestWithParam<ReferenceScene> {};

TEST_P(ChainReferenceTable, BodiesMoveAsBox2D23MovesThem)
{
    const ReferenceScene& scene = GetParam();
    const auto expected = reference().find(scene.name);
    ASSERT_NE(expected, reference().end()) << "no reference positions for " << scene.name;
    const BuiltScene built = buildReferenceScene(scene);
    const std::unique_ptr<box2d::World>& world = built.world;
    const std::vector<b2Body*>& bodies = built.bodies;
    ASSERT_NE(world, nullptr);
    const PartingRow* parting = partingRow(scene.name);
    const int lastStep = std::end(kComparedSteps)[-1];

    int step = 0;
    for (const int compared : kComparedSteps) {
        for (; step < compared; ++step) {
            world->Step(kStep, 8, 3);
        }
        const auto poses = expected->second.find(compared);
        ASSERT_NE(poses, expected->second.end()) << "no reference positions at step " << compared;
        for (const auto& [index, pose] : poses->second) {
            ASSERT_LT(index, static_cast<int>(bodies.size()));
            const b2Vec2 position = bodies[index]->GetPosition();
            const b2Vec2 expectedAt(pose[0], pose[1]);
            SCOPED_TRACE(testing::Message() << "body " << index << " at step " << compared << " is at ("
                                            << position.x << ", " << position.y << "), Box2D 2.3 has it at ("
                                            << expectedAt.x << ", " << expectedAt.y << ")");
            if (!parting) {
                EXPECT_LE(b2Distance(position, expectedAt), kTolerance);
            } else if (compared == lastStep) {
                EXPECT_NEAR(position.y, expectedAt.y, kTolerance) << "it may part from 2.3 only as " << parting->reason;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ChainReferenceTable, ::testing::ValuesIn(readReferenceScenes(kTableDir)),
                         referenceSceneTestName);

TEST(ChainReferenceTableFiles, EverySceneHasItsReferenceAndEveryReferenceItsScene)
{
    expectNumbersForEveryScene(kTableDir, reference());
}

} // namespace
} // namespace qf::test
