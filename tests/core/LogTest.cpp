/*
 * Captures standard output around calls to qf::log and compares it exactly, newline included, for
 * ordinary formatting, text at and past the length limit, and an embedded NUL.
 */
#include "core/base/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string captureLog(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

TEST(Log, AppendsNewlineToFormattedText)
{
    EXPECT_EQ(captureLog([] { qf::log("value %d of %s", 3, "four"); }), "value 3 of four\n");
    EXPECT_EQ(captureLog([] { qf::log("%s", ""); }), "\n");
}

TEST(Log, CutsLongTextAtLimit)
{
    const std::string exact(qf::kMaxLogLength, 'a');
    EXPECT_EQ(captureLog([&] { qf::log("%s", exact.c_str()); }), exact + "\n");
    const std::string longer(qf::kMaxLogLength + 5, 'b');
    EXPECT_EQ(captureLog([&] { qf::log("%s", longer.c_str()); }),
              std::string(qf::kMaxLogLength, 'b') + "\n");
}

TEST(Log, EmbeddedNulEndsTheLine)
{
    // The %c argument puts a NUL after "ab", so "de" is lost while the newline still follows.
    EXPECT_EQ(captureLog([] { qf::log("ab%cde", 0); }), "ab\n");
}

} // namespace
