#include "core/math/Utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

TEST(NextPOT, RoundsUpToAPowerOfTwo)
{
    struct Case {
        uint32_t input;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},          {1, 1},          {2, 2},          {3, 4},
        {5, 8},          {1000, 1024},    {1024, 1024},    {1025, 2048},
        {0x80000000u, 0x80000000u},       {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qf::qfNextPOT(c.input), c.expected) << c.input;
}

TEST(Atof, KeepsAtMostSevenCharactersAfterThePoint)
{
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"1.5e3", 1500.0},
        {"2.718281828", 2.7182818},
        {"0.123456789", 0.1234567},
        // A number with an exponent is read whole, however many digits it has.
        {"1.23456789e3", 1234.56789},
        {"1.23456789E-2", 0.0123456789},
        {"1.2345e3", 1234.5},
        {"-42", -42.0},
        {"  7.25xyz", 7.25},
        {"1e10", 1e10},
        {"", 0.0},
        {"abc", 0.0},
        {"3.", 3.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(qf::utils::atof(c.text), c.expected) << c.text;
    EXPECT_EQ(qf::utils::atof(nullptr), 0.0);
}

TEST(Atof, ReadsOnlyTheFirst255Characters)
{
    // 300 digits: a number far past the buffer, read as its first 255 digits.
    const std::string longDigits(300, '9');
    EXPECT_DOUBLE_EQ(qf::utils::atof(longDigits.c_str()), std::pow(10.0, 255));

    // A point beyond position 247 does not cut the text; the 255-character limit does.
    std::string zeros(250, '0');
    zeros += ".123456789";
    EXPECT_DOUBLE_EQ(qf::utils::atof(zeros.c_str()), 0.1234);

    // A point at position 247 keeps its seven following characters.
    std::string edge(246, '0');
    edge += "1.123456789";
    EXPECT_DOUBLE_EQ(qf::utils::atof(edge.c_str()), 1.1234567);
}

TEST(GetTime, ReadsTheWallClockInSeconds)
{
    const double expected = std::chrono::duration<double>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    EXPECT_NEAR(qf::utils::gettime(), expected, 5.0);
}

TEST(EmptyString, IsEmpty)
{
    EXPECT_TRUE(qf::utils::kEmptyString.empty());
}

} // namespace
