/*
 * Takes apart single header lines given by pointer and length, so they need no terminating NUL.
 */
#include "network/HttpHeaderLine.h"

#include <cstring>

namespace qf {
namespace network {

bool HttpHeaderLine::isStatusLine(const char* line, size_t length)
{
    // The length is tested first so that memcmp never reads past a shorter line.
    return length >= 5 && std::memcmp(line, "HTTP/", 5) == 0;
}

bool HttpHeaderLine::splitField(const char* line, size_t length, std::string* name, std::string* value)
{
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (!colon) {
        return false;
    }
    *name = trimmed(line, colon);
    *value = trimmed(colon + 1, line + length);
    return true;
}

std::string HttpHeaderLine::trimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) {
        --end;
    }
    return std::string(begin, end);
}

} // namespace network
} // namespace qf
