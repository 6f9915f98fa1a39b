// A game that gives a Socket.IO socket up before it connected (a player cancelling matchmaking at
// once) leaves nothing of it on the server: disconnect() at any moment of the handshake gives the
// namespace up, the socket hears "disconnect" once and never "connect", and the server either never
// keeps the namespace or is told at once (well before its ping timeout could end it). A socket alone
// whose handshake is still unanswered has it cancelled at once: no transport is opened (a session
// the server began for the handshake ends at its ping timeout). Sockets sharing the connection stay
// connected. Against the tests' own server in each protocol and real socket.io servers.

#include "RealSocketIOServer.h"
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

// How long the server holds the request of the moment the socket is given up in.
constexpr int kHeldMillis = 400;

struct Moment {
    const char* what;
    // The server's option that holds the moment's request, and the line it prints on receiving it
    // (with the namespace given up appended when it ends in a space); none: given up in the very
    // script call that opened the socket.
    const char* hold;
    const char* line;
};

const Moment kMoments[] = {
    {"in the call that opened it", nullptr, nullptr},
    {"while the handshake is answered", "--handshake-delay", "handshake"},
    {"while the transport opens", "--upgrade-delay", "upgrade"},
    {"while the server confirms the namespace", "--namespace-delay", "joining "},
};
const Moment& kWhileTransportOpens = kMoments[2];
const Moment& kWhileConfirmed = kMoments[3];

struct Pattern {
    const char* what;
    // The script's paths, and the socket given up; the others stay.
    const char* paths;
    const char* givenUp;
    bool alone;
};

const Pattern kPatterns[] = {
    {"a namespace alone", "['/a']", "/a", true},
    {"the default namespace alone", "['']", "/", true},
    {"one of three sharing a connection", "['', '/a', '/b']", "/a", false},
};

using CancelCase = std::tuple<SocketIOServerKind, Moment, Pattern>;

class ScriptSocketIOCancel : public ScriptNetworkTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    const SocketIOServerKind& serverKind() const { return std::get<0>(GetParam()); }
    const Moment& moment() const { return std::get<1>(GetParam()); }
    const Pattern& pattern() const { return std::get<2>(GetParam()); }

    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        // Pings that could end a connection the game abandoned come far later than a server that
        // was told.
        std::vector<std::string> arguments = {"--ping-interval", "25000", "--ping-timeout", "20000"};
        if (moment().hold) {
            arguments.insert(arguments.end(), {moment().hold, std::to_string(kHeldMillis)});
        }
        std::string whyNot;
        server = startSocketIOServer(serverKind(), arguments, &whyNot);
        if (!server) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_NE(server->port(), 0);
        eval("var sockets = {}, heard = {};"
             "function open(path) {"
             "  var name = path || '/';"
             "  var socket = sockets[name] = SocketIO.connect('" + server->url("http", "") + "' + path);"
             "  heard[name] = [];"
             "  socket.on('connect', function () { heard[name].push('connect'); });"
             "  ['disconnect', 'error', 'echo'].forEach(function (event) {"
             "    socket.on(event, function (data) { heard[name].push(event + ':' + data); });"
             "  });"
             "}");
    }

    std::string heard(const std::string& path) { return json("heard['" + path + "']"); }

    // The server's lines beginning with the words.
    size_t serverSaid(const std::string& words) const { return server->countLines(words); }

    // The namespace is not kept by the server: never joined, or left as often as joined.
    bool serverLetGoOf(const std::string& path) const
    {
        return serverSaid("join " + path + " ") == serverSaid("leave " + path + " ");
    }

    std::string serverLines() const
    {
        std::string text;
        for (const std::string& line : server->lines()) {
            text += line + "\n";
        }
        return text;
    }

    std::unique_ptr<TestServer> server;
};

TEST_P(ScriptSocketIOCancel, TheSocketHearsDisconnectOnceAndTheServerKeepsNothing)
{
    const std::string givenUp = pattern().givenUp;
    const bool whileConfirmed = std::string(moment().what) == kWhileConfirmed.what;
    const bool confirmsDefaultAtOnce = !serverKind().real && std::string(serverKind().version) != "1.x";
    if (givenUp == "/" && whileConfirmed && confirmsDefaultAtOnce) {
        GTEST_SKIP() << "this server confirms the default namespace with the connection itself";
    }
    const std::string open = std::string(pattern().paths) + ".forEach(open);";
    if (!moment().line) {
        eval(open + "sockets['" + givenUp + "'].disconnect();");
    } else {
        eval(open);
        std::string line = moment().line;
        if (line.back() == ' ') {
            line += givenUp;
        }
        ASSERT_TRUE(pumpUntil([&] { return serverSaid(line) > 0; })) << serverLines();
        eval("sockets['" + givenUp + "'].disconnect();");
    }

    if (!pattern().alone) {
        // The sockets that stay are connected, and their connection works.
        ASSERT_TRUE(waitFor("heard['/'].length > 0 && heard['/b'].length > 0")) << json("heard");
        eval("sockets['/b'].emit('echo', 'still here');");
        ASSERT_TRUE(waitFor("heard['/b'].length > 1")) << json("heard");
        EXPECT_EQ(heard("/"), R"(["connect"])");
        EXPECT_EQ(heard("/b"), R"(["connect","echo:\"still here\""])");
    }
    // Told at once: long before a ping timeout could end it, the server keeps nothing of the
    // namespace (a join it was asked for on a connection that stays is joined, then left) and, for a
    // socket alone, nothing of its connection (once the handshake was answered, the transport is
    // opened to be closed; before, the handshake is cancelled and no transport opens); the others
    // stay.
    const bool joinAsked = !pattern().alone && whileConfirmed;
    const bool answered = moment().what == kWhileTransportOpens.what || whileConfirmed;
    EXPECT_TRUE(pumpUntil(
        [&] {
            const bool namespaceLetGo =
                serverLetGoOf(givenUp) && (!joinAsked || serverSaid("join " + givenUp + " ") == 1);
            const bool connectionLetGo = answered ? serverSaid("close ") > 0
                                                        && serverSaid("open ") == serverSaid("close ")
                                                  : serverSaid("upgrade") == 0 && serverSaid("join ") == 0;
            const bool othersStay = serverSaid("join / ") == 1 && serverSaid("join /b ") == 1
                                    && serverSaid("leave ") == serverSaid("leave " + givenUp + " ");
            return namespaceLetGo && (pattern().alone ? connectionLetGo : othersStay);
        },
        5.0))
        << serverLines();
    for (const std::string& line : server->lines()) {
        EXPECT_EQ(line.find("ping timeout"), std::string::npos) << line;
    }
    // Whatever was still to come for the socket has come by now; a cancelled handshake's answer,
    // had it come, would have opened the transport.
    pumpFor(pattern().alone && !answered ? 2.0 * kHeldMillis / 1000.0 : 0.3);
    if (pattern().alone && !answered) {
        EXPECT_EQ(serverSaid("upgrade"), 0u) << serverLines();
    }
    EXPECT_EQ(heard(givenUp), R"(["disconnect:null"])");
}

// A socket still in its handshake when the script machine goes (a restart, the game's end) is given
// up by its script object's finalizer, which runs no script: nothing hears of it, the machine goes
// cleanly, and the connection lets go of the socket.
class ScriptSocketIOCancelAtTheEnd : public ScriptNetworkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScriptSocketIOCancelAtTheEnd, ASocketInItsHandshakeHearsNothingAsTheMachineGoes)
{
    const bool restart = GetParam();
    TestServer server("socketio_server.py", {"--version", "2.x", "--handshake-delay", "2000"});
    ASSERT_NE(server.port(), 0);
    eval("var socket = SocketIO.connect('" + server.url("http", "/a") + "');"
         "socket.on('disconnect', function () { log('heard disconnect'); });");
    const se::Value script = eval("socket");
    auto* client = static_cast<network::SIOClient*>(script.toObject()->getPrivateData());
    ASSERT_NE(client, nullptr);
    client->retain();
    ASSERT_TRUE(pumpUntil([&] { return server.countLines("handshake") > 0; }));
    const std::string text = output([&] {
        if (restart) {
            eval("__restartVM();");
            runFrames(1);
            jsb_register_all_modules();
            se::ScriptEngine::getInstance()->start();
        } else {
            se::ScriptEngine::getInstance()->cleanup();
            director->end();
            director->mainLoop();
            director = Director::getInstance();
        }
        EXPECT_TRUE(pumpUntil([client] { return client->getReferenceCount() == 1; }))
            << client->getReferenceCount() << " references";
    });
    client->release();
    EXPECT_FALSE(contains(text, "heard disconnect")) << text;
    EXPECT_FALSE(contains(text, "disconnect ... ")) << text;
}

INSTANTIATE_TEST_SUITE_P(Ends, ScriptSocketIOCancelAtTheEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Restart" : "GameEnd");
                         });

INSTANTIATE_TEST_SUITE_P(Moments, ScriptSocketIOCancel,
                         ::testing::Combine(::testing::ValuesIn(kSocketIOServerKinds), ::testing::ValuesIn(kMoments),
                                            ::testing::ValuesIn(kPatterns)),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return caseIdentifier(std::string(std::get<0>(info.param).name) + "_"
                                               + std::get<2>(info.param).what + "_" + std::get<1>(info.param).what);
                         });

} // namespace
} // namespace qf::test
