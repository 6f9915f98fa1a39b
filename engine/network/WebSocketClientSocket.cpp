#include "network/WebSocketClientSocket.h"

#include "core/base/Base64.h"
#include "core/base/Log.h"
#include "network/NetworkSettings.h"
#include "network/TlsLibrary.h"
#include "network/Uri.h"
#include "network/WebSocketMessageJoiner.h"
#include "platform/ios/MainQueue.h"

#include <libwebsockets.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace qf {
namespace network {

namespace {

// The name the connection's handler is registered under when no sub-protocol is offered.
const char* const kDefaultProtocolName = "qf-websocket";
// The connection's socket, the service's wake-up pipe and a few to spare.
constexpr unsigned kDescriptorsPerConnection = 8;

struct Outgoing {
    std::vector<unsigned char> frame; // LWS_PRE bytes of headroom, then the payload
    bool isBinary = false;
};

Outgoing makeOutgoing(const unsigned char* bytes, size_t length, bool isBinary)
{
    Outgoing message;
    message.frame.resize(LWS_PRE + length);
    if (length > 0) {
        std::memcpy(message.frame.data() + LWS_PRE, bytes, length);
    }
    message.isBinary = isBinary;
    return message;
}

void logFromLibrary(int level, const char* line)
{
    std::string text = line ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    log("libwebsockets%s: %s", level == LLL_ERR ? " error" : "", text.c_str());
}

void routeLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { lws_set_log_level(LLL_ERR | LLL_WARN, logFromLibrary); });
}

int serviceCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

// How long the process's exit waits for network threads still closing their connections.
constexpr double kExitWaitSeconds = 3.0;

lws_context_creation_info contextInfo()
{
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.gid = -1;
    info.uid = -1;
    // One connection per context: the library sizes its descriptor tables by the process's
    // descriptor limit unless told otherwise, which costs megabytes per connection.
    info.fd_limit_per_thread = kDescriptorsPerConnection;
    return info;
}

// The library's TLS set-up numbers the slots where it keeps its records on the TLS library's
// objects, process-wide, and does so again for every context created with it: a connection whose
// context was made before another's no longer found the record that frees its TLS context, and
// its end left that context and its trust store behind. So the set-up runs once, in a context made
// for nothing else; connections' contexts take a TLS context made and freed here instead.
void setUpLibraryTlsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        lws_context_creation_info info = contextInfo();
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
        if (lws_context* context = lws_create_context(&info)) {
            lws_context_destroy(context);
        }
    });
}

// The connection's one vhost; with tls (not taken over), secure connections use it. Null when
// the library refuses.
lws_vhost* createVhost(lws_context* context, const lws_context_creation_info& info, SSL_CTX* tls)
{
    lws_vhost* vhost = lws_create_vhost(context, &info);
    if (!vhost || !tls) {
        return vhost;
    }
    lws_context_creation_info tlsInfo = info;
    tlsInfo.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT; // the call does nothing without it
    tlsInfo.provided_client_ssl_ctx = tls;
    return lws_init_vhost_client_ssl(&tlsInfo, vhost) == 0 ? vhost : nullptr;
}

} // namespace

struct WebSocketClientSocket::Connection : std::enable_shared_from_this<Connection> {
    // Fixed at creation.
    std::string address;    // host name to connect to
    std::string hostHeader; // host[:port], never credentials
    std::string path;
    int port = 0;
    bool isSecure = false;
    std::string authorization; // "Basic …" when the URL carried credentials
    std::vector<std::string> protocolNames;
    std::string protocolHeader;
    NetworkSettings settings;

    // Main thread only.
    Receiver* receiver = nullptr;
    int readyState = CONNECTING;
    std::string selectedProtocol;
    bool started = false;

    // Shared with the network thread.
    std::mutex mutex;
    std::deque<Outgoing> outgoing;
    bool closeRequested = false;
    lws_context* context = nullptr; // set while the network thread services it

    // Network thread only.
    std::vector<lws_protocols> protocols;
    lws* wsi = nullptr;
    WebSocketMessageJoiner incoming{0}; // given the settings' size limit by create
    // A message that ends the connection arrived: the rest is dropped, then the write callback
    // closes with this code (0: none). A failure reports the connection's end as failed.
    int closeCode = 0;
    std::string failure;
    bool isEstablished = false;
    bool hasEnded = false;
    int peerCloseCode = 1005; // no status received
    std::string serverProtocol;

    void serve();
    int handle(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
    void wakeService();

    // Network thread: hands one event to the main thread.
    void deliver(std::function<void(Connection&)> event)
    {
        std::shared_ptr<Connection> self = shared_from_this();
        MainQueue::post([self, event = std::move(event)] { event(*self); });
    }
    void reportOpen(const std::string& protocol);
    void reportFailure(const std::string& description);
    void reportClose(int code, bool clean);
    // The end of an established connection: a failure when one was found, else a close.
    void reportEnd(int code, bool clean);
    void closeFromWriteCallback(lws* wsi, int code, const std::string& failureText);
    int receive(lws* wsi, const unsigned char* bytes, size_t length);
    void enqueue(Outgoing message);
    int writeNext(lws* wsi);
};

namespace {

// The connections whose network thread is running. A thread tears its library context down after
// its last report, so without this the process could exit (and the leak check or the TLS library's
// state go away) under a thread still freeing its trust store.
struct RunningConnections {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<WebSocketClientSocket::Connection*> connections;
};

RunningConnections& runningConnections()
{
    static auto* running = new RunningConnections(); // never destroyed: threads use it at exit
    return *running;
}

void endNetworkThreadsAtExit()
{
    WebSocketClientSocket::endNetworkThreads(kExitWaitSeconds);
}

} // namespace

namespace {

int serviceCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
    lws_context* context = wsi ? lws_get_context(wsi) : nullptr;
    auto* connection = context ? static_cast<WebSocketClientSocket::Connection*>(lws_context_user(context)) : nullptr;
    return connection ? connection->handle(wsi, reason, user, in, len) : 0;
}

} // namespace

void WebSocketClientSocket::Connection::reportOpen(const std::string& protocol)
{
    deliver([protocol](Connection& connection) {
        if (connection.readyState != CONNECTING) {
            return; // closed meanwhile; the close follows
        }
        connection.readyState = OPEN;
        connection.selectedProtocol = protocol;
        if (connection.receiver) {
            connection.receiver->socketDidOpen();
        }
    });
}

void WebSocketClientSocket::Connection::reportFailure(const std::string& description)
{
    hasEnded = true;
    wakeService(); // an end inside the library's timer pass would otherwise sleep out its poll
    deliver([description](Connection& connection) {
        connection.readyState = CLOSED;
        if (connection.receiver) {
            connection.receiver->socketDidFail(description);
        }
    });
}

void WebSocketClientSocket::Connection::reportClose(int code, bool clean)
{
    hasEnded = true;
    wakeService();
    deliver([code, clean](Connection& connection) {
        connection.readyState = CLOSED;
        if (connection.receiver) {
            connection.receiver->socketDidClose(code, "", clean);
        }
    });
}

void WebSocketClientSocket::Connection::reportEnd(int code, bool clean)
{
    if (failure.empty()) {
        reportClose(code, clean);
    } else {
        reportFailure(failure);
    }
}

// Ending the connection from inside the receive callback frees the frame being parsed twice when
// the message arrives in several pieces; the close goes out from the write callback instead, which
// may end a connection at any time.
void WebSocketClientSocket::Connection::closeFromWriteCallback(lws* wsi, int code, const std::string& failureText)
{
    closeCode = code;
    failure = failureText;
    lws_callback_on_writable(wsi);
}

int WebSocketClientSocket::Connection::receive(lws* wsi, const unsigned char* bytes, size_t length)
{
    if (closeCode != 0) {
        return 0;
    }
    const bool endsMessage = lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0;
    switch (incoming.add(bytes, length, lws_is_first_fragment(wsi) != 0, lws_frame_is_binary(wsi) != 0, endsMessage)) {
    case WebSocketMessageJoiner::Result::INCOMPLETE:
        return 0;
    case WebSocketMessageJoiner::Result::TOO_LARGE:
        log("WebSocket: a message larger than %zu bytes arrived; closing the connection", settings.maxWebSocketMessageBytes);
        closeFromWriteCallback(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, "");
        return 0;
    case WebSocketMessageJoiner::Result::NOT_UTF8:
        // As a browser does: the connection fails, and the server hears why.
        log("WebSocket: a text message that is not valid UTF-8 arrived; failing the connection");
        closeFromWriteCallback(wsi, LWS_CLOSE_STATUS_INVALID_PAYLOAD, "A text message was not valid UTF-8");
        return 0;
    case WebSocketMessageJoiner::Result::COMPLETE:
        break;
    }
    const bool isBinary = incoming.isBinary();
    std::vector<unsigned char> message = incoming.takeMessage();
    deliver([message = std::move(message), isBinary](Connection& connection) {
        if (!connection.receiver) {
            return;
        }
        if (isBinary) {
            connection.receiver->socketDidReceiveBinary(message.data(), message.size());
        } else {
            connection.receiver->socketDidReceiveText(std::string(message.begin(), message.end()));
        }
    });
    return 0;
}

int WebSocketClientSocket::Connection::writeNext(lws* wsi)
{
    if (closeCode != 0) {
        lws_close_reason(wsi, static_cast<lws_close_status>(closeCode), nullptr, 0);
        return -1;
    }
    Outgoing message;
    bool hasMessage = false;
    bool closeNow = false;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!outgoing.empty()) {
            message = std::move(outgoing.front());
            outgoing.pop_front();
            hasMessage = true;
        } else {
            closeNow = closeRequested;
        }
        more = !outgoing.empty() || closeRequested;
    }
    if (closeNow) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
    }
    if (hasMessage) {
        const size_t length = message.frame.size() - LWS_PRE;
        const int written = lws_write(wsi, message.frame.data() + LWS_PRE, length,
                                      message.isBinary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
        if (written < static_cast<int>(length)) {
            return -1;
        }
    }
    if (more) {
        lws_callback_on_writable(wsi);
    }
    return 0;
}

int WebSocketClientSocket::Connection::handle(lws* wsi, lws_callback_reasons reason, void* /*user*/, void* in, size_t len)
{
    switch (reason) {
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
        if (authorization.empty()) {
            return 0;
        }
        auto** cursor = static_cast<unsigned char**>(in);
        return lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_AUTHORIZATION,
                                            reinterpret_cast<const unsigned char*>(authorization.data()),
                                            static_cast<int>(authorization.size()), cursor, *cursor + len)
                   ? -1
                   : 0;
    }
    case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH: {
        // The server's answer headers are gone once the connection is established.
        char protocol[256] = {};
        if (lws_hdr_copy(wsi, protocol, sizeof(protocol), WSI_TOKEN_PROTOCOL) < 0) {
            protocol[0] = '\0';
        }
        serverProtocol = protocol;
        return 0;
    }
    case LWS_CALLBACK_CLIENT_ESTABLISHED: {
        this->wsi = wsi;
        isEstablished = true;
        reportOpen(serverProtocol);
        wakeService(); // sends queued before the open go out now
        return 0;
    }
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
        const char* text = static_cast<const char*>(in);
        std::string description = text ? std::string(text, len ? strnlen(text, len) : std::strlen(text)) : "";
        if (!hasEnded) {
            reportFailure(description.empty() ? "The connection failed" : description);
        }
        this->wsi = nullptr;
        return 0;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE:
        return receive(wsi, static_cast<const unsigned char*>(in), len);
    case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
        return 0;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        if (in && len >= 2) {
            const auto* code = static_cast<const unsigned char*>(in);
            peerCloseCode = (code[0] << 8) | code[1];
        }
        return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        return writeNext(wsi);
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
        bool hasWork = false;
        bool closing = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hasWork = !outgoing.empty();
            closing = closeRequested;
        }
        if (this->wsi && isEstablished && (hasWork || closing)) {
            lws_callback_on_writable(this->wsi);
        } else if (this->wsi && !isEstablished && closing) {
            lws_set_timeout(this->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        }
        return 0;
    }
    case LWS_CALLBACK_CLIENT_CLOSED:
        if (!hasEnded) {
            reportEnd(peerCloseCode, true);
        }
        this->wsi = nullptr;
        return 0;
    case LWS_CALLBACK_WSI_DESTROY:
        if (wsi == this->wsi && !hasEnded) {
            bool requested = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                requested = closeRequested;
            }
            if (requested || isEstablished) {
                reportEnd(1006, false);
            } else {
                reportFailure("The connection ended before it was established");
            }
        }
        if (wsi == this->wsi) {
            this->wsi = nullptr;
        }
        return 0;
    default:
        return 0;
    }
}

void WebSocketClientSocket::Connection::wakeService()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (context) {
        lws_cancel_service(context);
    }
}

void WebSocketClientSocket::Connection::enqueue(Outgoing message)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        outgoing.push_back(std::move(message));
    }
    wakeService();
}

void WebSocketClientSocket::Connection::serve()
{
    for (const std::string& name : protocolNames) {
        lws_protocols protocol{};
        protocol.name = name.c_str();
        protocol.callback = serviceCallback;
        protocols.push_back(protocol);
    }
    if (protocols.empty()) {
        lws_protocols protocol{};
        protocol.name = kDefaultProtocolName;
        protocol.callback = serviceCallback;
        protocols.push_back(protocol);
    }
    protocols.push_back(lws_protocols{}); // terminator

    // Only a secure connection sets up TLS: loading the trust store takes longer than opening a
    // plain connection on the same machine. Its TLS context is made and freed here.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(nullptr, SSL_CTX_free);
    if (isSecure) {
        setUpLibraryTlsOnce();
        tls.reset(createTlsClientContext(settings.caBundlePath));
        if (!tls) {
            reportFailure("The secure connection could not be set up");
            return;
        }
    }

    lws_context_creation_info info = contextInfo();
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    info.protocols = protocols.data();
    info.user = this;
    lws_context* created = lws_create_context(&info);
    lws_vhost* vhost = created ? createVhost(created, info, tls.get()) : nullptr;
    if (!vhost) {
        if (created) {
            lws_context_destroy(created);
        }
        reportFailure("The connection could not be created");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        context = created;
    }

    lws_client_connect_info connectInfo{};
    connectInfo.context = created;
    connectInfo.vhost = vhost;
    connectInfo.address = address.c_str();
    connectInfo.port = port;
    connectInfo.path = path.c_str();
    connectInfo.host = hostHeader.c_str();
    connectInfo.origin = hostHeader.c_str();
    connectInfo.protocol = protocolHeader.empty() ? nullptr : protocolHeader.c_str();
    connectInfo.local_protocol_name = protocols.front().name;
    connectInfo.ssl_connection = isSecure ? LCCSCF_USE_SSL : 0;
    lws* connecting = lws_client_connect_via_info(&connectInfo);
    if (!connecting && !hasEnded) {
        reportFailure("The connection could not be started");
    }
    if (!hasEnded) {
        wsi = connecting;
        lws_cancel_service(created); // picks up a close or sends requested before now
    }
    while (!hasEnded) {
        lws_service(created, 0);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        context = nullptr;
    }
    lws_context_destroy(created);
}

std::unique_ptr<WebSocketClientSocket> WebSocketClientSocket::create(const std::string& url,
                                                                     const std::vector<std::string>& protocols)
{
    const Uri uri = Uri::parse(url);
    const std::string& scheme = uri.getScheme();
    const bool isSecure = scheme == "wss" || scheme == "https";
    if (!uri.isValid() || uri.getHostName().empty() || !(isSecure || scheme == "ws" || scheme == "http")) {
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->address = uri.getHostName();
    connection->isSecure = isSecure;
    connection->port = uri.getPort() != 0 ? uri.getPort() : (isSecure ? 443 : 80);
    connection->hostHeader = uri.getHost() + (uri.getPort() != 0 ? ":" + std::to_string(uri.getPort()) : "");
    connection->path = uri.getPath().empty() ? "/" : uri.getPath();
    if (!uri.getQuery().empty()) {
        connection->path += "?" + uri.getQuery();
    }
    if (!uri.getUserName().empty() || !uri.getPassword().empty()) {
        const std::string credentials = uri.getUserName() + ":" + uri.getPassword();
        connection->authorization =
            "Basic " + base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()), credentials.size());
    }
    for (const std::string& name : protocols) {
        if (name.empty() || name.find_first_of(", \r\n") != std::string::npos) {
            log("WebSocket: the sub-protocol name \"%s\" is not a token and is not offered", name.c_str());
            continue;
        }
        connection->protocolNames.push_back(name);
        connection->protocolHeader += (connection->protocolHeader.empty() ? "" : ", ") + name;
    }
    connection->settings = NetworkSettings::get();
    connection->incoming = WebSocketMessageJoiner(connection->settings.maxWebSocketMessageBytes);
    return std::unique_ptr<WebSocketClientSocket>(new WebSocketClientSocket(std::move(connection)));
}

WebSocketClientSocket::WebSocketClientSocket(std::shared_ptr<Connection> connection)
    : _connection(std::move(connection))
{
    routeLibraryLog();
}

WebSocketClientSocket::~WebSocketClientSocket()
{
    setReceiver(nullptr);
    close();
}

void WebSocketClientSocket::setReceiver(Receiver* receiver)
{
    _connection->receiver = receiver;
}

void WebSocketClientSocket::open()
{
    if (_connection->started) {
        return;
    }
    _connection->started = true;
    keepTlsLibraryForProcessLife();
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(endNetworkThreadsAtExit); });
    RunningConnections& running = runningConnections();
    {
        std::lock_guard<std::mutex> lock(running.mutex);
        running.connections.insert(_connection.get());
    }
    try {
        std::shared_ptr<Connection> connection = _connection;
        std::thread([connection] {
            connection->serve();
            RunningConnections& running = runningConnections();
            std::lock_guard<std::mutex> lock(running.mutex);
            running.connections.erase(connection.get());
            running.ended.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        log("WebSocket: could not start the network thread: %s", error.what());
        {
            std::lock_guard<std::mutex> lock(running.mutex);
            running.connections.erase(_connection.get());
        }
        _connection->reportFailure("The network thread could not be started");
    }
}

bool WebSocketClientSocket::endNetworkThreads(double seconds)
{
    RunningConnections& running = runningConnections();
    std::unique_lock<std::mutex> lock(running.mutex);
    // A listed connection stays alive while listed: its thread holds it until it unlists it.
    for (Connection* connection : running.connections) {
        {
            std::lock_guard<std::mutex> connectionLock(connection->mutex);
            connection->closeRequested = true;
        }
        connection->wakeService();
    }
    return running.ended.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [&running] { return running.connections.empty(); });
}

void WebSocketClientSocket::sendText(const std::string& text)
{
    _connection->enqueue(makeOutgoing(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false));
}

void WebSocketClientSocket::sendBinary(const unsigned char* bytes, size_t length)
{
    _connection->enqueue(makeOutgoing(bytes, length, true));
}

void WebSocketClientSocket::close()
{
    if (_connection->readyState == CLOSING || _connection->readyState == CLOSED) {
        return;
    }
    if (!_connection->started) {
        _connection->readyState = CLOSED;
        return;
    }
    _connection->readyState = CLOSING;
    {
        std::lock_guard<std::mutex> lock(_connection->mutex);
        _connection->closeRequested = true;
    }
    _connection->wakeService();
}

int WebSocketClientSocket::readyState() const
{
    return _connection->readyState;
}

const std::string& WebSocketClientSocket::selectedProtocol() const
{
    return _connection->selectedProtocol;
}

} // namespace network
} // namespace qf
