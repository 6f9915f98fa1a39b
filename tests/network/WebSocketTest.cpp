#include "NetworkTestSupport.h"
#include "core/base/Director.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "network/NetworkSettings.h"
#include "network/WebSocket.h"
#include "network/WebSocketClientSocket.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qf::network::NetworkSettings;
using qf::network::WebSocket;
using qf::test::pumpFor;
using qf::test::pumpUntil;
using qf::test::TestServer;
using Events = std::vector<std::string>;

// Writes "open", "text:<text>/<len>" (with "!" when the text is not NUL-terminated), "binary:<len>",
// "close" and "error:<code>" per callback.
class RecordingDelegate : public WebSocket::Delegate {
public:
    void onOpen(WebSocket*) override { events.push_back("open"); }
    void onMessage(WebSocket*, const WebSocket::Data& data) override
    {
        if (data.isBinary) {
            events.push_back("binary:" + std::to_string(data.len));
            binary.assign(data.bytes, data.bytes + data.len);
        } else {
            // The whole text, NUL characters included, then the terminating NUL that len counts.
            const std::string text(data.bytes, static_cast<size_t>(data.len) - 1);
            events.push_back("text:" + text + "/" + std::to_string(data.len) + (data.bytes[text.size()] ? "!" : ""));
        }
    }
    void onClose(WebSocket* ws) override
    {
        events.push_back("close");
        if (releaseOnClose) {
            ws->release();
        }
    }
    void onError(WebSocket*, const WebSocket::ErrorCode& error) override
    {
        events.push_back("error:" + std::to_string(static_cast<int>(error)));
    }

    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    Events events;
    std::string binary;
    bool releaseOnClose = false;
};

class WebSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0); }
    void TearDown() override
    {
        if (ws) {
            ws->release();
        }
        NetworkSettings::set(NetworkSettings());
    }

    bool open(const std::string& url, const std::vector<std::string>* protocols = nullptr)
    {
        ws = new WebSocket();
        if (!ws->init(delegate, url, protocols)) {
            return false;
        }
        return pumpUntil([this] { return !delegate.events.empty(); }) && delegate.events.front() == "open";
    }
    bool waitFor(const std::string& event, double seconds = 10.0)
    {
        return pumpUntil([&] { return delegate.saw(event); }, seconds);
    }

    TestServer server{"ws_server.py"};
    RecordingDelegate delegate;
    WebSocket* ws = nullptr;
};

TEST_F(WebSocketTest, InitRefusesEmptyAndUnusableUrls)
{
    for (const char* url : {"", "ftp://127.0.0.1/x", "ws://", "not a url"}) {
        WebSocket socket;
        EXPECT_FALSE(socket.init(delegate, url)) << url;
        EXPECT_EQ(socket.getReadyState(), 0);
        socket.retain(); // stack object: keep the count from reaching zero in release paths
    }
}

TEST_F(WebSocketTest, MessagesBeforeTheOpenAreDroppedAndAfterItEchoed)
{
    ws = new WebSocket();
    ASSERT_TRUE(ws->init(delegate, server.url("ws", "/echo")));
    EXPECT_EQ(ws->getReadyState(), 0);
    testing::internal::CaptureStdout();
    ws->send("too early");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Couldn't send message since websocket wasn't opened!"),
              std::string::npos);
    ASSERT_TRUE(waitFor("open"));
    EXPECT_EQ(ws->getReadyState(), 1);
    EXPECT_EQ(ws->getProtocol(), "");

    ws->send("hello");
    ws->send(std::string("ab\0cd", 5)); // text goes out up to its first NUL
    const unsigned char bytes[] = {1, 0, 255};
    ws->send(bytes, 3);
    ASSERT_TRUE(pumpUntil([&] { return delegate.events.size() == 4; }));
    EXPECT_EQ(delegate.events, (Events{"open", "text:hello/6", "text:ab/3", "binary:3"}));
    EXPECT_EQ(delegate.binary, std::string("\x01\x00\xff", 3));
}

TEST_F(WebSocketTest, EmptyAndFragmentedMessagesArriveWhole)
{
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("send-empty-text");
    ws->send("send-empty-binary");
    ws->send("send-binary:300000");
    ASSERT_TRUE(pumpUntil([&] { return delegate.events.size() == 4; }));
    EXPECT_EQ(delegate.events, (Events{"open", "text:/1", "binary:0", "binary:300000"}));
    ASSERT_EQ(delegate.binary.size(), 300000u);
    for (size_t index = 0; index < delegate.binary.size(); index += 997) {
        ASSERT_EQ(static_cast<unsigned char>(delegate.binary[index]), index % 256) << index;
    }
}

// Text reaches the delegate whole: NUL characters are kept, and a character split over fragments is
// put together.
TEST_F(WebSocketTest, TextMessagesArriveWholeWithTheirNulCharacters)
{
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("send-raw-text:610062");
    ws->send("send-raw-text:00");
    ws->send("send-raw-text:61e2,82ac,,00");
    ASSERT_TRUE(pumpUntil([&] { return delegate.events.size() == 4; }));
    EXPECT_EQ(delegate.events, (Events{"open", std::string("text:a\0b/4", 10), std::string("text:\0/2", 8),
                                       std::string("text:a\xE2\x82\xAC\0/6", 12)}));
    EXPECT_EQ(ws->getReadyState(), 1);
}

// A text message that is not UTF-8 fails the connection as a browser does: the delegate hears an
// error, then the close, and the server hears the close code 1007 (invalid payload).
TEST_F(WebSocketTest, TextThatIsNotUtf8FailsTheConnectionWithCode1007)
{
    const char* const cases[] = {
        "6162fffe6364",     // bytes that are never UTF-8
        "c0af",             // an overlong "/"
        "eda080",           // an encoded surrogate
        "f4908080",         // beyond U+10FFFF
        "6180",             // a continuation byte without its lead
        "61e2,82",          // a character left unfinished by the last fragment
        "e2,,82,41",        // a character broken by the next one
    };
    for (const char* pieces : cases) {
        SCOPED_TRACE(pieces);
        RecordingDelegate recorder;
        auto* socket = new WebSocket();
        ASSERT_TRUE(socket->init(recorder, server.url("ws", "/echo")));
        ASSERT_TRUE(pumpUntil([&] { return recorder.saw("open"); }));
        testing::internal::CaptureStdout();
        socket->send(std::string("send-raw-text:") + pieces);
        const bool closed = pumpUntil([&] { return recorder.saw("close"); });
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(closed);
        EXPECT_EQ(recorder.events, (Events{"open", "error:2", "close"}));
        EXPECT_EQ(socket->getReadyState(), 3);
        EXPECT_NE(log.find("not valid UTF-8"), std::string::npos) << log;
        socket->release();

        RecordingDelegate asking;
        auto* other = new WebSocket();
        ASSERT_TRUE(other->init(asking, server.url("ws", "/echo")));
        ASSERT_TRUE(pumpUntil([&] { return asking.saw("open"); }));
        other->send("last-close-code");
        EXPECT_TRUE(pumpUntil([&] { return asking.events.size() == 2; }, 15.0));
        EXPECT_EQ(asking.events, (Events{"open", "text:1007/5"}));
        other->closeAsync();
        EXPECT_TRUE(pumpUntil([&] { return asking.saw("close"); }));
        other->release();
    }
}

TEST_F(WebSocketTest, TheServersSubProtocolChoiceIsReported)
{
    const std::vector<std::string> offered = {"nope", "superchat"};
    ASSERT_TRUE(open(server.url("ws", "/echo"), &offered));
    EXPECT_EQ(ws->getProtocol(), "superchat");
}

TEST_F(WebSocketTest, PingsAreAnsweredAndCredentialsSentAsBasicAuthorization)
{
    ASSERT_TRUE(open("ws://user:pw@127.0.0.1:" + std::to_string(server.port()) + "/echo"));
    ws->send("ping-me");
    ASSERT_TRUE(waitFor("text:pong received/14"));
    ws->send("authorization");
    EXPECT_TRUE(waitFor("text:Basic dXNlcjpwdw==/19")) << delegate.events.back();
}

TEST_F(WebSocketTest, AServerCloseEndsWithOneCloseAndASecondCloseIsRefused)
{
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("close-me");
    ASSERT_TRUE(waitFor("close"));
    EXPECT_EQ(ws->getReadyState(), 3);
    testing::internal::CaptureStdout();
    ws->closeAsync();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("was closed, no need to close it again!"),
              std::string::npos);
    pumpFor(0.2);
    EXPECT_EQ(delegate.events, (Events{"open", "close"}));
}

TEST_F(WebSocketTest, CloseAsyncReportsTheCloseLater)
{
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("last words");
    ws->closeAsync();
    EXPECT_EQ(ws->getReadyState(), 2);
    EXPECT_EQ(delegate.events, Events{"open"});
    ASSERT_TRUE(waitFor("close"));
    EXPECT_EQ(ws->getReadyState(), 3);
}

TEST_F(WebSocketTest, ASynchronousCloseReportsAtOnceAndSilencesTheLibrary)
{
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("send-text:10");
    ws->close();
    EXPECT_EQ(delegate.events, (Events{"open", "close"}));
    pumpFor(0.5); // the echo and the library's own close are dropped
    EXPECT_EQ(delegate.events, (Events{"open", "close"}));
}

TEST_F(WebSocketTest, ADirectorResetClosesOpenSocketsSynchronously)
{
    qf::EventDispatcher* dispatcher = qf::Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    qf::EventCustom reset(qf::Director::EVENT_RESET);
    dispatcher->dispatchEvent(&reset);
    EXPECT_EQ(delegate.events, (Events{"open", "close"}));
    dispatcher->removeAllEventListeners(); // as the reset does; the socket must not touch its listener again
    ws->release();
    ws = nullptr;
    pumpFor(0.3);
}

TEST_F(WebSocketTest, AFailureBeforeTheOpenReportsErrorThenClose)
{
    EXPECT_FALSE(open("ws://127.0.0.1:1/echo"));
    ASSERT_TRUE(waitFor("close"));
    EXPECT_EQ(delegate.events, (Events{"error:2", "close"}));
}

TEST_F(WebSocketTest, ADelegateMayReleaseTheSocketInsideOnClose)
{
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    delegate.releaseOnClose = true;
    WebSocket* socket = ws;
    ws = nullptr;
    socket->send("close-me");
    ASSERT_TRUE(waitFor("close"));
    pumpFor(0.2);
}

TEST_F(WebSocketTest, MessagesOverTheLimitCloseTheConnectionWithALogLine)
{
    NetworkSettings settings;
    settings.maxWebSocketMessageBytes = 1000;
    NetworkSettings::set(settings);
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("send-text:1000");
    ASSERT_TRUE(waitFor("text:" + std::string(1000, 'x') + "/1001"));
    testing::internal::CaptureStdout();
    ws->send("send-binary:1001");
    const bool closed = waitFor("close");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(delegate.saw("binary:1001"));
    EXPECT_NE(log.find("a message larger than 1000 bytes arrived"), std::string::npos);
}

// A message over the limit may cross it anywhere: in its first piece, inside a later frame of a
// fragmented message, or right at a frame boundary. Each ends in one close, and the next connection
// works.
TEST_F(WebSocketTest, MessagesCrossingTheLimitInAnyPieceCloseOnce)
{
    struct Case {
        const char* command;
        size_t limit;
    };
    const Case cases[] = {
        {"send-binary:300000", 100000},      // one frame, read in many pieces
        {"send-fragments:300000:3", 150000}, // inside the second fragment
        {"send-fragments:300000:3", 100000}, // right at the end of the first fragment
        {"send-fragments:300000:30", 55555}, // among many small fragments
        {"send-fragments:4000:4", 10},       // in the first piece of the first fragment
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.command) + " over " + std::to_string(item.limit));
        NetworkSettings settings;
        settings.maxWebSocketMessageBytes = item.limit;
        NetworkSettings::set(settings);
        RecordingDelegate recorder;
        auto* socket = new WebSocket();
        ASSERT_TRUE(socket->init(recorder, server.url("ws", "/echo")));
        ASSERT_TRUE(pumpUntil([&] { return recorder.saw("open"); }));
        socket->send(item.command);
        EXPECT_TRUE(pumpUntil([&] { return recorder.saw("close"); }));
        pumpFor(0.2);
        EXPECT_EQ(recorder.events, (Events{"open", "close"}));
        EXPECT_EQ(socket->getReadyState(), 3);
        socket->release();
    }
    NetworkSettings::set(NetworkSettings());
    ASSERT_TRUE(open(server.url("ws", "/echo")));
    ws->send("send-fragments:300000:3");
    EXPECT_TRUE(waitFor("binary:300000"));
}

// Bytes the allocator hands out now, and the threads of the process.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

size_t threadCount()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Closes every socket, waits for each one's close, then releases them.
void closeAndRelease(const std::vector<WebSocket*>& sockets,
                     const std::vector<std::unique_ptr<RecordingDelegate>>& recorders)
{
    for (WebSocket* socket : sockets) {
        socket->closeAsync();
    }
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(recorders.begin(), recorders.end(),
                           [](const auto& recorder) { return recorder->saw("close"); });
    }, 30.0));
    for (WebSocket* socket : sockets) {
        socket->release();
    }
}

// Runs churn(warmUp) for the libraries' one-time set-up, then churn(measured); once each round's
// network threads are gone, answers how many megabytes the heap grew over the measured round.
double heapGrowthMegabytes(const std::function<void(int)>& churn, int warmUp, int measured)
{
    const size_t threadsBefore = threadCount();
    churn(warmUp);
    EXPECT_TRUE(pumpUntil([&] { return threadCount() <= threadsBefore; }, 10.0));
    const size_t heapBefore = heapInUse();
    churn(measured);
    EXPECT_TRUE(pumpUntil([&] { return threadCount() <= threadsBefore; }, 10.0))
        << threadCount() - threadsBefore << " network threads left";
    pumpFor(0.2);
    return (static_cast<double>(heapInUse()) - static_cast<double>(heapBefore)) / 1048576.0;
}

// Hundreds of overlapping connections, half of them dropped while connecting: once all have ended,
// their threads are gone and their memory is back.
TEST_F(WebSocketTest, OverlappingConnectionsReturnTheirMemory)
{
    const auto churn = [this](int count) {
        std::vector<std::unique_ptr<RecordingDelegate>> recorders;
        std::vector<WebSocket*> sockets;
        for (int index = 0; index < count; ++index) {
            recorders.push_back(std::make_unique<RecordingDelegate>());
            auto* socket = new WebSocket();
            EXPECT_TRUE(socket->init(*recorders.back(), server.url("ws", "/echo")));
            if (index % 2) {
                socket->closeAsync(); // dropped while connecting
            }
            sockets.push_back(socket);
        }
        pumpUntil([&] {
            return std::all_of(recorders.begin(), recorders.end(),
                               [](const auto& recorder) { return recorder->saw("open") || recorder->saw("close"); });
        });
        closeAndRelease(sockets, recorders);
    };
    const double grownMegabytes = heapGrowthMegabytes(churn, 20, 300);
    std::printf("heap grown by %.2f MB over 300 connections\n", grownMegabytes);
    EXPECT_LT(grownMegabytes, 2.0);
}

// Network threads outlive their sockets while they tear the library down; the process's exit asks
// every one still going to close and waits for them, so none is left freeing its state under the
// exit. Here: one open connection, one still connecting, one secure connection whose certificate
// was refused, each dropped without waiting for its end.
TEST_F(WebSocketTest, EndingNetworkThreadsClosesAndWaitsForEveryConnection)
{
    qf::test::TestCertificates certificates;
    ASSERT_TRUE(certificates.isReady());
    TestServer secureServer("ws_server.py", certificates.serverArguments("good"));
    ASSERT_NE(secureServer.port(), 0);
    ASSERT_TRUE(qf::network::WebSocketClientSocket::endNetworkThreads(10.0)); // earlier tests' threads
    pumpFor(0.2);
    const size_t threadsBefore = threadCount();

    ASSERT_TRUE(open(server.url("ws", "/echo")));
    RecordingDelegate refused;
    auto* secure = new WebSocket();
    ASSERT_TRUE(secure->init(refused, secureServer.url("wss", "/echo")));
    ASSERT_TRUE(pumpUntil([&] { return refused.saw("close"); }));
    secure->release(); // its thread may still be freeing the trust store
    RecordingDelegate connecting;
    auto* pending = new WebSocket();
    ASSERT_TRUE(pending->init(connecting, server.url("ws", "/echo")));
    pending->release();
    ws->release(); // open: its thread goes on until something closes it
    ws = nullptr;

    EXPECT_TRUE(qf::network::WebSocketClientSocket::endNetworkThreads(10.0));
    // A thread that has unlisted itself is past its last library call, about to return.
    EXPECT_TRUE(pumpUntil([&] { return threadCount() <= threadsBefore; }, 2.0));
    pumpFor(0.2); // the ends arrive at released sockets and are dropped
}

// A plain connection never sets up TLS: an unreadable trust bundle does not concern it.
TEST_F(WebSocketTest, APlainConnectionLeavesTheTrustStoreAlone)
{
    NetworkSettings settings;
    settings.caBundlePath = "/nonexistent/bundle.pem";
    NetworkSettings::set(settings);
    testing::internal::CaptureStdout();
    const bool opened = open(server.url("ws", "/echo"));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    EXPECT_EQ(log.find("libwebsockets"), std::string::npos) << log;
}

class SecureWebSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificates.isReady());
        for (const char* name : {"good", "expired", "wronghost"}) {
            servers[name] = std::make_unique<TestServer>("ws_server.py", certificates.serverArguments(name));
            ASSERT_NE(servers[name]->port(), 0);
        }
    }
    void TearDown() override { NetworkSettings::set(NetworkSettings()); }

    Events connect(const std::string& server)
    {
        RecordingDelegate delegate;
        auto* ws = new WebSocket();
        EXPECT_TRUE(ws->init(delegate, servers[server]->url("wss", "/echo")));
        pumpUntil([&] { return delegate.saw("close") || delegate.saw("open"); });
        if (delegate.saw("open")) {
            ws->send("secure");
            pumpUntil([&] { return delegate.saw("text:secure/7"); });
        }
        ws->close();
        ws->release();
        return delegate.events;
    }

    qf::test::TestCertificates certificates;
    std::map<std::string, std::unique_ptr<TestServer>> servers;
};

TEST_F(SecureWebSocketTest, OnlyTrustedCertificatesForTheHostOpen)
{
    EXPECT_EQ(connect("good"), (Events{"error:2", "close"})); // authority not in the trust store
    NetworkSettings settings;
    settings.caBundlePath = certificates.pem("ca");
    NetworkSettings::set(settings);
    EXPECT_EQ(connect("good"), (Events{"open", "text:secure/7", "close"}));
    EXPECT_EQ(connect("expired"), (Events{"error:2", "close"}));
    EXPECT_EQ(connect("wronghost"), (Events{"error:2", "close"}));
}

// A trust bundle that cannot be read leaves a secure connection nothing to trust: it fails, and the
// log names the bundle.
TEST_F(SecureWebSocketTest, AnUnreadableTrustBundleFailsTheConnection)
{
    NetworkSettings settings;
    settings.caBundlePath = "/nonexistent/bundle.pem";
    NetworkSettings::set(settings);
    testing::internal::CaptureStdout();
    const Events events = connect("good");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(events, (Events{"error:2", "close"}));
    EXPECT_NE(log.find("the trust bundle \"/nonexistent/bundle.pem\" could not be read"), std::string::npos) << log;
}

// Secure connections started one after another, each while the ones before are in their
// handshakes, all open: the library's records on each connection's TLS objects stay where the
// connection's certificate check looks for them.
TEST_F(SecureWebSocketTest, OverlappingTrustedConnectionsAllOpen)
{
    NetworkSettings settings;
    settings.caBundlePath = certificates.pem("ca");
    NetworkSettings::set(settings);
    std::vector<std::unique_ptr<RecordingDelegate>> recorders;
    std::vector<WebSocket*> sockets;
    for (int index = 0; index < 24; ++index) {
        recorders.push_back(std::make_unique<RecordingDelegate>());
        sockets.push_back(new WebSocket());
        EXPECT_TRUE(sockets.back()->init(*recorders.back(), servers["good"]->url("wss", "/echo")));
        pumpFor(0.003);
    }
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(recorders.begin(), recorders.end(),
                           [](const auto& recorder) { return recorder->saw("open") || recorder->saw("close"); });
    }, 30.0));
    for (size_t index = 0; index < sockets.size(); ++index) {
        EXPECT_EQ(recorders[index]->events, Events{"open"}) << "connection " << index;
        sockets[index]->close();
        sockets[index]->release();
    }
}

// Accepts connections on 127.0.0.1 and never answers them: a secure connection to it stays in its
// TLS handshake, with its TLS context and trust store loaded, until it is closed.
class MuteListener {
public:
    MuteListener()
    {
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(_socket, 64) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        _port = ntohs(address.sin_port);
    }
    ~MuteListener()
    {
        for (int accepted : _accepted) {
            ::close(accepted);
        }
        if (_socket >= 0) {
            ::close(_socket);
        }
    }
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;

    int port() const { return _port; }
    // Takes the connections waiting and says how many were taken so far.
    size_t acceptWaiting()
    {
        for (int accepted; (accepted = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            _accepted.push_back(accepted);
        }
        return _accepted.size();
    }

private:
    int _socket = -1;
    int _port = 0;
    std::vector<int> _accepted;
};

// Secure connections that overlap, each dropped during its handshake, give back their TLS contexts
// and trust stores: the system's, about 700 KB each, so a connection that kept its own shows.
TEST_F(SecureWebSocketTest, OverlappingSecureConnectionsReturnTheirTrustStores)
{
    MuteListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string url = "wss://127.0.0.1:" + std::to_string(listener.port()) + "/";
    const auto churn = [&](size_t count) {
        std::vector<std::unique_ptr<RecordingDelegate>> recorders;
        std::vector<WebSocket*> sockets;
        const size_t acceptedBefore = listener.acceptWaiting();
        for (size_t index = 0; index < count; ++index) {
            recorders.push_back(std::make_unique<RecordingDelegate>());
            sockets.push_back(new WebSocket());
            EXPECT_TRUE(sockets.back()->init(*recorders.back(), url));
        }
        // Every connection reached the listener, so every TLS context exists at once.
        EXPECT_TRUE(pumpUntil([&] { return listener.acceptWaiting() - acceptedBefore >= count; }, 60.0));
        closeAndRelease(sockets, recorders);
    };
    ASSERT_TRUE(qf::network::WebSocketClientSocket::endNetworkThreads(10.0));
    pumpFor(0.2);
    const double grownMegabytes = heapGrowthMegabytes(churn, 2, 8);
    std::printf("heap grown by %.2f MB over 8 secure connections\n", grownMegabytes);
    EXPECT_LT(grownMegabytes, 1.5);
}

} // namespace
