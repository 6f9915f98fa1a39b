#include "network/SIOClientImpl.h"

#include "core/base/Log.h"
#include "network/HttpClient.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/NetworkSettings.h"
#include "network/SIOClient.h"
#include "network/SocketIOHandshake.h"
#include "network/TransferActivity.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qf {
namespace network {

namespace {

const char* const kHandshakePath = "/socket.io/1/?EIO=2&transport=polling&b64=true";
const char* const kTransportPath10x = "/socket.io/1/websocket/?EIO=2&transport=websocket&sid=";
const char* const kTransportPath09x = "/socket.io/1/websocket/";
const char* const kLaterProtocolError =
    "The server speaks a Socket.IO protocol version this client does not (this client speaks those of "
    "socket.io 0.9 to 2.x); socket.io 4 servers accept it when started with allowEIO3: true";

// A sid goes into the transport's URL: only characters that need no escaping there.
bool isUsableSid(const std::string& sid)
{
    if (sid.empty()) {
        return false;
    }
    for (char character : sid) {
        const bool usable = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                            (character >= '0' && character <= '9') || character == '-' || character == '_' ||
                            character == '.' || character == '~';
        if (!usable) {
            return false;
        }
    }
    return true;
}

} // namespace

SIOClientImpl* SIOClientImpl::create(const Uri& uri, const std::string& caFilePath)
{
    return new (std::nothrow) SIOClientImpl(uri, caFilePath);
}

SIOClientImpl::SIOClientImpl(const Uri& uri, const std::string& caFilePath) : _uri(uri), _caFilePath(caFilePath) {}

SIOClientImpl::~SIOClientImpl()
{
    if (_handshake) {
        _handshake->release();
    }
    if (_ws) {
        _ws->release();
    }
}

std::string SIOClientImpl::connectionKey(const Uri& uri)
{
    return uri.getPort() != 0 ? uri.getHost() + ":" + std::to_string(uri.getPort()) : uri.getHost();
}

void SIOClientImpl::addClient(const std::string& endpoint, SIOClient* client)
{
    _clients.insert(endpoint, client);
}

SIOClient* SIOClientImpl::getClient(const std::string& endpoint) const
{
    return _clients.at(endpoint);
}

void SIOClientImpl::connect()
{
    const std::string url = (_uri.isSecure() ? "https://" : "http://") + _uri.getAuthority() + kHandshakePath;
    auto* request = new (std::nothrow) HttpRequest();
    auto activity = std::shared_ptr<TransferActivity>(new (std::nothrow) TransferActivity());
    if (!request || !activity) {
        if (request) {
            request->release();
        }
        failConnection("The handshake request could not be made");
        return;
    }
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    request->setTag("handshake");
    // Given up through it (cancelHandshake); the timeout then bounds the time without progress.
    request->setActivity(std::move(activity));
    request->setResponseCallback(
        [this](HttpClient* client, HttpResponse* response) { onHandshakeReply(client, response); });
    if (_uri.isSecure() && !_caFilePath.empty()) {
        request->setPinnedCaFile(_caFilePath);
    }
    // Side by side with every other transfer, as an XMLHttpRequest's: a slow server holds back no
    // other server's connection.
    _handshake = request;
    HttpClient::getInstance()->sendImmediate(request);
}

void SIOClientImpl::cancelHandshake()
{
    if (_handshake) {
        _handshake->getActivity()->cancel();
        HttpClient::getInstance()->cancelWaiting(_handshake);
    }
}

void SIOClientImpl::onHandshakeReply(HttpClient* /*client*/, HttpResponse* response)
{
    if (_handshake) {
        _handshake->release();
        _handshake = nullptr;
    }
    if (!response->isSucceed()) {
        failConnection(response->getErrorBuffer());
        return;
    }
    const std::vector<char>& bytes = *response->getResponseData();
    const std::string body(bytes.begin(), bytes.end());
    if (SocketIOHandshakeReply::isFromALaterProtocol(body)) {
        log("SocketIO: the handshake reply was refused: the server speaks a later protocol version (socket.io 3 "
            "or later)");
        failConnection(kLaterProtocolError);
        return;
    }
    SocketIOHandshakeReply reply;
    if (!SocketIOHandshakeReply::parse(body, NetworkSettings::get().maxSocketIOFrameBytes, &reply)) {
        failConnection("The handshake reply was not understood");
        return;
    }
    if (!isUsableSid(reply.sid)) {
        log("SocketIO: the handshake reply was refused: its sid is empty or holds characters a URL cannot carry");
        failConnection("The handshake reply was not understood");
        return;
    }
    _version = reply.version;
    _sid = reply.sid;
    _timeout = reply.timeout;
    _heartbeat = reply.heartbeat;
    _handshakePackets = std::move(reply.packets);
    openTransport();
}

void SIOClientImpl::openTransport()
{
    const std::string url = (_uri.isSecure() ? "wss://" : "ws://") + _uri.getAuthority() +
                            (_version == SocketIOVersion::V10x ? kTransportPath10x : kTransportPath09x) + _sid;
    auto* ws = new (std::nothrow) WebSocket();
    if (!ws || !ws->init(*this, url, nullptr, _caFilePath)) {
        if (ws) {
            ws->release();
        }
        failConnection("The transport could not be made");
        return;
    }
    _ws = ws;
}

void SIOClientImpl::failConnection(const std::string& text)
{
    std::vector<SIOClient*> clients;
    for (const auto& entry : _clients) {
        clients.push_back(entry.second);
        entry.second->retain();
    }
    for (SIOClient* client : clients) {
        client->getDelegate()->onError(client, text);
        client->release();
    }
    onClose(nullptr);
}

void SIOClientImpl::onOpen(WebSocket* /*ws*/)
{
    if (_version == SocketIOVersion::V10x) {
        sendText("5");
    }
    if (_abandoned) {
        // Upgraded first: a server whose connection still polls would keep it until its ping
        // timeout. It hears the leave, then the close.
        disconnect();
        return;
    }
    _connected = true;
    _heartbeatTimer.start(static_cast<float>(_heartbeat) * 0.9f, [this] {
        retain();
        sendHeartbeat();
        release();
    });
    for (const std::string& endpoint : _clients.keys()) {
        if (endpoint != "/") {
            joinEndpoint(endpoint);
        }
    }
    // A 2.x server sent its first packets with the handshake (the default namespace's connect
    // among them) and never sends them again: they arrive now, as if over the transport.
    const std::vector<std::string> packets = std::move(_handshakePackets);
    _handshakePackets.clear();
    retain();
    for (const std::string& packet : packets) {
        if (!_connected) {
            break;
        }
        receive(packet);
    }
    release();
}

void SIOClientImpl::sendText(const std::string& text)
{
    if (_ws) {
        _ws->send(text);
    }
}

void SIOClientImpl::send(const SocketIOPacket& packet)
{
    const std::string frame = packet.encodeFrame();
    if (_connected) {
        sendText(frame);
    }
}

void SIOClientImpl::sendPacket(const char* kind, const std::string& endpoint)
{
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType(kind, _version));
    if (packet) {
        packet->setEndpoint(endpoint);
        send(*packet);
    }
}

void SIOClientImpl::sendHeartbeat()
{
    sendPacket("heartbeat", "");
}

void SIOClientImpl::joinEndpoint(const std::string& endpoint)
{
    if (_cancelledJoins.erase(endpoint) == 0) {
        sendPacket("connect", endpoint);
    }
}

void SIOClientImpl::send(const std::string& endpoint, const std::string& message)
{
    if (_version == SocketIOVersion::V10x) {
        emit(endpoint, "message", message);
        return;
    }
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("message", _version));
    if (packet) {
        packet->setEndpoint(endpoint);
        packet->appendArgument(message);
        send(*packet);
    }
}

void SIOClientImpl::emit(const std::string& endpoint, const std::string& eventName, const std::string& argument)
{
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("event", _version));
    if (packet) {
        packet->setEndpoint(endpoint == "/" ? "" : endpoint);
        packet->setEvent(eventName);
        packet->appendArgument(argument);
        send(*packet);
    }
}

bool SIOClientImpl::leavingEndsConnection(const std::string& endpoint) const
{
    return _clients.size() == 1 || endpoint == "/";
}

void SIOClientImpl::sendLeave(const std::string& endpoint)
{
    sendText(_version == SocketIOVersion::V10x ? "41" + endpoint + "," : "0::" + endpoint);
}

void SIOClientImpl::leaveEndpoint(const std::string& endpoint)
{
    if (leavingEndsConnection(endpoint)) {
        if (_connected) {
            disconnect();
        }
        return;
    }
    if (_connected) {
        sendLeave(endpoint);
    }
    letGoOf(endpoint, "");
}

void SIOClientImpl::cancelEndpoint(const std::string& endpoint)
{
    if (_ending) {
        return;
    }
    if (leavingEndsConnection(endpoint)) {
        if (_connected) {
            disconnect();
        } else {
            abandon();
        }
        return;
    }
    // Left once the server confirms it: a server may drop a leave that comes before its
    // confirmation, or end the whole connection over it.
    if (_connected) {
        _cancelledJoins.insert(endpoint);
    }
    letGoOf(endpoint, "");
}

void SIOClientImpl::answerCancelledJoin(const std::string& endpoint, bool confirmed, bool refused)
{
    if (!confirmed && !refused) {
        return;
    }
    if (_cancelledJoins.erase(endpoint) > 0 && confirmed) {
        sendLeave(endpoint);
    }
}

void SIOClientImpl::abandon()
{
    _abandoned = true;
    cancelHandshake();
    beginEnding();
    closeClients();
}

void SIOClientImpl::letGoOf(const std::string& endpoint, const std::string& data)
{
    SIOClient* client = _clients.at(endpoint);
    if (!client) {
        return;
    }
    // Out of the connection before it hears of it: a connect to the same endpoint from its handler
    // joins this connection anew, and the close of the connection will not tell it again.
    client->retain();
    client->detachFromConnection();
    _clients.erase(endpoint);
    client->deliverEvent("disconnect", data);
    client->getDelegate()->onEndpointLeft(client);
    client->release(); // the reference connect made
    client->release();
}

void SIOClientImpl::disconnect()
{
    if (_ws && _ws->getReadyState() == static_cast<int>(WebSocket::State::OPEN)) {
        sendText(_version == SocketIOVersion::V10x ? "41" : "0::");
    }
    beginEnding();
    if (_ws) {
        _ws->closeAsync();
    }
}

void SIOClientImpl::beginEnding()
{
    _heartbeatTimer.stop();
    _connected = false;
    _ending = true;
    SocketIO* manager = SocketIO::getInstance();
    if (manager->findConnection(connectionKey(_uri)) == this) {
        manager->dropConnection(connectionKey(_uri));
    }
}

void SIOClientImpl::onMessage(WebSocket* /*ws*/, const WebSocket::Data& data)
{
    if (data.isBinary || !data.bytes) {
        return;
    }
    receive(data.bytes);
}

void SIOClientImpl::receive(const std::string& text)
{
    // Once the connection is ending, what the server still sends reaches nobody: its close tells
    // every endpoint that is left.
    if (!_connected) {
        return;
    }
    SocketIOFrame frame;
    if (!SocketIOFrame::decode(text, _version, NetworkSettings::get().maxSocketIOFrameBytes, &frame)) {
        return;
    }
    // Handlers may leave the endpoint or end the connection while the frame is dispatched.
    retain();
    SIOClient* client = _clients.at(frame.endpoint);
    if (client) {
        client->retain();
    }
    if (_version == SocketIOVersion::V10x) {
        dispatch10x(frame, client);
    } else {
        dispatch09x(frame, client);
    }
    if (client) {
        client->release();
    }
    release();
}

void SIOClientImpl::leaveAndDeliver(const SocketIOFrame& frame, SIOClient* client)
{
    // The end of a namespace the game left or gave up: the connection's other endpoints stay. Only
    // "/" stands for the whole connection.
    if (!client && frame.endpoint != "/") {
        _cancelledJoins.erase(frame.endpoint);
        return;
    }
    if (leavingEndsConnection(frame.endpoint)) {
        disconnect();
        // The client stays in the connection, whose close follows.
        if (client) {
            client->deliverEvent("disconnect", frame.data);
        }
        return;
    }
    // A 0.9 server hears its leave confirmed; a later one has left the namespace already.
    if (_version == SocketIOVersion::V09x) {
        sendLeave(frame.endpoint);
    }
    letGoOf(frame.endpoint, frame.data);
}

void SIOClientImpl::confirm(SIOClient* client, const std::string& data)
{
    // A server may confirm a namespace twice (a 2.x server in its handshake and again over the
    // transport): the endpoint connects once.
    if (client->isConnected()) {
        return;
    }
    client->markConnected();
    client->deliverEvent("connect", data);
}

void SIOClientImpl::dispatch09x(const SocketIOFrame& frame, SIOClient* client)
{
    if (frame.control == 0) {
        leaveAndDeliver(frame, client);
        return;
    }
    if (!client) {
        answerCancelledJoin(frame.endpoint, frame.control == 1, frame.control == 7);
        return;
    }
    if (client->isLeaving()) {
        return;
    }
    switch (frame.control) {
    case 1:
        confirm(client, frame.data);
        break;
    case 3:
        client->getDelegate()->onMessage(client, frame.data);
        client->deliverEvent("message", frame.data);
        break;
    case 4:
        client->getDelegate()->onMessage(client, frame.data);
        client->deliverEvent("json", frame.data);
        break;
    case 5:
        client->deliverEvent(frame.eventName, frame.eventData);
        break;
    case 7:
        client->deliverEvent("error", frame.data);
        break;
    default: // 2 heartbeat (the client sends its own), 6 ack, 8 noop
        break;
    }
}

void SIOClientImpl::dispatch10x(const SocketIOFrame& frame, SIOClient* client)
{
    switch (frame.control) {
    case 2:
        sendText("3" + frame.payload);
        break;
    case 3:
        if (frame.payload == "probe") {
            sendText("5");
        }
        break;
    case 4:
        dispatchMessage10x(frame, client);
        break;
    default: // 0 open, 1 close, 5 upgrade, 6 noop
        break;
    }
}

void SIOClientImpl::dispatchMessage10x(const SocketIOFrame& frame, SIOClient* client)
{
    if (frame.messageKind == '1') {
        leaveAndDeliver(frame, client);
        return;
    }
    if (!client) {
        answerCancelledJoin(frame.endpoint, frame.messageKind == '0', frame.messageKind == '4');
        return;
    }
    if (client->isLeaving()) {
        return;
    }
    switch (frame.messageKind) {
    case '0':
        confirm(client, frame.data);
        break;
    case '2':
        client->deliverEvent(frame.eventName, frame.eventData);
        client->getDelegate()->onMessage(client, frame.eventData);
        break;
    case '4':
        client->deliverEvent("error", frame.data);
        break;
    default: // 3 ack, 5 binary event, 6 binary ack
        break;
    }
}

void SIOClientImpl::onClose(WebSocket* /*ws*/)
{
    beginEnding();
    closeClients();
    release(); // the connection's own reference
}

void SIOClientImpl::closeClients()
{
    // The connection has ended before any client hears of it: a handler that disconnects another
    // of its endpoints then closes nothing again (nor frees a client still to be told), and one
    // that connects gets a new connection, not this one.
    std::vector<SIOClient*> clients;
    for (const auto& entry : _clients) {
        clients.push_back(entry.second);
        entry.second->retain();
        entry.second->detachFromConnection();
    }
    _clients.clear();
    for (SIOClient* client : clients) {
        client->getDelegate()->onClose(client);
        client->release(); // the reference connect made
        client->release();
    }
}

void SIOClientImpl::onError(WebSocket* /*ws*/, const WebSocket::ErrorCode& /*error*/)
{
    // The transport's close follows; a transport that never opened is a failed connection, which
    // the clients hear about as an error first.
    if (_connected) {
        return;
    }
    std::vector<SIOClient*> clients;
    for (const auto& entry : _clients) {
        clients.push_back(entry.second);
        entry.second->retain();
    }
    for (SIOClient* client : clients) {
        client->getDelegate()->onError(client, "The transport connection failed");
        client->release();
    }
}

} // namespace network
} // namespace qf
