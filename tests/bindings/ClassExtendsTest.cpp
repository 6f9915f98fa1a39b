// Script classes written with `class … extends` over the engine's classes work as those made with
// `extend`: the object `new` makes has the script class's prototype and the engine's native object,
// its methods and `instanceof` are the class's, `super` reaches the engine's methods, the engine calls
// what the class defines (update, life-cycle steps, an action's update), the engine keeps what it
// holds through collections (forced, or brought by allocation) and lets go of what nothing holds, and
// an object that got no native object answers "Invalid Native Object".

#include "bindings/GameOwnBuiltins.h"
#include "bindings/TrackedOwnersFixture.h"

#include <string>
#include <tuple>

namespace qf::test {
namespace {

enum class Kind { Node, Action, Listener };

struct EngineClass {
    const char* name;
    // The engine's class, and what makes an object of it ready after super() (this is the object).
    const char* base;
    const char* ready;
    Kind kind;
};

// Objects the engine holds and calls.
const EngineClass kHeldClasses[] = {
    {"Node", "qf.Node", "this.init();", Kind::Node},
    {"Sprite", "qf.Sprite", "this.init();", Kind::Node},
    {"LayerColor", "qf.LayerColor", "this.init({r: 10, g: 20, b: 30, a: 255});", Kind::Node},
    {"Scene", "qf.Scene", "this.init();", Kind::Node},
    {"Label", "qf.Label", "this.setString('a label');", Kind::Node},
    {"DrawNode", "qf.DrawNode", "this.init();", Kind::Node},
    {"Widget", "qfui.Widget", "this.init();", Kind::Node},
    {"MoveBy", "qf.MoveBy", "this.initWithDuration(100, {x: 100, y: 0});", Kind::Action},
    {"RotateBy", "qf.RotateBy", "this.initWithDuration(100, 360);", Kind::Action},
};

// Listeners made with new hear nothing (qf.EventListener.create makes those that do), and nothing of
// the engine holds one: only what script itself does with them is tested.
const EngineClass kListenerClasses[] = {
    {"TouchListener", "qf.EventListenerTouchOneByOne", "this.init();", Kind::Listener},
    {"CustomListener", "qf.EventListenerCustom", "", Kind::Listener},
};

// The class under test as `Own`: a constructor taking a mark, a method of its own, an override
// reaching the engine's method through super, and what the engine calls on it.
std::string ownClass(const EngineClass& engineClass)
{
    const bool listener = engineClass.kind == Kind::Listener;
    return std::string("var calls = {update: 0, enter: 0};"
                       "class Own extends ")
           + engineClass.base + " { constructor(mark) { super(); " + engineClass.ready
           + " this.mark = mark; } own() { return 'own ' + this.mark; }"
           + (listener ? " setEnabled(enabled) { super.setEnabled(!enabled); }"
                       : " setTag(tag) { super.setTag(tag * 2); }")
           + (engineClass.kind == Kind::Action ? " update(t) { ++calls.update; super.update(t); }"
                                               : " update(dt) { ++calls.update; }")
           + " onEnter() { ++calls.enter; super.onEnter(); } }";
}

class ClassExtendsTest : public TrackedOwnersTest,
                         public ::testing::WithParamInterface<std::tuple<EngineClass, Collections>> {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        director->setFixedDeltaTime(0.05f);
        eval(kMakeGarbage);
        eval("var holder = new qf.Node(); holder.init(); scene.addChild(holder);");
    }

    const EngineClass& engineClass() const { return std::get<EngineClass>(GetParam()); }

    void collectedFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            bringCollections(std::get<Collections>(GetParam()));
            runFrames(1);
        }
    }
};

TEST_P(ClassExtendsTest, TheObjectIsOfTheScriptClassAndBindsTheEnginesObject)
{
    eval(ownClass(engineClass()));
    const bool listener = engineClass().kind == Kind::Listener;
    const std::string text = printed(std::string("var own = new Own('one');")
                                     + (listener ? "own.setEnabled(false);" : "own.setTag(21);"));
    EXPECT_EQ(json(std::string("[own.own(), own instanceof Own, own instanceof ") + engineClass().base
                   + ", Object.getPrototypeOf(own) === Own.prototype, own.constructor === Own, "
                   + (listener ? "own.isEnabled()" : "own.getTag()") + "]"),
              std::string(R"(["own one",true,true,true,true,)") + (listener ? "true" : "42") + "]");
    EXPECT_FALSE(contains(text, "Invalid Native Object")) << text;
    EXPECT_FALSE(contains(text, "ERROR")) << text;
}

class ClassExtendsHeldTest : public ClassExtendsTest {};

TEST_P(ClassExtendsHeldTest, TheEngineCallsWhatTheClassDefines)
{
    eval(ownClass(engineClass()));
    if (engineClass().kind == Kind::Node) {
        eval("var own = new Own('run'); holder.addChild(own); own.scheduleUpdate();");
        collectedFrames(4);
        EXPECT_EQ(json("[calls.enter, calls.update >= 3]"), "[1,true]");
    } else {
        eval("var own = new Own('run'); holder.runAction(own);");
        collectedFrames(4);
        EXPECT_EQ(json("[calls.update >= 3, holder.getPositionX() > 0 || holder.getRotation() > 0]"), "[true,true]");
    }
}

TEST_P(ClassExtendsHeldTest, WhatTheEngineHoldsIsKeptAndWhatNothingHoldsGoes)
{
    eval(ownClass(engineClass()));
    const bool node = engineClass().kind == Kind::Node;
    eval(node ? "(function () { var own = new Own('kept'); own.setName('kept'); holder.addChild(own); })();"
              : "(function () { var own = new Own('kept'); own.setTag(7); holder.runAction(own); })();");
    collectedFrames(6);
    const std::string kept = node ? "holder.getChildByName('kept')" : "holder.getActionByTag(14)";
    EXPECT_EQ(json("[" + kept + " instanceof Own, " + kept + ".own()]"), R"([true,"own kept"])");

    eval(std::string("track(") + kept + ");" + (node ? kept + ".removeFromParent();" : "holder.stopAllActions();"));
    EXPECT_EQ(aliveAfterCollections(), 0);
}

INSTANTIATE_TEST_SUITE_P(HeldClasses, ClassExtendsTest,
                         ::testing::Combine(::testing::ValuesIn(kHeldClasses),
                                            ::testing::Values(Collections::Forced, Collections::Ordinary)),
                         rowName<EngineClass>);
INSTANTIATE_TEST_SUITE_P(ListenerClasses, ClassExtendsTest,
                         ::testing::Combine(::testing::ValuesIn(kListenerClasses),
                                            ::testing::Values(Collections::Forced)),
                         rowName<EngineClass>);
INSTANTIATE_TEST_SUITE_P(HeldClasses, ClassExtendsHeldTest,
                         ::testing::Combine(::testing::ValuesIn(kHeldClasses),
                                            ::testing::Values(Collections::Forced, Collections::Ordinary)),
                         rowName<EngineClass>);

using ClassExtendsUnboundTest = TrackedOwnersTest;

// A class over one the engine gives no native object to (an abstract one), an engine constructor that
// refused its arguments, and the script class's prototype itself stand for no native object.
TEST_F(ClassExtendsUnboundTest, AnObjectWithoutANativeObjectAnswersInvalidNativeObject)
{
    struct Case {
        const char* make;
        const char* call;
    };
    const Case cases[] = {
        {"class Abstract extends qf.Action {} var object = new Abstract();", "object.getTag()"},
        {"class Named extends qf.EventCustom { constructor() { super(); } } var object = new Named();",
         "object.getEventName()"},
        {"class Own extends qf.Node {} var object = Own.prototype;", "object.getTag()"},
    };
    for (const Case& c : cases) {
        eval(std::string("(function () {") + c.make + " globalThis.object = object; })();");
        const std::string text = printed(std::string("var answer = ") + c.call + ";");
        EXPECT_TRUE(contains(text, "Invalid Native Object")) << c.make << "\n" << text;
        EXPECT_EQ(json("answer"), "undefined") << c.make;
    }
}

// Called without new, a class throws; statics reached through the script class make the engine's.
TEST_F(ClassExtendsUnboundTest, AClassIsMadeWithNewAndItsStaticsMakeTheEnginesObjects)
{
    eval("class Own extends qf.MoveBy {}"
         "var thrown = (function () {"
         "  try { qf.MoveBy(); return 'called'; } catch (e) { return e instanceof TypeError; } })();"
         "var made = Own.create(1, {x: 10, y: 0});");
    EXPECT_EQ(json("[thrown, typeof qf.MoveBy, made instanceof qf.MoveBy, made instanceof Own,"
                   " Own.create === qf.MoveBy.create]"),
              R"([true,"function",true,false,true])");
}

} // namespace
} // namespace qf::test
