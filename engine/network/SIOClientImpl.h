#pragma once

#include "core/base/Map.h"
#include "core/base/Ref.h"
#include "network/SocketIOPacket.h"
#include "network/Uri.h"
#include "network/WebSocket.h"
#include "platform/ios/RunLoopTimer.h"

#include <set>
#include <string>
#include <vector>

namespace qf {
namespace network {

class HttpClient;
class HttpRequest;
class HttpResponse;
class SIOClient;

// One connection to one Socket.IO server: the HTTP handshake, the WebSocket transport, the
// heartbeat timer and the dispatch of received frames to the connection's endpoints. The manager
// knows it from its creation until it ends, so that every endpoint opened meanwhile shares it.
// It holds one reference to itself from creation until its onClose, which every connection
// reaches (transport closed, handshake failed or transport not made). The heartbeat counts
// wall-clock time on the main run loop, so a paused director (or one given another scheduler)
// never lets a server time the connection out. Main thread only.
class SIOClientImpl : public Ref, public WebSocket::Delegate {
public:
    // Null when it cannot be allocated.
    static SIOClientImpl* create(const Uri& uri, const std::string& caFilePath);
    ~SIOClientImpl() override;

    // The manager's key for uri's server: host and port, without credentials.
    static std::string connectionKey(const Uri& uri);

    // Sends the handshake request, which runs beside every other transfer (one slow server holds
    // back no other connection).
    void connect();
    void onHandshakeReply(HttpClient* client, HttpResponse* response);
    void openTransport();

    // Adds client under endpoint (retained).
    void addClient(const std::string& endpoint, SIOClient* client);
    SIOClient* getClient(const std::string& endpoint) const;

    // Sends the endpoint's connect frame; nothing when a join of it that was given up is still on
    // its way (the server's answer to that one confirms the endpoint).
    void joinEndpoint(const std::string& endpoint);
    // Leaving the only endpoint, or "/", ends the whole connection, whose close tells every client.
    // Any other endpoint is left alone: the server hears the leave, and the endpoint's client hears
    // "disconnect", then onEndpointLeft, and is let go of.
    void leaveEndpoint(const std::string& endpoint);
    // Gives up an endpoint the server has not confirmed, as leaveEndpoint does a confirmed one: its
    // client never hears "connect", and the server keeps nothing of it. Giving up the only endpoint,
    // or "/", before the transport opened ends the connection at once (every client hears
    // "disconnect" now): a handshake still unanswered is cancelled at once (a server that has begun
    // a session for it keeps that until its ping timeout), and once the server has answered, the
    // transport is opened only to be closed.
    // Any other endpoint is let go of at once; a join of it the server has not answered yet is left
    // as soon as the server confirms it. Nothing happens once the connection is ending.
    void cancelEndpoint(const std::string& endpoint);
    // Ends the whole connection; onClose follows.
    void disconnect();

    // Encodes and sends; dropped silently while not connected. The caller keeps the packet.
    void send(const SocketIOPacket& packet);
    void send(const std::string& endpoint, const std::string& message);
    void emit(const std::string& endpoint, const std::string& eventName, const std::string& argument);
    void sendHeartbeat();

    bool isConnected() const { return _connected; }
    SocketIOVersion getVersion() const { return _version; }

    void onOpen(WebSocket* ws) override;
    void onMessage(WebSocket* ws, const WebSocket::Data& data) override;
    void onClose(WebSocket* ws) override;
    void onError(WebSocket* ws, const WebSocket::ErrorCode& error) override;

private:
    SIOClientImpl(const Uri& uri, const std::string& caFilePath);

    void sendText(const std::string& text);
    // On the way out: not connected, no heartbeat, and out of the manager when it still names this
    // connection.
    void beginEnding();
    // Every client is let go of, then hears onClose.
    void closeClients();
    // Ends the connection before its transport opened (see cancelEndpoint).
    void abandon();
    // A handshake still to be answered: one waiting for a connection never starts, one under way
    // ends at once; either is answered as failed.
    void cancelHandshake();
    // The server confirmed or refused an endpoint no client stands for: when its join was given up,
    // a confirmed one is left at once (the server hears the leave), and neither is waited for again.
    void answerCancelledJoin(const std::string& endpoint, bool confirmed, bool refused);
    // Decodes one frame and hands it to its endpoint's client.
    void receive(const std::string& text);
    void sendPacket(const char* kind, const std::string& endpoint);
    // Every client hears onError(text); then the connection ends as if its transport closed.
    void failConnection(const std::string& text);
    // The server confirmed client's endpoint: "connect", once.
    void confirm(SIOClient* client, const std::string& data);
    // client: the endpoint's client, or null when the frame's endpoint has none.
    void dispatch09x(const SocketIOFrame& frame, SIOClient* client);
    void dispatch10x(const SocketIOFrame& frame, SIOClient* client);
    void dispatchMessage10x(const SocketIOFrame& frame, SIOClient* client);
    // A server's disconnect frame, received while connected. One for a namespace the game no longer
    // holds (left, or its join given up) is the server's late word on it, and changes nothing.
    void leaveAndDeliver(const SocketIOFrame& frame, SIOClient* client);
    bool leavingEndsConnection(const std::string& endpoint) const;
    void sendLeave(const std::string& endpoint);
    // Takes endpoint's client out of the connection, then tells it "disconnect" with data.
    void letGoOf(const std::string& endpoint, const std::string& data);

    int _heartbeat = 0;
    int _timeout = 0;
    std::string _sid;
    Uri _uri;
    std::string _caFilePath;
    bool _connected = false;
    // beginEnding() ran (disconnect, abandon or the close): the connection is on its way out.
    bool _ending = false;
    // Given up before its transport opened: its clients are told; the server is told once the
    // transport opens, which is then closed.
    bool _abandoned = false;
    SocketIOVersion _version = SocketIOVersion::V09x;
    WebSocket* _ws = nullptr;
    // The handshake request (retained) until its answer comes.
    HttpRequest* _handshake = nullptr;
    Map<std::string, SIOClient*> _clients;
    // Packets that came with the handshake, received once the transport opens.
    std::vector<std::string> _handshakePackets;
    // Endpoints whose join was sent and given up before the server confirmed it.
    std::set<std::string> _cancelledJoins;
    RunLoopTimer _heartbeatTimer;
};

} // namespace network
} // namespace qf
