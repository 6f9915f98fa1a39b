// Spine records read from script while the collector runs every few allocations (CTest sets
// JSC_slowPathAllocsBetweenGCs for this suite): a bone carries its parent bone and both carry their
// data, a slot its bone and data, an animation its first timeline, an event its data. Each nested
// object is made while its siblings wait in native hands; one that was not kept alive comes back
// freed, and the process aborts or reads garbage.

#include "skeletal/spine_scene/SpineSceneFixture.h"

namespace qf::test {
namespace {

using SpineRecordsUnderCollections = SpineSceneTest;

// Reads every nested record many times in a loop hot enough for the JIT; the result lists the
// readings that differ from the first.
const char* const kReadRecordsRepeatedly = R"(
(function () {
  function read() {
    var bone = node.findBone('body'), slot = node.findSlot('body'), move = node.findAnimation('move');
    return [bone.data.name, bone.data.parent.name, bone.parent.data.name, bone.parent.parent, bone.worldX,
            slot.bone.data.name, slot.bone.parent.data.name, slot.data.boneData.parent.name,
            slot.attachment.name, slot.data.name, move.name, move.timelineCount, move.timelines.type,
            node.getAttachment('body', 'white').name].join();
  }
  var first = read(), differing = [];
  for (var i = 0; i < 400; ++i) {
    var again = read();
    if (again !== first) differing.push(again);
  }
  return [first].concat(differing.slice(0, 3));
})()
)";

TEST_F(SpineRecordsUnderCollections, NestedBoneSlotAndAnimationRecordsStayWhole)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    step(0);
    EXPECT_EQ(json(kReadRecordsRepeatedly), R"(["body,root,root,,20,body,root,root,white,body,move,2,1,white"])");
}

TEST_F(SpineRecordsUnderCollections, EventRecordsReachTheListenerWhole)
{
    createNode("sp.SkeletonAnimation.createWithJsonFile(jsonPath, atlasPath)");
    eval("var heard = [];"
         "node.setEventListener(function (entry, event) {"
         "  heard.push(entry.animation.name + ':' + event.data.name + ':' + event.data.stringValue); });");
    constexpr int kPlays = 60;
    for (int i = 0; i < kPlays; ++i) {
        eval("node.setAnimation(0, 'move', false);");
        step(0.6f);
    }
    EXPECT_EQ(json("heard.length + ' ' + heard.filter(function (h) { return h !== 'move:hit:ouch'; })"),
              "\"" + std::to_string(kPlays) + " \"");
}

} // namespace
} // namespace qf::test
