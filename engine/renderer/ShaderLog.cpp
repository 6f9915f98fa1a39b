/*
 * Rewrites a shader log one line at a time, subtracting the preamble's length from the line number
 * a message starts with. With a preamble of 10 lines, "ERROR: 0:19: x" becomes "ERROR: 0:9: x".
 */
#include "renderer/ShaderLog.h"

#include <cctype>

namespace qf {

namespace {

// Index just past the digits starting at the given one; the same index when there are none, which
// callers test for.
size_t digitsFrom(const std::string& text, size_t at)
{
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    return end;
}

// The message line with its line number moved; as it is when it carries none.
std::string moveLineNumber(const std::string& line, int preambleLines)
{
    // An upper-case word and ": " may come first ("ERROR: ", "WARNING: ").
    size_t at = 0;
    while (at < line.size() && std::isupper(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    at = line.compare(at, 2, ": ") == 0 ? at + 2 : 0;
    const size_t stringEnd = digitsFrom(line, at);
    if (stringEnd == at || stringEnd >= line.size() || line[stringEnd] != ':') {
        return line;
    }
    const size_t lineStart = stringEnd + 1;
    const size_t lineEnd = digitsFrom(line, lineStart);
    // Nine digits at most fit an int, so std::stoi cannot throw on a longer run.
    if (lineEnd == lineStart || lineEnd - lineStart > 9) {
        return line;
    }
    const int number = std::stoi(line.substr(lineStart, lineEnd - lineStart));
    if (number <= preambleLines) {
        return line;
    }
    return line.substr(0, lineStart) + std::to_string(number - preambleLines) + line.substr(lineEnd);
}

} // namespace

std::string shaderLogInSourceLines(const std::string& log, int preambleLines)
{
    std::string moved;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        moved += moveLineNumber(log.substr(start, end - start), preambleLines);
        // Only newlines that were there are put back, so a last line without one gains none.
        if (end < log.size()) {
            moved += '\n';
        }
        start = end + 1;
    }
    return moved;
}

} // namespace qf
