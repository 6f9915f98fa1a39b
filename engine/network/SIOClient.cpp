#include "network/SIOClient.h"

#include "network/SIOClientImpl.h"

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
    if (!_connected) {
        return;
    }
    _connected = false;
    _leaving = true;
    _socket->leaveEndpoint(_path);
}

void SIOClient::on(const std::string& eventName, const SIOEvent& handler)
{
    _eventRegistry[eventName] = handler;
}

void SIOClient::deliverEvent(const std::string& eventName, const std::string& data)
{
    _delegate->forwardEventToScript(this, eventName, data);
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
