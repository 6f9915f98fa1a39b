// Actions made with `new`: an action class whose `new` alone gives an action with nothing to run
// says so when it is run, names its class and the calls that make it ready, and is not run; once
// initialised through script it runs. The reference's "Made:" line of each such class says the same.

#include "bindings/BindingsFixture.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qf::test {
namespace {

struct NewActionCase {
    const char* name;  // the script class
    const char* init;  // the initialisation of a after `new`
};

// done() is an instant action that sets `ran`; interval() an interval action that ends with done().
const NewActionCase kCases[] = {
    {"qf.Sequence", "a.init([qf.DelayTime.create(0.05), done()])"},
    {"qf.Spawn", "a.initWithTwoActions(qf.DelayTime.create(0.05), done())"},
    {"qf.Repeat", "a.initWithAction(done(), 2)"},
    {"qf.RepeatForever", "a.initWithAction(interval())"},
    {"qf.RepeatForever", "a.setInnerAction(interval())"},
    {"qf.Speed", "a.initWithAction(interval(), 1)"},
    {"qf.ReverseTime", "a.initWithAction(interval())"},
    {"qf.TargetedAction", "a.initWithTarget(node, done())"},
    {"qf.EaseIn", "a.initWithAction(interval(), 2)"},
    {"qf.EaseElasticOut", "a.initWithAction(interval())"},
    {"qf.EaseBounceInOut", "a.initWithAction(interval())"},
    {"qf.EaseBezierAction", "a.initWithAction(interval()); a.setBezierParamer(0, 0.3, 0.7, 1)"},
    {"qf.EaseQuinticActionIn", "a.initWithAction(interval())"},
};

class NewActionSurveyTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        director->setFixedDeltaTime(1.0f / 60.0f);
        eval("var scene = new qf.Scene(); scene.init(); var node = new qf.Node(); scene.addChild(node);"
             "qf.Director.getInstance().runWithScene(scene); var ran = false;"
             "function done() { return qf.CallFunc.create(function () { ran = true; }); }"
             "function interval() { var s = new qf.Sequence(); s.initWithTwoActions(qf.DelayTime.create(0.05),"
             " done()); return s; }");
        runFrames(1);
    }

    // The script classes whose reference "Made:" line says `runAction` refuses what `new` alone gives.
    static std::vector<std::string> refusedClasses()
    {
        std::ifstream file(std::string(QF_SCRIPT_API_DIR) + "/qf.md");
        std::stringstream text;
        text << file.rdbuf();
        const std::string all = text.str();
        // Each class is a section "## qf.Name" with its "Made:" line.
        std::vector<std::string> names;
        const std::string opening = "\n## qf.";
        for (size_t at = all.find(opening); at != std::string::npos;) {
            const size_t next = all.find("\n## ", at + 1);
            const std::string section = all.substr(at + 4, next == std::string::npos ? next : next - at - 4);
            const size_t made = section.find("\nMade: ");
            if (made != std::string::npos
                && section.substr(made, section.find('\n', made + 1) - made).find("which `runAction` refuses")
                       != std::string::npos) {
                names.push_back(section.substr(0, section.find('\n')));
            }
            at = next == std::string::npos ? next : all.find(opening, next);
        }
        return names;
    }
};

TEST_F(NewActionSurveyTest, RunningOneNeverInitialisedSaysSoAndRunsNothing)
{
    for (const NewActionCase& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.init);
        eval("ran = false; node.stopAllActions(); var a = new " + std::string(c.name) + "();");
        const std::string refused = printed("node.runAction(a);");
        const std::string init = std::regex_replace(c.init, std::regex(R"(^a\.(\w+)\(.*$)"), "$1");
        EXPECT_EQ(refused.rfind(std::string(c.name) + " made with new is not initialised (it has no action", 0), 0u)
            << refused;
        EXPECT_TRUE(contains(refused, "), so it is not run: call ")) << refused;
        EXPECT_TRUE(contains(refused, init)) << refused;
        EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << refused;
        const std::string frames = output([&] { runFrames(3); });
        EXPECT_EQ(frames, "");
        EXPECT_EQ(json("[node.getNumberOfRunningActions(), ran]"), "[0,false]");

        const std::string ready = output([&] {
            eval(std::string(c.init) + "; node.runAction(a);");
            runFrames(12);
        });
        EXPECT_EQ(ready, "");
        EXPECT_EQ(json("ran"), "true");
    }
}

// The line of the issue: two actions handed to `new`, which takes none.
TEST_F(NewActionSurveyTest, ASequenceGivenItsActionsInNewTellsHowToInitialiseIt)
{
    EXPECT_EQ(printed("var s = new qf.Sequence(qf.DelayTime.create(0.05), done()); node.runAction(s);"),
              "qf.Sequence made with new is not initialised (it has no actions to run), so it is not run: call "
              "init() or initWithTwoActions after new\n");
    runFrames(6);
    EXPECT_EQ(json("ran"), "false");
    EXPECT_EQ(printed("s.initWithTwoActions(qf.DelayTime.create(0.05), done()); node.runAction(s);"), "");
    runFrames(6);
    EXPECT_EQ(json("ran"), "true");
}

// Every class the reference says is refused is refused, through the node and the action manager alike;
// what creation functions and the conveniences make runs without a word.
TEST_F(NewActionSurveyTest, TheReferenceAndTheEngineAgree)
{
    const std::vector<std::string> names = refusedClasses();
    EXPECT_GE(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string byNode = printed("node.runAction(new " + name + "());");
        EXPECT_EQ(byNode.rfind(name + " made with new is not initialised", 0), 0u) << byNode;
        const std::string byManager =
            printed("qf.Director.getInstance().getActionManager().addAction(new " + name + "(), node, false);");
        EXPECT_EQ(byManager, byNode);
        EXPECT_EQ(json("node.getNumberOfRunningActions()"), "0");
    }
    const std::string made = printed(
        "node.runAction(qf.EaseIn.create(interval(), 2)); node.runAction(interval().repeatForever());"
        "node.runAction(qf.MoveBy.create(0.05, {x: 1, y: 1}).repeat(2)); node.runAction(interval()._speed(2));"
        "node.runAction(new qf.MoveBy()); node.runAction(new qf.DelayTime());");
    EXPECT_EQ(made, "");
    EXPECT_EQ(json("node.getNumberOfRunningActions()"), "6");
}

} // namespace
} // namespace qf::test
