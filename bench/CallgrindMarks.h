#pragma once

// Marks what callgrind counts (run with --instr-atstart=no); nothing without valgrind's header.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
