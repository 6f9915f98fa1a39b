/*
 * Gathers the pieces of a message in one buffer, refusing it once a piece would pass the size
 * limit and checking text when the last piece is in, after which takeMessage hands the buffer
 * over.
 */
#include "network/WebSocketMessageJoiner.h"

#include "core/base/StringUtils.h"

#include <algorithm>
#include <utility>

namespace qf {
namespace network {

WebSocketMessageJoiner::Result WebSocketMessageJoiner::add(const unsigned char* bytes, size_t length,
                                                           bool beginsMessage, bool isBinary, bool endsMessage)
{
    if (beginsMessage) {
        _message.clear();
        _isBinary = isBinary;
    }
    // Compares with the room left, as a sum could overflow: with a limit of 10 and 8 joined, 2
    // more bytes fit, 3 do not.
    if (length > _maxMessageBytes - std::min(_message.size(), _maxMessageBytes)) {
        std::vector<unsigned char>().swap(_message);
        return Result::TOO_LARGE;
    }
    _message.insert(_message.end(), bytes, bytes + length);
    if (!endsMessage) {
        return Result::INCOMPLETE;
    }
    // Checked only on the whole message, since a character may be split between pieces.
    if (!_isBinary && !isUtf8(_message.data(), _message.size())) {
        std::vector<unsigned char>().swap(_message);
        return Result::NOT_UTF8;
    }
    return Result::COMPLETE;
}

std::vector<unsigned char> WebSocketMessageJoiner::takeMessage()
{
    std::vector<unsigned char> message;
    message.swap(_message);
    return message;
}

bool isUtf8(const unsigned char* bytes, size_t length)
{
    size_t at = 0;
    while (at < length) {
        const auto characterLength = static_cast<size_t>(getNumBytesForUTF8(bytes[at]));
        // The length test comes first to keep isLegalUTF8 within the buffer: E2 82 alone calls for
        // 3 bytes with 2 left.
        if (characterLength > length - at || !isLegalUTF8(&bytes[at], static_cast<int>(characterLength))) {
            return false;
        }
        at += characterLength;
    }
    return true;
}

} // namespace network
} // namespace qf
