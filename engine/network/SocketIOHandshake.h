#pragma once

#include "network/SocketIOPacket.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qf {
namespace network {

// What a Socket.IO server's handshake reply says, read by position rather than by name. A 1.x
// reply (a payload "<length>:<packet>…" whose first packet is an open packet "0{…}", or a body
// ending in "}") is an object whose members are, in this order, the sid, the upgrades, the ping
// interval and the ping timeout (milliseconds); a 0.9 reply is "sid:heartbeat:timeout:transports"
// (seconds).
struct SocketIOHandshakeReply {
    SocketIOVersion version = SocketIOVersion::V09x;
    std::string sid;
    int heartbeat = 0; // whole seconds
    int timeout = 0;   // whole seconds
    // The payload's packets after the open packet, in order (a 2.x server connects the default
    // namespace here and never again): to be received as frames once the transport is open.
    std::vector<std::string> packets;

    // False, with a log line, for a reply that is empty, longer than maxBytes, or a 1.x object
    // without the places its members are read from.
    static bool parse(const std::string& body, size_t maxBytes, SocketIOHandshakeReply* reply);

    // Whether body is how a server of socket.io 3 or later answers this client's handshake: with the
    // open packet of its own protocol, which comes without a length (socket.io 3, whatever its
    // options), or with the error 5, "Unsupported protocol version" (socket.io 4 without allowEIO3).
    static bool isFromALaterProtocol(const std::string& body);
};

} // namespace network
} // namespace qf
