/*
 * Formats refusal messages and hands each one to a single process-wide sink, standard output until
 * replaced.
 */
#include "BridgeLog.h"

#include <cstdarg>
#include <cstdio>

namespace qf::box2d {
namespace {

void writeToStandardOutput(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

LogSink currentSink = writeToStandardOutput;

} // namespace

void setLogSink(LogSink sink)
{
    currentSink = sink ? sink : writeToStandardOutput;
}

void logRefusal(const char* format, ...)
{
    // Longer messages are cut to 1023 characters. The buffer dies on return, so a sink must copy
    // what it keeps.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    currentSink(line);
}

} // namespace qf::box2d
