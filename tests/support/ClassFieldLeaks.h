#pragma once

// JavaScriptCore 2.50 loses one small block (about 22 bytes) for every class that declares a field,
// public or private, of its instances or static, also in a program that uses nothing but the
// library. In sanitizer builds the leak checker ignores what is allocated while one of these lives:
// put it around the evaluation that declares such a class and makes its first instance.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace qf::test {

struct ClassFieldLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabler;
#endif
};

} // namespace qf::test
