// What a Socket.IO handler receives for a server's event: one argument, the JSON text of the event's
// arguments as the server wrote them, joined by "," (a string arrives with its quotes), or null for
// an event without arguments; JSON.parse('[' + data + ']') gives the arguments back, as the README
// says. Against the tests' own server in each protocol and real socket.io servers, which write the
// JSON themselves.

#include "RealSocketIOServer.h"
#include "ScriptNetworkFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace qf::test {
namespace {

class ScriptSocketIOPayload : public ScriptNetworkTest, public ::testing::WithParamInterface<SocketIOServerKind> {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        std::string whyNot;
        server = startSocketIOServer(GetParam(), {}, &whyNot);
        if (!server) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_NE(server->port(), 0);
    }

    std::unique_ptr<TestServer> server;
};

TEST_P(ScriptSocketIOPayload, AHandlerGetsTheArgumentsJsonTextAndReadsThemBack)
{
    const struct {
        const char* what;
        // The arguments the server emits, as a script array.
        const char* arguments;
        // What the handler receives, as JSON.
        const char* received;
    } rows[] = {
        {"a string", "['hello']", R"("\"hello\"")"},
        {"a string with quotes, a backslash and a line break", "['say \"hi\"\\\\\\n']",
         R"("\"say \\\"hi\\\"\\\\\\n\"")"},
        {"letters beyond ASCII", "['h\\u00e9llo \\ud83d\\ude00']", "\"\\\"h\u00e9llo \U0001F600\\\"\""},
        {"a number", "[42.5]", R"("42.5")"},
        {"true", "[true]", R"("true")"},
        {"null", "[null]", R"("null")"},
        {"an object", "[{a: 1, b: [2, 'x']}]", R"("{\"a\":1,\"b\":[2,\"x\"]}")"},
        {"an array", "[[1, 2]]", R"("[1,2]")"},
        {"two strings", "['first', 'second']", R"("\"first\",\"second\"")"},
        {"a string and an object", "['move', {x: 3}]", R"("\"move\",{\"x\":3}")"},
        {"nothing", "[]", "null"},
    };
    eval("var received = [], socket = SocketIO.connect('" + server->url("http", "") + "'), connected = false;"
         "socket.on('connect', function () { connected = true; });"
         "socket.on('payload', function (data) { received.push(data); });");
    ASSERT_TRUE(waitFor("connected"));
    for (size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].what);
        eval(std::string("socket.emit('emit-back', JSON.stringify(") + rows[index].arguments + "));");
        ASSERT_TRUE(waitFor("received.length > " + std::to_string(index)));
        const std::string data = "received[" + std::to_string(index) + "]";
        EXPECT_EQ(json(data), rows[index].received);
        EXPECT_EQ(json(data + " === null ? [] : JSON.parse('[' + " + data + " + ']')"), json(rows[index].arguments));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ScriptSocketIOPayload, ::testing::ValuesIn(kSocketIOServerKinds),
                         [](const ::testing::TestParamInfo<SocketIOServerKind>& info) {
                             return caseIdentifier(info.param.name);
                         });

} // namespace
} // namespace qf::test
