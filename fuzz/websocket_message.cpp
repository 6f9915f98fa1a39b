#include "network/WebSocketMessageJoiner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Feeds frames a server sends to the WebSocket client's message joiner, as the client's network
// thread does, and checks every message it completes against what the frames carried.
//
// Input: one byte, the size of the pieces the library hands a frame's payload over in (1 to 256),
// then frames as they come on the wire: a byte with FIN (0x80) and the opcode (low four bits), a
// length byte (its low seven bits; 126: two more bytes, 127: eight more, big-endian), the payload
// (cut short at the end of the input). Control frames (opcode 8 and above) come between a
// message's frames and the library answers them itself: they are skipped. Continuation frames
// (opcode 0) carry a message on; text (1) and binary (2) frames begin one. A message ends with the
// last piece of a frame with FIN.
namespace {

// Small, so that inputs reach the limit; the client's own is its network settings' (megabytes).
constexpr size_t kMaxMessageBytes = 4096;

// A strict UTF-8 decoder of its own (the well-formed byte sequences of the Unicode standard), to
// hold the joiner's check against.
bool wellFormedUtf8(const std::vector<unsigned char>& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char lead = bytes[at];
        size_t trail = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            trail = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (trail > bytes.size() - at - 1) {
            return false;
        }
        for (size_t i = 1; i <= trail; ++i) {
            const unsigned char next = bytes[at + i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
                return false;
            }
        }
        at += trail + 1;
    }
    return true;
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool has(size_t count) const { return count <= size - at; }
    uint64_t bigEndian(size_t count)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            value = value << 8 | data[at++];
        }
        return value;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    Reader input{data, size, 1};
    const size_t pieceSize = size_t(data[0]) + 1;
    qf::network::WebSocketMessageJoiner joiner(kMaxMessageBytes);
    // What the joiner should hold: the payloads of the message's frames, in order.
    std::vector<unsigned char> expected;
    bool isBinary = false;
    while (input.has(2)) {
        const uint8_t head = data[input.at++];
        const bool isFinal = (head & 0x80) != 0;
        const unsigned opcode = head & 0x0F;
        uint64_t length = data[input.at++] & 0x7F;
        const size_t lengthBytes = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (!input.has(lengthBytes)) {
            break;
        }
        if (lengthBytes > 0) {
            length = input.bigEndian(lengthBytes);
        }
        const size_t payloadLength = length < size - input.at ? size_t(length) : size - input.at;
        const uint8_t* payload = data + input.at;
        input.at += payloadLength;
        if (opcode >= 8) {
            continue;
        }
        const bool beginsMessage = opcode != 0;
        if (beginsMessage) {
            expected.clear();
            isBinary = opcode == 2;
        }
        // A frame without payload still reaches the client once.
        size_t offset = 0;
        do {
            const size_t piece = payloadLength - offset < pieceSize ? payloadLength - offset : pieceSize;
            const bool ends = isFinal && offset + piece == payloadLength;
            expected.insert(expected.end(), payload + offset, payload + offset + piece);
            const auto result = joiner.add(payload + offset, piece, beginsMessage && offset == 0, opcode == 2, ends);
            offset += piece;
            using Result = qf::network::WebSocketMessageJoiner::Result;
            switch (result) {
            case Result::INCOMPLETE:
                if (ends) {
                    std::abort();
                }
                break;
            case Result::TOO_LARGE:
                // The connection closes: nothing more is read.
                if (expected.size() <= kMaxMessageBytes) {
                    std::abort();
                }
                return 0;
            case Result::NOT_UTF8:
                if (!ends || isBinary || wellFormedUtf8(expected)) {
                    std::abort();
                }
                return 0;
            case Result::COMPLETE: {
                if (!ends || joiner.isBinary() != isBinary || expected.size() > kMaxMessageBytes) {
                    std::abort();
                }
                const std::vector<unsigned char> message = joiner.takeMessage();
                if (message != expected || (!isBinary && !wellFormedUtf8(message))) {
                    std::abort();
                }
                expected.clear();
                break;
            }
            }
        } while (offset < payloadLength);
    }
    return 0;
}
