#pragma once

namespace qf {

// Formats like printf, appends a newline and writes the line to standard output in one write,
// then flushes. The text is cut at kMaxLogLength characters. Safe from any thread and during
// teardown: it touches no engine object.
void log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

constexpr int kMaxLogLength = 16 * 1024 - 4;

} // namespace qf
