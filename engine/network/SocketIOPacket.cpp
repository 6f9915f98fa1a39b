/*
 * Turns packets into wire text for Socket.IO 0.9 and 1.x, and received text back into frames. For
 * sending, createPacketWithType picks the class for the protocol version, and encodeFrame lays out
 * kind, id, endpoint and data with the separators its constructor set, taking the number and the
 * body from kindNumber and encodeData. For receiving, SocketIOFrame::decode checks the text, reads
 * the control digit and hands the rest to the decoder of the version. The decoders find names and
 * arguments by position and do not parse the JSON, so event data stays raw text, quotes included.
 */
#include "network/SocketIOPacket.h"

#include "core/base/Log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <new>

namespace qf {
namespace network {

namespace {

// Kind names in wire order: a kind's number is its place.
const std::vector<std::string> kKinds09x = {"disconnect", "connect", "heartbeat", "message", "json",
                                            "event",      "ack",     "error",     "noop"};
// The order is part of the wire format. "message" stands at place 4, which is why the message
// kinds below begin at 40.
const std::vector<std::string> kKinds10x = {"disconnected", "connected", "heartbeat", "pong",
                                            "message",      "upgrade",   "noop"};
// 1.x message kinds, numbered 40 plus their place.
const std::vector<std::string> kMessageKinds10x = {"connect", "disconnect", "event",    "ack",
                                                   "error",   "binarevent", "binaryack"};

int placeIn(const std::vector<std::string>& table, const std::string& name)
{
    const auto found = std::find(table.begin(), table.end(), name);
    return found == table.end() ? -1 : static_cast<int>(found - table.begin());
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeString(JsonWriter& writer, const std::string& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Returns false so that a decoder can log and fail in one statement.
bool dropFrame(const char* why, size_t length)
{
    log("SocketIO: a received frame of %zu bytes was dropped: %s", length, why);
    return false;
}

int controlDigit(char character)
{
    // The cast is needed because isdigit is undefined for a negative char. A first character that
    // is not a digit counts as control 0.
    return std::isdigit(static_cast<unsigned char>(character)) ? character - '0' : 0;
}

// Drops everything up to and including the first ":" when there is one.
bool skipPastColon(std::string* text)
{
    const size_t colon = text->find(':');
    if (colon == std::string::npos) {
        return false;
    }
    text->erase(0, colon + 1);
    return true;
}

// Reads what follows the control digit, ":<id>:<endpoint>:<data>". For "5:1+:/chat:{…}" the two
// skips leave "/chat:{…}", which splits into endpoint and data. An empty endpoint, as in
// "5:::{…}", means "/".
bool decode09x(std::string rest, SocketIOFrame* frame)
{
    skipPastColon(&rest);
    skipPastColon(&rest);
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        frame->endpoint = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    } else {
        frame->endpoint = rest;
    }
    if (frame->endpoint.empty()) {
        frame->endpoint = "/";
    }
    frame->data = rest;
    if (frame->control != 5) {
        return true;
    }
    // {"name":"<name>","args":[<arguments>]}
    const std::string& data = frame->data;
    const size_t nameColon = data.find(':');
    const size_t comma = data.find(',');
    // Without a colon ahead of the first comma there is no name member to cut out, so the whole
    // data is delivered under an empty event name.
    if (nameColon == std::string::npos || (comma != std::string::npos && comma < nameColon)) {
        frame->eventName.clear();
        frame->eventData = data;
        return true;
    }
    // In {"name":"ping","args":["x"]} the colon is at 7 and the comma at 14. The name starts at 9,
    // past the colon and the quote, and ends before the quote at 13. The nine characters ,"args":[
    // put the arguments at 23, and dropping the closing ]} leaves "x" with its quotes.
    const size_t nameStart = nameColon + 2;
    const size_t argumentsStart = comma == std::string::npos ? std::string::npos : comma + 9;
    if (comma == std::string::npos || nameStart > comma - 1 || argumentsStart > data.size() - 2 ||
        data.size() < 2) {
        return dropFrame("an event without its name and arguments", data.size());
    }
    frame->eventName = data.substr(nameStart, comma - 1 - nameStart);
    frame->eventData = data.substr(argumentsStart, data.size() - 2 - argumentsStart);
    return true;
}

// Reads what follows the 4, for example 2/chat,["msg","hi"]: the kind, an optional namespace with
// its comma, then the arguments.
bool decode10xMessage(std::string rest, SocketIOFrame* frame)
{
    if (rest.empty()) {
        return dropFrame("a message frame without a kind", 1);
    }
    frame->messageKind = rest[0];
    size_t bracket = rest.find('[');
    // An acknowledgement id between the namespace and the arguments is not part of either.
    if (bracket != std::string::npos) {
        size_t idStart = bracket;
        // Stopping at 1 protects the kind digit: in 212["a"] only the 12 is the id, and the 2
        // before it must stay.
        while (idStart > 1 && std::isdigit(static_cast<unsigned char>(rest[idStart - 1]))) {
            --idStart;
        }
        rest.erase(idStart, bracket - idStart);
        bracket = idStart;
    }
    const size_t slash = rest.find('/');
    if (bracket != std::string::npos) {
        // A slash after the bracket belongs to the arguments, not to a namespace.
        if (slash != std::string::npos && slash < bracket) {
            frame->endpoint = rest.substr(slash, bracket - 1 - slash);
        }
    } else if (slash != std::string::npos) {
        frame->endpoint = rest.substr(slash);
        if (!frame->endpoint.empty() && frame->endpoint.back() == ',') {
            frame->endpoint.pop_back();
        }
    }
    if (frame->endpoint.empty()) {
        frame->endpoint = "/";
    }
    std::string data = rest.substr(1);
    if (frame->endpoint != "/") {
        // Takes the namespace off the front, then the comma after it. A bare "0/chat" has no comma
        // and leaves the data empty.
        data.erase(0, std::min(frame->endpoint.size(), data.size()));
        if (!data.empty()) {
            data.erase(0, 1);
        }
    }
    frame->data = data;
    if (frame->messageKind != '2') {
        return true;
    }
    // ["<name>",<arguments>]
    const size_t firstQuote = data.find('"');
    const size_t nextQuote = firstQuote == std::string::npos ? std::string::npos : data.find('"', firstQuote + 1);
    if (nextQuote == std::string::npos) {
        return dropFrame("an event without a quoted name", data.size());
    }
    // The second quote's place counts from just after the first one.
    const size_t nameEnd = nextQuote - (firstQuote + 1);
    // Keeps the unsigned length below from wrapping around.
    if (nameEnd + 1 < firstQuote) {
        return dropFrame("an event whose name does not start the arguments", data.size());
    }
    frame->eventName = data.substr(firstQuote + 1, nameEnd + 1 - firstQuote);
    // In ["msg","hi"] the quotes are at 1 and 5, so nameEnd is 3. Adding 4 gives 7, the first
    // character after the comma. With no arguments, as in ["msg"], the start lies past the end and
    // the event data is empty.
    const size_t argumentsStart = nameEnd + 4;
    const size_t argumentsEnd = data.size() - 1;
    frame->eventData = argumentsStart < argumentsEnd ? data.substr(argumentsStart, argumentsEnd - argumentsStart) : "";
    return true;
}

} // namespace

// Null when allocation fails. The type is not checked here; one that is in no table is encoded as
// kind 0.
SocketIOPacket* SocketIOPacket::createPacketWithType(const std::string& type, SocketIOVersion version)
{
    SocketIOPacket* packet = version == SocketIOVersion::V10x ? new (std::nothrow) SocketIOPacketV10x()
                                                              : new (std::nothrow) SocketIOPacket();
    if (packet) {
        packet->_type = type;
    }
    return packet;
}

SocketIOPacket::SocketIOPacket() : _separator(":"), _kinds(kKinds09x) {}

int SocketIOPacket::kindNumber() const
{
    const int place = placeIn(_kinds, _type);
    return place < 0 ? 0 : place;
}

std::string SocketIOPacket::encodeData() const
{
    // A 0.9 message goes out as plain text, and only its first argument is sent.
    if (_type == "message") {
        return _args.empty() ? std::string() : _args.front();
    }
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writeString(writer, _name);
    writer.Key("args");
    writer.StartArray();
    for (const std::string& argument : _args) {
        writeString(writer, argument);
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// An event "msg" with the argument "hi", no id and the endpoint /chat becomes 42/chat,["msg","hi"]
// in 1.x, where the field separator is empty.
std::string SocketIOPacket::encodeFrame() const
{
    const std::string id = _ack == "data" ? _id + "+" : _id;
    std::string frame = std::to_string(kindNumber());
    frame += _separator;
    if (_type != "ack") {
        frame += id;
    }
    frame += _separator;
    // A disconnect encoded here names no endpoint, even when one is set.
    if (_endpoint != "/" && !_endpoint.empty() && _type != "ack" && _type != "heartbeat" && _type != "disconnect") {
        frame += _endpoint + _endpointSeparator;
    }
    frame += _separator;
    if (!_args.empty()) {
        // An ack leaves its id field empty and carries the id in front of its data instead.
        if (_type == "ack") {
            frame += id + "+";
        }
        frame += encodeData();
    }
    return frame;
}

SocketIOPacketV10x::SocketIOPacketV10x() : _messageKinds(kMessageKinds10x)
{
    // Runs after the base constructor, so these values replace the 0.9 ones.
    _separator = "";
    _endpointSeparator = ",";
    _kinds = kKinds10x;
}

// "event" is at place 2 and gives 42, while "heartbeat" is found only in the second table and
// gives 2.
int SocketIOPacketV10x::kindNumber() const
{
    const int messagePlace = placeIn(_messageKinds, _type);
    if (messagePlace >= 0) {
        return 40 + messagePlace;
    }
    const int place = placeIn(_kinds, _type);
    return place < 0 ? 0 : place;
}

std::string SocketIOPacketV10x::encodeData() const
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    writeString(writer, _name);
    for (const std::string& argument : _args) {
        writeString(writer, argument);
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// On false the frame may be partly filled, so its fields count only when this returns true.
bool SocketIOFrame::decode(const std::string& received, SocketIOVersion version, size_t maxBytes, SocketIOFrame* frame)
{
    *frame = SocketIOFrame();
    const std::string text(received.c_str()); // up to the first NUL
    if (text.empty()) {
        return dropFrame("it is empty", 0);
    }
    if (text.size() > maxBytes) {
        return dropFrame("it exceeds the size limit", text.size());
    }
    frame->control = controlDigit(text[0]);
    std::string rest = text.substr(1);
    if (version == SocketIOVersion::V09x) {
        return decode09x(std::move(rest), frame);
    }
    // Text after a 2 or 3 is kept as payload: "3probe" gives "probe".
    if (frame->control == 2 || frame->control == 3) {
        frame->payload = rest;
        return true;
    }
    if (frame->control == 4) {
        return decode10xMessage(std::move(rest), frame);
    }
    // Other controls carry nothing but their number; text after it is ignored.
    return true;
}

} // namespace network
} // namespace qf
