#include "audio/AudioLog.h"

#include "core/base/Log.h"

#include <cstdarg>
#include <cstdio>

namespace qf::experimental {

void audioLog(const char* format, ...)
{
    char line[kMaxLogLength + 2];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, kMaxLogLength, format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    size_t length = static_cast<size_t>(written) < kMaxLogLength ? static_cast<size_t>(written) : kMaxLogLength - 1;
    if (length == 0 || line[length - 1] != '\n') {
        line[length++] = '\n';
    }
    // One write per line, so that lines of several threads do not interleave.
    std::fwrite(line, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace qf::experimental
