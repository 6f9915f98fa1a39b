// A game that parses its skeleton data from script text level after level, and lets the factory go
// of it without disposing it, never forces a collection: the collector must learn what the parsed
// data costs natively and collect the dropped data as the game goes. Nothing here forces a collection.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include <string>

namespace qf::test {
namespace {

class ParsedDataCollectionTest : public DragonBonesSceneTest {};

TEST_F(ParsedDataCollectionTest, DataParsedFromTextAndLetGoIsCollectedAsItPilesUp)
{
    // About 170 KB of text, one string for every level: parsing it allocates natively only.
    eval(R"JS(
        var bones = [{name: 'root'}];
        for (var b = 0; b < 3000; ++b) {
            bones.push({name: 'b' + b, parent: 'root', transform: {x: b, y: -b}});
        }
        var bigText = JSON.stringify({name: 'Big', version: '4.5', frameRate: 10, armature: [
            {name: 'big', type: 'Armature', bone: bones, slot: [{name: 's', parent: 'root'}],
             skin: [{name: '', slot: [{name: 's', display: []}]}], animation: []}]});
        bones = null;
        var refs = [], level = 0;
        function loadLevel() {
            var name = 'level' + level++;
            var data = factory.parseDragonBonesData(bigText, name);
            factory.removeDragonBonesData(name, false);
            refs.push(new WeakRef(data));
        }
    )JS");
    ASSERT_GT(std::stoi(json("bigText.length")), 150000);
    constexpr int kLevels = 200;
    for (int i = 0; i < kLevels; ++i) {
        // A run of its own each: a weak reference made in a run keeps its target until the run ends.
        eval("loadLevel();");
        if (i % 10 == 0) {
            runFrames(1);
        }
    }
    ASSERT_EQ(json("refs.length"), std::to_string(kLevels));
    const int alive = std::stoi(json("refs.filter(function (ref) { return ref.deref() !== undefined; }).length"));
    EXPECT_LE(alive, kLevels / 4);
}

} // namespace
} // namespace qf::test
