// A stepping action calls its script object's update, however and whenever the script gives it one:
// steps of actions without one skip the script, and must notice every way one can appear later.

#include "bindings/ActionFixture.h"

#include "core/base/Director.h"
#include "scene/Node.h"
#include "scene/actions/PositionActions.h"
#include "scripting/script-engine/NativeConversions.h"

#include <string>

namespace qf::test {
namespace {

using ActionUpdateOverrideTest = ActionBindingsTest;

// Starts a long move on node and steps it until its steps skip the script.
const char* const kRunningMove =
    "var calls = []; function record(t) { calls.push(this === action ? 'action' : 'other'); }"
    "var action = qf.MoveBy.create(100, {x: 10, y: 0}); node.runAction(action);";

// The scripts run as globals after kRunningMove, so they can name its action and its record
// function.
struct OverrideCase {
    const char* name;
    const char* give;   // gives the running action an update (record)
    const char* remove; // takes it away again
};

// Prototype rows patch objects that every later row shares, so each remove has to undo its give
// completely. The root row assigns undefined instead of deleting, and the rows after it run with
// that value at the root.
const OverrideCase kOverrideCases[] = {
    {"own property assigned", "action.update = record;", "delete action.update;"},
    {"own class prototype patched", "qf.MoveBy.prototype.update = record;", "delete qf.MoveBy.prototype.update;"},
    {"inner class prototype patched", "qf.ActionInterval.prototype.update = record;",
     "delete qf.ActionInterval.prototype.update;"},
    {"root action prototype patched", "qf.Action.prototype.update = record;", "qf.Action.prototype.update = undefined;"},
    {"Object.defineProperty", "Object.defineProperty(action, 'update', {value: record, configurable: true});",
     "delete action.update;"},
    {"Object.defineProperties", "Object.defineProperties(action, {update: {value: record, configurable: true}});",
     "delete action.update;"},
    {"Reflect.defineProperty", "Reflect.defineProperty(action, 'update', {value: record, configurable: true});",
     "Reflect.deleteProperty(action, 'update');"},
    {"Reflect.set with the action as receiver", "Reflect.set({}, 'update', record, action);", "delete action.update;"},
    {"__defineGetter__", "action.__defineGetter__('update', function () { return record; });",
     "delete action.update;"},
    {"Object.setPrototypeOf",
     "var saved = Object.getPrototypeOf(action);"
     "Object.setPrototypeOf(action, {update: record, __proto__: qf.MoveBy.prototype});",
     "Object.setPrototypeOf(action, saved);"},
    {"Reflect.setPrototypeOf",
     "var saved = Object.getPrototypeOf(action);"
     "Reflect.setPrototypeOf(action, {update: record, __proto__: qf.MoveBy.prototype});",
     "Reflect.setPrototypeOf(action, saved);"},
    {"__proto__ assigned",
     "var saved = Object.getPrototypeOf(action); action.__proto__ = {update: record, __proto__: saved};",
     "action.__proto__ = saved;"},
    {"a property key converting to update",
     "Object.defineProperty(action, {toString: function () { return 'update'; }}, {value: record, configurable: true});",
     "delete action.update;"},
};

// All rows run in one script engine on one node, each with a fresh action and an emptied calls
// array. A row uses at most 3 + 2 + 2 + 1 = 8 frames of 0.1 s, under a second of a 100 s move, so
// the move cannot end by itself and hide a missing call.
TEST_F(ActionUpdateOverrideTest, AnUpdateGivenAfterTheActionStartedIsCalledAndStopsWhenTakenAway)
{
    for (const OverrideCase& entry : kOverrideCases) {
        SCOPED_TRACE(entry.name);
        eval(kRunningMove);
        // These frames let the action settle into steps that skip the script, which is the state
        // the later change has to break.
        frames(3, 0.1f);
        EXPECT_EQ(json("calls.length"), "0");

        eval(entry.give);
        frames(2, 0.1f);
        // One entry per frame shows the update runs once a step. The text 'action' shows that this
        // is the running action's script object, also when the function sits on a prototype.
        EXPECT_EQ(json("calls"), "[\"action\",\"action\"]");

        eval(entry.remove);
        frames(2, 0.1f);
        // Two more frames leave the count at the earlier 2, so taking the update away is noticed
        // as well as giving it.
        EXPECT_EQ(json("calls.length"), "2");

        // Given once more after its steps skipped the script again.
        eval(entry.give);
        frames(1, 0.1f);
        EXPECT_EQ(json("calls.length"), "3");
        eval(entry.remove);
        // A move left running would also be reached by the next row's prototype patch. As action
        // then names a newer object, it would add 'other' entries.
        eval("node.stopAllActions();");
    }
}

// The patched object is neither the action nor a class prototype, but a plain script object placed
// between the two.
TEST_F(ActionUpdateOverrideTest, APatchedPlainPrototypeInTheChainReachesTheAction)
{
    const char* const patches[] = {
        "middle.update = record;",
        "Object.defineProperty(middle, 'update', {value: record, configurable: true});",
        "Object.assign(middle, {update: record});",
    };
    for (const char* patch : patches) {
        SCOPED_TRACE(patch);
        eval(kRunningMove);
        // The chain is changed before the first frames, so the steps have already gone through
        // middle without finding an update when the patch arrives.
        eval("var middle = Object.create(qf.MoveBy.prototype); Object.setPrototypeOf(action, middle);");
        frames(3, 0.1f);
        EXPECT_EQ(json("calls.length"), "0");
        eval(patch);
        frames(2, 0.1f);
        EXPECT_EQ(json("calls"), "[\"action\",\"action\"]");
        // Only the property goes; middle stays in the chain, so the next frame has to look through
        // it again and find no recorder.
        eval("delete middle.update;");
        frames(1, 0.1f);
        EXPECT_EQ(json("calls.length"), "2");
        eval("node.stopAllActions();");
    }
}

TEST_F(ActionUpdateOverrideTest, EveryMemberOfACompositionIsReached)
{
    // The node runs only the repeating wrapper. The move and the fade are stepped through the
    // sequence inside it, one second each.
    eval("var calls = []; var move = qf.MoveBy.create(1, {x: 10, y: 0}); var fade = qf.FadeTo.create(1, 0);"
         "var seq = new qf.Sequence(); seq.initWithTwoActions(move, fade); node.runAction(seq.repeatForever());");
    frames(3, 0.25f);
    // After three frames the move is still in its first half, so the fade gets its update before
    // it has ever been stepped.
    eval("fade.update = function (t) { calls.push('fade ' + t); };");
    // Half way through the sequence the fade starts.
    frames(4, 0.25f);
    // The first step counts as time 0, so three frames reach 0.5 s and the next four reach 0.75,
    // 1, 1.25 and 1.5 s. The fade starts at 1 s and therefore sees 0, 0.25 and 0.5.
    EXPECT_EQ(json("calls"), "[\"fade 0\",\"fade 0.25\",\"fade 0.5\"]");
}

// Each case answers from the global flag when update is read. Having looked once and found nothing
// therefore says nothing about the next step.
TEST_F(ActionUpdateOverrideTest, UpdatesThatMayChangeWithoutAnyDefinitionAreAskedEveryStep)
{
    const char* const cases[] = {
        // A getter on the action.
        "Object.defineProperty(action, 'update', {get: function () { return on ? record : undefined; }});",
        // A getter below the root that forwards to it while off.
        "Object.setPrototypeOf(action, {get update() { return on ? record : super.update; },"
        " __proto__: Object.getPrototypeOf(action)});",
        // A proxy in the prototype chain.
        "Object.setPrototypeOf(action, new Proxy(Object.getPrototypeOf(action), {"
        " get: function (target, key, receiver) {"
        "  return key === 'update' && on ? record : Reflect.get(target, key, receiver); } }));",
    };
    for (const char* source : cases) {
        SCOPED_TRACE(source);
        eval(kRunningMove);
        // The case must follow kRunningMove, which makes the action it changes, and the flag must
        // exist before a getter or the proxy reads it.
        eval(std::string("var on = false;") + source);
        frames(3, 0.1f);
        EXPECT_EQ(json("calls.length"), "0");
        // This writes a global only: no property or prototype of the action changes, so there is
        // no definition or assignment of update to notice.
        eval("on = true;");
        frames(2, 0.1f);
        EXPECT_EQ(json("calls"), "[\"action\",\"action\"]");
        eval("node.stopAllActions();");
    }
}

TEST_F(ActionUpdateOverrideTest, ANativeActionGetsItsUpdateOnceItHasAScriptObject)
{
    // Made in C++: no script object, so its steps skip the script even with the prototype patched.
    Node* target = nullptr;
    // The pointer is used directly below, so a failed conversion has to end the test here.
    ASSERT_TRUE(seval_to_native_ptr(eval("node"), &target));
    MoveBy* move = MoveBy::create(100, Vec2(10, 0));
    // The tag is the script's only way to the action, as no script variable refers to it.
    move->setTag(7);
    target->runAction(move);
    eval("var calls = 0; qf.MoveBy.prototype.update = function () { calls++; };");
    frames(3, 0.1f);
    EXPECT_EQ(json("calls"), "0");
    // Handing the action to script gives it a script object, whose prototype chain holds the
    // patched update. The two frames that follow then make two calls.
    eval("var found = node.getActionByTag(7);");
    frames(2, 0.1f);
    EXPECT_EQ(json("[found instanceof qf.MoveBy, calls]"), "[true,2]");
}

TEST_F(ActionUpdateOverrideTest, ActionsMadeWhereFinishedOnesLivedAreLookedUpAfresh)
{
    // Actions made in C++ finish and are freed; script-made ones then take their memory, with the
    // prototype already patched. Every one of them must reach the update, through collections.
    Node* target = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("node"), &target));
    // The seen mark is set on the script object itself, so an action counts once however many
    // steps it gets. The made array keeps the objects for the check after they finish.
    eval("var reached = 0; qf.MoveBy.prototype.update = function () { if (!this.seen) { this.seen = true; reached++; } };"
         "var made = [];");
    constexpr int kRounds = 5;
    constexpr int kActions = 40;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kActions; ++i) {
            // These last 0.05 s, less than one frame, so they are done within the three frames
            // below. They have no script object and add nothing to reached.
            target->runAction(MoveBy::create(0.05f, Vec2(1, 0)));
        }
        frames(3, 0.1f);
        // Collection comes first and a frame after it, because objects whose last reference a
        // script object gave back are freed only at the end of a frame.
        collectGarbage();
        frames(1, 0.1f);
        eval("made = []; for (var i = 0; i < " + std::to_string(kActions) + "; ++i) {"
             " var a = qf.MoveBy.create(0.05, {x: 1, y: 0}); made.push(a); node.runAction(a); }");
        frames(3, 0.1f);
        EXPECT_EQ(json("made.filter(function (a) { return a.seen; }).length"), std::to_string(kActions)) << round;
        // The array has to let go of the finished actions before the collection, or their memory
        // could not be used again in the next round.
        eval("made = [];");
        collectGarbage();
    }
    // Only the script-made actions count: 5 rounds of 40 give 200.
    EXPECT_EQ(json("reached"), std::to_string(kRounds * kActions));
}

TEST_F(ActionUpdateOverrideTest, TheRootPrototypeKeepsWhatItIsGiven)
{
    eval("var f = function () {}; qf.Action.prototype.update = f;");
    // The function is found on the root and inherited by a new move, while the class prototype in
    // between gains no property of its own.
    EXPECT_EQ(json("[qf.Action.prototype.update === f, qf.MoveBy.create(1, {x: 0, y: 0}).update === f,"
                   " Object.prototype.hasOwnProperty.call(qf.MoveBy.prototype, 'update')]"),
              "[true,true,false]");
    // Assigning on an object that merely inherits update must make a property of that object and
    // leave the root's function alone.
    eval("var o = Object.create(qf.MoveBy.prototype); o.update = 5;");
    EXPECT_EQ(json("[o.update, Object.keys(o), qf.Action.prototype.update === f]"), "[5,[\"update\"],true]");
    // The assignment of a plain property, also on an object that cannot take one.
    EXPECT_EQ(json("(function () { var n = Object.preventExtensions(Object.create(qf.MoveBy.prototype));"
                   " try { n.update = 1; return 'no error ' + n.update; } catch (e) { return e instanceof TypeError; } })()"),
              "true");
}

TEST_F(ActionUpdateOverrideTest, TheWrappedFunctionsStillWork)
{
    EXPECT_EQ(json("[Object.defineProperty.length, Object.defineProperty.name, Reflect.set.length,"
                   " Object.setPrototypeOf({}, null) !== null, Reflect.set({}, 'a', 1),"
                   " Object.getPrototypeOf(Object.setPrototypeOf({}, Array.prototype)) === Array.prototype,"
                   " (function () { var o = {}; o.__proto__ = Array.prototype; return o instanceof Array; })(),"
                   " Object.keys(Object.defineProperties({}, {a: {value: 1, enumerable: true}}))]"),
              "[3,\"defineProperty\",3,true,true,true,true,[\"a\"]]");
    // The error for a target that is not an object has to arrive as a TypeError the script can
    // catch.
    EXPECT_EQ(json("(function () { try { Object.defineProperty(1, 'a', {}); return 'no error'; }"
                   " catch (e) { return e instanceof TypeError; } })()"),
              "true");
}


// An action subclass's update replaces the action's own step wherever the engine applies a time to
// the action (stepped alone, as a composition's member, under an ease); the action's own update is
// qf.Action.prototype.update, which super.update(t) and this._super(t) reach.
struct SubclassRow {
    // Becomes the test's name suffix, so it must be unique and hold only letters and digits.
    const char* name;
    // Script text placed both after extends and before .extend, so it must name a class that
    // supports the two styles.
    const char* base;
    // Runs inside the constructor, after the base constructor, with this as the new action.
    const char* ready;
    // Script around `own` giving what the node runs.
    const char* wrap;
};

const SubclassRow kSubclassRows[] = {
    {"AMoveSteppedAlone", "qf.MoveBy", "this.initWithDuration(1, {x: 100, y: 0});", "own"},
    {"APlaceSteppedAlone", "qf.Place", "this.initWithPosition({x: 100, y: 0});", "own"},
    {"AMoveInASequence", "qf.MoveBy", "this.initWithDuration(1, {x: 100, y: 0});",
     "(function () { var s = new qf.Sequence(); s.initWithTwoActions(qf.DelayTime.create(0.1), own); return s; })()"},
    {"APlaceInASequence", "qf.Place", "this.initWithPosition({x: 100, y: 0});",
     "(function () { var s = new qf.Sequence(); s.initWithTwoActions(own, qf.DelayTime.create(0.1)); return s; })()"},
    {"AMoveUnderAnEase", "qf.MoveBy", "this.initWithDuration(1, {x: 100, y: 0});", "qf.EaseSineIn.create(own)"},
};

class ActionSubclassUpdateTest : public ActionBindingsTest,
                                 public ::testing::WithParamInterface<SubclassRow> {};

TEST_P(ActionSubclassUpdateTest, AnUpdateOfTheSubclassReplacesTheActionsOwnWhichSuperReaches)
{
    const SubclassRow& row = GetParam();
    const std::string base = row.base;
    const struct {
        const char* style;
        std::string define;
    } styles[] = {
        {"class", "var Own = class extends " + base + " { constructor() { super(); " + row.ready +
                      " } update(t) { times.push(t); if (useOwn) super.update(t); } };"},
        {"extend", "var Own = " + base + ".extend({ ctor: function () { this._super(); " + row.ready +
                       " }, update: function (t) { times.push(t); if (useOwn) this._super(t); } });"},
    };
    for (const auto& style : styles) {
        for (const bool useOwn : {true, false}) {
            SCOPED_TRACE(std::string(style.style) + (useOwn ? ", calling the action's own update" : ", replacing it"));
            eval("node.stopAllActions();");
            // Clearing own drops the script's global reference while the action runs, so its
            // update must still be found without it.
            eval(std::string("var times = []; var useOwn = ") + (useOwn ? "true" : "false") + ";" + style.define +
                 "node.setPosition(0, 0); var own = new Own(); node.runAction(" + row.wrap + "); own = null;");
            frame(0);
            // The longest row is the delay of 0.1 s plus the move of 1 s. After the zero step, 14
            // frames give 1.4 s, enough for every row to finish.
            frames(14, 0.1f);
            EXPECT_EQ(json("[node.getNumberOfRunningActions(), times.length > 0, times.every(isFinite)]"),
                      "[0,true,true]");
            // The base's update is what moves the node to 100. When the subclass only records the
            // time, the node stays at 0.
            EXPECT_EQ(json("node.getPositionX()"), useOwn ? "100" : "0");
            // Interval and instant actions alike end with time 1, also through the sequence and
            // the ease.
            EXPECT_EQ(json("times[times.length - 1]"), "1");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Subclasses, ActionSubclassUpdateTest, ::testing::ValuesIn(kSubclassRows),
                         [](const ::testing::TestParamInfo<SubclassRow>& info) { return std::string(info.param.name); });

TEST_F(ActionUpdateOverrideTest, TheActionsOwnUpdateIsCallableAndAnOwnPropertyReplacesIt)
{
    EXPECT_EQ(json("typeof qf.Action.prototype.update"), "\"function\"");
    // The move is started by hand and never run by the node, so the one update call alone places
    // it: a quarter of 100 is 25.
    eval("var move = qf.MoveBy.create(1, {x: 100, y: 0}); move.startWithTarget(node); move.update(0.25);");
    EXPECT_EQ(json("node.getPositionX()"), "25");
    // Both bad calls are logged and not thrown, so the second still runs after the first.
    const std::string wrong = printed("qf.Action.prototype.update.call({}, 0.5); move.update();");
    EXPECT_NE(wrong.find("Invalid Native Object"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << wrong;

    // Given its own update, the action no longer applies its own, while its instant siblings still run.
    eval("node.stopAllActions(); node.setPosition(0, 0); var seen = [];"
         "var quiet = qf.MoveBy.create(0.5, {x: 100, y: 0}); quiet.update = function (t) { seen.push(t); };"
         "var s = new qf.Sequence(); s.init([quiet, qf.CallFunc.create(function () { seen.push('after'); })]);"
         "node.runAction(s);");
    frame(0);
    frames(6, 0.1f);
    // The move takes 0.5 s and the frames give 0.6 s. Its last recorded time is 1, then the
    // callback adds 'after', and the node has not moved because the replacement only records.
    EXPECT_EQ(json("[node.getPositionX(), seen[seen.length - 2], seen[seen.length - 1]]"), "[0,1,\"after\"]");
}
} // namespace
} // namespace qf::test
