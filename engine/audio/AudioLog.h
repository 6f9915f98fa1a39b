#pragma once

namespace qf::experimental {

// Prints one line of the audio engine straight to standard output and flushes it. The lines carry
// their own level letter, component and source line ("E/AudioCache (374): ..."); a missing final
// newline is added. Any thread.
void audioLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace qf::experimental
