#include "network/SocketIOHandshake.h"

#include "core/base/Log.h"

#include <cctype>
#include <climits>
#include <string>

namespace qf {
namespace network {

namespace {

// The decimal number at the start of text from offset; 0 when it does not start with digits.
int leadingNumber(const std::string& text, size_t offset)
{
    long long value = 0;
    for (size_t index = offset; index < text.size() && std::isdigit(static_cast<unsigned char>(text[index]));
         ++index) {
        value = value * 10 + (text[index] - '0');
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

bool refuse(const char* why)
{
    log("SocketIO: the handshake reply was refused: %s", why);
    return false;
}

bool parse10x(const std::string& body, SocketIOHandshakeReply* reply)
{
    const size_t brace = body.find('{');
    if (brace == std::string::npos) {
        return refuse("a 1.x reply without an object");
    }
    std::string text = body.substr(brace);
    const size_t colon = text.find(':');
    const size_t comma = text.find(',');
    if (colon == std::string::npos || comma == std::string::npos || colon + 2 > comma - 1) {
        return refuse("no sid member first");
    }
    reply->sid = text.substr(colon + 2, comma - 1 - (colon + 2));
    text.erase(0, comma + 1);
    const size_t upgradesEnd = text.find(',');
    if (upgradesEnd != std::string::npos) {
        text.erase(0, upgradesEnd + 1);
    }
    const size_t intervalColon = text.find(':');
    if (intervalColon == std::string::npos) {
        return refuse("no ping interval member");
    }
    const int interval = leadingNumber(text, intervalColon + 1);
    const size_t intervalEnd = text.find(',');
    if (intervalEnd != std::string::npos) {
        text.erase(0, intervalEnd + 1);
    }
    const size_t timeoutColon = text.find(':');
    const int timeout = timeoutColon == std::string::npos ? 0 : leadingNumber(text, timeoutColon + 1);
    reply->heartbeat = interval / 1000;
    reply->timeout = timeout / 1000;
    return true;
}

void parse09x(std::string text, SocketIOHandshakeReply* reply)
{
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        reply->sid = text.substr(0, colon);
        text.erase(0, colon + 1);
    }
    reply->heartbeat = leadingNumber(text, 0);
    const size_t next = text.find(':');
    reply->timeout = next == std::string::npos ? 0 : leadingNumber(text, next + 1);
}

// The first packet of a 1.x payload framed as "<length>:<packet>…" when it is an open packet
// "0{…}"; later packets (a 2.x server's namespace connect, for one) are left for the transport.
bool firstOpenPacket(const std::string& body, std::string* packet)
{
    size_t digits = 0;
    while (digits < body.size() && digits < 10 && std::isdigit(static_cast<unsigned char>(body[digits]))) {
        ++digits;
    }
    if (digits == 0 || digits == 10 || digits >= body.size() || body[digits] != ':') {
        return false;
    }
    const unsigned long long length = std::stoull(body.substr(0, digits));
    const size_t start = digits + 1;
    if (length < 3 || length > body.size() - start) {
        return false;
    }
    *packet = body.substr(start, static_cast<size_t>(length));
    return (*packet)[0] == '0' && (*packet)[1] == '{' && packet->back() == '}';
}

} // namespace

bool SocketIOHandshakeReply::parse(const std::string& body, size_t maxBytes, SocketIOHandshakeReply* reply)
{
    *reply = SocketIOHandshakeReply();
    if (body.empty()) {
        return refuse("it is empty");
    }
    if (body.size() > maxBytes) {
        return refuse("it exceeds the size limit");
    }
    std::string packet;
    if (firstOpenPacket(body, &packet)) {
        reply->version = SocketIOVersion::V10x;
        return parse10x(packet, reply);
    }
    if (body.back() == '}') {
        reply->version = SocketIOVersion::V10x;
        return parse10x(body, reply);
    }
    reply->version = SocketIOVersion::V09x;
    parse09x(body, reply);
    return true;
}

} // namespace network
} // namespace qf
