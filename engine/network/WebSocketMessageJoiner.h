#pragma once

#include <cstddef>
#include <vector>

namespace qf {
namespace network {

// Internal to the WebSocket client (and its fuzz target): the messages a connection receives,
// joined from the pieces the library hands over (a message may come in several frames, and a
// frame in several pieces), with the checks every message passes before it is delivered: its size
// limit and, for text, UTF-8 throughout. One per connection, used by its network thread only.
class WebSocketMessageJoiner {
public:
    enum class Result {
        INCOMPLETE, // more pieces are to come
        COMPLETE,   // takeMessage gives the whole message
        TOO_LARGE,  // the message passed the size limit: what came of it is dropped
        NOT_UTF8,   // a text message that is not UTF-8: it is dropped
    };

    explicit WebSocketMessageJoiner(size_t maxMessageBytes) : _maxMessageBytes(maxMessageBytes) {}

    // One piece: whether it begins a message (whose kind isBinary then gives) and whether it ends
    // one. A piece that begins a message drops what was joined before it.
    Result add(const unsigned char* bytes, size_t length, bool beginsMessage, bool isBinary, bool endsMessage);
    // The whole message after COMPLETE; the joiner is empty afterwards.
    std::vector<unsigned char> takeMessage();
    // Of the message being joined or just completed.
    bool isBinary() const { return _isBinary; }

private:
    size_t _maxMessageBytes;
    std::vector<unsigned char> _message;
    bool _isBinary = false;
};

// Whether bytes are UTF-8 throughout: no overlong form, no encoded surrogate, nothing beyond U+10FFFF
// and no character cut off at the end. NUL is a character like any other.
bool isUtf8(const unsigned char* bytes, size_t length);

} // namespace network
} // namespace qf
