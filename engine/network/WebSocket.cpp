/*
 * Passes the game's calls on to a WebSocketImpl and its socket, each checked against the
 * connection's state. init creates the implementation once and registers a listener that closes
 * the connection on a director reset; the destructor removes the listener and lets the
 * implementation go. Messages pass only while the state is OPEN, and closing only while it is
 * CONNECTING or OPEN. Until init has created an implementation, the queries answer with defaults
 * and nothing is sent or closed.
 */
#include "network/WebSocket.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "network/WebSocketImpl.h"

namespace qf {
namespace network {

namespace {

// getProtocol returns a reference, so its empty answer needs an object that outlives the call.
const std::string kNoProtocol;

} // namespace

WebSocket::WebSocket() = default;

WebSocket::~WebSocket()
{
    log("In the destructor of WebSocket-apple (%p).", this);
    if (_impl) {
        // The listener's callback captures this object's address, so it must be removed before the
        // object is gone.
        if (EventListenerCustom* listener = _impl->resetListener()) {
            Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        }
        // Detached before the release, in case another reference keeps the implementation alive
        // longer than this object.
        _impl->detachOwner();
        _impl->release();
        _impl = nullptr;
    }
}

bool WebSocket::init(const Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols,
                     const std::string& /*caFilePath*/)
{
    // A second init returns false and leaves the existing connection as it is.
    if (url.empty() || _impl) {
        return false;
    }
    _impl = WebSocketImpl::create(this, const_cast<Delegate*>(&delegate), url,
                                  protocols ? *protocols : std::vector<std::string>());
    if (!_impl) {
        return false;
    }
    _impl->setResetListener(Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_RESET, [this](EventCustom*) {
            // The reset removes and releases every listener, this one included. A socket that has
            // ended already is left as it is, without the line of a second close by the game.
            _impl->setResetListener(nullptr);
            if (isConnectingOrOpen()) {
                close();
            }
        }));
    return true;
}

void WebSocket::send(const std::string& message)
{
    // Without an implementation the state reads CONNECTING, so this return also protects the use
    // of _impl below.
    if (getReadyState() != static_cast<int>(State::OPEN)) {
        log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    const std::string text(message.c_str()); // up to the first NUL
    // An empty text skips the check and goes out as an empty message.
    if (!text.empty() && isLegalUTF8String(text.c_str()) == 0) {
        log("WebSocket: a text message that is not UTF-8 was not sent");
        return;
    }
    _impl->socket().sendText(text);
}

void WebSocket::send(const unsigned char* binaryMsg, unsigned int len)
{
    if (getReadyState() != static_cast<int>(State::OPEN)) {
        log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    // A null pointer sends an empty message, whatever len says.
    _impl->socket().sendBinary(binaryMsg, binaryMsg ? len : 0);
}

bool WebSocket::isConnectingOrOpen() const
{
    const int state = getReadyState();
    return state == static_cast<int>(State::CONNECTING) || state == static_cast<int>(State::OPEN);
}

bool WebSocket::isClosingOrClosed()
{
    const int state = getReadyState();
    if (state == static_cast<int>(State::CLOSING) || state == static_cast<int>(State::CLOSED)) {
        log("WebSocket (%p) was closed, no need to close it again!", this);
        return true;
    }
    return false;
}

void WebSocket::closeAsync()
{
    if (!_impl || isClosingOrClosed()) {
        return;
    }
    _impl->socket().close();
}

void WebSocket::close()
{
    if (!_impl || isClosingOrClosed()) {
        return;
    }
    _impl->closeNow();
}

int WebSocket::getReadyState() const
{
    if (!_impl) {
        return static_cast<int>(State::CONNECTING);
    }
    const int state = _impl->socket().readyState();
    // A socket state numbered above CLOSED is reported as CLOSED: 4 becomes 3.
    return state > static_cast<int>(State::CLOSED) ? static_cast<int>(State::CLOSED) : state;
}

const std::string& WebSocket::getProtocol() const
{
    return _impl ? _impl->selectedProtocol() : kNoProtocol;
}

WebSocket::Delegate* WebSocket::getDelegate() const
{
    return _impl ? _impl->delegate() : nullptr;
}

} // namespace network
} // namespace qf
