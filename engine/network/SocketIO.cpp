#include "network/SocketIO.h"

#include "core/base/Log.h"
#include "network/SIOClient.h"
#include "network/SIOClientImpl.h"
#include "network/Uri.h"

#include <new>

namespace qf {
namespace network {

namespace {

// A new connection with its first client, whose handshake has started; the manager's connection
// for the server from now on.
SIOClient* connectNew(const Uri& uri, const std::string& path, SocketIO::SIODelegate& delegate,
                      const std::string& caFilePath)
{
    SIOClientImpl* connection = SIOClientImpl::create(uri, caFilePath);
    if (!connection) {
        return nullptr;
    }
    auto* client = new (std::nothrow) SIOClient(path, connection, delegate);
    if (!client) {
        connection->release();
        return nullptr;
    }
    connection->addClient(path, client);
    // Known from now on, not only once its transport opens: endpoints opened while it connects
    // (in the same frame, say) join it, so that the server sees one player.
    SocketIO::getInstance()->cacheConnection(SIOClientImpl::connectionKey(uri), connection);
    connection->connect();
    return client;
}

} // namespace

SocketIO* SocketIO::getInstance()
{
    static SocketIO* instance = new (std::nothrow) SocketIO();
    return instance;
}

SIOClient* SocketIO::connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath)
{
    const Uri parsed = Uri::parse(uri);
    const std::string path = parsed.getPath().empty() ? "/" : parsed.getPath();
    // Frames are sent up to their first NUL: such a namespace's join would reach the server cut
    // short, and its confirmation another endpoint.
    if (path.find('\0') != std::string::npos) {
        std::string shown;
        for (char character : path) {
            shown += character == '\0' ? std::string("\\0") : std::string(1, character);
        }
        log("SocketIO: the namespace \"%s\" holds a NUL character; it cannot be connected", shown.c_str());
        return nullptr;
    }
    SIOClientImpl* connection = getInstance()->findConnection(SIOClientImpl::connectionKey(parsed));
    if (!connection) {
        return connectNew(parsed, path, delegate, caFilePath);
    }
    if (SIOClient* existing = connection->getClient(path)) {
        existing->disconnect();
        return connectNew(parsed, path, delegate, caFilePath);
    }
    auto* client = new (std::nothrow) SIOClient(path, connection, delegate);
    if (client) {
        connection->addClient(path, client);
        connection->joinEndpoint(path);
    }
    return client;
}

SIOClientImpl* SocketIO::findConnection(const std::string& key) const
{
    return _sockets.at(key);
}

void SocketIO::cacheConnection(const std::string& key, SIOClientImpl* connection)
{
    _sockets.insert(key, connection);
}

void SocketIO::dropConnection(const std::string& key)
{
    _sockets.erase(key);
}

} // namespace network
} // namespace qf
