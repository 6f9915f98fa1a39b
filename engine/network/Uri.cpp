/*
 * Splits a URI text with three nested patterns: the whole text first, then its middle part into
 * authority and path, then the authority into user, password, host and port. parse fills the
 * written parts first and builds the combined ones from them afterwards, so the rebuilt authority
 * can differ from the text. withoutCredentials uses no pattern and so also works on texts that
 * parse rejects.
 */
#include "network/Uri.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace qf {
namespace network {

namespace {

// The standard library's matcher recurses per character; longer texts could exhaust the stack.
constexpr size_t kMaxUriLength = 8192;

// Every match covers the whole text. Compiled once, on first use.
const std::regex& uriPattern()
{
    static const std::regex pattern("([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?");
    return pattern;
}

const std::regex& authorityAndPathPattern()
{
    static const std::regex pattern("//([^/]*)(/.*)?");
    return pattern;
}

const std::regex& authorityPattern()
{
    // Group 3 takes a bracketed literal whole, so the colons in "[::1]:80" do not end the host; an
    // unbracketed host stops at its first colon.
    static const std::regex pattern("(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?");
    return pattern;
}

std::string group(const std::smatch& match, size_t index)
{
    return match[index].matched ? match[index].str() : std::string();
}

// The decimal digits reduced to 16 bits, as a port number written past 65535 wraps.
uint16_t portFromDigits(const std::string& digits)
{
    uint32_t port = 0;
    for (char digit : digits) {
        // Reducing at each digit keeps the product far below 32-bit overflow however many digits
        // come: "65616" goes 6, 65, 656, 6561, then 65616 % 65536 = 80.
        port = (port * 10u + static_cast<uint32_t>(digit - '0')) % 65536u;
    }
    return static_cast<uint16_t>(port);
}

} // namespace

std::string Uri::withoutCredentials(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return url;
    }
    const size_t authorityStart = schemeEnd + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    // The last @ before the path, query or fragment ends the credentials, so a password that
    // itself holds an @ is hidden whole, while an @ in the path is left alone.
    const size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at == std::string::npos || at < authorityStart) {
        return url;
    }
    return url.substr(0, authorityStart) + "***" + url.substr(at);
}

Uri Uri::parse(const std::string& text)
{
    Uri uri;
    if (text.empty() || text.size() > kMaxUriLength) {
        return uri;
    }
    try {
        std::string copy = text;
        const bool hasScheme = copy.find("://") != std::string::npos;
        if (!hasScheme) {
            // Without this, "localhost:3000/chat" would give localhost as the scheme and 3000/chat
            // as the path.
            copy.insert(0, "abc://");
        }
        std::smatch match;
        if (!std::regex_match(copy, match, uriPattern())) {
            return Uri();
        }
        if (hasScheme) {
            uri._scheme = group(match, 1);
            for (char& character : uri._scheme) {
                character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            }
            uri._isSecure = uri._scheme == "https" || uri._scheme == "wss";
        }
        const std::string authorityAndPath = group(match, 2);
        std::smatch authorityAndPathMatch;
        if (!std::regex_match(authorityAndPath, authorityAndPathMatch, authorityAndPathPattern())) {
            uri._hasAuthority = false;
            uri._path = authorityAndPath;
        } else {
            const std::string authority = group(authorityAndPathMatch, 1);
            std::smatch authorityMatch;
            if (!std::regex_match(authority, authorityMatch, authorityPattern())) {
                return Uri();
            }
            const std::string portDigits = group(authorityMatch, 4);
            if (!portDigits.empty()) {
                uri._port = portFromDigits(portDigits);
            }
            uri._hasAuthority = true;
            uri._userName = group(authorityMatch, 1);
            uri._password = group(authorityMatch, 2);
            uri._host = group(authorityMatch, 3);
            uri._path = group(authorityAndPathMatch, 2);
        }
        uri._query = group(match, 3);
        uri._fragment = group(match, 4);
    } catch (const std::exception&) {
        return Uri();
    }
    uri._isValid = true;

    if (!uri._userName.empty() || !uri._password.empty()) {
        uri._authority = uri._userName;
        if (!uri._password.empty()) {
            uri._authority += ":" + uri._password;
        }
        uri._authority += "@";
    }
    uri._authority += uri._host;
    if (uri._port != 0) {
        uri._authority += ":" + std::to_string(uri._port);
    }

    uri._pathEtc = uri._path;
    if (!uri._query.empty()) {
        uri._pathEtc += "?" + uri._query;
    }
    if (!uri._fragment.empty()) {
        uri._pathEtc += "#" + uri._fragment;
    }

    // The pattern lets a host start with [ only when it also ends with ], so there are always two
    // characters to cut: "[::1]" gives "::1".
    uri._hostName = !uri._host.empty() && uri._host[0] == '[' ? uri._host.substr(1, uri._host.size() - 2) : uri._host;
    return uri;
}

} // namespace network
} // namespace qf
