#pragma once

#include <string>
#include <vector>

namespace qf {
namespace network {

// Socket.IO protocol versions a connection speaks.
enum class SocketIOVersion : int {
    V09x = 0, // colon-separated frames
    V10x = 1, // engine.io code, message code, namespace and a JSON array
};

// One outgoing Socket.IO 0.9 frame. Short-lived: made, encoded, sent and deleted by the client.
// Arguments are always strings; JSON text passed as an argument is sent as a JSON string.
class SocketIOPacket {
public:
    // A packet of the version's class whose kind is type; null when it cannot be allocated. The
    // caller deletes it.
    static SocketIOPacket* createPacketWithType(const std::string& type, SocketIOVersion version);

    SocketIOPacket();
    virtual ~SocketIOPacket() = default;

    void setEndpoint(const std::string& endpoint) { _endpoint = endpoint; }
    void setEvent(const std::string& name) { _name = name; }
    void appendArgument(const std::string& argument) { _args.push_back(argument); }

    // The wire number of the packet's kind.
    virtual int kindNumber() const;
    // The data part of the frame.
    virtual std::string encodeData() const;
    // The whole frame.
    std::string encodeFrame() const;

protected:
    std::string _id;
    std::string _ack;
    std::string _name;
    std::vector<std::string> _args;
    std::string _endpoint;
    std::string _endpointSeparator;
    std::string _type;
    std::string _separator;
    std::vector<std::string> _kinds;
};

// One outgoing Socket.IO 1.x frame.
class SocketIOPacketV10x : public SocketIOPacket {
public:
    SocketIOPacketV10x();

    int kindNumber() const override;
    std::string encodeData() const override;

private:
    std::vector<std::string> _messageKinds;
};

// The pieces of one received frame, cut at fixed characters and places; nothing is parsed as JSON.
struct SocketIOFrame {
    int control = 0;         // the frame's first digit (0.9 packet kind, 1.x engine.io code)
    char messageKind = '\0'; // 1.x message frames: the Socket.IO kind digit
    std::string endpoint;    // "/" for the default namespace
    std::string data;        // 0.9 and 1.x message frames: the text after the header
    std::string payload;     // 1.x ping and pong frames
    std::string eventName;   // event frames
    std::string eventData;   // event frames: the arguments' JSON without the brackets

    // Cuts text (up to its first NUL) into its pieces. Frames that are empty, longer than
    // maxBytes or too short for the places an event needs are dropped with a log line: false.
    static bool decode(const std::string& text, SocketIOVersion version, size_t maxBytes, SocketIOFrame* frame);
};

} // namespace network
} // namespace qf
