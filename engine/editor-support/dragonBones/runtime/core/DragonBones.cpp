/*
 * Routes the runtime's two kinds of message, errors and notes, to a handler each, falling back to
 * stderr and standard output while none is set. Setting an empty handler brings the fallback back.
 */
#include "dragonBones/runtime/core/DragonBones.h"

#include <cstdio>

namespace dragonBones {

namespace {
LogHandler& handler()
{
    // Built on first use, so a handler can be set even while other globals are still being
    // constructed.
    static LogHandler s_handler;
    return s_handler;
}

LogHandler& noteHandler()
{
    static LogHandler s_handler;
    return s_handler;
}
} // namespace

void setLogHandler(LogHandler newHandler)
{
    handler() = std::move(newHandler);
}

void logError(const std::string& message)
{
    if (handler()) {
        handler()(message);
    } else {
        std::fprintf(stderr, "dragonBones: %s\n", message.c_str());
    }
}

void setNoteHandler(LogHandler newHandler)
{
    noteHandler() = std::move(newHandler);
}

void logNote(const std::string& message)
{
    if (noteHandler()) {
        noteHandler()(message);
    } else {
        std::printf("dragonBones: %s\n", message.c_str());
        std::fflush(stdout);
    }
}

} // namespace dragonBones
