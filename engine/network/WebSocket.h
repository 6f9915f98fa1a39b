#pragma once

#include "core/base/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qf {
namespace network {

class WebSocketImpl;

// The engine's WebSocket client: one connection, opened by init, sending text and binary messages
// and reporting open, message, close and error to its delegate. The protocol work runs on a
// network thread of its own; every delegate call arrives on the main thread. Received text keeps its
// NUL characters; a text message that is not UTF-8 fails the connection (onError, then onClose; the
// server hears the close code 1007). Main thread only.
class WebSocket : public Ref {
public:
    enum class State : int {
        CONNECTING = 0,
        OPEN = 1,
        CLOSING = 2,
        CLOSED = 3,
    };

    enum class ErrorCode : int {
        TIME_OUT = 0,
        CONNECTION_FAILURE = 1,
        UNKNOWN = 2, // every failure is reported with this value
    };

    // One received message, valid only during onMessage.
    struct Data {
        char* bytes = nullptr; // text: a NUL-terminated copy of all of it; binary: the message bytes
        int32_t len = 0;       // binary: the byte count; text: the length plus one for the NUL
        int32_t issued = 0;
        bool isBinary = false;
        void* ext = nullptr;
    };

    // Not owned by the WebSocket; it must outlive the connection's last callback. A delegate may
    // release the last reference to the WebSocket from inside onClose.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Data& data) = 0;
        virtual void onClose(WebSocket* ws) = 0;
        virtual void onError(WebSocket* ws, const ErrorCode& error) = 0;
    };

    WebSocket();
    ~WebSocket() override;

    // Starts opening url (ws or wss) offering protocols (null: none). Server certificates are
    // always verified against the trust store; caFilePath is not used by this transport. False,
    // creating nothing, for an empty or unusable URL. A director reset closes the connection.
    bool init(const Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr,
              const std::string& caFilePath = "");

    // Only while OPEN; otherwise logged and dropped. Text is sent up to its first NUL.
    void send(const std::string& message);
    void send(const unsigned char* binaryMsg, unsigned int len);

    // Closes at once: the delegate's onClose runs before this returns; later library callbacks
    // are dropped.
    void close();
    // Asks the connection to close; onClose follows.
    void closeAsync();

    // A State value; CONNECTING before a successful init.
    int getReadyState() const;
    // The sub-protocol the server chose; empty before open.
    const std::string& getProtocol() const;
    Delegate* getDelegate() const;

private:
    friend class WebSocketImpl;

    // Logs and answers true when the connection is closing or closed: the game's close() of a
    // socket that has ended already.
    bool isClosingOrClosed();
    bool isConnectingOrOpen() const;

    WebSocketImpl* _impl = nullptr;
};

} // namespace network
} // namespace qf
