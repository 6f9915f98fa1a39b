// Linked into every fuzz target: what a run needs, so that a target runs without options of its own
// and whatever the sanitizers report is a fault of the code under test.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

// The engine logs to standard output, every refused input included: megabytes a minute that would
// bury the fuzzer's own lines and the sanitizers' reports (both on standard error). With QF_FUZZ_LOG
// set, the log stays, to be read beside a reproduced crash.
__attribute__((constructor)) static void quietEngineLog()
{
    if (std::getenv("QF_FUZZ_LOG")) {
        return;
    }
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
}

// The leaks of libraries out of the engine's reach, beside the ones every sanitizer build leaves out
// (cmake/sanitizer/LeakCheckSupport.c). Settings given in LSAN_OPTIONS take precedence.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QF_FUZZ_LEAK_SUPPRESSIONS ":print_suppressions=0";
}

// A report with the stack that led to it.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
