// Child armatures belong to the slot whose display list holds them, shown or not (a slot at display
// index -1, or one switched to another display): that slot disposes of each once, when it lets go of
// it or is cleared. Disposing such a child otherwise, setting it into another slot, or nesting an
// armature within itself changes nothing. With the pools at their default size and at zero.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/core/BaseObject.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dbtest;
using dragonBones::Armature;
using dragonBones::BaseObject;

// "outer": slot "hidden" holds "inner" at display index -1, "switched" holds "inner" and an image,
// "shown" shows "inner". "inner" has an empty slot "x".
const char* const kNested = R"({"name":"N","version":"4.5","frameRate":10,"armature":[
  {"name":"outer","bone":[{"name":"b"}],
   "slot":[{"name":"hidden","parent":"b","displayIndex":-1},{"name":"switched","parent":"b"},{"name":"shown","parent":"b"}],
   "skin":[{"slot":[{"name":"hidden","display":[{"type":"armature","name":"inner"}]},
                    {"name":"switched","display":[{"type":"armature","name":"inner"},{"name":"img"}]},
                    {"name":"shown","display":[{"type":"armature","name":"inner"}]}]}]},
  {"name":"inner","bone":[{"name":"c"}],"slot":[{"name":"x","parent":"c"}],"skin":[{"slot":[{"name":"x","display":[]}]}],
   "animation":[{"name":"idle","duration":10,"playTimes":0}]}]})";

const char* const kSlots[] = {"hidden", "switched", "shown"};

Armature* firstChildOf(const dragonBones::Slot& slot)
{
    return static_cast<Armature*>(slot.getDisplayList().front().first);
}

class DragonBonesNestedArmature : public ::testing::Test {
protected:
    void SetUp() override
    {
        BaseObject::setRecycleOrDeleteCallback([this](BaseObject* object, int) {
            if (object->getClassTypeIndex() == Armature::getTypeIndex()) {
                ++returned[object];
            }
        });
        dragonBones::setLogHandler([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        BaseObject::setRecycleOrDeleteCallback(nullptr);
        dragonBones::setLogHandler(nullptr);
        BaseObject::setMaxCount(0, BaseObject::DefaultMaxCount);
    }

    // How many times each armature went back to its pool (or was deleted by it).
    std::map<BaseObject*, int> returned;
    std::vector<std::string> logged;
};

TEST_F(DragonBonesNestedArmature, AChildArmatureGoesOnceWithTheSlotThatHoldsIt)
{
    for (std::size_t maxCount : {BaseObject::DefaultMaxCount, std::size_t(0)}) {
        SCOPED_TRACE(maxCount);
        BaseObject::setMaxCount(0, maxCount);
        returned.clear();
        Rig rig(kNested, "outer");
        ASSERT_TRUE(rig.ok());
        rig.slot("switched").setDisplayIndex(1);
        ASSERT_EQ(rig.slot("hidden").getChildArmature(), nullptr);
        ASSERT_EQ(rig.slot("switched").getChildArmature(), nullptr);
        ASSERT_NE(rig.slot("shown").getChildArmature(), nullptr);
        for (const char* name : kSlots) {
            SCOPED_TRACE(name);
            Armature* child = firstChildOf(rig.slot(name));
            ASSERT_NE(child, nullptr);
            child->getDisplay()->dispose();
            ASSERT_EQ(returned.count(child), 0u);
            child->dispose();
            ASSERT_EQ(returned.count(child), 0u);
            EXPECT_EQ(firstChildOf(rig.slot(name)), child);
        }
        // Another slot cannot take one in: both would dispose of it.
        Armature* shownChild = rig.slot("shown").getChildArmature();
        rig.slot("shown").setChildArmature(firstChildOf(rig.slot("hidden")));
        EXPECT_EQ(rig.slot("shown").getChildArmature(), shownChild);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("belongs to another slot"), std::string::npos) << logged[0];
        logged.clear();
        // A slot letting go of its child disposes of it at once.
        rig.slot("shown").setChildArmature(nullptr);
        EXPECT_EQ(returned[shownChild], 1);
        Armature* hiddenChild = firstChildOf(rig.slot("hidden"));
        Armature* switchedChild = firstChildOf(rig.slot("switched"));
        Armature* outer = rig.armature;
        rig.armature->dispose();
        rig.armature = nullptr;
        EXPECT_EQ(returned.size(), 4u);
        for (Armature* armature : {outer, hiddenChild, switchedChild, shownChild}) {
            EXPECT_EQ(returned[armature], 1);
        }
    }
}

// An armature set into one of its own slots, or into a slot of an armature nested in it, would be
// advanced and coloured without end.
TEST_F(DragonBonesNestedArmature, AnArmatureIsNotNestedWithinItself)
{
    Rig rig(kNested, "outer");
    ASSERT_TRUE(rig.ok());
    Armature* inner = rig.slot("shown").getChildArmature();
    ASSERT_NE(inner, nullptr);
    dragonBones::Slot* innerSlot = inner->getSlot("x");
    ASSERT_NE(innerSlot, nullptr);
    const std::pair<dragonBones::Slot*, Armature*> cycles[] = {{&rig.slot("shown"), rig.armature},
                                                               {innerSlot, rig.armature}};
    for (const auto& [slot, armature] : cycles) {
        SCOPED_TRACE(slot->name + " <- " + armature->getName());
        Armature* before = slot->getChildArmature();
        slot->setChildArmature(armature);
        EXPECT_EQ(slot->getChildArmature(), before);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("holds this slot"), std::string::npos) << logged[0];
        logged.clear();
    }
    rig.tick(0.1f);
    EXPECT_EQ(rig.slot("shown").getChildArmature(), inner);
}

} // namespace
