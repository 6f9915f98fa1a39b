#pragma once

namespace qf::box2d {

// Where the layer's refusals go: one line without its newline. The default writes the line to
// standard output with a newline and flushes. A null sink restores the default. Main thread only.
using LogSink = void (*)(const char* line);
void setLogSink(LogSink sink);

// Formats like printf and hands the line to the sink.
void logRefusal(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace qf::box2d
