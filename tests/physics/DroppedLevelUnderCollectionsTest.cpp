// A game drops its level each round: the world, its bodies, the nodes they carry and whatever script
// hung on them. When the level refers back to its world (a node or a body holding it, or the game
// object that holds it), the world must still be collected with all it holds; a world that script
// keeps keeps every body, node and user data. The JIT stays on; collections are forced, and CTest
// runs this suite with the collector running every few allocations.

#include "physics/ScriptFixture.h"
#include "support/TrackedOwners.h"

#include "editor-support/box2d/DestroyNotice.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

// Counts the bodies Box2D frees together with their world while it lives.
class FreedWithWorld {
public:
    FreedWithWorld() { box2d::addDestroyObserver(observe, this); }
    ~FreedWithWorld() { box2d::removeDestroyObserver(observe, this); }
    FreedWithWorld(const FreedWithWorld&) = delete;
    FreedWithWorld& operator=(const FreedWithWorld&) = delete;

    int bodies = 0;

private:
    static void observe(void* context, void* /*object*/, b2ObjectType type, bool worldDeleted)
    {
        if (worldDeleted && type == b2ObjectType_body) {
            ++static_cast<FreedWithWorld*>(context)->bodies;
        }
    }
};

class DroppedLevelUnderCollections : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(kTrackedOwnersScript);
        eval(R"JS(
            var worldRefs = [], spriteRefs = [], kept = [], contactsTied = 0;
            // A level as games build them: a ground and boxes, each carrying a sprite, tied back to
            // the world the way the pattern says.
            function level(pattern, boxes) {
                var w = new b2.World({x: 0, y: -10});
                var game = {world: w, sprites: []};
                var ground = w.CreateBody(bodyDef(0, 0, 0));
                ground.CreateFixture(fixtureDef(box(50, 1)));
                for (var i = 0; i < boxes; ++i) {
                    var body = dynamicBox(w, (i % 40) - 20, 1.5 + Math.floor(i / 40));
                    var sprite = new qf.Sprite();
                    if (pattern === 'sprite.world') sprite.world = w;
                    if (pattern === 'sprite.game') sprite.game = game;
                    if (pattern === 'body.world') body.world = w;
                    if (pattern === 'fixture.world') body.GetFixtureList().world = w;
                    if (pattern === 'shape.world') body.GetFixtureList().GetShape().world = w;
                    if (pattern === 'joint.world') {
                        w.CreateJoint({type: 3, bodyA: ground, bodyB: body, collideConnected: true, length: 3,
                                       frequencyHz: 0, dampingRatio: 0}).world = w;
                    }
                    body.SetUserData(sprite);
                    game.sprites.push(sprite);
                }
                if (pattern === 'contact.world') {
                    var listener = new qf.PhysicsContactListener();
                    listener.registerContactFixture(ground.GetFixtureList());
                    listener.setBeginContact(function(contact) { contact.world = w; ++contactsTied; });
                    w.SetContactListener(listener);
                }
                for (var s = 0; s < 3; ++s) w.Step(1 / 60, 8, 3);
                worldRefs.push(new WeakRef(w));
                spriteRefs.push(new WeakRef(game.sprites[0]));
                return game;
            }
            function alive(refs) {
                return refs.filter(function(r) { return r.deref() !== undefined; }).length;
            }
        )JS");
    }

    // Collections until done() (each world's deletion may wait for a frame), each from another depth
    // of the script stack.
    template <typename Done>
    void collectUntil(Done&& done)
    {
        for (int round = 0; round < 20 && !done(); ++round) {
            eval("collectFrom(" + std::to_string(round * 7 % 40) + ");");
            collectAndDrain();
        }
    }

    static constexpr int kRuns = 4;
};

TEST_F(DroppedLevelUnderCollections, AWorldTheLevelReferredBackToIsCollectedWithAllItHolds)
{
    const char* const patterns[] = {"plain",       "sprite.world", "sprite.game",  "body.world",
                                    "fixture.world", "shape.world", "joint.world", "contact.world"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        FreedWithWorld freed;
        eval("worldRefs = []; spriteRefs = [];");
        for (int run = 1; run <= kRuns; ++run) {
            // No completion value: one left where the collector looks conservatively would keep a level.
            eval(std::string("for (var n = 0; n < 4; ++n) level('") + pattern + "', 20); undefined;");
            collectUntil([&] { return freed.bodies == run * 4 * 21; });
            // Optimised script code may hold one level a little longer; none accumulate.
            EXPECT_LE(std::stoi(json("alive(worldRefs)")), 1) << "run " << run;
            EXPECT_LE(std::stoi(json("alive(spriteRefs)")), 1) << "run " << run;
            EXPECT_GE(freed.bodies, (run * 4 - 1) * 21) << "run " << run;
        }
    }
    EXPECT_EQ(json("contactsTied"), std::to_string(kRuns * 4 * 20));
}

TEST_F(DroppedLevelUnderCollections, AWorldScriptKeepsKeepsEveryBodyNodeAndUserData)
{
    FreedWithWorld freed;
    eval("kept = [level('sprite.world', 30), level('body.world', 30), level('sprite.game', 30)];"
         " kept.forEach(function(game) { game.sprites = null; });");
    for (int round = 0; round < 3; ++round) {
        collectAndDrain();
    }
    EXPECT_EQ(json("[alive(worldRefs), alive(spriteRefs)]"), "[3,3]");
    EXPECT_EQ(freed.bodies, 0);
    // Every body still answers and carries its sprite, and all that script hung on them is there.
    EXPECT_EQ(json("kept.map(function(game) {"
                   "  var bodies = 0, carried = 0, tiedBack = 0;"
                   "  for (var b = game.world.GetBodyList(); b; b = b.GetNext()) {"
                   "    ++bodies;"
                   "    var sprite = b.GetUserData();"
                   "    if (sprite instanceof qf.Sprite) ++carried;"
                   "    if (b.world === game.world || (sprite && (sprite.world === game.world"
                   "        || (sprite.game && sprite.game.world === game.world)))) ++tiedBack;"
                   "  }"
                   "  return [bodies, carried, tiedBack];"
                   "})"),
              "[[31,30,30],[31,30,30],[31,30,30]]");
    eval("kept.forEach(function(game) { for (var s = 0; s < 30; ++s) game.world.Step(1 / 60, 8, 3); });");
    eval("kept = [];");
    collectUntil([&] { return freed.bodies == 3 * 31; });
    EXPECT_LE(std::stoi(json("alive(worldRefs)")), 1);
    EXPECT_GE(freed.bodies, 2 * 31);
}

// A world that lives long does not hold on to what it destroyed: the script objects of its freed
// bodies, fixtures, joints and contacts (ended by a step) go while it lives.
TEST_F(DroppedLevelUnderCollections, WhatALiveWorldDestroysIsCollected)
{
    eval(R"JS(
        var destroyedRefs = [];
        kept = [level('plain', 10)];
        (function() {
            var w = kept[0].world, ground = w.GetBodyList();
            while (ground.GetType() !== 0) ground = ground.GetNext();
            var listener = new qf.PhysicsContactListener();
            listener.registerContactFixture(ground.GetFixtureList());
            listener.setBeginContact(function(contact) { destroyedRefs.push(new WeakRef(contact)); });
            w.SetContactListener(listener);
            for (var round = 0; round < 10; ++round) {
                var a = dynamicBox(w, -5, 1.5), b = dynamicBox(w, 5, 1.5);
                var joint = w.CreateJoint({type: 3, bodyA: a, bodyB: b, collideConnected: true, length: 10,
                                           frequencyHz: 0, dampingRatio: 0});
                var extra = b.CreateFixture(fixtureDef(circle(0.2)));
                [a, b, joint, extra, a.GetFixtureList(), extra.GetShape()].forEach(function(o) {
                    o.world = w;
                    destroyedRefs.push(new WeakRef(o));
                });
                for (var s = 0; s < 5; ++s) w.Step(1 / 60, 8, 3);
                b.DestroyFixture(extra);
                w.DestroyBody(a);
                w.DestroyBody(b);
            }
            // Contacts that end in a step: the boxes of the level are lifted off the ground.
            for (var body = w.GetBodyList(); body; body = body.GetNext()) {
                if (body.GetType() === 2) body.SetTransform({x: body.GetPosition().x, y: 30}, 0);
            }
            for (var s = 0; s < 5; ++s) w.Step(1 / 60, 8, 3);
        })();
    )JS");
    EXPECT_GT(std::stoi(json("destroyedRefs.length")), 60);
    collectUntil([&] { return json("alive(destroyedRefs)") == "0"; });
    EXPECT_LE(std::stoi(json("alive(destroyedRefs)")), 1);
    EXPECT_EQ(json("[alive(worldRefs), kept[0].world.GetBodyCount()]"), "[1,11]");
}

} // namespace
} // namespace qf::test
