// A game's sockets to the namespaces of one server share one connection, also when they are opened
// in one frame (the server answers one handshake), and each hears "disconnect" exactly once, with
// one "disconnect ... " line, however the connection ends: also when the first socket's
// "disconnect" handler disconnects the others, as a game cleaning up does.

#include "ScriptNetworkFixture.h"
#include "network/SIOClient.h"
#include "scripting/script-engine/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qf::test {
namespace {

struct Pattern {
    const char* what;
    // The script's array of paths; the first socket is the one that ends the connection.
    const char* paths;
    size_t count;
    // The first socket's namespace is not the default one.
    bool firstIsNamespace;
};

const Pattern kPatterns[] = {
    {"default only", "['']", 1, false},
    {"default and two namespaces", "['', '/a', '/b']", 3, false},
    {"namespaces only", "['/a', '/b']", 2, true},
};

struct Ending {
    const char* what;
    // Run with the connected sockets.
    const char* code;
    // Only the first socket ends when it is a namespace among others: the connection stays.
    bool endsTheFirstOnly;
};

const Ending kEndings[] = {
    {"server disconnect packet", "sockets[0].emit('disconnect-me');", false},
    {"server kicks every namespace", "sockets[0].emit('kick-all');", false},
    {"server closes", "sockets[0].emit('close');", false},
    {"transport drops", "sockets[0].emit('drop');", false},
    {"game disconnects the first", "sockets[0].disconnect();", true},
    {"game disconnects each, last first",
     "sockets.slice().reverse().forEach(function (socket) { socket.disconnect(); });", false},
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The sockets of one namespace pattern on a server of one protocol version: each counts its
// "connect" and "disconnect" events, and the first one's "disconnect" handler may disconnect the
// others.
class ScriptSocketIOPattern : public ScriptNetworkTest {
protected:
    virtual const char* version() const = 0;
    virtual const Pattern& pattern() const = 0;

    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        server = std::make_unique<TestServer>("socketio_server.py", std::vector<std::string>{"--version", version()});
        ASSERT_NE(server->port(), 0);
        eval("var sockets = [], disconnects = [], connects = [], sessions = null, handlerDisconnectsOthers = false;"
             "function open(path) {"
             "  var index = sockets.length;"
             "  var socket = SocketIO.connect('" + server->url("http", "") + "' + path);"
             "  disconnects.push(0); connects.push(0);"
             "  socket.on('connect', function () { connects[index]++; });"
             "  socket.on('sessions', function (data) { sessions = data; });"
             "  socket.on('disconnect', function () {"
             "    disconnects[index]++;"
             "    if (index === 0 && handlerDisconnectsOthers) {"
             "      sockets.slice(1).forEach(function (other) { other.disconnect(); });"
             "    }"
             "  });"
             "  sockets.push(socket);"
             "}");
    }
    void TearDown() override
    {
        for (network::SIOClient* client : clients) {
            client->release();
        }
        ScriptNetworkTest::TearDown();
    }

    // Opens the pattern's sockets, all in one script run or each once the one before has
    // connected, keeps a reference to each native client, and waits for every socket's "connect".
    bool openAll(bool inOneFrame)
    {
        if (inOneFrame) {
            eval(std::string(pattern().paths) + ".forEach(open);");
        }
        for (size_t index = 0; index < pattern().count; ++index) {
            const std::string socket = "sockets[" + std::to_string(index) + "]";
            if (!inOneFrame) {
                eval("open(" + std::string(pattern().paths) + "[" + std::to_string(index) + "]);");
                if (!waitFor("connects[" + std::to_string(index) + "] > 0")) {
                    return false;
                }
            }
            const se::Value object = eval(socket);
            auto* client =
                object.isObject() ? static_cast<network::SIOClient*>(object.toObject()->getPrivateData()) : nullptr;
            if (!client) {
                return false;
            }
            client->retain();
            clients.push_back(client);
        }
        return waitFor("connects.every(function (count) { return count === 1; })");
    }

    // What the server says of its handshakes and open transports.
    std::string serverSessions()
    {
        eval("sessions = null; sockets[0].emit('sessions');");
        return waitFor("sessions !== null") ? json("sessions") : "none";
    }

    std::unique_ptr<TestServer> server;
    std::vector<network::SIOClient*> clients;
};

// Protocol version, namespace pattern, ending, whether the first socket's "disconnect" handler
// disconnects the others.
using NamespacesCase = std::tuple<const char*, Pattern, Ending, bool>;

class ScriptSocketIONamespaces : public ScriptSocketIOPattern, public ::testing::WithParamInterface<NamespacesCase> {
protected:
    const char* version() const override { return std::get<0>(GetParam()); }
    const Pattern& pattern() const override { return std::get<1>(GetParam()); }
    bool handlerDisconnectsOthers() const { return std::get<3>(GetParam()); }
    // How many sockets the ending ends: all of them, or the first only.
    size_t endedCount() const
    {
        const bool firstOnly = std::get<2>(GetParam()).endsTheFirstOnly && pattern().firstIsNamespace
                               && !handlerDisconnectsOthers();
        return firstOnly ? 1 : pattern().count;
    }
};

TEST_P(ScriptSocketIONamespaces, EachSocketHearsDisconnectOnce)
{
    ASSERT_TRUE(openAll(false)) << json("connects");
    ASSERT_EQ(serverSessions(), R"("\"handshakes=1,open=1\"")");

    const std::string text = output([&] {
        eval(std::string("handlerDisconnectsOthers = ") + (handlerDisconnectsOthers() ? "true;" : "false;")
             + std::get<2>(GetParam()).code);
        // Once the connection has let go of every ended client (the test's reference and the
        // script object's may be left), nothing more can come to it.
        EXPECT_TRUE(pumpUntil([this] {
            for (size_t index = 0; index < endedCount(); ++index) {
                if (clients[index]->getReferenceCount() > 2) {
                    return false;
                }
            }
            return true;
        }));
        runFrames(3);
    });
    std::string expected = "[";
    for (size_t index = 0; index < pattern().count; ++index) {
        expected += std::string(index == 0 ? "" : ",") + (index < endedCount() ? "1" : "0");
    }
    expected += "]";
    EXPECT_EQ(json("disconnects"), expected) << text;
    EXPECT_EQ(occurrences(text, "disconnect ... "), endedCount()) << text;
    for (size_t index = endedCount(); index < pattern().count; ++index) {
        EXPECT_TRUE(clients[index]->isConnected()) << "socket " << index;
    }
}

using SameFrameCase = std::tuple<const char*, Pattern>;

class ScriptSocketIOSameFrame : public ScriptSocketIOPattern, public ::testing::WithParamInterface<SameFrameCase> {
protected:
    const char* version() const override { return std::get<0>(GetParam()); }
    const Pattern& pattern() const override { return std::get<1>(GetParam()); }
};

// Sockets opened in one frame, before their server has answered the handshake, share one
// connection as if each had been opened once the one before connected: a server counting players
// sees one, and every socket connects once.
TEST_P(ScriptSocketIOSameFrame, SocketsOpenedInOneFrameShareOneConnection)
{
    ASSERT_TRUE(openAll(true)) << json("connects");
    EXPECT_EQ(serverSessions(), R"("\"handshakes=1,open=1\"")");
    EXPECT_EQ(json("connects"), json(std::string(pattern().paths) + ".map(function () { return 1; })"));
}

class ScriptSocketIONamespaceNames : public ScriptNetworkTest, public ::testing::WithParamInterface<const char*> {};

// The frames a namespace's name goes into are sent up to their first NUL: a name holding one is
// refused with a line, whether or not the server has a connection, and the other sockets hear
// nothing of it.
TEST_P(ScriptSocketIONamespaceNames, ANamespaceHoldingNulIsRefusedWithALine)
{
    TestServer server("socketio_server.py", {"--version", GetParam()});
    ASSERT_NE(server.port(), 0);
    const std::string url = server.url("http", "");
    const std::string alone = output([&] { eval("var alone = SocketIO.connect('" + url + "/\\u0000');"); });
    EXPECT_EQ(json("alone"), "undefined");
    EXPECT_TRUE(contains(alone, "SocketIO: the namespace \"/\\0\" holds a NUL character")) << alone;

    eval("var connects = 0, namespaces = null, main = SocketIO.connect('" + url + "');"
         "main.on('connect', function () { connects++; });"
         "main.on('namespaces', function (data) { namespaces = data; });");
    ASSERT_TRUE(waitFor("connects === 1"));
    const std::string shared = output([&] { eval("var shared = SocketIO.connect('" + url + "/a\\u0000b');"); });
    EXPECT_EQ(json("shared"), "undefined");
    EXPECT_TRUE(contains(shared, "SocketIO: the namespace \"/a\\0b\" holds a NUL character")) << shared;
    eval("main.emit('namespaces');");
    ASSERT_TRUE(waitFor("namespaces !== null"));
    EXPECT_EQ(json("namespaces"), R"("\"/\"")");
    EXPECT_EQ(json("connects"), "1");
    EXPECT_EQ(server.countLines("handshake"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, ScriptSocketIONamespaceNames, ::testing::Values("0.9", "1.x", "2.x"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return caseIdentifier(std::string("v") + info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Endings, ScriptSocketIONamespaces,
                         ::testing::Combine(::testing::Values("0.9", "1.x", "2.x"), ::testing::ValuesIn(kPatterns),
                                            ::testing::ValuesIn(kEndings), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<NamespacesCase>& info) {
                             return caseIdentifier(std::string("v") + std::get<0>(info.param) + "_"
                                               + std::get<1>(info.param).what + "_" + std::get<2>(info.param).what
                                               + (std::get<3>(info.param) ? "_handler_disconnects_others" : ""));
                         });

INSTANTIATE_TEST_SUITE_P(Patterns, ScriptSocketIOSameFrame,
                         ::testing::Combine(::testing::Values("0.9", "1.x", "2.x"), ::testing::ValuesIn(kPatterns)),
                         [](const ::testing::TestParamInfo<SameFrameCase>& info) {
                             return caseIdentifier(std::string("v") + std::get<0>(info.param) + "_"
                                               + std::get<1>(info.param).what);
                         });

} // namespace
} // namespace qf::test
