/*
 * Relays a client socket's events to a WebSocket delegate. create registers the new object as the
 * socket's receiver and only then opens the connection, so no event is missed. Each event must
 * pass accepts, then reaches the delegate between a retain and a release. closeNow and detachOwner
 * shut that gate through _isDestroyed and _owner, so later events stop there.
 */
#include "network/WebSocketImpl.h"

#include "core/base/Log.h"

#include <new>
#include <utility>

namespace qf {
namespace network {

WebSocketImpl* WebSocketImpl::create(WebSocket* owner, WebSocket::Delegate* delegate, const std::string& url,
                                     const std::vector<std::string>& protocols)
{
    std::unique_ptr<WebSocketClientSocket> socket = WebSocketClientSocket::create(url, protocols);
    if (!socket) {
        return nullptr;
    }
    auto* impl = new (std::nothrow) WebSocketImpl(owner, delegate, url, std::move(socket));
    if (impl) {
        impl->_socket->open();
    }
    return impl;
}

WebSocketImpl::WebSocketImpl(WebSocket* owner, WebSocket::Delegate* delegate, const std::string& url,
                             std::unique_ptr<WebSocketClientSocket> socket)
    : _socket(std::move(socket)), _owner(owner), _delegate(delegate), _url(url)
{
    _socket->setReceiver(this);
}

WebSocketImpl::~WebSocketImpl()
{
    // A callback still to come would otherwise reach a destroyed receiver.
    _socket->setReceiver(nullptr);
}

bool WebSocketImpl::accepts(const char* callback) const
{
    if (_isDestroyed || !_owner) {
        log("WebSocket %s dropped: the socket was destroyed", callback);
        return false;
    }
    return true;
}

void WebSocketImpl::closeNow()
{
    // Set first, so that a close event following _socket->close() is dropped and does not repeat
    // the onClose below.
    _isDestroyed = true;
    // Kept locally because detachOwner, if run during onClose, clears _owner while the release
    // below still needs it. Must not be null on entry.
    WebSocket* owner = _owner;
    retain();
    owner->retain();
    _delegate->onClose(owner);
    _socket->close();
    owner->release();
    release();
}

void WebSocketImpl::detachOwner()
{
    _owner = nullptr;
    _delegate = nullptr;
    _socket->close();
}

void WebSocketImpl::socketDidOpen()
{
    if (!accepts("open")) {
        return;
    }
    log("Websocket Connected");
    _selectedProtocol = _socket->selectedProtocol();
    retain();
    _delegate->onOpen(_owner);
    release();
}

void WebSocketImpl::socketDidFail(const std::string& description)
{
    if (!accepts("failure")) {
        return;
    }
    log(":( Websocket Failed With Error %s", description.c_str());
    retain();
    const WebSocket::ErrorCode error = WebSocket::ErrorCode::UNKNOWN;
    _delegate->onError(_owner, error);
    // The socket reports a failure without a close event, so onClose is issued from here. This
    // passes accepts again: if onError closed or detached, nothing more is sent.
    socketDidClose(1006, description, false);
    release();
}

void WebSocketImpl::socketDidReceiveText(const std::string& text)
{
    if (!accepts("text message")) {
        return;
    }
    // The record carries a NUL-terminated copy of the whole text, NUL characters included; len
    // counts the terminating NUL.
    std::string copy(text);
    WebSocket::Data data;
    // Points into the local copy, valid only until onMessage returns; "hi" gives len 3, an empty
    // text len 1.
    data.bytes = &copy[0];
    data.len = static_cast<int32_t>(copy.size() + 1);
    data.isBinary = false;
    retain();
    _delegate->onMessage(_owner, data);
    release();
}

void WebSocketImpl::socketDidReceiveBinary(const unsigned char* bytes, size_t length)
{
    if (!accepts("binary message")) {
        return;
    }
    WebSocket::Data data;
    data.bytes = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    // No terminator is counted, unlike text: 3 bytes give len 3.
    data.len = static_cast<int32_t>(length);
    data.isBinary = true;
    retain();
    _delegate->onMessage(_owner, data);
    release();
}

void WebSocketImpl::socketDidClose(int /*code*/, const std::string& /*reason*/, bool /*clean*/)
{
    if (!accepts("close")) {
        return;
    }
    retain();
    _delegate->onClose(_owner);
    release();
}

} // namespace network
} // namespace qf
