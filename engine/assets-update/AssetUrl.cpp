/*
 * Appends the path to the package URL byte by byte, escaping what isUnreserved rejects, except the
 * slash.
 */
#include "assets-update/AssetUrl.h"

namespace qf {
namespace extension {

namespace {

bool isUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

// Nothing is put between the two parts: a separating slash must already be in one of them.
std::string assetUrl(const std::string& packageUrl, const std::string& path)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string url = packageUrl;
    url.reserve(url.size() + path.size() * 3);
    for (const char character : path) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and its shift would
        // index before kHexDigits; unsigned, it gives "%C3".
        const auto byte = static_cast<unsigned char>(character);
        if (byte == '/' || isUnreserved(byte)) {
            url += character;
        } else {
            url += '%';
            url += kHexDigits[byte >> 4];
            url += kHexDigits[byte & 0x0F];
        }
    }
    return url;
}

} // namespace extension
} // namespace qf
