// Compositions as a game writes them in script, each of its actions referred to by nothing but the
// composition once it runs: every callback of every shape (lists given to init, pairs, spawns,
// repeats, eases of every tag, reverse times, copies) runs, as often as the composition passes it,
// and the node ends where the composition ends; with collections forced every frame and with those
// ordinary allocation brings.

#include "bindings/ActionFixture.h"
#include "bindings/GameOwnBuiltins.h"

#include <string>
#include <tuple>

namespace qf::test {
namespace {

// The script helpers: call(name) makes a qf.CallFunc that records its name; seq(list) and spawn(list)
// make compositions with init; move(seconds, x, y) a qf.MoveBy.
const char* const kHelpers = R"JS(
var calls = [];
function call(name) { return qf.CallFunc.create(function () { calls.push(name); }); }
function seq(list) { var made = new qf.Sequence(); made.init(list); return made; }
function spawn(list) { var made = new qf.Spawn(); made.init(list); return made; }
function move(seconds, x, y) { return qf.MoveBy.create(seconds, {x: x, y: y}); }
function count(name) { return calls.filter(function (c) { return c === name; }).length; }
function listOf(length) {
    var list = [];
    for (var i = 0; i < length; ++i) {
        list.push(i % 2 === 0 ? call('c' + i) : move(0.05 * i, 10, -i));
    }
    return list;
}
function movedBy(length) { var x = 0, y = 0; for (var i = 1; i < length; i += 2) { x += 10; y -= i; } return [x, y]; }
function namesOf(length) { var names = []; for (var i = 0; i < length; i += 2) names.push('c' + i); return names; }
)JS";

struct Shape {
    const char* name;
    // Script that evaluates to the action to run (its parts referred to by nothing else).
    const char* make;
    // Frames of dt to run (the action may end before).
    int frames;
    float dt;
    // A script expression that is true once the run is right; the calls and the node's position are
    // printed when it is not.
    const char* check;
};

const Shape kShapes[] = {
    {"SpawnerOfFiveListedActionsRepeatedForever",
     "seq([call('spawn'), qf.DelayTime.create(0.03), call('b'), qf.DelayTime.create(0.03), call('tick')])"
     ".repeatForever()",
     40, 1.0f / 30,
     "count('spawn') > 15 && count('spawn') - count('tick') <= 1 && count('b') - count('tick') <= 1 && "
     "count('tick') <= count('b') && count('b') <= count('spawn')"},
    {"ListsOfTwoToEightGivenToInit",
     "(function () { var all = []; for (var n = 2; n <= 8; ++n) all.push(seq(listOf(n))); return seq(all); })()",
     400, 1.0f / 60,
     "(function () { var names = []; var x = 0, y = 0; for (var n = 2; n <= 8; ++n) {"
     " names = names.concat(namesOf(n)); x += movedBy(n)[0]; y += movedBy(n)[1]; }"
     " return JSON.stringify(calls) === JSON.stringify(names) && Math.abs(node.getPositionX() - x) < 1e-3"
     " && Math.abs(node.getPositionY() - y) < 1e-3; })()"},
    {"SpawnsOfThreeToEightGivenToInit",
     "(function () { var all = []; for (var n = 3; n <= 8; ++n) all.push(spawn(listOf(n))); return seq(all); })()",
     200, 0.1f,
     "(function () { var expected = 0, x = 0; for (var n = 3; n <= 8; ++n) {"
     " expected += namesOf(n).length; x += movedBy(n)[0]; }"
     " return calls.length === expected && Math.abs(node.getPositionX() - x) < 1e-3; })()"},
    {"PairsNestedBothWays",
     "(function () { var a = new qf.Sequence(); a.initWithTwoActions(call('a'), move(0.1, 5, 0));"
     " var b = new qf.Spawn(); b.initWithTwoActions(move(0.2, 0, 5), call('b'));"
     " var c = new qf.Sequence(); c.initWithTwoActions(a, b);"
     " var d = new qf.Sequence(); d.initWithTwoActions(call('d'), c); return d; })()",
     30, 1.0f / 30,
     "JSON.stringify(calls) === '[\"d\",\"a\",\"b\"]' && node.getPositionX() === 5 && node.getPositionY() === 5"},
    {"RepeatOfAListAtPowerOfTwoSteps",
     "seq([move(0.25, 100, 0), call('turn'), move(0.25, -100, 0), call('back')]).repeat(3)", 200, 1.0f / 32,
     "count('turn') === 3 && count('back') === 3 && Math.abs(node.getPositionX()) < 1e-3"},
    {"EveryEaseTagOverALanding",
     "(function () { var all = []; for (var tag = 0; tag <= 33; ++tag) {"
     " var landing = seq([move(0.1, 0, -300), call('landed ' + tag), move(0.1, 0, 300)]);"
     " all.push(landing.easing({tag: tag, param: tag === 18 ? 0 : 2, param2: 0.3, param3: 0.7, param4: 1})); }"
     " return seq(all); })()",
     260, 1.0f / 30,
     "(function () { for (var tag = 0; tag <= 33; ++tag) if (count('landed ' + tag) !== 1) return false;"
     " return Math.abs(node.getPositionY()) < 1e-3; })()"},
    {"ReverseTimesOverASequenceEndingInACallback",
     "(function () { var back = qf.ReverseTime.create(seq([move(0.2, 50, 0), call('once')]));"
     " var thrice = qf.ReverseTime.create(seq([move(0.2, 50, 0), call('thrice')])).repeat(3);"
     " return seq([back, thrice]); })()",
     100, 1.0f / 30, "count('once') === 1 && count('thrice') === 3 && Math.abs(node.getPositionX()) < 1e-3"},
    {"ACopyOfAListRunAfterTheListWasDropped",
     "seq([call('first'), move(0.1, 10, 0), call('second'), move(0.1, 10, 0), call('third')]).clone()", 30,
     1.0f / 30, "JSON.stringify(calls) === '[\"first\",\"second\",\"third\"]' && node.getPositionX() === 20"},
};

class ActionCompositionBindingTest : public ActionBindingsTest,
                                     public ::testing::WithParamInterface<std::tuple<Shape, Collections>> {};

TEST_P(ActionCompositionBindingTest, EveryCallbackRunsAsOftenAsTheCompositionPassesIt)
{
    const Shape& shape = std::get<Shape>(GetParam());
    const Collections collections = std::get<Collections>(GetParam());
    eval(kMakeGarbage);
    eval(kHelpers);
    eval(std::string("node.runAction(") + shape.make + ");");
    for (int frame = 0; frame < shape.frames && json("node.getNumberOfRunningActions()") != "0"; ++frame) {
        bringCollections(collections);
        this->frame(frame == 0 ? 0 : shape.dt);
    }
    EXPECT_EQ(json(shape.check), "true") << json("[calls, node.getPositionX(), node.getPositionY()]");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ActionCompositionBindingTest,
                         ::testing::Combine(::testing::ValuesIn(kShapes),
                                            ::testing::Values(Collections::Forced, Collections::Ordinary)),
                         rowName<Shape>);

} // namespace
} // namespace qf::test
