#pragma once

#include "bindings/BindingsFixture.h"
#include "support/TrackedOwners.h"

namespace qf::test {

// A running scene, and garbage(count): allocation that makes the collector run by itself. Its sweeps
// are lazy, so condemned objects wait for their finalizers while the script goes on.
inline const char* const kChurnHelpers = R"(
var director = qf.Director.getInstance();
var scene = new qf.Scene();
director.runWithScene(scene);
function garbage(count) {
    var junk = [];
    for (var i = 0; i < count; ++i) {
        junk.push({index: i, text: 'garbage ' + i, list: [i, i + 1]});
    }
    return junk.length;
}
)";

// The bindings' fixture with the churn helpers evaluated and a frame run.
class ChurnTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval(kChurnHelpers);
        runFrames(1);
    }

    // Collections that ordinary allocation brings, then forced ones; or, unforced, only those that
    // ordinary allocation and the script machine's own timers bring over a game's frames.
    void churn(bool forced = true)
    {
        for (int round = 0; round < (forced ? 4 : 12); ++round) {
            eval("garbage(20000);");
            runFrames(1);
            if (!forced) {
                passFrameTime();
            }
        }
        for (int round = 0; round < (forced ? 4 : 0); ++round) {
            eval("garbage(20000);");
            collectGarbage();
            runFrames(1);
        }
    }
};

} // namespace qf::test
