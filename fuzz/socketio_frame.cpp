#include "network/SocketIOHandshake.h"
#include "network/SocketIOPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Feeds arbitrary text to the Socket.IO frame decoder (both versions) and the handshake reply
// reader: neither may read out of bounds, and every decoded piece comes from the frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    constexpr size_t kLimit = 64 * 1024;
    for (const auto version : {qf::network::SocketIOVersion::V09x, qf::network::SocketIOVersion::V10x}) {
        qf::network::SocketIOFrame frame;
        if (qf::network::SocketIOFrame::decode(text, version, kLimit, &frame)) {
            if (frame.eventName.size() > size || frame.eventData.size() > size || frame.data.size() > size ||
                frame.payload.size() > size || (frame.endpoint != "/" && frame.endpoint.size() > size)) {
                std::abort();
            }
        }
    }
    qf::network::SocketIOHandshakeReply reply;
    if (qf::network::SocketIOHandshakeReply::parse(text, kLimit, &reply) &&
        (reply.sid.size() > size || reply.heartbeat < 0 || reply.timeout < 0)) {
        std::abort();
    }
    return 0;
}
