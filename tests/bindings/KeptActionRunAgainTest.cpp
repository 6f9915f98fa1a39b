// An action the game kept from runAction and runs on another node: whether it runs there depends on
// the action alone, never on whether a collection came since its first node went. The action of a
// node that left the scene without cleanup moves to the new node; one whose node still runs it is
// refused, collected or not.

#include "bindings/TrackedOwnersFixture.h"

#include <string>

namespace qf::test {
namespace {

class KeptActionRunAgainTest : public TrackedOwnersTest {};

struct RunAgainCase {
    const char* firstNode;
    bool collectedBetween;
    bool runs;
};

TEST_F(KeptActionRunAgainTest, RunningAKeptActionOnANewNodeDependsOnTheActionAlone)
{
    const RunAgainCase cases[] = {
        {"first.removeFromParent(false); first = null;", false, true},
        {"first.removeFromParent(false); first = null;", true, true},
        {"first = null;", false, false},
        {"first = null;", true, false},
    };
    for (const RunAgainCase& entry : cases) {
        const std::string name = std::string(entry.firstNode) + (entry.collectedBetween ? " collected" : "");
        eval("var action = qf.MoveBy.create(1000, {x: 100, y: 0});"
             "var first = new qf.Node(); scene.addChild(first); first.runAction(action);");
        runFrames(2);
        eval(entry.firstNode);
        runFrames(1);
        if (entry.collectedBetween) {
            aliveAfterCollections();
            runFrames(2);
        }
        const std::string line = printed("var second = new qf.Node(); scene.addChild(second); second.runAction(action);");
        runFrames(3);
        EXPECT_EQ(contains(line, "the action is already running; run a clone instead"), !entry.runs) << name << line;
        EXPECT_EQ(json("[action.getTarget() === second, second.getNumberOfRunningActions(), second.getPositionX() > 0]"),
                  entry.runs ? "[true,1,true]" : "[false,0,false]")
            << name;
        eval("scene.removeAllChildren(); action = null; second = null;");
    }
}

} // namespace
} // namespace qf::test
