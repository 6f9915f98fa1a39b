// What the old game does while __restartVM() resets the director never reaches the next game: a
// sound played from a "director_reset" listener, a WebSocket's onclose or a Socket.IO "disconnect"
// handler (all of which run during the reset) is refused, and an XMLHttpRequest sent there never
// starts and runs no handler. The next game's first sound starts a working audio engine: 24 sounds
// at once (every source) all start and are all answered by their finish callbacks. The game runs
// as a player runs it, restarting twice, with the audio engine started before the restart or not.

#include "HttpTestSupport.h"
#include "NetworkTestSupport.h"
#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {
namespace {

struct Handler {
    const char* what;
    // Arranges for `during(where)` to run from the handler while the restart resets the director,
    // then asks for the restart. WS and SIO stand for the servers' URLs.
    const char* arrange;
};

const Handler kHandlers[] = {
    {"a director_reset listener",
     "director.getEventDispatcher().addCustomListener('director_reset', function () { during('reset'); });"
     "scene.scheduleOnce(function () { __restartVM(); }, 0.1);"},
    {"a WebSocket's onclose",
     "var socket = new WebSocket(WS);"
     "socket.onopen = function () { __restartVM(); };"
     "socket.onclose = function () { during('onclose'); };"},
    {"a Socket.IO disconnect handler",
     "var socket = SocketIO.connect(SIO);"
     "socket.on('connect', function () { __restartVM(); });"
     "socket.on('disconnect', function () { during('disconnect'); });"},
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// 0.1 s of a 16-bit mono 440 Hz square wave at 22050 Hz, as a WAV file.
std::string beepWav()
{
    constexpr uint32_t kRate = 22050;
    constexpr uint32_t kSamples = kRate / 10;
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    bytes += "RIFF";
    put(36 + kSamples * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(kSamples * 2, 4);
    for (uint32_t i = 0; i < kSamples; ++i) {
        put((i / 25) % 2 ? 0x2000u : 0xe000u, 2);
    }
    return bytes;
}

// Runs 1 and 2 arrange the handler and restart; run 3 plays 24 sounds at once and ends once all
// of them finished.
std::string restartingGame(const Handler& handler, bool soundBefore, const std::string& http)
{
    return std::string("var director = qf.Director.getInstance(), scene = new qf.Scene();"
                       "scene.init(); director.runWithScene(scene);"
                       "var run = Number(sys.localStorage.getItem('run') || 0) + 1;"
                       "sys.localStorage.setItem('run', String(run));"
                       "log('run ' + run);"
                       "function during(where) {"
                       "  log('played during the reset from ' + where + ': ' + jsb.AudioEngine.play2d('beep.wav'));"
                       "  var request = new XMLHttpRequest();"
                       "  request.open('GET', '")
           + http
           + "/count?group=restart&after=0&id=' + where + run);"
             "  request.onloadstart = request.onload = request.onerror = request.onloadend = function () {"
             "    log('a handler of the request sent during the reset ran'); };"
             "  request.send();"
             "}"
             "if (run < 3) {"
           + (soundBefore ? "  log('played before: ' + jsb.AudioEngine.play2d('beep.wav', true));" : "")
           + handler.arrange
           + "} else {"
             "  var ids = [], finished = 0;"
             "  for (var i = 0; i < 24; ++i) { ids.push(jsb.AudioEngine.play2d('beep.wav')); }"
             "  log('ids ' + ids.join(' '));"
             "  ids.forEach(function (id) {"
             "    jsb.AudioEngine.setFinishCallback(id, function () {"
             "      if (++finished === ids.length) { log('all finished'); close(); }"
             "    });"
             "  });"
             "}";
}

struct RestartCase {
    const Handler* handler;
    bool soundBefore;
};

class SoundAtRestartGame : public ::testing::TestWithParam<RestartCase> {};

TEST_P(SoundAtRestartGame, TheNextGamesSoundsAllStartAndFinish)
{
    const RestartCase& restartCase = GetParam();
    TestServer http("http_server.py");
    TestServer ws("ws_server.py");
    TestServer sio("socketio_server.py", {"--version", "1.x"});
    ASSERT_NE(http.port(), 0);
    ASSERT_NE(ws.port(), 0);
    ASSERT_NE(sio.port(), 0);
    TempDir folder;
    writeBootScripts(folder, "bundle");
    folder.write("bundle/beep.wav", beepWav());
    folder.write("bundle/main.js", "var WS = '" + ws.url("ws", "/") + "', SIO = '" + sio.url("http", "") + "';\n"
                                       + restartingGame(*restartCase.handler, restartCase.soundBefore,
                                                        http.url("http", "")));
    const GameRun game = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"},
                                 {{"ALSOFT_DRIVERS", "null"}});
    EXPECT_EQ(game.exitStatus, 0) << game.output;
    const std::string& output = game.output;
    EXPECT_NE(output.find("JS: run 3"), std::string::npos) << output;
    EXPECT_EQ(occurrences(output, "JS: played during the reset from "), 2u) << output;
    EXPECT_EQ(occurrences(output, "AudioEngine: no sound starts once the game is ending or restarting"), 2u) << output;
    EXPECT_EQ(occurrences(output, "is not sent: its game is ending or restarting"), 2u) << output;
    EXPECT_EQ(output.find("a handler of the request sent during the reset ran"), std::string::npos) << output;
    const size_t ids = output.find("JS: ids ");
    ASSERT_NE(ids, std::string::npos) << output;
    const std::string idsLine = output.substr(ids, output.find('\n', ids) - ids);
    EXPECT_EQ(idsLine, "JS: ids 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23");
    EXPECT_NE(output.find("JS: all finished"), std::string::npos) << output;
    EXPECT_TRUE(countedRequests(http).arrived.empty());
}

std::vector<RestartCase> restartCases()
{
    std::vector<RestartCase> cases;
    for (const Handler& handler : kHandlers) {
        cases.push_back({&handler, false});
        cases.push_back({&handler, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Handlers, SoundAtRestartGame, ::testing::ValuesIn(restartCases()),
                         [](const ::testing::TestParamInfo<RestartCase>& info) {
                             return caseIdentifier(std::string(info.param.handler->what)
                                                   + (info.param.soundBefore ? " after a sound" : " first sound"));
                         });

} // namespace
} // namespace qf::test
