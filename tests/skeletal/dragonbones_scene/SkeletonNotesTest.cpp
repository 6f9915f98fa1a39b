// A skeleton file read through the factory, inside the engine's asset load, still shows the lines
// of what its reader took in a sane form (here a frame rate of 0): the load succeeds, and only a
// failed load turns the reader's lines into its reason.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "editor-support/dragonBones/QFFactory.h"

namespace qf::test {
namespace {

using SkeletonNotesTest = DragonBonesSceneTest;

TEST_F(SkeletonNotesTest, AFileLoadedThroughTheFactoryShowsItsNotes)
{
    writeText("still.json", R"({"name":"Still","version":"4.5","frameRate":0,
        "armature":[{"name":"A","bone":[{"name":"b"}]}]})");
    dragonBones::QFFactory factory;
    testing::internal::CaptureStdout();
    dragonBones::DragonBonesData* data = factory.parseDragonBonesData(documents.path() + "still.json", "Still");
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getArmature("A")->frameRate, 24u);
    EXPECT_NE(output.find("dragonBones: skeleton \"Still\": the skeleton: the frame rate 0 is not positive; 24 is "
                          "used\n"),
              std::string::npos)
        << output;
}

} // namespace
} // namespace qf::test
