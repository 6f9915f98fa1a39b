/*
 * Writes one script error to buffered standard output, flushing last so that a crash right
 * afterwards loses no text.
 */
#include "scripting/script-engine/ScriptErrorReport.h"

#include <cstdarg>
#include <cstdio>

namespace se {

void reportScriptError(const char* file, int line, const char* format, ...)
{
    std::printf("[ERROR] (%s, %d): ", file, line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

} // namespace se
