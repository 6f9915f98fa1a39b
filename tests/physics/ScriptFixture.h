#pragma once

// The "b2" script module as a game meets it: the bindings fixture (script engine started through
// the application shell's module list) with helpers that build a world from script.

#include "bindings/BindingsFixture.h"

#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"
#include "scripting/script-engine/Object.h"

#include <box2d/box2d.h>

#include <string>
#include <utility>
#include <vector>

namespace qf::test {

class Box2DScriptTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval(kHelpers);
    }

    void TearDown() override
    {
        eval("world = undefined; kept = undefined;");
        BindingsTest::TearDown();
    }

    // The native object of a script value (null for anything without one).
    template <typename T>
    static T* nativeOf(const std::string& expression)
    {
        const se::Value value = eval(expression);
        return value.isObject() ? static_cast<T*>(value.toObject()->getPrivateData()) : nullptr;
    }

    // Garbage collection and the end of a frame, where deferred unbinding happens.
    void collectAndDrain()
    {
        collectGarbage();
        runFrames(1);
    }

    // Each call runs on a new world that the script setUp builds: what it prints must hold its
    // line, and every body of the world must stay finite through the steps that follow.
    void expectLineWithFiniteWorld(const char* setUp, const std::vector<std::pair<std::string, std::string>>& callsAndLines)
    {
        for (const auto& [call, line] : callsAndLines) {
            SCOPED_TRACE(call);
            eval(setUp);
            const std::string out = printed(call + ";");
            EXPECT_TRUE(contains(out, line)) << out;
            eval("step(30);");
            EXPECT_EQ(json("worldIsFinite()"), "true");
            eval("world = undefined; kept = undefined;");
            collectAndDrain();
        }
    }

    // The same, each call failing with the argument error of the binding given beside it.
    void expectRefusedWithFiniteWorld(const char* setUp, const std::vector<std::pair<const char*, const char*>>& calls)
    {
        std::vector<std::pair<std::string, std::string>> callsAndLines;
        for (const auto& [call, binding] : calls) {
            callsAndLines.emplace_back(call, std::string("[ERROR] Failed to invoke ") + binding + ",");
        }
        expectLineWithFiniteWorld(setUp, callsAndLines);
    }

    static constexpr const char* kHelpers = R"JS(
        var world, kept;
        function bodyDef(type, x, y, extra) {
            var d = {angle: 0, angularVelocity: 0, linearDamping: 0, angularDamping: 0, bullet: false,
                     type: type, position: {x: x, y: y}, linearVelocity: {x: 0, y: 0}, fixedRotation: false};
            for (var k in extra) d[k] = extra[k];
            return d;
        }
        function fixtureDef(shape, extra) {
            var d = {restitution: 0, density: 1, isSensor: false, shape: shape, filter: {}};
            for (var k in extra) d[k] = extra[k];
            return d;
        }
        function box(hw, hh) { var p = new b2.PolygonShape(); p.SetAsBox(hw, hh); return p; }
        function circle(r) { var c = new b2.CircleShape(); c.SetRadius(r); return c; }
        function dynamicBox(w, x, y) {
            var b = w.CreateBody(bodyDef(2, x, y));
            b.CreateFixture(fixtureDef(box(0.5, 0.5)));
            return b;
        }
        function makeWorld() {
            world = new b2.World({x: 0, y: -10});
            var ground = world.CreateBody(bodyDef(0, 0, 0));
            ground.CreateFixture(fixtureDef(box(50, 1)));
            return ground;
        }
        function step(n) { for (var i = 0; i < n; ++i) world.Step(1 / 60, 8, 3); }
        function worldIsFinite() {
            var all = [];
            for (var b = world.GetBodyList(); b; b = b.GetNext()) {
                var p = b.GetPosition(), v = b.GetLinearVelocity();
                all.push(p.x, p.y, b.GetAngle(), v.x, v.y, b.GetAngularVelocity());
            }
            return all.every(isFinite);
        }
    )JS";
};

} // namespace qf::test
