#pragma once

#include "core/base/Ref.h"
#include "network/WebSocket.h"
#include "network/WebSocketClientSocket.h"

#include <memory>
#include <string>
#include <vector>

namespace qf {

class EventListenerCustom;

namespace network {

// Sits between a WebSocket and its library socket: turns the socket's callbacks into delegate
// calls, drops them once the owner closed synchronously or went away, and keeps itself alive
// while a callback runs, so a delegate may release the owner from inside one. Main thread only.
class WebSocketImpl : public Ref, private WebSocketClientSocket::Receiver {
public:
    // Null when the URL cannot be opened; otherwise the socket is already opening.
    static WebSocketImpl* create(WebSocket* owner, WebSocket::Delegate* delegate, const std::string& url,
                                 const std::vector<std::string>& protocols);
    ~WebSocketImpl() override;

    WebSocketClientSocket& socket() { return *_socket; }
    WebSocket::Delegate* delegate() const { return _delegate; }
    const std::string& selectedProtocol() const { return _selectedProtocol; }

    void setResetListener(EventListenerCustom* listener) { _resetListener = listener; }
    EventListenerCustom* resetListener() const { return _resetListener; }

    // The synchronous close: onClose now, silence afterwards.
    void closeNow();
    // The owner is going away without close: later callbacks are dropped and the socket closes.
    void detachOwner();

private:
    WebSocketImpl(WebSocket* owner, WebSocket::Delegate* delegate, const std::string& url,
                  std::unique_ptr<WebSocketClientSocket> socket);

    // False (after a log line naming the callback) once callbacks must be dropped.
    bool accepts(const char* callback) const;
    void socketDidOpen() override;
    void socketDidFail(const std::string& description) override;
    void socketDidReceiveText(const std::string& text) override;
    void socketDidReceiveBinary(const unsigned char* bytes, size_t length) override;
    void socketDidClose(int code, const std::string& reason, bool clean) override;

    std::unique_ptr<WebSocketClientSocket> _socket;
    WebSocket* _owner;
    WebSocket::Delegate* _delegate;
    std::string _url;
    std::string _selectedProtocol;
    bool _isDestroyed = false;
    EventListenerCustom* _resetListener = nullptr;
};

} // namespace network
} // namespace qf
