// Socket.IO handshakes run side by side, as XMLHttpRequests do: a slow server holds back no other
// server's socket, and a handshake given up is cancelled at once (its connection closed), so that it
// never holds a place another socket waits for. Against servers that hold the handshake's answer
// (LocalHttpServer) and the tests' own and real socket.io servers answering late.

#include "RealSocketIOServer.h"
#include "SocketIORecording.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using network::SIOClient;
using network::SocketIO;

const char* const kHandshakePath = "/socket.io/1/?EIO=2&transport=polling&b64=true";

// A handshake's answer for a held server (its transport is never reached: sockets are given up).
std::string handshakeReply()
{
    const std::string open = R"(0{"sid":"held","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000})";
    return std::to_string(open.size()) + ":" + open;
}

// Sockets and their delegates for one test; every socket is let go of at the end.
class Sockets {
public:
    ~Sockets()
    {
        for (SIOClient* client : _clients) {
            client->disconnect();
        }
        pumpUntil([this] {
            return std::all_of(_delegates.begin(), _delegates.end(),
                               [](const RecordingDelegate& delegate) { return delegate.hasLeft(); });
        }, 5.0);
        for (SIOClient* client : _clients) {
            client->release();
        }
    }

    SIOClient* connect(const std::string& url)
    {
        SIOClient* client = SocketIO::connect(url, _delegates.emplace_back());
        EXPECT_NE(client, nullptr) << url;
        if (client) {
            client->retain();
            _clients.push_back(client);
        }
        return client;
    }
    const RecordingDelegate& delegate(size_t index) const { return _delegates[index]; }
    SIOClient* client(size_t index) const { return _clients[index]; }

private:
    std::deque<RecordingDelegate> _delegates;
    std::vector<SIOClient*> _clients;
};

// Servers that hold the handshake's answer until released (or the test's end).
std::vector<std::unique_ptr<LocalHttpServer>> heldServers(size_t count)
{
    std::vector<std::unique_ptr<LocalHttpServer>> servers;
    for (size_t i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<LocalHttpServer>());
        servers.back()->hold(kHandshakePath, handshakeReply());
    }
    return servers;
}

TEST(SocketIOHandshakes, EveryServersHandshakeIsUnderWayAtOnce)
{
    const std::vector<std::unique_ptr<LocalHttpServer>> servers = heldServers(20);
    Sockets sockets;
    for (const auto& server : servers) {
        ASSERT_TRUE(server->isRunning());
        sockets.connect(server->url("/"));
    }
    // None is answered, and every one has reached its server.
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(servers.begin(), servers.end(),
                           [](const auto& server) { return server->requestsFor(kHandshakePath) == 1; });
    }));
    // Given up, each is cancelled at once: its server sees the connection closed, long before the
    // handshake's 10-second timeout could have ended it.
    for (size_t i = 0; i < servers.size(); ++i) {
        sockets.client(i)->disconnect();
    }
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(servers.begin(), servers.end(), [](const auto& server) { return server->abandoned() == 1; });
    }, 5.0));
    for (size_t i = 0; i < servers.size(); ++i) {
        EXPECT_EQ(sockets.delegate(i).events, Events{"onClose"}) << "socket " << i;
    }
}

TEST(SocketIOHandshakes, HandshakesGivenUpOnASlowServerHoldNoPlaceAnotherSocketWaitsFor)
{
    const std::vector<std::unique_ptr<LocalHttpServer>> servers = heldServers(1);
    LocalHttpServer& slow = *servers.front();
    Sockets sockets;
    // More than the six transfers one host may have at once, each given up once under way.
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("socket " + std::to_string(i));
        sockets.connect(slow.url("/"));
        ASSERT_TRUE(pumpUntil([&] { return slow.requestsFor(kHandshakePath) == i + 1; }, 5.0))
            << "the handshake is held back";
        sockets.client(i)->disconnect();
        ASSERT_TRUE(pumpUntil([&] { return slow.abandoned() == i + 1; }, 5.0)) << "the handshake goes on";
    }
}

// A healthy server's socket connects while slow servers' handshakes are still unanswered; theirs
// connect after.
class SocketIOSlowServers : public ::testing::TestWithParam<SocketIOServerKind> {};

TEST_P(SocketIOSlowServers, AHealthyServersSocketConnectsWhileSlowServersAnswerTheirs)
{
    std::string whyNot;
    std::vector<std::unique_ptr<TestServer>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(startSocketIOServer(GetParam(), {"--handshake-delay", "3000"}, &whyNot));
        if (!slow.back()) {
            GTEST_SKIP() << whyNot;
        }
        ASSERT_NE(slow.back()->port(), 0);
    }
    const std::unique_ptr<TestServer> healthy = startSocketIOServer(GetParam(), {}, &whyNot);
    ASSERT_TRUE(healthy && healthy->port() != 0) << whyNot;
    Sockets sockets;
    for (const auto& server : slow) {
        sockets.connect(server->url("http", "/"));
    }
    sockets.connect(healthy->url("http", "/"));
    const std::string connected = "connect:";
    ASSERT_TRUE(sockets.delegate(3).waitFor(connected, 10.0)) << ::testing::PrintToString(sockets.delegate(3).events);
    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_FALSE(sockets.delegate(i).saw(connected)) << "slow socket " << i << " connected first";
    }
    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_TRUE(sockets.delegate(i).waitFor(connected, 10.0)) << "slow socket " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SocketIOSlowServers, ::testing::ValuesIn(kSocketIOServerKinds),
                         [](const ::testing::TestParamInfo<SocketIOServerKind>& info) {
                             return caseIdentifier(info.param.name);
                         });

} // namespace
} // namespace qf::test
