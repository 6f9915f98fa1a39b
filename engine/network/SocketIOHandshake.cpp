#include "network/SocketIOHandshake.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"

#include <rapidjson/document.h>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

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

// Where the packet of `units` UTF-16 units starting at `start` ends: the server counts a packet's
// length in characters of its script string, and the reply carries them as UTF-8 (a character
// beyond the Basic Multilingual Plane, four bytes, counts two). False when the text ends first or
// the count ends inside a character.
bool packetEnd(const std::string& text, size_t start, unsigned long long units, size_t* end)
{
    size_t at = start;
    while (units > 0) {
        if (at >= text.size()) {
            return false;
        }
        const auto bytes = static_cast<size_t>(getNumBytesForUTF8(static_cast<UTF8>(text[at])));
        const unsigned long long width = bytes == 4 ? 2 : 1;
        if (bytes > 4 || width > units || bytes > text.size() - at) {
            return false;
        }
        at += bytes;
        units -= width;
    }
    *end = at;
    return true;
}

// The packet framed as "<length>:<packet>" at offset; false when the text there is not one.
bool framedPacket(const std::string& body, size_t* offset, std::string* packet)
{
    const size_t start = *offset;
    size_t digits = 0;
    while (digits < 10 && start + digits < body.size()
           && std::isdigit(static_cast<unsigned char>(body[start + digits]))) {
        ++digits;
    }
    if (digits == 0 || digits == 10 || start + digits >= body.size() || body[start + digits] != ':') {
        return false;
    }
    const unsigned long long length = std::stoull(body.substr(start, digits));
    const size_t packetStart = start + digits + 1;
    size_t end = 0;
    if (length == 0 || !packetEnd(body, packetStart, length, &end)) {
        return false;
    }
    *packet = body.substr(packetStart, end - packetStart);
    *offset = end;
    return true;
}

// A 1.x payload ("<length>:<packet>" repeated) whose first packet is an open packet "0{…}": the
// open packet, and the packets after it (a 2.x server's connect of the default namespace, and
// what it sent at once), which the server will not send again. Text after the last packet that
// can be read is dropped with a log line.
bool readPayload(const std::string& body, std::string* open, std::vector<std::string>* later)
{
    size_t offset = 0;
    if (!framedPacket(body, &offset, open) || open->size() < 3 || (*open)[0] != '0' || (*open)[1] != '{'
        || open->back() != '}') {
        return false;
    }
    std::string packet;
    while (offset < body.size() && framedPacket(body, &offset, &packet)) {
        later->push_back(packet);
    }
    if (offset < body.size()) {
        log("SocketIO: the handshake reply's text after its packet %zu is not a packet; it was dropped",
            later->size() + 1);
    }
    return true;
}

// The error number the server gives a client of a protocol version it does not accept.
constexpr int kUnsupportedProtocolVersion = 5;

} // namespace

bool SocketIOHandshakeReply::isFromALaterProtocol(const std::string& body)
{
    // A payload of the protocols this client speaks frames its open packet with a length.
    if (body.compare(0, 2, "0{") == 0) {
        return true;
    }
    rapidjson::Document error;
    // Iterative: a hostile reply's nesting costs heap, not stack.
    error.Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
    if (error.HasParseError() || !error.IsObject()) {
        return false;
    }
    const auto code = error.FindMember("code");
    return code != error.MemberEnd() && code->value.IsInt() && code->value.GetInt() == kUnsupportedProtocolVersion;
}

bool SocketIOHandshakeReply::parse(const std::string& body, size_t maxBytes, SocketIOHandshakeReply* reply)
{
    *reply = SocketIOHandshakeReply();
    if (body.empty()) {
        return refuse("it is empty");
    }
    if (body.size() > maxBytes) {
        return refuse("it exceeds the size limit");
    }
    std::string open;
    if (readPayload(body, &open, &reply->packets)) {
        reply->version = SocketIOVersion::V10x;
        return parse10x(open, reply);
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
