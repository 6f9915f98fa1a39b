// The audio engine's finish and preload callbacks have no script object to belong to: they are kept
// while the engine may still call them and let go of afterwards, so what they refer to is collected
// once a sound finished or was stopped. The JIT stays on; collections are forced.

#include "AudioScriptFixture.h"
#include "support/TrackedOwners.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

class AudioCallbackOwners : public AudioScriptFixture {
protected:
    void SetUp() override
    {
        AudioScriptFixture::SetUp();
        eval("var tone = '" + writeShortTone("short.wav", 0.2) + "'; var seen = [];");
        eval(kTrackedOwnersScript);
    }
    bool waitFor(const std::string& condition)
    {
        return runFramesUntil([&] { return eval("!!(" + condition + ")").toBoolean(); }, 10.0);
    }
    int aliveAfterCollections(int rounds = 12)
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }, rounds);
    }
};

TEST_F(AudioCallbackOwners, WhatAFinishCallbackRefersToIsKeptUntilTheSoundFinishesOrStops)
{
    eval("var looping = []; function playTwo(i) {"
         "  var owner = track({played: i});"
         "  var id = jsb.AudioEngine.play2d(tone);"
         "  jsb.AudioEngine.setFinishCallback(id, function (finished) { seen.push(owner.played); });"
         "  var kept = track({looped: i});"
         "  looping.push(jsb.AudioEngine.play2d(tone, true));"
         "  jsb.AudioEngine.setFinishCallback(looping[i], function () { seen.push(kept.looped); });"
         "}"
         "for (var i = 0; i < 3; ++i) playTwo(i);");
    // While the sounds play, the engine may still call every callback.
    EXPECT_EQ(aliveAfterCollections(2), 6);
    ASSERT_TRUE(waitFor("seen.length === 3")) << json("seen");
    eval("looping.forEach(function (id) { jsb.AudioEngine.stop(id); });");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 6 owners";
    EXPECT_EQ(json("seen.slice().sort()"), "[0,1,2]");
}

TEST_F(AudioCallbackOwners, WhatAPreloadCallbackRefersToIsCollectedOnceItAnswered)
{
    eval("function preloadOne(i) {"
         "  var owner = track({loaded: i});"
         "  jsb.AudioEngine.preload(tone, function (ok) { seen.push(ok && owner.loaded >= 0); });"
         "}"
         "for (var i = 0; i < 3; ++i) preloadOne(i);");
    ASSERT_TRUE(waitFor("seen.length === 3")) << json("seen");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 3 owners";
}

} // namespace
} // namespace qf::test
