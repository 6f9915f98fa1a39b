#pragma once

#include <cstddef>
#include <string>

namespace qf {
namespace network {

// The lines of a response header as libcurl hands them over, one at a time with their line end.
// Any thread.
class HttpHeaderLine {
public:
    // "HTTP/...": the status line that starts each response (a redirect or an interim one too).
    static bool isStatusLine(const char* line, size_t length);
    // Splits "Name: value", both without surrounding blanks and line ends; false for the blank line
    // that ends the header and for a line without a colon.
    static bool splitField(const char* line, size_t length, std::string* name, std::string* value);
    // The text between begin and end without leading blanks and trailing blanks or line ends.
    static std::string trimmed(const char* begin, const char* end);
};

} // namespace network
} // namespace qf
