#pragma once

#include "core/base/Ref.h"
#include "network/SocketIO.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace qf {
namespace network {

class SIOClientImpl;

// A native handler of one event of an endpoint: (the client, the event's data).
using SIOEvent = std::function<void(SIOClient* client, const std::string& data)>;

// One endpoint (namespace) of a Socket.IO connection: what the user holds to send, emit, leave
// and receive events. Main thread only.
class SIOClient : public Ref {
public:
    SIOClient(const std::string& path, SIOClientImpl* socket, SocketIO::SIODelegate& delegate);

    // A plain message to the endpoint; before the server confirmed the endpoint the delegate
    // hears onError "Client not yet connected" instead.
    void send(const std::string& message);
    // An event with one string argument; refused like send before the endpoint is confirmed.
    void emit(const std::string& eventName, const std::string& argument);
    // Leaves the endpoint; from then on only its "disconnect" event reaches it, not what the server
    // sent before it heard of the leave. Before the server confirmed the endpoint it gives the
    // endpoint up (SIOClientImpl::cancelEndpoint): "connect" never comes, "disconnect" does, once.
    // Nothing happens once the endpoint has left or its connection has closed.
    void disconnect();
    // Stores handler for eventName, replacing an earlier one.
    void on(const std::string& eventName, const SIOEvent& handler);

    const std::string& getTag() const { return _tag; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getPath() const { return _path; }
    SocketIO::SIODelegate* getDelegate() const { return _delegate; }
    bool isConnected() const { return _connected; }
    // disconnect() was called: the endpoint is on its way out.
    bool isLeaving() const { return _leaving; }

    // Hands one event to the delegate, then to the handler registered for its name.
    void deliverEvent(const std::string& eventName, const std::string& data);

private:
    friend class SIOClientImpl;

    // The server confirmed the endpoint.
    void markConnected() { _connected = true; }
    // The endpoint left its connection, or the connection closed: nothing reaches it any more.
    void detachFromConnection();

    std::string _path;
    std::string _tag;
    bool _connected = false;
    bool _leaving = false;
    SIOClientImpl* _socket;
    SocketIO::SIODelegate* _delegate;
    std::unordered_map<std::string, SIOEvent> _eventRegistry;
};

} // namespace network
} // namespace qf
