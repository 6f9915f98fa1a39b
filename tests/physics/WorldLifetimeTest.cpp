// A game may let go of its world from inside a callback that a call into that world makes (a level
// ends on a contact): the collector may then take the world's script object, and with it the
// listener the world calls, while Box2D is still inside the call. Nothing may be freed under the
// running call, and the world must still be freed once it has returned. The JIT stays on; the
// callback forces collections.

#include "physics/ScriptFixture.h"

#include "editor-support/box2d/DestroyNotice.h"
#include "scripting/script-engine/NativeConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

// Whether the body was freed together with its world while the watch lived.
class WorldReleaseWatch {
public:
    explicit WorldReleaseWatch(void* body) : _body(body) { box2d::addDestroyObserver(observe, this); }
    ~WorldReleaseWatch() { box2d::removeDestroyObserver(observe, this); }
    WorldReleaseWatch(const WorldReleaseWatch&) = delete;
    WorldReleaseWatch& operator=(const WorldReleaseWatch&) = delete;

    bool released() const { return _released; }

private:
    static void observe(void* context, void* object, b2ObjectType type, bool worldDeleted)
    {
        auto* watch = static_cast<WorldReleaseWatch*>(context);
        if (worldDeleted && type == b2ObjectType_body && object == watch->_body) {
            watch->_released = true;
        }
    }

    void* _body;
    bool _released = false;
};

class WorldLifetime : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        // game holds the world, the ground and a box resting on it; only the world holds the
        // listener, whose callback of the kind asked for lets go of what `drop` names once armed.
        eval(R"JS(
            var game, armed = false, reports = 0;
            function collectNow() {
                var junk = [];
                for (var i = 0; i < 5000; ++i) junk.push({i: i, list: [i, i + 1]});
                __jsc__.garbageCollect();
                __jsc__.garbageCollect();
            }
            function letGo(drop) {
                ++reports;
                if (!armed) return;
                armed = false;
                game.world = null;
                if (drop === 'world and bodies') game.ground = game.box = null;
                collectNow();
            }
            function setUpGame(kind, drop) {
                var ground = makeWorld();
                game = {world: world, ground: ground, box: dynamicBox(world, 0, 1.5)};
                world = undefined;
                (function() {
                    var listener = new qf.PhysicsContactListener();
                    listener.registerContactFixture(game.box.GetFixtureList());
                    listener.setBeginContact(function() { if (kind === 'begin') letGo(drop); });
                    var setters = {preSolve: 'setPreSolve', postSolve: 'setPostSolve'};
                    listener[setters[kind] || 'setEndContact'](function() { letGo(drop); });
                    game.world.SetContactListener(listener);
                })();
                if (kind !== 'begin') {
                    for (var i = 0; i < 10; ++i) game.world.Step(1 / 60, 8, 3);
                }
                if (kind === 'end in Step') game.box.SetTransform({x: 0, y: 20}, 0);
            }
            function stepWhileHeld() {
                for (var i = 0; i < 10 && game.world; ++i) game.world.Step(1 / 60, 8, 3);
            }
        )JS");
    }
};

TEST_F(WorldLifetime, AWorldDroppedInsideItsOwnCallIsFreedOnceTheCallHasReturned)
{
    struct Case {
        const char* kind;
        const char* call;
    };
    const Case cases[] = {
        {"begin", "stepWhileHeld()"},
        {"preSolve", "stepWhileHeld()"},
        {"postSolve", "stepWhileHeld()"},
        {"end in Step", "stepWhileHeld()"},
        {"end in DestroyBody", "game.world.DestroyBody(game.box)"},
        {"end in DestroyFixture", "game.box.DestroyFixture(game.box.GetFixtureList())"},
        {"end in SetActive", "game.box.SetActive(false)"},
        {"end in SetType", "game.box.SetType(0)"},
    };
    for (const char* drop : {"world", "world and bodies"}) {
        for (const Case& c : cases) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(c.kind) + " / " + drop + " / run " + std::to_string(run));
                eval(std::string("setUpGame('") + c.kind + "', '" + drop + "'); armed = true;");
                const WorldReleaseWatch watch(nativeOf<b2Body>("game.ground"));
                eval(std::string(c.call) + ";");
                EXPECT_EQ(json("[armed, game.world]"), "[false,null]");
                collectAndDrain();
                collectAndDrain();
                EXPECT_TRUE(watch.released());
                eval("game = undefined;");
            }
        }
    }
}

// The collector may find the world dead long before its finalizer runs, while script still holds a
// body: the world's listener then calls none of the script functions condemned with it.
TEST_F(WorldLifetime, AWorldWhoseScriptObjectIsCondemnedCallsNoScript)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        eval("setUpGame('end in SetActive', 'world'); reports = 0;");
        void* world = nativeOf<void>("game.world");
        const WorldReleaseWatch watch(nativeOf<b2Body>("game.ground"));
        eval("game.world = null;");
        // Garbage until a collection runs by itself: its sweeps are lazy.
        for (int round = 0; round < 200 && native_conversion::findMappedObject(world); ++round) {
            eval("(function() { var junk = []; for (var i = 0; i < 20000; ++i) junk.push({i: i, t: 'x' + i}); })();");
        }
        ASSERT_EQ(native_conversion::findMappedObject(world), nullptr);
        eval("game.box.SetActive(false);");
        EXPECT_EQ(json("reports"), "0");
        collectAndDrain();
        EXPECT_TRUE(watch.released());
        eval("game = undefined;");
    }
}

} // namespace
} // namespace qf::test
