// A slot whose display index lies far beyond its display list, given a display from script while the
// collector runs every few allocations (CTest sets JSC_slowPathAllocsBetweenGCs for this suite). A
// display list grows to hold the index only up to its most entries; past that the change is refused,
// logged, and leaves the slot as it was, instead of asking for gigabytes and ending the process.
// For a stress run, under the sanitizer build too:
// test_skeletal_dragonbones_scene --gtest_filter='HostileDisplayIndex*' --gtest_repeat=100

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include "dragonBones/runtime/armature/Slot.h"

#include <string>

namespace qf::test {
namespace {

using HostileDisplayIndexUnderCollections = DragonBonesSceneTest;

// What setting a display at the index does: the list grows to hold it; a negative index (no display
// shown) leaves a list that has entries alone, as always; past the most entries, it is refused.
enum class Outcome { Shown, Ignored, Refused };

struct IndexCase {
    std::string index;
    Outcome outcome;
};

TEST_F(HostileDisplayIndexUnderCollections, AnIndexFarBeyondTheDisplayListRefusesTheNewDisplay)
{
    buildHero();
    const std::string last = std::to_string(dragonBones::Slot::MaxDisplayCount - 1);
    const IndexCase cases[] = {
        {"2", Outcome::Shown},           {"1000", Outcome::Shown},         {last, Outcome::Shown},
        {last + " + 1", Outcome::Refused}, {"1e6", Outcome::Refused},        {"2147483647", Outcome::Refused},
        {"1e9", Outcome::Refused},       {"-2147483648", Outcome::Ignored},
    };
    for (const IndexCase& testCase : cases) {
        for (const char* display : {"factory.getTextureDisplay('small', 'T')", "null"}) {
            SCOPED_TRACE(testCase.index + " " + display);
            eval("var slot = armature.getSlot('body'); slot.setDisplayIndex(" + testCase.index + ");"
                 "var index = slot.getDisplayIndex(); var sprite = " + display + ";");
            const std::string text = printed("slot.setDisplay(sprite, 0);");
            EXPECT_EQ(contains(text, "js_qf_dragonbones_Slot_setDisplay : Error processing arguments"),
                      testCase.outcome == Outcome::Refused)
                << text;
            const bool shown = testCase.outcome == Outcome::Shown && std::string(display) != "null";
            EXPECT_EQ(json("[sprite !== null && slot.getDisplay() === sprite, slot.getDisplayIndex() === index]"),
                      shown ? "[true,true]" : "[false,true]");
            // A child armature given to the same index is refused alike; a refused one stays its
            // caller's to dispose.
            eval("var child = factory.buildArmature('inner'); slot.setDisplayIndex(" + testCase.index + ");"
                 "slot.setChildArmature(child); var taken = slot.getChildArmature() === child;");
            EXPECT_EQ(json("taken"), testCase.outcome == Outcome::Shown ? "true" : "false");
            eval("if (taken) slot.setChildArmature(null); else child.dispose(); slot.setDisplayIndex(0);");
            step(0.1f);
            drawnPixel(0, 0);
        }
    }
    EXPECT_EQ(drawnPixel(260, 160), 0xffffffffu);
    eval("display.removeFromParent(); display.dispose(); display = undefined;");
    drawnPixel(0, 0);
}

} // namespace
} // namespace qf::test
