#pragma once

// A script-layer error: "[ERROR] (<file>, <line>): " and the printf-formatted message on the
// standard output, flushed at once. The message carries its own line break.
#define QF_SCRIPT_ERROR(...) ::se::reportScriptError(__FILE__, __LINE__, __VA_ARGS__)

namespace se {

void reportScriptError(const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

} // namespace se
