// Round trips of 10,000 small WebSocket messages to a local echo server, one at a time: the
// engine's WebSocket (network thread, callbacks through the main queue) against the same loop with
// bare libwebsockets on one thread. The main thread either drains the queue back to back
// (engineWebSocket) or, as the run loop does between frames, sleeps until work is posted
// (engineWebSocketWaiting). Counter: per_message, the time of one round trip.

#include "NetworkTestSupport.h"
#include "network/WebSocket.h"
#include "platform/ios/MainQueue.h"

#include <benchmark/benchmark.h>
#include <libwebsockets.h>

#include <chrono>
#include <string>

namespace {

// Three benchmarks share one echo server and send the next message only after the previous reply
// has arrived. The two engine versions run the same code and differ only in the function that
// waits for a reply: replies are counted by a delegate while the main queue is drained. The bare
// version has no such loop; its libwebsockets callback is a small state machine that sends on each
// reply and sets a flag at the end. All report wall time per message.
constexpr int kMessages = 10000;

// Created on first use and never deleted, so the server stays up for every benchmark and no
// destructor runs at program exit.
qf::test::TestServer& server()
{
    static qf::test::TestServer* shared = new qf::test::TestServer("ws_server.py");
    return *shared;
}

class EchoCounter : public qf::network::WebSocket::Delegate {
public:
    void onOpen(qf::network::WebSocket*) override { isOpen = true; }
    void onMessage(qf::network::WebSocket*, const qf::network::WebSocket::Data&) override { ++received; }
    void onClose(qf::network::WebSocket*) override { isClosed = true; }
    void onError(qf::network::WebSocket*, const qf::network::WebSocket::ErrorCode&) override {}

    bool isOpen = false;
    bool isClosed = false;
    int received = 0;
};

// Takes the flag by reference because the callbacks that change it run inside drain(); a copy
// would never change and the loop would not end.
void pumpUntil(const bool& flag)
{
    while (!flag) {
        qf::MainQueue::drain();
    }
}

// Drains the main queue until the delegate has counted one more message.
using AwaitReply = void (*)(const EchoCounter& counter, int before);

void spinUntilReply(const EchoCounter& counter, int before)
{
    while (counter.received == before) {
        qf::MainQueue::drain();
    }
}

// Sleeps only when a drain found nothing to do, then checks the count again. The 100 ms deadline
// bounds each sleep, not the whole wait.
void waitUntilReply(const EchoCounter& counter, int before)
{
    while (counter.received == before) {
        if (qf::MainQueue::drain() == 0) {
            qf::MainQueue::waitForWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        }
    }
}

void runEngineWebSocket(benchmark::State& state, AwaitReply awaitReply)
{
    EchoCounter counter;
    auto* ws = new qf::network::WebSocket();
    ws->init(counter, server().url("ws", "/echo"));
    // The connection is opened before the timed loop and closed after it, so the engine's figure
    // holds only round trips.
    pumpUntil(counter.isOpen);
    for (auto _ : state) {
        for (int index = 0; index < kMessages; ++index) {
            // Read before the send, so the reply is seen whenever it is counted: with 41 received
            // so far, the wait ends at 42.
            const int before = counter.received;
            ws->send("small message");
            awaitReply(counter, before);
        }
    }
    ws->closeAsync();
    // The counter lives on this stack frame and the socket reports to it, so the function waits
    // for onClose before it releases the socket and returns.
    pumpUntil(counter.isClosed);
    ws->release();
    // The rate is scaled by the iterations and then inverted into seconds per message: 3
    // iterations in 1.5 s are 30,000 messages, or 50 microseconds each.
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(kMessages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void engineWebSocket(benchmark::State& state)
{
    runEngineWebSocket(state, spinUntilReply);
}
// Real time is used because the network thread's work, and any sleep of the main thread, would not
// show in the main thread's CPU time.
BENCHMARK(engineWebSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void engineWebSocketWaiting(benchmark::State& state)
{
    runEngineWebSocket(state, waitUntilReply);
}
BENCHMARK(engineWebSocketWaiting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct BareClient {
    int remaining = 0;
    bool done = false;
    bool failed = false;
};

// Runs inside lws_service() on the benchmark's own thread, so the client's fields need no lock.
int bareCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t)
{
    auto* client = static_cast<BareClient*>(lws_context_user(lws_get_context(wsi)));
    switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
    case LWS_CALLBACK_CLIENT_RECEIVE:
        // Opening the connection triggers the first send and takes remaining from 10,000 to 9,999.
        // The 9,999th reply finds 1 left and triggers the last send; the 10,000th finds 0 and
        // finishes.
        if (client->remaining-- > 0) {
            lws_callback_on_writable(wsi);
        } else {
            client->done = true;
        }
        return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
        // lws_write() needs LWS_PRE free bytes in front of the text for the frame header. The 13
        // characters fit the 32 bytes after them.
        unsigned char buffer[LWS_PRE + 32];
        const std::string text = "small message";
        text.copy(reinterpret_cast<char*>(buffer + LWS_PRE), text.size());
        return lws_write(wsi, buffer + LWS_PRE, text.size(), LWS_WRITE_TEXT) < 0 ? -1 : 0;
    }
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
    case LWS_CALLBACK_CLIENT_CLOSED:
        // A close after the last reply is the normal end, so failed has to be worked out before
        // done is set.
        client->failed = !client->done;
        client->done = true;
        return 0;
    default:
        return 0;
    }
}

void bareLibwebsockets(benchmark::State& state)
{
    lws_set_log_level(LLL_ERR, nullptr);
    for (auto _ : state) {
        // Declared before the context, which keeps pointers to the client and the protocol list,
        // so both outlive it. Connecting and tearing down happen in every iteration and count in
        // its time.
        BareClient client;
        client.remaining = kMessages;
        lws_protocols protocols[] = {{"bench", bareCallback, 0, 0, 0, nullptr, 0}, {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        info.user = &client;
        lws_context* context = lws_create_context(&info);
        lws_client_connect_info connect{};
        connect.context = context;
        connect.address = "127.0.0.1";
        connect.port = server().port();
        connect.path = "/echo";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        // Picks the entry of protocols with this name, which ties the connection to bareCallback.
        connect.local_protocol_name = "bench";
        lws_client_connect_via_info(&connect);
        while (!client.done) {
            lws_service(context, 0);
        }
        lws_context_destroy(context);
        if (client.failed) {
            state.SkipWithError("the bare client failed");
        }
    }
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(kMessages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(bareLibwebsockets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
