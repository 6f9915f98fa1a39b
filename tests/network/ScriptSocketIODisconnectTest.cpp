// However a Socket.IO connection ends, a game's script hears "disconnect" once, with one
// "disconnect ... " line: its "connection lost" dialog, reconnect or counter must not run twice.
// Every way is tried on a socket script keeps and on one it dropped once connected (the connection
// keeps it while it is open), with collections every frame.

#include "ScriptNetworkFixture.h"
#include "network/SIOClient.h"
#include "scripting/script-engine/Object.h"
#include "support/TrackedOwners.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qf::test {
namespace {

enum class Ending { Script, KillServer, Restart, EndGame };

struct EndingRow {
    const char* what;
    Ending how;
    // For Ending::Script: what the script does to the connected socket.
    const char* code;
};

const EndingRow kEndings[] = {
    {"the server disconnects the client", Ending::Script, "socket.emit('disconnect-me');"},
    {"the server leaves the endpoint", Ending::Script, "socket.emit('kick');"},
    {"the server closes the transport", Ending::Script, "socket.emit('close');"},
    {"the client disconnects", Ending::Script, "socket.disconnect();"},
    {"the transport fails", Ending::Script, "socket.emit('drop');"},
    {"the server is killed", Ending::KillServer, ""},
    {"the game restarts", Ending::Restart, ""},
    {"the game ends", Ending::EndGame, ""},
};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

using DisconnectCase = std::tuple<const char*, EndingRow, bool>;

class ScriptSocketIODisconnect : public ScriptNetworkTest, public ::testing::WithParamInterface<DisconnectCase> {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server->port(), 0);
        eval(kTrackedOwnersScript);
    }

    const EndingRow& ending() const { return std::get<1>(GetParam()); }
    bool kept() const { return std::get<2>(GetParam()); }

    // Connects a socket whose "disconnect" handler prints a line; the native client, with a
    // reference of the test's own so that its connection's end can be told from here.
    network::SIOClient* connect()
    {
        eval("var connected = false; var socket = SocketIO.connect('" + server->url("http", "") + "');"
             "socket.on('connect', function () { connected = true; });"
             "socket.on('disconnect', function (data) { log('heard disconnect ' + data); });");
        const se::Value script = eval("socket");
        auto* client = script.isObject() ? static_cast<network::SIOClient*>(script.toObject()->getPrivateData()) : nullptr;
        if (!client || !pumpCollecting([] { return eval("connected").toBoolean(); })) {
            return nullptr;
        }
        client->retain();
        return client;
    }

    // Runs frames, with a collection before each while the script machine runs, until done()
    // answers true.
    template <typename Done>
    bool pumpCollecting(Done&& done)
    {
        return pumpUntil([&] {
            if (se::ScriptEngine::getInstance()->isValid()) {
                eval("collectFrom(0);");
            }
            return done();
        });
    }

    // Ends the connection the row's way, the socket kept by script or not. A script ending runs in
    // a handler of the socket, which script need not hold for it.
    void end()
    {
        const std::string drop = kept() ? "" : "socket = undefined;";
        switch (ending().how) {
        case Ending::Script:
            eval(std::string("socket.on('echo', function () { var socket = this; ") + ending().code
                 + " }); socket.emit('echo', 'end');" + drop);
            break;
        case Ending::KillServer:
            eval(drop);
            server.reset();
            break;
        case Ending::Restart:
            eval(drop + "__restartVM();");
            runFrames(1);
            jsb_register_all_modules();
            se::ScriptEngine::getInstance()->start();
            eval(kTrackedOwnersScript);
            break;
        case Ending::EndGame:
            eval(drop);
            se::ScriptEngine::getInstance()->cleanup();
            director->end();
            director->mainLoop();
            // What the fixture ends is a director of its own.
            director = Director::getInstance();
            break;
        }
    }

    std::unique_ptr<TestServer> server =
        std::make_unique<TestServer>("socketio_server.py", std::vector<std::string>{"--version", std::get<0>(GetParam())});
};

// The script hears "disconnect" once, and the line comes once, by the time the connection has let
// go of its client (only the test's reference and the script object's may be left), after which
// nothing can come. A restart closes the connection while the script machine still runs; the end
// of the game cleans the machine up first, which leaves no script to hear it.
TEST_P(ScriptSocketIODisconnect, ScriptHearsDisconnectOnce)
{
    network::SIOClient* client = connect();
    ASSERT_NE(client, nullptr);
    const std::string text = output([&] {
        end();
        EXPECT_TRUE(pumpCollecting([client] { return client->getReferenceCount() <= 2; }))
            << client->getReferenceCount() << " references";
        runFrames(3);
    });
    client->release();
    const bool scriptRemains = ending().how != Ending::EndGame;
    EXPECT_EQ(occurrences(text, "heard disconnect"), scriptRemains ? 1u : 0u) << text;
    EXPECT_EQ(occurrences(text, "disconnect ... "), scriptRemains ? 1u : 0u) << text;
}

std::string caseName(const ::testing::TestParamInfo<DisconnectCase>& info)
{
    return caseIdentifier(std::string("v") + std::get<0>(info.param) + "_" + std::get<1>(info.param).what
                          + (std::get<2>(info.param) ? "_kept" : "_dropped"));
}

INSTANTIATE_TEST_SUITE_P(Endings, ScriptSocketIODisconnect,
                         ::testing::Combine(::testing::Values("0.9", "1.x", "2.x"), ::testing::ValuesIn(kEndings),
                                            ::testing::Bool()),
                         caseName);

} // namespace
} // namespace qf::test
