#include "NetworkTestSupport.h"
#include "SocketIORecording.h"
#include "network/NetworkSettings.h"
#include "network/SIOClient.h"
#include "network/SocketIO.h"
#include "platform/ios/MainBundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using qf::network::SIOClient;
using qf::network::SocketIO;
using qf::test::Events;
using qf::test::pumpFor;
using qf::test::pumpUntil;
using qf::test::RecordingDelegate;
using qf::test::TestServer;

// Runs every case against the emulated server of each protocol version.
class SocketIOTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0); }
    // Leaves every connection and waits for it to close, so that no network thread outlives the
    // test.
    void TearDown() override
    {
        pumpUntil([this] {
            return std::all_of(delegates.begin(), delegates.end(), [](const RecordingDelegate& delegate) {
                return delegate.saw("connect:") || delegate.saw("onClose");
            });
        }, 3.0);
        for (SIOClient* client : clients) {
            client->disconnect();
        }
        pumpUntil([this] {
            return std::all_of(delegates.begin(), delegates.end(),
                               [](const RecordingDelegate& delegate) { return delegate.hasLeft(); });
        }, 3.0);
        for (SIOClient* client : clients) {
            client->release();
        }
    }

    // Delegates live as long as the test's connections.
    RecordingDelegate& makeDelegate() { return delegates.emplace_back(); }

    bool is10x() const { return std::string(GetParam()) != "0.9"; }
    std::vector<std::string> serverArguments(int pingInterval = 25000) const
    {
        return {"--version", GetParam(), "--ping-interval", std::to_string(pingInterval)};
    }
    // Connects to path and keeps a reference to the client, as the script binding does.
    SIOClient* connect(const std::string& path, RecordingDelegate& delegate, const TestServer& to)
    {
        SIOClient* client = SocketIO::connect(to.url("http", path), delegate);
        if (client) {
            client->retain();
            clients.push_back(client);
        }
        return client;
    }
    // Sockets of the default namespace and "/a", both confirmed; null ones when either is not.
    std::pair<SIOClient*, SIOClient*> connectLobbyAndRoom(RecordingDelegate& lobby, RecordingDelegate& room,
                                                          const TestServer& to)
    {
        SIOClient* lobbyClient = connect("", lobby, to);
        SIOClient* roomClient = connect("/a", room, to);
        if (!lobby.waitFor(connectEvent("")) || !room.waitFor(connectEvent("/a"))) {
            return {nullptr, nullptr};
        }
        return {lobbyClient, roomClient};
    }
    // The "connect" event of path's endpoint: a 0.9 server names the namespace it confirms.
    std::string connectEvent(const std::string& path) const
    {
        return is10x() || path.empty() ? "connect:" : "connect:" + path;
    }
    // The JSON text of a one-string argument list as the client hands it over.
    static std::string quoted(const std::string& text) { return "\"" + text + "\""; }

    TestServer server{"socketio_server.py", serverArguments()};
    std::vector<SIOClient*> clients;
    std::deque<RecordingDelegate> delegates;
};

TEST_P(SocketIOTest, ConnectsAndExchangesEventsAndMessages)
{
    RecordingDelegate& delegate = makeDelegate();
    SIOClient* client = connect("", delegate, server);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->getPath(), "/");
    ASSERT_TRUE(delegate.waitFor("connect:"));
    EXPECT_TRUE(client->isConnected());
    client->emit("echo", "hello \"world\"");
    ASSERT_TRUE(delegate.waitFor("echo:" + quoted("hello \\\"world\\\"")));
    client->send("plain");
    if (is10x()) {
        EXPECT_TRUE(delegate.waitFor("message:" + quoted("plain")));
        EXPECT_TRUE(delegate.saw("onMessage:" + quoted("plain")));
    } else {
        EXPECT_TRUE(delegate.waitFor("message:plain"));
        EXPECT_TRUE(delegate.saw("onMessage:plain"));
    }
}

TEST_P(SocketIOTest, ServerAcknowledgementsAreIgnoredAndEventsCarryingAnIdKeepTheirName)
{
    RecordingDelegate& delegate = makeDelegate();
    SIOClient* client = connect("", delegate, server);
    ASSERT_TRUE(delegate.waitFor("connect:"));
    std::string handled;
    client->on("acked", [&handled](SIOClient*, const std::string& data) { handled = data; });
    client->emit("ack-me", "");
    ASSERT_TRUE(delegate.waitFor("acked:" + quoted("ok")));
    EXPECT_EQ(handled, quoted("ok"));
}

TEST_P(SocketIOTest, NamespacesShareTheConnectionAndLeaveOnTheirOwn)
{
    RecordingDelegate& main = makeDelegate();
    RecordingDelegate& chat = makeDelegate();
    SIOClient* mainClient = connect("", main, server);
    ASSERT_TRUE(main.waitFor("connect:"));
    SIOClient* chatClient = connect("/chat", chat, server);
    ASSERT_TRUE(chat.waitFor(is10x() ? "connect:" : "connect:/chat"));
    chatClient->emit("echo", "in chat");
    ASSERT_TRUE(chat.waitFor("echo:" + quoted("in chat")));
    EXPECT_FALSE(main.saw("echo:" + quoted("in chat")));

    chatClient->emit("kick", ""); // the server leaves /chat
    ASSERT_TRUE(chat.waitFor(is10x() ? "disconnect:" : "disconnect:/chat"));
    EXPECT_FALSE(chatClient->isConnected());
    EXPECT_TRUE(chat.saw("onEndpointLeft"));
    EXPECT_FALSE(main.saw("onEndpointLeft"));
    chatClient->emit("echo", "after");
    EXPECT_TRUE(chat.saw("onError:Client not yet connected"));

    mainClient->emit("echo", "still here");
    EXPECT_TRUE(main.waitFor("echo:" + quoted("still here")));
}

// Endpoints opened in one frame, while their server's handshake is still under way, share one
// connection: the server answers one handshake and holds one transport, and each endpoint works.
TEST_P(SocketIOTest, EndpointsOpenedInOneFrameShareOneConnection)
{
    const std::vector<std::vector<std::string>> patterns = {{"", "/a", "/b"}, {"/a", "/b"}, {"/a", ""}};
    for (const std::vector<std::string>& paths : patterns) {
        SCOPED_TRACE(paths.front() + " first, " + std::to_string(paths.size()) + " endpoints");
        TestServer own("socketio_server.py", serverArguments());
        ASSERT_NE(own.port(), 0);
        std::vector<std::pair<SIOClient*, RecordingDelegate*>> endpoints;
        for (const std::string& path : paths) {
            RecordingDelegate& delegate = makeDelegate();
            endpoints.emplace_back(connect(path, delegate, own), &delegate);
        }
        for (size_t index = 0; index < paths.size(); ++index) {
            ASSERT_TRUE(endpoints[index].second->waitFor(connectEvent(paths[index])));
        }
        endpoints.front().first->emit("sessions", "");
        EXPECT_TRUE(endpoints.front().second->waitFor("sessions:" + quoted("handshakes=1,open=1")));
        for (size_t index = 0; index < paths.size(); ++index) {
            endpoints[index].first->emit("echo", "on " + paths[index]);
            EXPECT_TRUE(endpoints[index].second->waitFor("echo:" + quoted("on " + paths[index])));
        }
        for (const auto& endpoint : endpoints) {
            endpoint.first->disconnect();
        }
        // Until the connection has let go of every client, leaving only ours.
        ASSERT_TRUE(pumpUntil([&endpoints] {
            return std::all_of(endpoints.begin(), endpoints.end(),
                               [](const auto& endpoint) { return endpoint.first->getReferenceCount() == 1; });
        }));
    }
}

// A game leaving one namespace of several tells the server, which then keeps it in the others
// only; the namespace's client hears "disconnect", then is let go of, and the others go on.
TEST_P(SocketIOTest, LeavingOneNamespaceTellsTheServerAndItsClient)
{
    std::vector<SIOClient*> endpoints;
    std::vector<RecordingDelegate*> delegates;
    for (const std::string path : {"", "/chat", "/room"}) {
        RecordingDelegate& delegate = makeDelegate();
        endpoints.push_back(connect(path, delegate, server));
        delegates.push_back(&delegate);
        ASSERT_TRUE(delegate.waitFor(connectEvent(path)));
    }
    delegates[1]->events.clear();
    endpoints[1]->disconnect();
    EXPECT_EQ(delegates[1]->events, (Events{"disconnect:", "onEndpointLeft"}));
    EXPECT_EQ(endpoints[1]->getReferenceCount(), 1u); // only ours: the connection let go of it
    endpoints[0]->emit("namespaces", "");
    EXPECT_TRUE(delegates[0]->waitFor("namespaces:" + quoted("/ /room")));
    endpoints[2]->emit("echo", "still in");
    EXPECT_TRUE(delegates[2]->waitFor("echo:" + quoted("still in")));
    EXPECT_FALSE(delegates[0]->hasLeft());
    EXPECT_FALSE(delegates[2]->hasLeft());
}

// A ping interval of 1 s gives a heartbeat every 0.9 s: they keep coming, never faster than that. The
// server's count is asked for until it holds two, and held against the time since the connect.
TEST_P(SocketIOTest, HeartbeatsFollowTheHandshakesInterval)
{
    TestServer fast("socketio_server.py", serverArguments(1000));
    ASSERT_NE(fast.port(), 0);
    RecordingDelegate& delegate = makeDelegate();
    const auto start = std::chrono::steady_clock::now();
    SIOClient* client = connect("", delegate, fast);
    ASSERT_TRUE(delegate.waitFor("connect:"));
    int heartbeats = 0;
    double seconds = 0.0;
    for (size_t asked = 1; heartbeats < 2 && seconds < 30.0; ++asked) {
        pumpFor(0.5);
        client->emit("stats", "");
        const auto isStats = [](const std::string& event) { return event.rfind("stats:", 0) == 0; };
        ASSERT_TRUE(pumpUntil([&] {
            return static_cast<size_t>(std::count_if(delegate.events.begin(), delegate.events.end(), isStats)) == asked;
        }));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string& stats = *std::find_if(delegate.events.rbegin(), delegate.events.rend(), isStats);
        heartbeats = std::atoi(stats.c_str() + stats.find('=') + 1);
    }
    EXPECT_GE(heartbeats, 2) << "in " << seconds << " s";
    EXPECT_LE(heartbeats, static_cast<int>(seconds / 0.9) + 1) << "in " << seconds << " s";
}

// The server leaves a namespace as the game leaves it (the leaves cross): the server's late word on
// a namespace the game no longer holds changes nothing, though only the default socket remains.
TEST_P(SocketIOTest, AServersLeaveOfANamespaceTheGameLeftChangesNothing)
{
    RecordingDelegate& lobby = makeDelegate();
    RecordingDelegate& room = makeDelegate();
    const auto [lobbyClient, roomClient] = connectLobbyAndRoom(lobby, room, server);
    ASSERT_TRUE(lobbyClient && roomClient);
    roomClient->emit("kick", "");
    roomClient->disconnect();
    ASSERT_TRUE(pumpUntil([this] { return server.countLines("leave /a ") == 1; }));
    lobbyClient->emit("echo", "still here");
    EXPECT_TRUE(lobby.waitFor("echo:" + quoted("still here")));
    EXPECT_EQ(room.count("disconnect:"), 1u);
    EXPECT_FALSE(lobby.hasLeft()) << ::testing::PrintToString(lobby.events);
    EXPECT_EQ(server.countLines("leave / "), 0u);
}

// A server that confirms every namespace twice: each socket hears "connect" once.
TEST_P(SocketIOTest, ANamespaceConfirmedTwiceConnectsOnce)
{
    TestServer twice("socketio_server.py", {"--version", GetParam(), "--confirm-twice"});
    ASSERT_NE(twice.port(), 0);
    RecordingDelegate& lobby = makeDelegate();
    RecordingDelegate& room = makeDelegate();
    const auto [lobbyClient, roomClient] = connectLobbyAndRoom(lobby, room, twice);
    ASSERT_TRUE(lobbyClient && roomClient);
    // The second confirmations came before the answers to what was sent after them.
    lobbyClient->emit("echo", "lobby");
    roomClient->emit("echo", "room");
    ASSERT_TRUE(lobby.waitFor("echo:" + quoted("lobby")));
    ASSERT_TRUE(room.waitFor("echo:" + quoted("room")));
    EXPECT_EQ(lobby.count(connectEvent("")), 1u) << ::testing::PrintToString(lobby.events);
    EXPECT_EQ(room.count(connectEvent("/a")), 1u) << ::testing::PrintToString(room.events);
}

// A frame past 1 MiB is dropped with a line; the connection goes on.
TEST_P(SocketIOTest, AFramePastTheSizeLimitIsDroppedWithALineAndTheConnectionGoesOn)
{
    RecordingDelegate& delegate = makeDelegate();
    SIOClient* client = connect("", delegate, server);
    ASSERT_TRUE(delegate.waitFor(connectEvent("")));
    const size_t limit = qf::network::NetworkSettings().maxSocketIOFrameBytes;
    ASSERT_EQ(limit, 1024u * 1024u);
    ::testing::internal::CaptureStdout();
    client->emit("big", std::to_string(limit));
    client->emit("echo", "after");
    const bool echoed = delegate.waitFor("echo:" + quoted("after"));
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(echoed);
    EXPECT_NE(log.find(" bytes was dropped: it exceeds the size limit"), std::string::npos) << log;
    EXPECT_FALSE(std::any_of(delegate.events.begin(), delegate.events.end(),
                             [](const std::string& event) { return event.rfind("big:", 0) == 0; }));
    // One just within the limit arrives whole.
    const size_t within = limit - (is10x() ? 16 : 32);
    client->emit("big", std::to_string(within));
    EXPECT_TRUE(delegate.waitFor("big:" + quoted(std::string(within, 'x'))));
}

TEST_P(SocketIOTest, SendingBeforeTheEndpointIsConfirmedIsAnError)
{
    RecordingDelegate& delegate = makeDelegate();
    SIOClient* client = connect("", delegate, server);
    client->emit("echo", "too early");
    client->send("too early");
    EXPECT_EQ(delegate.events, (Events{"onError:Client not yet connected", "onError:Client not yet connected"}));
}

TEST_P(SocketIOTest, ADroppedConnectionClosesItsClientsAndAFreshConnectWorks)
{
    RecordingDelegate& first = makeDelegate();
    SIOClient* client = connect("", first, server);
    ASSERT_TRUE(first.waitFor("connect:"));
    client->emit("drop", "");
    ASSERT_TRUE(first.waitFor("onClose"));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->getReferenceCount(), 1u); // only ours: the connection gave its references back

    RecordingDelegate& second = makeDelegate();
    SIOClient* again = connect("", second, server);
    ASSERT_TRUE(second.waitFor("connect:"));
    again->emit("echo", "back");
    EXPECT_TRUE(second.waitFor("echo:" + quoted("back")));
}

TEST_P(SocketIOTest, LeavingTheOnlyEndpointEndsTheConnection)
{
    RecordingDelegate& delegate = makeDelegate();
    SIOClient* client = connect("", delegate, server);
    ASSERT_TRUE(delegate.waitFor("connect:"));
    client->disconnect();
    ASSERT_TRUE(delegate.waitFor("onClose"));
    EXPECT_EQ(SocketIO::getInstance()->findConnection("127.0.0.1:" + std::to_string(server.port())), nullptr);
}

TEST_P(SocketIOTest, ConnectingAgainToTheSameEndpointMakesANewConnection)
{
    RecordingDelegate& first = makeDelegate();
    SIOClient* old = connect("", first, server);
    ASSERT_TRUE(first.waitFor("connect:"));
    RecordingDelegate& second = makeDelegate();
    SIOClient* fresh = connect("", second, server);
    EXPECT_NE(old, fresh);
    ASSERT_TRUE(first.waitFor("onClose")); // the old one was disconnected
    ASSERT_TRUE(second.waitFor("connect:"));
    fresh->emit("echo", "new");
    EXPECT_TRUE(second.waitFor("echo:" + quoted("new")));
}

TEST_P(SocketIOTest, CredentialsStayOutOfTheConnectionKey)
{
    RecordingDelegate& delegate = makeDelegate();
    SIOClient* client = SocketIO::connect("http://user:secret@127.0.0.1:" + std::to_string(server.port()), delegate);
    client->retain();
    clients.push_back(client);
    ASSERT_TRUE(delegate.waitFor("connect:"));
    EXPECT_NE(SocketIO::getInstance()->findConnection("127.0.0.1:" + std::to_string(server.port())), nullptr);
}

// However the connection ends, a game cleaning up in its endpoints' handlers disconnects every one
// of them: the connection has ended by then, so nothing closes its transport again ("was closed, no
// need to close it again!" is the game's own second close only) and no endpoint is let go of before
// it has heard the end.
TEST_P(SocketIOTest, DisconnectingEveryEndpointWhenTheConnectionClosedClosesNothingAgain)
{
    const char* const endings[] = {"close", "drop", "disconnect-me"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        std::vector<RecordingDelegate*> endpoints;
        std::vector<SIOClient*> ended;
        for (const std::string path : {"", "/a", "/b"}) {
            RecordingDelegate& delegate = makeDelegate();
            ended.push_back(connect(path, delegate, server));
            ASSERT_TRUE(delegate.waitFor(is10x() || path.empty() ? "connect:" : "connect:" + path));
            endpoints.push_back(&delegate);
        }
        for (RecordingDelegate* delegate : endpoints) {
            delegate->whenClosed = [&ended] {
                for (SIOClient* client : ended) {
                    client->disconnect();
                }
            };
        }
        testing::internal::CaptureStdout();
        ended.front()->emit(ending, "");
        const bool closed = pumpUntil([&endpoints] {
            return std::all_of(endpoints.begin(), endpoints.end(),
                               [](const RecordingDelegate* delegate) { return delegate->saw("onClose"); });
        });
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(closed);
        for (RecordingDelegate* delegate : endpoints) {
            EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "onClose"), 1);
        }
        EXPECT_EQ(said.find("no need to close it again"), std::string::npos) << said;
        EXPECT_EQ(said.find("Couldn't send message"), std::string::npos) << said;
        for (SIOClient* client : ended) {
            EXPECT_FALSE(client->isConnected());
        }
    }
}

// A game that reconnects when its connection closed gets a connection that works, whichever
// endpoint it asks for: not the one that has ended.
TEST_P(SocketIOTest, ConnectingWhenTheConnectionClosedMakesANewConnection)
{
    for (const std::string path : {"", "/chat"}) {
        SCOPED_TRACE("again to \"" + path + "\"");
        RecordingDelegate& first = makeDelegate();
        SIOClient* client = connect("", first, server);
        ASSERT_TRUE(first.waitFor("connect:"));
        RecordingDelegate& again = makeDelegate();
        SIOClient* reconnected = nullptr;
        first.whenClosed = [&] { reconnected = connect(path, again, server); };
        client->emit("close", "");
        ASSERT_TRUE(first.waitFor("onClose"));
        ASSERT_NE(reconnected, nullptr);
        ASSERT_TRUE(again.waitFor(is10x() || path.empty() ? "connect:" : "connect:" + path)) << again.events.size();
        reconnected->emit("echo", "back");
        EXPECT_TRUE(again.waitFor("echo:" + quoted("back")));
        reconnected->disconnect();
        ASSERT_TRUE(again.waitFor("onClose"));
    }
}

// "2.x": the server connects the default namespace only in its handshake's payload, as socket.io
// 2.x does.
INSTANTIATE_TEST_SUITE_P(Versions, SocketIOTest, ::testing::Values("0.9", "1.x", "2.x"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string version = info.param;
                             return version == "0.9" ? "V09x" : version == "1.x" ? "V10x" : "V2x";
                         });

// What a 2.x server sends with the handshake (the connect, then an event its connection handler
// emitted) arrives once the transport is open, in order, before anything the transport brings.
TEST(SocketIO2x, EveryPacketOfTheHandshakesPayloadArrivesInOrder)
{
    TestServer server("socketio_server.py", {"--version", "2.x", "--greet"});
    ASSERT_NE(server.port(), 0);
    RecordingDelegate delegate;
    SIOClient* client = SocketIO::connect(server.url("http", "/"), delegate);
    client->retain();
    ASSERT_TRUE(delegate.waitFor("connect:"));
    ASSERT_TRUE(delegate.waitFor("greet:\"h\xC3\xA9llo \xF0\x9F\x98\x80\""));
    EXPECT_EQ(delegate.events, (Events{"connect:", "greet:\"h\xC3\xA9llo \xF0\x9F\x98\x80\"",
                                       "onMessage:\"h\xC3\xA9llo \xF0\x9F\x98\x80\""}));
    client->emit("echo", "after the payload");
    EXPECT_TRUE(delegate.waitFor("echo:\"after the payload\""));
    client->disconnect();
    EXPECT_TRUE(delegate.waitFor("onClose"));
    client->release();
}

TEST(SocketIOFailure, AFailedHandshakeReportsErrorThenCloseToEveryClient)
{
    RecordingDelegate delegate;
    SIOClient* client = SocketIO::connect("http://127.0.0.1:1/", delegate);
    client->retain();
    ASSERT_TRUE(delegate.waitFor("onClose"));
    ASSERT_EQ(delegate.events.size(), 2u);
    EXPECT_EQ(delegate.events[0].rfind("onError:", 0), 0u);
    EXPECT_GT(delegate.events[0].size(), std::string("onError:").size());
    EXPECT_EQ(client->getReferenceCount(), 1u);
    client->release();
}

TEST(SocketIOFailure, UnreadableHandshakeRepliesEndTheConnection)
{
    for (const char* reply : {"}", "{\"sid\":\"bad sid\",\"upgrades\":[],\"pingInterval\":1,\"pingTimeout\":1}",
                              "bad\r\nsid:1:1:websocket"}) {
        TestServer server("socketio_server.py", {"--reply", reply});
        ASSERT_NE(server.port(), 0);
        RecordingDelegate delegate;
        testing::internal::CaptureStdout();
        SIOClient* client = SocketIO::connect(server.url("http", "/"), delegate);
        client->retain();
        const bool closed = delegate.waitFor("onClose");
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(closed) << reply;
        EXPECT_EQ(delegate.events, (Events{"onError:The handshake reply was not understood", "onClose"})) << reply;
        EXPECT_NE(log.find("handshake reply was refused"), std::string::npos) << reply;
        client->release();
    }
}

// Servers of socket.io 3 and later answer this client's handshake in a protocol it does not speak
// (socket.io 3 with the open packet of its own protocol, socket.io 4 with an error): every client
// hears that, in words, as soon as the reply arrives, and the connection ends.
TEST(SocketIOFailure, AServerOfALaterProtocolVersionIsReportedAtOnce)
{
    const std::string expected = "onError:The server speaks a Socket.IO protocol version this client does not "
                                 "(this client speaks those of socket.io 0.9 to 2.x); socket.io 4 servers accept "
                                 "it when started with allowEIO3: true";
    for (const char* version : {"3.x", "4.x"}) {
        TestServer server("socketio_server.py", {"--version", version});
        ASSERT_NE(server.port(), 0);
        for (const char* path : {"/", "/chat"}) {
            SCOPED_TRACE(std::string(version) + " " + path);
            RecordingDelegate delegate;
            testing::internal::CaptureStdout();
            SIOClient* client = SocketIO::connect(server.url("http", path), delegate);
            client->retain();
            const bool closed = delegate.waitFor("onClose");
            const std::string log = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(closed);
            EXPECT_EQ(delegate.events, (Events{expected, "onClose"}));
            EXPECT_NE(log.find("handshake reply was refused: the server speaks a later protocol"), std::string::npos)
                << log;
            EXPECT_FALSE(client->isConnected());
            client->release();
        }
    }
}

// A handshake the transport then refuses (an unknown sid) reaches the clients as an error, then a close.
TEST(SocketIOFailure, ARefusedTransportReportsErrorThenClose)
{
    for (const char* reply : {R"({"sid":"unknown","upgrades":[],"pingInterval":25000,"pingTimeout":60000})",
                              R"(84:0{"sid":"unknown","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000}2:40)",
                              "unknown:25:60:websocket"}) {
        TestServer server("socketio_server.py", {"--reply", reply});
        ASSERT_NE(server.port(), 0);
        RecordingDelegate delegate;
        SIOClient* client = SocketIO::connect(server.url("http", "/"), delegate);
        client->retain();
        ASSERT_TRUE(delegate.waitFor("onClose")) << reply;
        EXPECT_EQ(delegate.events, (Events{"onError:The transport connection failed", "onClose"})) << reply;
        client->release();
    }
}

TEST(SocketIOSecure, APinnedHandshakeAndATrustedTransportConnect)
{
    qf::test::TestCertificates certificates;
    ASSERT_TRUE(certificates.isReady());
    std::vector<std::string> arguments = {"--version", "1.x"};
    for (const std::string& argument : certificates.serverArguments("good")) {
        arguments.push_back(argument);
    }
    TestServer server("socketio_server.py", arguments);
    ASSERT_NE(server.port(), 0);
    qf::MainBundle::setBundlePath(certificates.dir());
    qf::network::NetworkSettings settings;
    settings.caBundlePath = certificates.pem("ca"); // the transport trusts the store only
    qf::network::NetworkSettings::set(settings);

    RecordingDelegate delegate;
    SIOClient* client = SocketIO::connect(server.url("https", "/"), delegate, "ca.pem");
    client->retain();
    ASSERT_TRUE(delegate.waitFor("connect:"));
    client->emit("echo", "secret");
    EXPECT_TRUE(delegate.waitFor("echo:\"secret\""));
    client->disconnect();
    EXPECT_TRUE(delegate.waitFor("onClose"));
    client->release();
}

} // namespace
