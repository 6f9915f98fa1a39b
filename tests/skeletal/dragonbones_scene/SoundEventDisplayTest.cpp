// The factory's shared sound-event display lives for the process, and so does what a game sets on
// it: a sound listener added once, with nothing in script keeping the display, hears every sound
// frame through collections, as the armature's own frame events go on. The JIT stays on; collections
// are forced.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include <string>

namespace qf::test {
namespace {

class SoundEventDisplay : public DragonBonesSceneTest {
protected:
    void TearDown() override
    {
        eval("factory.getSoundEventManater().removeEventListener('soundEvent');");
        DragonBonesSceneTest::TearDown();
    }
};

TEST_F(SoundEventDisplay, ASoundListenerNothingKeepsHearsEverySoundThroughCollections)
{
    buildHero();
    // Asked for through a factory script made and dropped: the static factory keeps it all the same.
    eval("var sounds = 0, hits = 0;"
         "new dragonBones.QFFactory().getSoundEventManater().addEventListener('soundEvent', function (e) {"
         "  if (e.name === 'ding') ++sounds; });"
         "display.addEventListener('frameEvent', function (e) { ++hits; });");
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        eval("display.getAnimation().play('move'); forceGC();");
        step(0.3f);
        step(0.3f);
        eval("forceGC();");
    }
    EXPECT_EQ(json("[sounds, hits]"), "[" + std::to_string(kRounds) + "," + std::to_string(kRounds) + "]");
}

} // namespace
} // namespace qf::test
