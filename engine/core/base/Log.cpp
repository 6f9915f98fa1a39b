/*
 * Builds each message in a heap buffer of its own, so calls share nothing but standard output.
 */
#include "core/base/Log.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qf {

void log(const char* format, ...)
{
    // Of these 16384 bytes the formatter may fill 16381, terminator included; the rest leaves room
    // for the newline and the terminator moved behind it.
    size_t bufferSize = kMaxLogLength + 4;
    char* buffer = nullptr;
    for (;;) {
        buffer = static_cast<char*>(std::malloc(bufferSize));
        if (!buffer) {
            return;
        }
        va_list args;
        // vsnprintf uses the list up, so each try starts it again.
        va_start(args, format);
        const int written = std::vsnprintf(buffer, bufferSize - 3, format, args);
        va_end(args);
        if (written >= 0) {
            break;
        }
        std::free(buffer);
        // A formatter error: retry with a doubled buffer until an allocation fails.
        bufferSize = bufferSize > INT_MAX / 2 ? SIZE_MAX : bufferSize * 2;
    }
    const size_t length = std::strlen(buffer);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    std::fwrite(buffer, 1, length + 1, stdout);
    std::fflush(stdout);
    std::free(buffer);
}

} // namespace qf
