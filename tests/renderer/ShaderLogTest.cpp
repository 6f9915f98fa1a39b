// Compiler logs with their line numbers moved from the compiled text (the engine's preamble first)
// to the game's own source.

#include "renderer/ShaderLog.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

struct ShaderLogCase {
    const char* log;
    int preambleLines;
    const char* inSource;
};

TEST(ShaderLogTest, LineNumbersCountFromTheSource)
{
    const ShaderLogCase cases[] = {
        // Mesa's form, several messages.
        {"0:19(5): error: `x' undeclared\n0:20(1): warning: unused\n", 16,
         "0:3(5): error: `x' undeclared\n0:4(1): warning: unused\n"},
        // The "ERROR: string:line:" form of other compilers.
        {"ERROR: 0:17: 'x' : undeclared identifier", 16, "ERROR: 0:1: 'x' : undeclared identifier"},
        {"WARNING: 0:40: extension", 16, "WARNING: 0:24: extension"},
        // A line inside the preamble (a bad define) stays as the compiler gave it.
        {"0:18(1): error: bad define", 18, "0:18(1): error: bad define"},
        // Text that carries no line number, and numbers further in, stay.
        {"error: 0:99 is not a line\nlinker: 2 errors", 16, "error: 0:99 is not a line\nlinker: 2 errors"},
        {"0:x(1): odd", 16, "0:x(1): odd"},
        {"12345678901:99999999999: too long", 16, "12345678901:99999999999: too long"},
        {"", 16, ""},
    };
    for (const ShaderLogCase& c : cases) {
        EXPECT_EQ(shaderLogInSourceLines(c.log, c.preambleLines), c.inSource) << c.log;
    }
}

} // namespace
} // namespace qf::test
