#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qf {
namespace network {

// A WebSocket client connection over libwebsockets, serviced by a network thread of its own that
// ends with the connection. Every callback reaches the receiver on the main thread, through the
// platform's main queue; a connection ends with exactly one of didFail and didClose. Server
// certificates are always verified (chain, validity, host name): untrusted ones are refused. A text
// message that is not UTF-8 fails the connection with the close code 1007, as a browser's does.
// Main thread only; the network thread touches only what this class shares with it under a lock.
class WebSocketClientSocket {
public:
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void socketDidOpen() = 0;
        virtual void socketDidFail(const std::string& description) = 0;
        // The whole message, UTF-8, NUL characters included.
        virtual void socketDidReceiveText(const std::string& text) = 0;
        virtual void socketDidReceiveBinary(const unsigned char* bytes, size_t length) = 0;
        virtual void socketDidClose(int code, const std::string& reason, bool clean) = 0;
    };

    // Ready states as the engine numbers them.
    static constexpr int CONNECTING = 0;
    static constexpr int OPEN = 1;
    static constexpr int CLOSING = 2;
    static constexpr int CLOSED = 3;

    // Null for a URL that is not ws, wss, http or https with a host.
    static std::unique_ptr<WebSocketClientSocket> create(const std::string& url,
                                                         const std::vector<std::string>& protocols);
    // Asks the connection to close when it is still going.
    ~WebSocketClientSocket();

    // Not owned; null drops every later callback.
    void setReceiver(Receiver* receiver);
    void open();
    // Queued for the network thread; sent in order while the connection is open.
    void sendText(const std::string& text);
    void sendBinary(const unsigned char* bytes, size_t length);
    // Sends what is queued, then closes; before the connection is open it is abandoned.
    void close();

    // Asks every connection still going to close and waits up to seconds for all network threads
    // to end, their library state freed; true when none is left. Runs at process exit; any thread.
    // Receivers hear nothing more of a connection closed this way until the main queue drains.
    static bool endNetworkThreads(double seconds);

    int readyState() const;
    // The sub-protocol the server chose; empty until open.
    const std::string& selectedProtocol() const;

    struct Connection;

private:
    explicit WebSocketClientSocket(std::shared_ptr<Connection> connection);

    std::shared_ptr<Connection> _connection;
};

} // namespace network
} // namespace qf
