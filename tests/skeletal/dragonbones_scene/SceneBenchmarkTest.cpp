// The armature benchmark reports its time per armature in the unit it prints: a short run of its
// bare runtime loop must print a per-armature time that is the CPU time per iteration over the
// number of armatures (100).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

namespace {

#ifdef QF_DRAGONBONES_SCENE_BENCH

// Seconds of a number printed with a time unit, its SI prefix included ("12.3us", "850 ns").
double seconds(const std::string& number, const std::string& unit)
{
    static const std::map<std::string, double> kUnits = {
        {"s", 1.0}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}, {"ks", 1e3}, {"Ms", 1e6},
    };
    const auto found = kUnits.find(unit);
    return found != kUnits.end() ? std::stod(number) * found->second : -1.0;
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

TEST(DragonBonesSceneBenchmark, TimePerArmatureIsPrintedInItsUnit)
{
    const std::string out = run(std::string(QF_DRAGONBONES_SCENE_BENCH)
                                + " --benchmark_filter=BM_BareAdvance --benchmark_min_time=0.001 2>/dev/null");
    // "BM_BareAdvance  1159 us  1157 us  1 time_per_armature=11.5738us"
    const std::regex line(R"(BM_BareAdvance\s+\S+ \w+\s+(\S+) (\w+)\s+\d+ +(\w+)=([0-9.]+) ?([a-zA-Z]*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, line)) << out;
    EXPECT_EQ(match[3].str(), "time_per_armature") << out;
    const double cpuPerArmature = seconds(match[1], match[2]) / 100.0;
    const double printed = seconds(match[4], match[5]);
    EXPECT_GT(printed, cpuPerArmature * 0.9) << out;
    EXPECT_LT(printed, cpuPerArmature * 1.1) << out;
}

#endif

} // namespace
