/*
 * Passes one endpoint's messages out through its connection and incoming events on to the delegate
 * and handlers. _connected gates what goes out: the connection sets it on confirmation, and
 * disconnect or detachFromConnection clears it. Detaching also nulls _socket, which send and emit
 * then never reach.
 */
#include "network/SIOClient.h"

#include "core/base/RefPtr.h"
#include "network/SIOClientImpl.h"

#include <utility>

namespace qf {
namespace network {

namespace {

const char* const kNotConnected = "Client not yet connected";

} // namespace

SIOClient::SIOClient(const std::string& path, SIOClientImpl* socket, SocketIO::SIODelegate& delegate)
    : _path(path), _socket(socket), _delegate(&delegate)
{
}

void SIOClient::send(const std::string& message)
{
    if (!_connected) {
        _delegate->onError(this, kNotConnected);
        return;
    }
    _socket->send(_path, message);
}

void SIOClient::emit(const std::string& eventName, const std::string& argument)
{
    if (!_connected) {
        _delegate->onError(this, kNotConnected);
        return;
    }
    _socket->emit(_path, eventName, argument);
}

void SIOClient::disconnect()
{
    if (!_socket || _leaving) {
        return;
    }
    _leaving = true;
    // Cleared before the connection is told, so a send from a "disconnect" handler is refused; the
    // old value picks between leaving and cancelling.
    const bool confirmed = std::exchange(_connected, false);
    // The connection may let go of this client's last reference before it returns.
    const RefPtr<SIOClient> keep(this);
    if (confirmed) {
        _socket->leaveEndpoint(_path);
    } else {
        _socket->cancelEndpoint(_path);
    }
}

void SIOClient::on(const std::string& eventName, const SIOEvent& handler)
{
    _eventRegistry[eventName] = handler;
}

void SIOClient::deliverEvent(const std::string& eventName, const std::string& data)
{
    _delegate->forwardEventToScript(this, eventName, data);
    // Looked up after the delegate has run, so a handler it registers just then is found. An empty
    // one is skipped, since calling it would throw.
    const auto found = _eventRegistry.find(eventName);
    if (found != _eventRegistry.end() && found->second) {
        // A copy: the handler may replace itself.
        const SIOEvent handler = found->second;
        handler(this, data);
    }
}

void SIOClient::detachFromConnection()
{
    _connected = false;
    _socket = nullptr;
}

} // namespace network
} // namespace qf
