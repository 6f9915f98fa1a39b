// A body's user data as a game uses it: whatever SetUserData was given (a plain object, a string, a
// number, an array, a node, an engine object that is no node) comes back from GetUserData as that
// very value, with what script put on it, for as long as it is the body's user data, while script
// keeps no reference to it and the collector runs every frame. Once the body carries something
// else, or Box2D frees it, the old value is collectable; so is a world whose bodies' user data
// refer back to it. The JIT stays on.

#include "physics/ScriptFixture.h"
#include "support/TrackedOwners.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

// One kind of user data: made is an expression of the body's index i; intact one of the value read
// back (got), of i and of given, the value given when it is an object (through a WeakRef, so that
// script holds no reference), else undefined.
struct UserDataRow {
    const char* what;
    const char* made;
    const char* intact;
};

const UserDataRow kRows[] = {
    {"a plain object", "({kind: 'crate', index: i})", "got === given && got.kind === 'crate' && got.index === i"},
    {"an array", "[i, 'crate', {index: i}]", "got === given && got.length === 3 && got[2].index === i"},
    {"a string", "'crate ' + i", "got === 'crate ' + i"},
    {"a number", "i + 0.25", "got === i + 0.25"},
    {"a boolean", "i % 2 === 0", "got === (i % 2 === 0)"},
    {"undefined", "undefined", "got === undefined"},
    {"a node", "(function () { var node = new qf.Node(); node.index = i; node.setTag(i); return node; })()",
     "got === given && got instanceof qf.Node && got.index === i && got.getTag() === i"},
    {"an action", "(function () { var move = qf.MoveBy.create(1 + i, {x: i, y: 0}); move.index = i; return move; })()",
     "got === given && got instanceof qf.MoveBy && got.index === i && got.getDuration() === 1 + i"},
    {"a proxy whose traps throw",
     "new Proxy({}, {get: function () { throw new Error('trap'); }, getPrototypeOf: function () { throw new Error('trap'); }})",
     "got === given"},
    {"a sprite frame",
     "(function () { var frame = new qf.SpriteFrame(); frame.index = i; frame.setOffset({x: i, y: 1}); return frame; })()",
     "got === given && got instanceof qf.SpriteFrame && got.index === i && got.getOffset().x === i"},
};

constexpr int kBodiesPerRow = 20;

class BodyUserData : public Box2DScriptTest {
protected:
    void SetUp() override
    {
        Box2DScriptTest::SetUp();
        eval(kTrackedOwnersScript);
        // Each row's bodies and a WeakRef of each value that is an object: no strong reference.
        eval(R"JS(
            var rows = [];
            function giveAll(made) {
                var row = {bodies: [], refs: []};
                for (var i = 0; i < )JS" + std::to_string(kBodiesPerRow) + R"JS(; ++i) {
                    var body = dynamicBox(world, (i % 40) - 20, 2 + rows.length);
                    (function (value) {
                        body.SetUserData(value);
                        row.refs.push(value !== null && typeof value === 'object' ? new WeakRef(track(value)) : null);
                    })(made(i, body));
                    row.bodies.push(body);
                }
                rows.push(row);
            }
            function intactCount(index, intact) {
                var row = rows[index];
                return row.bodies.filter(function (body, i) {
                    var got = body.GetUserData(), given = row.refs[i] ? row.refs[i].deref() : undefined;
                    return intact(got, i, given);
                }).length;
            }
        )JS");
    }

    void TearDown() override
    {
        eval("rows = undefined;");
        Box2DScriptTest::TearDown();
    }

    // The number of tracked objects still alive after collections.
    int aliveAfterCollections()
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); });
    }

    void giveEveryRow()
    {
        eval("makeWorld();");
        for (const UserDataRow& row : kRows) {
            eval(std::string("giveAll(function (i) { return ") + row.made + "; }); undefined;");
        }
    }

    // How many bodies of each row give back their value intact, as "<what>: <count>".
    std::string intactCounts()
    {
        std::string counts;
        for (size_t index = 0; index < std::size(kRows); ++index) {
            counts += std::string(kRows[index].what) + ": "
                      + json("intactCount(" + std::to_string(index) + ", function (got, i, given) { return "
                             + kRows[index].intact + "; })")
                      + "\n";
        }
        return counts;
    }

    static std::string expectedCounts(int count)
    {
        std::string counts;
        for (const UserDataRow& row : kRows) {
            counts += std::string(row.what) + ": " + std::to_string(count) + "\n";
        }
        return counts;
    }
};

TEST_F(BodyUserData, EveryValueComesBackAsGivenThroughCollectionsEveryFrame)
{
    giveEveryRow();
    EXPECT_EQ(intactCounts(), expectedCounts(kBodiesPerRow));
    for (int frame = 1; frame <= 300; ++frame) {
        eval("forceGC(); step(1);");
        runFrames(1);
        if (frame % 100 == 0) {
            ASSERT_EQ(intactCounts(), expectedCounts(kBodiesPerRow)) << "frame " << frame;
        }
    }
}

TEST_F(BodyUserData, ValueIsLetGoOfWhenReplacedWhenTheBodyIsDestroyedAndWithItsWorld)
{
    giveEveryRow();
    // Half the bodies of each row carry something else, the other half are destroyed.
    eval("rows.forEach(function (row) { row.bodies.forEach(function (body, i) {"
         "  if (i % 2 === 0) body.SetUserData(i % 4 === 0 ? 'other' : null); else world.DestroyBody(body);"
         "}); }); undefined;");
    EXPECT_LE(aliveAfterCollections(), 1) << "of " << json("trackedOwners.length");
    EXPECT_EQ(json("rows[0].bodies[0].GetUserData() + ' ' + rows[0].bodies[2].GetUserData()"), "\"other null\"");
    EXPECT_TRUE(contains(printed("rows[0].bodies[1].GetUserData();"), "Invalid Native Object"));
    // User data that refer back to their body and world keep neither alive; a body script still
    // holds lets go of its user data when its world goes.
    eval("kept = dynamicBox(world, 0, 20); kept.SetUserData(track({kind: 'crate'})); track(world);"
         "giveAll(function (i, body) { return {world: world, body: body}; });"
         "giveAll(function (i, body) { var node = new qf.Node(); node.world = world; node.body = body; return node; });"
         "rows = []; world = undefined;");
    EXPECT_LE(aliveAfterCollections(), 1) << "of " << json("trackedOwners.length");
    EXPECT_TRUE(contains(printed("kept.GetUserData();"), "Invalid Native Object"));
}

} // namespace
} // namespace qf::test
