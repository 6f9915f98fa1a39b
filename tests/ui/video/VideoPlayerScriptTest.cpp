// qfui.VideoPlayer as scripts use it: made by create or by new, its listener called with the player
// as this and as first argument (kept through collections, removed by a non-function), events of a
// movie from a file, the binding's argument errors, and silence once the script engine is cleaned up
// (as `close` and a restart do).

#include "ui/video/VideoTestSupport.h"

#include "jsb_module_register.h"

#include <fstream>
#include <iterator>

namespace qf::test {
namespace {

TEST_F(VideoPlayerTest, ScriptMakesPlayersThatAreWidgetsWithDefaultsBeforeAnySource)
{
    EXPECT_EQ(json("(function(){ var p = qfui.VideoPlayer.create(); return [p instanceof qfui.Widget,"
                   " p.currentTime(), p.duration(), p.isPlaying(), p.isFullScreenEnabled(),"
                   " p.isKeepAspectRatioEnabled(), p.getFileName(), p.getURL()]; })()"),
              "[true,-1,-1,false,false,false,\"\",\"\"]");
    EXPECT_EQ(json("(function(){ var p = qfui.VideoPlayer.create(); p.setKeepAspectRatioEnabled(true);"
                   " p.setFullScreenEnabled(true); p.setURL('http://127.0.0.1:1/x.ogv');"
                   " return [p.isKeepAspectRatioEnabled(), p.isFullScreenEnabled(), p.getFileName()]; })()"),
              "[true,false,\"http://127.0.0.1:1/x.ogv\"]");

    // create runs the widget's init; the constructor alone does not.
    const se::Value created = eval("qfui.VideoPlayer.create()");
    const se::Value constructed = eval("new qfui.VideoPlayer()");
    ASSERT_TRUE(created.isObject() && constructed.isObject());
    EXPECT_TRUE(static_cast<VideoPlayer*>(created.toObject()->getPrivateData())->hasFocusChangedCallback());
    EXPECT_FALSE(static_cast<VideoPlayer*>(constructed.toObject()->getPrivateData())->hasFocusChangedCallback());
}

TEST_F(VideoPlayerTest, TheListenerHearsThePlayerAndTheEventAndANonFunctionRemovesIt)
{
    eval("var heard = []; var player = qfui.VideoPlayer.create();"
         "player.addEventListener(function (sender, event) { heard.push([this === player, sender === player, event]); });");
    collectGarbage();
    runFrames(2);
    collectGarbage();
    eval("player.onPlayEvent(5); player.onPlayEvent(true);");
    EXPECT_EQ(json("heard"), "[[true,true,5],[true,true,1]]");
    eval("player.addEventListener(null); player.onPlayEvent(3);");
    EXPECT_EQ(json("heard.length"), "2");
    // A listener that throws leaves the next event deliverable.
    eval("player.addEventListener(function () { throw new Error('listener'); });");
    output([] { eval("player.onPlayEvent(2);"); });
    eval("player.addEventListener(function (s, e) { heard.push(e); }); player.onPlayEvent(4);");
    EXPECT_EQ(json("heard[2]"), "4");
    eval("player = undefined; heard = undefined;");
}

TEST_F(VideoPlayerTest, APlayerInTheSceneKeepsItsScriptObjectAndListenerThroughCollections)
{
    eval("var heard = []; (function () { var p = qfui.VideoPlayer.create(); p.setName('kept');"
         " p.addEventListener(function (sender, event) { heard.push([sender.getName(), event]); });"
         " scene.addChild(p); })();");
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
        runFrames(1);
    }
    auto* player = dynamic_cast<VideoPlayer*>(director->getRunningScene()->getChildByName("kept"));
    ASSERT_NE(player, nullptr);
    player->onPlayEvent(static_cast<int>(VideoPlayer::EventType::CLICKED));
    EXPECT_EQ(json("heard"), R"([["kept",5]])");
    eval("scene.getChildByName('kept').removeFromParent(); heard = undefined;");
    collectGarbage();
    runFrames(2);
}

struct ArgumentErrorCase {
    const char* call;
    const char* message;
};

const ArgumentErrorCase kArgumentErrors[] = {
    {"p.seekTo('one')", "js_qf_experimental_video_VideoPlayer_seekTo : Error processing arguments"},
    {"p.onPlayEvent('five')", "js_qf_experimental_video_VideoPlayer_onPlayEvent : Error processing arguments"},
    {"p.seekTo()", "wrong number of arguments: 0, was expecting 1"},
    {"p.play(1)", "wrong number of arguments: 1, was expecting 0"},
    {"qfui.VideoPlayer.prototype.play.call({})", "Invalid Native Object"},
};

TEST_F(VideoPlayerTest, WrongArgumentsAreRefusedWithTheBindingsMessages)
{
    eval("var p = qfui.VideoPlayer.create(); var heard = [];"
         "p.addEventListener(function (s, e) { heard.push(e); });");
    for (const ArgumentErrorCase& testCase : kArgumentErrors) {
        const std::string text = printed(std::string("var r = ") + testCase.call + ";");
        EXPECT_TRUE(contains(text, testCase.message)) << testCase.call << ": " << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke")) << testCase.call << ": " << text;
        EXPECT_EQ(json("r"), "undefined");
    }
    EXPECT_EQ(json("heard"), "[]");
    eval("p = undefined;");
}

// Script that puts a player named "movie" into the scene, its events recorded in `events`, and plays
// the file once it is ready.
std::string scriptPlayerOf(const std::string& path)
{
    return "var events = []; var player = qfui.VideoPlayer.create(); player.setName('movie');"
           "player.setContentSize({width: 160, height: 120}); scene.addChild(player);"
           "player.addEventListener(function (sender, event) { events.push(event);"
           " if (event === 6) { sender.play(); } });"
           "player.setFileName('" + path + "');";
}

TEST_F(VideoPlayerTest, AScriptPlaysAMovieFromAFileAndHearsItsEventsInOrder)
{
    ClipRecipe recipe;
    recipe.seconds = 0.5;
    const std::string path = clip("script.ogv", recipe);
    eval(scriptPlayerOf(path));
    collectGarbage();
    ASSERT_TRUE(runUntil([] { return json("events.indexOf(3) >= 0") == "true"; }));
    EXPECT_EQ(json("events"), "[4,6,0,3]");
    EXPECT_EQ(json("Math.abs(player.currentTime() - player.duration()) < 0.05"), "true");
    eval("scene.removeChild(player); player = undefined; events = undefined;");
    collectGarbage();
    runFrames(2);
}

TEST_F(VideoPlayerTest, NoEventReachesScriptOnceTheScriptEngineIsCleanedUp)
{
    ClipRecipe recipe;
    recipe.seconds = 3.0;
    const std::string path = clip("closing.ogv", recipe);
    eval(scriptPlayerOf(path));
    ASSERT_TRUE(runUntil([] { return json("events.indexOf(0) >= 0") == "true"; }));
    // What happens before the cleanup is still heard.
    eval("player.pause(); player.resume();");
    EXPECT_EQ(json("events"), "[4,6,0,1]");
    auto* player = dynamic_cast<VideoPlayer*>(director->getRunningScene()->getChildByName("movie"));
    ASSERT_NE(player, nullptr);
    player->retain();

    // `close` cleans the script engine up after a frame's draw and ends the director afterwards;
    // the playing movie goes on raising events of every kind it has: playing, clicked, stopped,
    // metadata loaded, ready to play and paused.
    const std::string afterCleanup = output([&] {
        se::ScriptEngine::getInstance()->cleanup();
        EXPECT_TRUE(runUntil([&] { return player->getWrapper()->moviePlayer()->currentPlaybackTime() > 0.3; }));
        player->onPlayEvent(static_cast<int>(VideoPlayer::EventType::CLICKED));
        player->stop();
        player->setFileName(path);
        EXPECT_TRUE(runUntil([&] { return player->getWrapper()->moviePlayer()->loadState() != video::kLoadStateUnknown; }));
        player->play();
        runFrames(2);
        player->removeFromParent();
    });
    EXPECT_FALSE(contains(afterCleanup, "no script class is registered")) << afterCleanup;
    EXPECT_FALSE(contains(afterCleanup, "ScriptEngine was initialized again")) << afterCleanup;

    // A restarted engine hears nothing of the player of the engine before.
    const std::string afterRestart = output([&] {
        jsb_register_all_modules();
        se::ScriptEngine::getInstance()->start();
        director->getRunningScene()->addChild(player);
        player->onPlayEvent(static_cast<int>(VideoPlayer::EventType::CLICKED));
        player->removeFromParent();
    });
    EXPECT_EQ(native_conversion::findMappedObject(player), nullptr);
    EXPECT_FALSE(contains(afterRestart, "ScriptEngine was initialized again")) << afterRestart;
    player->release();
}

std::string readText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The README pauses a video with `player.pause()`: qf.Node's pause and resume, which the player takes
// over, are in the reference's qfui.VideoPlayer section, and called from script they pause the movie
// (a paused event) with the node's actions, then play both on.
TEST_F(VideoPlayerTest, TheReadmesPauseIsInTheReferenceAndPausesTheMovieAndTheNode)
{
    ASSERT_NE(readText(std::string(QF_SOURCE_DIR) + "/README.md").find("player.pause()"), std::string::npos);
    const std::string reference = readText(std::string(QF_SCRIPT_API_DIR) + "/qfui.md");
    const size_t section = reference.find("\n## qfui.VideoPlayer\n");
    ASSERT_NE(section, std::string::npos);
    const std::string videoPlayer = reference.substr(section, reference.find("\n## ", section + 1) - section);
    EXPECT_NE(videoPlayer.find("`pause()`"), std::string::npos) << videoPlayer;
    EXPECT_NE(videoPlayer.find("`resume()`"), std::string::npos) << videoPlayer;

    ClipRecipe recipe;
    recipe.seconds = 3.0;
    eval(scriptPlayerOf(clip("paused.ogv", recipe)) + "player.runAction(qf.MoveBy.create(2, {x: 100, y: 0}));");
    ASSERT_TRUE(runUntil([] { return json("events.indexOf(0) >= 0") == "true"; }));
    eval("player.pause(); var x = player.getPosition().x; var time = player.currentTime();");
    EXPECT_EQ(json("events.slice(-1)"), "[1]");
    for (int i = 0; i < 10; ++i) {
        drawFrame();
    }
    EXPECT_EQ(json("[player.isPlaying(), player.getPosition().x === x]"), "[false,true]");
    EXPECT_EQ(json("Math.abs(player.currentTime() - time) < 0.05"), "true");
    eval("player.resume();");
    EXPECT_TRUE(runUntil([] {
        return json("player.isPlaying() && player.getPosition().x > x && player.currentTime() > time + 0.1") == "true";
    }));
    eval("scene.removeChild(player); player = undefined; events = undefined;");
    collectGarbage();
    runFrames(2);
}

} // namespace
} // namespace qf::test
