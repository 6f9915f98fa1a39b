// XMLHttpRequest, WebSocket and Socket.IO for a game that gave the built-ins' names to its own things
// (bindings/GameOwnBuiltins.h): requests and connections the script let go of run to their end and
// answer, and the engine calls none of the game's stand-ins. Under collections forced while they
// run and under those ordinary allocation brings.

#include "ScriptNetworkFixture.h"
#include "bindings/GameOwnBuiltins.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qf::test {
namespace {

struct NetworkFeature {
    const char* name;
    const char* server;
    std::vector<std::string> serverArguments;
    const char* scheme;
    // Run with the game's built-ins in place; `url` is the server's.
    const char* start;
    // Script condition that holds once the work ended.
    const char* ended;
    // Once the machine's own are back: the expression and its JSON.
    const char* check;
    const char* expected;
};

const NetworkFeature kNetworkFeatures[] = {
    {"XMLHttpRequest", "http_server.py", {}, "http",
     "var got = {}; (function () {"
     "  var text = new XMLHttpRequest(); text.open('POST', url + '/echo');"
     "  text.onload = function () { got.text = text.responseText.indexOf('the body') >= 0; }; text.send('the body');"
     "  var parsed = new XMLHttpRequest(); parsed.responseType = 'json';"
     "  parsed.open('GET', url + '/late?after=0&text=' + encodeURIComponent('{\"a\": [1, 2]}'));"
     "  parsed.onload = function () { got.json = parsed.response.a[1]; }; parsed.send();"
     "  var bytes = new XMLHttpRequest(); bytes.responseType = 'arraybuffer'; bytes.open('GET', url + '/hello');"
     "  bytes.onloadend = function () { got.bytes = new Uint8Array(bytes.response)[0]; }; bytes.send(); })();",
     "got.text !== undefined && got.json !== undefined && got.bytes !== undefined", "[got.text, got.json, got.bytes]",
     "[true,2,104]"},
    {"WebSocket", "ws_server.py", {}, "ws",
     "var heard = [], count = 0; (function () {"
     "  var ws = new WebSocket(url + '/'); ws.binaryType = 'arraybuffer';"
     "  ws.onopen = function () { ws.send('hello'); ws.send(new Uint8Array([7, 8]).buffer); };"
     "  ws.onmessage = function (event) {"
     "    heard[count++] = typeof event.data === 'string' ? event.data : new Uint8Array(event.data)[1];"
     "    if (count === 2) { ws.close(); } };"
     "  ws.onclose = function () { heard[count++] = 'closed'; }; })();",
     "count >= 3", "heard", R"(["hello",8,"closed"])"},
    {"SocketIO", "socketio_server.py", {"--version", "1.x"}, "http",
     "var events = [], count = 0; (function () {"
     "  var socket = SocketIO.connect(url);"
     "  socket.on('connect', function () { events[count++] = 'connect'; socket.emit('echo', 'hi'); });"
     "  socket.on('echo', function (data) { events[count++] = 'echo ' + data; socket.disconnect(); });"
     "  socket.on('disconnect', function () { events[count++] = 'disconnect'; }); })();",
     "count >= 3", "events", R"(["connect","echo \"hi\"","disconnect"])"},
};

class GameOwnBuiltinsNetworkTest
    : public ScriptNetworkTest,
      public ::testing::WithParamInterface<std::tuple<NetworkFeature, Collections>> {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        const NetworkFeature& feature = std::get<NetworkFeature>(GetParam());
        server.emplace(feature.server, feature.serverArguments);
        ASSERT_NE(server->port(), 0);
        eval("var url = '" + server->url(feature.scheme, "") + "';"
             "var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);");
        eval(kMakeGarbage);
        eval(kBuiltinsKept);
        eval(kGameOwnBuiltins);
    }

    void TearDown() override
    {
        eval("restoreBuiltins();");
        ScriptNetworkTest::TearDown();
    }

    // Runs the frames until the condition holds, a collection coming every few of them.
    bool collectedUntil(const std::string& condition)
    {
        int pass = 0;
        return pumpUntil(
            [&] {
                if (++pass % 8 == 0) {
                    bringCollections(std::get<Collections>(GetParam()), 5000);
                }
                return eval("!!(" + condition + ")").toBoolean();
            },
            15.0);
    }

    std::optional<TestServer> server;
};

TEST_P(GameOwnBuiltinsNetworkTest, WorkTheScriptLetGoOfEndsAndAnswers)
{
    const NetworkFeature& feature = std::get<NetworkFeature>(GetParam());
    const std::string text = output([&] {
        eval(feature.start);
        EXPECT_TRUE(collectedUntil(feature.ended));
    });
    eval("restoreBuiltins();");
    EXPECT_EQ(json(feature.check), feature.expected) << text;
    EXPECT_EQ(json("touched"), "{}");
    EXPECT_FALSE(contains(text, "ERROR")) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Features, GameOwnBuiltinsNetworkTest,
    ::testing::Combine(::testing::ValuesIn(kNetworkFeatures),
                       ::testing::Values(Collections::Forced, Collections::Ordinary)),
    rowName<NetworkFeature>);

} // namespace
} // namespace qf::test
