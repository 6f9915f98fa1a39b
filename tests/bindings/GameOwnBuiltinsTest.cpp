// Every engine feature that runs script code of the engine's own (timers, ties, actions, listeners,
// storage, require, the boot scripts' helpers, node hooks, class construction) works for a game that
// gave the built-ins' names to its own things (GameOwnBuiltins.h): the engine never calls them, and
// the game's own `log` and `Map` are the game's. Each row runs under collections forced every frame
// and under those ordinary allocation brings.

#include "bindings/GameOwnBuiltins.h"
#include "bindings/GameShellFixture.h"

#include <fstream>
#include <string>
#include <tuple>

namespace qf::test {
namespace {

// Runs a table of small scripts against the engine while the game's replacements for built-ins are
// in place, and checks afterwards what each script left behind. The fixture installs the
// replacements in SetUp. The test then evaluates a row's start script, drives eight frames with
// collections before each and a tap after it, puts the machine's own built-ins back and reads the
// row's check. Start and check are separate evaluations that share script globals, so a start must
// leave its results in globals.
struct Feature {
    const char* name;
    // Run with the game's built-ins in place, as the game's own script.
    const char* start;
    // Once the machine's own are back: the expression and its JSON.
    const char* check;
    // Compared as text with what json() answers, so it is written without spaces, as in
    // [true,1,0].
    const char* expected;
    // A line the run prints, or null.
    const char* printed = nullptr;
};

// Eight frames of 0.05 s make 0.4 s, and the numbers follow from that. A timer of interval 0 must
// tick in at least 4 of the 8 frames; eight listeners hearing at least 4 pings give heard >= 32.
// The 0.1 s move ends at x = 30, while the 1 s turn is still in its first round, so its rotation
// is above 0. Counter(3) steps to 1, 2, 3 and is done. Start scripts fill arrays by index and
// leave map and join to the checks, which run with the machine's own built-ins.
const Feature kFeatures[] = {
    {"NodeTimers",
     "var n = new qf.Node(); scene.addChild(n); var ticks = 0, once = 0, stopped = 0;"
     "n.schedule(function () { ++ticks; }, 0); n.scheduleOnce(function () { ++once; }, 0);"
     "var stop = function () { ++stopped; }; n.schedule(stop, 0); n.unschedule(stop);",
     "[ticks >= 4, once, stopped]", "[true,1,0]"},
    {"TheGamesMapSchedules",
     "var mapTicks = 0, mapOnce = 0; gameMap.schedule(function () { ++mapTicks; }, 0);"
     "gameMap.scheduleOnce(function () { ++mapOnce; }, 0.1);",
     "[gameMap instanceof qf.Node, gameMap.getParent() === scene, mapTicks >= 4, mapOnce]", "[true,true,true,1]"},
    {"SchedulerTimersAndUpdates",
     "var scheduler = qf.Director.getInstance().getScheduler(); var fired = 0, updates = 0;"
     "scheduler.schedule(function () { ++fired; }, {name: 'target'}, 0, false);"
     "scheduler.scheduleUpdate({update: function () { ++updates; }}, 0, false);",
     "[fired >= 4, updates >= 4]", "[true,true]"},
    {"TiesOfTheEngine",
     "var layer = new qf.Layer(); layer.init(); scene.addChild(layer); var heard = 0;"
     "(function () { for (var i = 0; i < 8; ++i) { var child = new qf.Node(); child.note = 'child ' + i;"
     "  layer.addChild(child); qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.CUSTOM,"
     "  eventName: 'ping', callback: function () { ++heard; }}), child); } })();"
     "var pinger = new qf.Node(); scene.addChild(pinger); pinger.schedule(function () {"
     "  qf.Director.getInstance().getEventDispatcher().dispatchEvent(new qf.EventCustom('ping')); }, 0);",
     "[layer.getChildren().map(function (child) { return child.note; }).join(), heard >= 32]",
     R"(["child 0,child 1,child 2,child 3,child 4,child 5,child 6,child 7",true])"},
    {"TiesOfTheGame",
     "var owner = new qf.Node(); var kept = [];"
     "(function () { for (var i = 0; i < 4; ++i) { var held = {note: i}; jsb.registerNativeRef(owner, held);"
     "  jsb.registerNativeRef(owner, held); kept[i] = new WeakRef(held); }"
     "  var dropped = {}; jsb.registerNativeRef(owner, dropped); jsb.unregisterNativeRef(owner, dropped); })();",
     "kept.map(function (ref) { var held = ref.deref(); return held && held.note; })", "[0,1,2,3]"},
    {"Actions",
     "var mover = new qf.Node(); scene.addChild(mover); var done = 0; var steps = new qf.Sequence();"
     "steps.init([qf.MoveBy.create(0.1, {x: 30, y: 0}), qf.CallFunc.create(function () { ++done; })]);"
     "mover.runAction(steps); var turner = new qf.Node(); scene.addChild(turner);"
     "turner.runAction(qf.RotateBy.create(1, 360).repeatForever());",
     "[mover.getPositionX(), done, turner.getRotation() > 0, turner.getNumberOfRunningActions()]",
     "[30,1,true,1]"},
    {"ScriptActions",
     "var Counter = qf.BaseJSAction.extend({ ctor: function (limit) { this._super(); this.limit = limit;"
     "  this.steps = 0; }, step: function () { this.steps++; this.getTarget().setPositionY(this.steps); },"
     "  isDone: function () { return this.steps >= this.limit; } });"
     "var counted = new qf.Node(); scene.addChild(counted); counted.runAction(new Counter(3));",
     "[counted.getPositionY(), counted.getNumberOfRunningActions()]", "[3,0]"},
    {"NodeHooksAndSuper",
     "var hooks = ''; var Hooked = qf.Node.extend({"
     "  onEnter: function () { hooks += 'enter '; this._super(); },"
     "  onExit: function () { hooks += 'exit '; this._super(); } });"
     "var hooked = new Hooked(); hooked.init(); scene.addChild(hooked);"
     "hooked.scheduleOnce(function () { hooked.removeFromParent(); }, 0.1);",
     "[hooks, hooked.isRunning()]", R"(["enter exit ",false])"},
    {"TouchListeners",
     "var began = 0, ended = 0; qf.eventManager.addListener(qf.EventListener.create({"
     "  event: qf.EventListener.TOUCH_ONE_BY_ONE, onTouchBegan: function () { ++began; return true; },"
     "  onTouchEnded: function () { ++ended; }}), scene);",
     "[began, ended]", "[8,8]"},
    {"Storage",
     "sys.localStorage.setItem('the game', 'its own'); var stored = sys.localStorage.getItem('the game');"
     "sys.localStorage.removeItem('the game');",
     "[stored, sys.localStorage.getItem('the game')]", R"(["its own",null])"},
    {"Require",
     "require(dir + 'own.js'); require(dir + 'own.js');",
     "requiredRuns", "2"},
    {"ExtendAndSuper",
     "var Base = qf.Sprite.extend({ ctor: function () { this._super(); this.init(); },"
     "  setTag: function (tag) { this._super(tag * 2); }, hello: function () { return 'base'; } });"
     "var Sub = Base.extend({ hello: function () { return this._super() + ' and sub'; } });"
     "var sub = new Sub(); sub.setTag(21); scene.addChild(sub);",
     "[sub.hello(), sub.getTag(), sub instanceof Base, sub instanceof qf.Sprite, sub.constructor === Sub]",
     R"(["base and sub",42,true,true,true])"},
    {"ClassExtends",
     "class Hero extends qf.Sprite { constructor() { super(); this.init(); this.updates = 0; }"
     "  update() { ++this.updates; } }"
     "var hero = new Hero(); scene.addChild(hero); hero.scheduleUpdate();",
     "[hero instanceof Hero, hero.updates >= 4]", "[true,true]"},
    {"Logging",
     "qf.log('the line', {a: 1}, [2, 3], null, undefined); log('its own line');",
     "typeof log", R"("function")", "JS: the line {\"a\":1} [2,3] null undefined\nJS: the game says its own line\n"},
};

// The parameter pairs one row with one way of bringing collections; std::get picks each by its
// type, so the two types must differ.
class GameOwnBuiltinsTest : public GameShellTest,
                            public ::testing::WithParamInterface<std::tuple<Feature, Collections>> {
protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        // A fixed step turns the scripts' delays into counted frames: 0.1 s is two steps, however
        // fast the test runs.
        director->setFixedDeltaTime(0.05f);
        // Adds one to a global at each evaluation, starting from 0 when it is not yet a number, so
        // the Require row's answer of 2 means both calls ran the file. The temporary stream closes
        // at the end of the statement, before any script can ask for the file.
        std::ofstream(documents.path() + "own.js")
            << "requiredRuns = (typeof requiredRuns === 'number' ? requiredRuns : 0) + 1;";
        eval(kMakeGarbage);
        // Must come before the next script: the machine's own built-ins have to be kept while they
        // are still in place.
        eval(kBuiltinsKept);
        eval(kGameOwnBuiltins);
    }

    void TearDown() override
    {
        // The test body has already called this when it ran to its end, so restoreBuiltins() must
        // bear a second call.
        eval("restoreBuiltins();");
        GameShellTest::TearDown();
    }

    void collectedFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            // Comes before the frame, so the frame's timers, actions and listeners run on what the
            // collections left.
            bringCollections(std::get<Collections>(GetParam()));
            runFrames(1);
            // One tap a frame: the eight frames give the touch row its [8,8].
            tap();
        }
    }
};

TEST_P(GameOwnBuiltinsTest, TheEngineUsesItsOwnBuiltinsAndTheGamesNamesStayTheGames)
{
    const Feature& feature = std::get<Feature>(GetParam());
    // Captures the start script as well as the frames, since the Logging row prints from its
    // start.
    const std::string text = output([&] {
        eval(feature.start);
        collectedFrames(8);
    });
    // The checks call built-ins such as map and join themselves, so the machine's own must be back
    // first.
    eval("restoreBuiltins();");
    EXPECT_EQ(json(feature.check), feature.expected) << text;
    EXPECT_EQ(json("touched"), "{}");
    // Both lines of the Logging row are sought as one string, so nothing may be printed between
    // them.
    if (feature.printed) {
        EXPECT_TRUE(contains(text, feature.printed)) << text;
    }
    EXPECT_FALSE(contains(text, "ERROR")) << text;
}

// Fourteen rows by two ways of collecting make 28 tests. GoogleTest needs each generated name to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Features, GameOwnBuiltinsTest,
    ::testing::Combine(::testing::ValuesIn(kFeatures), ::testing::Values(Collections::Forced, Collections::Ordinary)),
    rowName<Feature>);

} // namespace
} // namespace qf::test
