// The node a shared program state binds last goes, in each way a game lets go of a node: the state
// then binds nothing, and what script asks of the state reads no freed node. A node that lives keeps
// its binding, and auto-bindings read it.

#include "bindings/TrackedOwnersFixture.h"

#include "renderer/GLProgramState.h"
#include "scene/Node.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// An auto-binding that reads the node it is resolved for, as one that sets a uniform from the node's
// transform would.
class NodeReadingResolver : public GLProgramState::AutoBindingResolver {
public:
    bool resolveAutoBinding(GLProgramState*, Node* node, const std::string&, const std::string&) override
    {
        seen.push_back(node ? node->getName() + "@" + std::to_string(node->getPosition().x) : "none");
        return true;
    }
    std::vector<std::string> seen;
};

struct BindingGoes {
    const char* how;
    // Makes `bound`, the node the state (`state`, shared by every sprite() made) binds last, and what
    // else the row needs; nothing in script keeps `bound` afterwards but `keepers`.
    const char* setUp;
    // Lets go of it.
    const char* drop;
    // What the state binds then.
    const char* bindsThen;
};

const BindingGoes kWays[] = {
    {"removed and autoreleased", "keepers.bound = sprite(); scene.addChild(keepers.bound);",
     "keepers.bound.removeFromParent();", "null"},
    {"never added", "keepers.bound = sprite();", "", "null"},
    {"moved to a state of its own",
     "keepers.bound = sprite(); scene.addChild(keepers.bound);"
     "keepers.bound.setGLProgramState(qf.GLProgramState.create(keepers.bound.getShaderProgram()));",
     "keepers.bound.removeFromParent();", "null"},
    {"replaced by another binding, which lives",
     "keepers.bound = sprite(); scene.addChild(keepers.bound);"
     "state.setNodeBinding(lives); ",
     "keepers.bound.removeFromParent();", "lives"},
    {"its state shared by other sprites that stay",
     "for (var i = 0; i < 5; ++i) scene.addChild(sprite());"
     "keepers.bound = sprite(); scene.addChild(keepers.bound);",
     "keepers.bound.removeFromParent();", "null"},
    {"bound by script", "keepers.bound = new qf.Node(); state.setNodeBinding(keepers.bound);", "", "null"},
};

class ProgramStateNodeBinding : public TrackedOwnersTest {};

TEST_F(ProgramStateNodeBinding, TheBindingGoesWithItsNodeAndNothingReadsItAfter)
{
    NodeReadingResolver resolver;
    eval("var image = '" + writePng("tile.png", 2, 2) + "';"
         "function sprite() { var made = new qf.Sprite(); made.initWithFile(image); return made; }"
         "var state = sprite().getGLProgramState(); var keepers = {};"
         "var lives = new qf.Node(); lives.setName('lives'); lives.setPositionX(7); scene.addChild(lives);");
    for (const BindingGoes& way : kWays) {
        SCOPED_TRACE(way.how);
        eval(std::string("trackedOwners = [];") + way.setUp + "track(keepers.bound).setName('bound');");
        ASSERT_EQ(json("state.getNodeBinding() === keepers.bound || state.getNodeBinding() === lives"), "true");
        runFrames(1);
        eval(std::string(way.drop) + "keepers.bound = null;");
        ASSERT_EQ(aliveAfterCollections(), 0);

        resolver.seen.clear();
        EXPECT_EQ(json(std::string("state.getNodeBinding() === ") + way.bindsThen), "true");
        eval("state.setParameterAutoBinding('u_level', 'level'); state.applyAutoBinding('u_level', 'level');");
        // With no node bound, a recorded auto-binding waits for the next node.
        const std::vector<std::string> reads = std::string(way.bindsThen) == "null"
            ? std::vector<std::string>{"none"}
            : std::vector<std::string>{"lives@7.000000", "lives@7.000000"};
        EXPECT_EQ(resolver.seen, reads);
        // The next sprite binds itself again.
        eval("scene.addChild(keepers.next = sprite());");
        EXPECT_EQ(json("state.getNodeBinding() === keepers.next"), "true");
        eval("keepers.next.removeFromParent(); keepers.next = null; state.setNodeBinding(null);");
    }
}

} // namespace
} // namespace qf::test
