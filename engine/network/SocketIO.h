#pragma once

#include "core/base/Map.h"

#include <string>

namespace qf {
namespace network {

class SIOClient;
class SIOClientImpl;

// Talks to Socket.IO servers of protocol 0.9 and 1.x: connect returns the endpoint (namespace)
// object of an address, sharing one connection per server. Main thread only.
class SocketIO {
public:
    // The user's callbacks, one delegate per endpoint. Not owned by the client.
    class SIODelegate {
    public:
        virtual ~SIODelegate() = default;
        // Not called by this client.
        virtual void onConnect(SIOClient* client) = 0;
        // A message or event payload arrived.
        virtual void onMessage(SIOClient* client, const std::string& data) = 0;
        // The client's connection closed. Every client of it is disconnected already, and a connect
        // made from here opens a new connection.
        virtual void onClose(SIOClient* client) = 0;
        // The connection let go of the client without closing: its endpoint was left while other
        // endpoints stay. Whatever the delegate holds for the connection can be given back.
        virtual void onEndpointLeft(SIOClient* /*client*/) {}
        virtual void onError(SIOClient* client, const std::string& data) = 0;
        // Every event of the client, named.
        virtual void forwardEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) = 0;
    };

    // Made on first use, never destroyed.
    static SocketIO* getInstance();

    // The endpoint of uri (path "/" when it has none); the handshake and the transport follow
    // asynchronously. A secure address's handshake trusts only caFilePath's authority when it is
    // given (see HttpRequest::setPinnedCaFile). The connection holds one reference of the client
    // until it closes or the client leaves its endpoint; keep your own to use it longer. Null, with a
    // log line, for a namespace holding a NUL character.
    static SIOClient* connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath = "");

    // Connections connecting or open, keyed by server (host and port, never credentials).
    SIOClientImpl* findConnection(const std::string& key) const;
    void cacheConnection(const std::string& key, SIOClientImpl* connection);
    void dropConnection(const std::string& key);

private:
    SocketIO() = default;

    Map<std::string, SIOClientImpl*> _sockets;
};

} // namespace network
} // namespace qf
