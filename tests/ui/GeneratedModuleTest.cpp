// A module generated into a namespace of its own ("qftest"), as the physics and skeletal modules will
// be: its classes, prefixes and registration name; a parent in another module's namespace; the three
// finalizer kinds (a shape made by script is deleted with its script object, a body the world owns is
// never deleted by one); results found by their dynamic class; const and non-const accessor pairs; and
// an argument type that never converts.

#include "ui/UiFixture.h"

#include "jsb_qftest_auto.hpp"
#include "ui/generated/GeneratedFixtures.h"

#include <string>

namespace qf::test {
namespace {

class GeneratedModuleTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        ASSERT_TRUE(register_all_qftest(se::ScriptEngine::getInstance()->getGlobalObject()));
    }

    void collectAll()
    {
        for (int round = 0; round < 3; ++round) {
            collectGarbage();
            runFrames(1);
        }
    }
};

TEST_F(GeneratedModuleTest, TheModuleLivesInItsNamespaceWithItsPrefix)
{
    EXPECT_EQ(json("Object.keys(qftest)"), R"(["Shape","Circle","Body","World","Panel"])");
    EXPECT_TRUE(eval("qftest.Circle.prototype instanceof qftest.Shape && qftest.Panel.prototype instanceof qfui.Widget"
                     " && qftest.Panel.prototype instanceof qf.ProtectedNode && typeof qf.Shape === 'undefined'"
                     " && typeof qftest.Circle.extend === 'function'")
                    .toBoolean());
    EXPECT_NE(jsb_qftest_Panel_proto, nullptr);
    const std::string text = printed("new qftest.Shape().setRadius('x');");
    EXPECT_TRUE(contains(text, "js_qftest_Shape_setRadius : Error processing arguments")) << text;
    EXPECT_TRUE(contains(text, "tests/ui/") || contains(text, "jsb_qftest_auto")) << text;
}

TEST_F(GeneratedModuleTest, ShapesMadeByScriptAreDeletedWithTheirScriptObjects)
{
    const int before = qftest::Shape::liveCount();
    eval("(function () { for (var i = 0; i < 20; ++i) { var c = new qftest.Circle(); c.setRadius(i); } })();"
         "var kept = new qftest.Circle(); kept.setRadius(2);");
    EXPECT_EQ(qftest::Shape::liveCount(), before + 21);
    collectAll();
    EXPECT_EQ(qftest::Shape::liveCount(), before + 1);
    EXPECT_EQ(json("[kept.getRadius(), kept.getKind()]"), "[2,1]");
    eval("kept = undefined;");
    collectAll();
    EXPECT_EQ(qftest::Shape::liveCount(), before);
}

TEST_F(GeneratedModuleTest, ObjectsTheWorldOwnsAreNeverDeletedByScriptAndComeBackByDynamicClass)
{
    eval("var world = new qftest.World(); world.createBody(); world.createBody();"
         "(function () { for (var i = 0; i < 10; ++i) world.makeShape(1); })();");
    collectAll();
    // The bodies outlived their first script objects; each is found again, as a Body.
    EXPECT_EQ(json("[world.getBodyCount(), world.getBodyList().getId(), world.getBodyList().getNext().getId(),"
                   " world.getBodyList().getNext().getNext()]"),
              "[2,2,1,null]");
    EXPECT_EQ(json("[world.makeShape(1) instanceof qftest.Circle, world.makeShape(0) instanceof qftest.Circle,"
                   " world.makeShape(1).getKind()]"),
              "[true,false,1]");
    // Neither form of the accessor pair takes arguments: the short count message.
    const std::string text = printed("world.getBodyList(1);");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 1\n")) << text;
    EXPECT_FALSE(contains(text, "was expecting")) << text;
    // A world collected with its bodies' script objects still around: they do not delete them twice.
    eval("var body = world.getBodyList(); world = undefined;");
    collectAll();
    eval("body = undefined;");
    collectAll();
}

TEST_F(GeneratedModuleTest, AnArgumentThatNeverConvertsRefusesTheCall)
{
    eval("var s = new qftest.Shape(); s.setRadius(3);");
    const struct {
        const char* call;
        const char* message;
    } kCalls[] = {
        {"s.computeMass({mass: 1})", "js_qftest_Shape_computeMass : Error processing arguments"},
        {"s.computeMass(null)", "js_qftest_Shape_computeMass : Error processing arguments"},
        {"s.computeMass()", "wrong number of arguments: 0, was expecting 1"},
    };
    for (const auto& call : kCalls) {
        const std::string text = printed(call.call);
        EXPECT_TRUE(contains(text, call.message)) << call.call << ":\n" << text;
    }
}

TEST_F(GeneratedModuleTest, AWidgetOfAnotherModuleTreeTakesTouches)
{
    eval("var seen = []; var p = qftest.Panel.create(); p.ignoreContentAdaptWithSize(false);"
         "p.setContentSize({width: 40, height: 40}); p.setPosition(60, 60); p.setTouchEnabled(true); scene.addChild(p);"
         "p.addClickEventListener(function (sender) { seen.push(sender === p ? sender.getRows() : -1); });");
    began(60, 60);
    ended(60, 60);
    EXPECT_EQ(json("seen"), "[3]");
    EXPECT_EQ(json("[p instanceof qfui.Widget, qfui.Helper.seekWidgetByTag(p, p.getTag()) === p]"), "[true,true]");
}

} // namespace
} // namespace qf::test
