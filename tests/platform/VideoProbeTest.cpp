#include "platform/ios/PlatformWindow.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

struct ScreenCase {
    int maxSurfaceSide;
    float screenScale;
    int width;
    int height;
    bool holds;
};

TEST(VideoProbeTest, AScreenMustFitTheGlSideAndTheBufferSizeLimit)
{
    const ScreenCase cases[] = {
        {16384, 1.0f, 8192, 8192, true},
        // 256 MiB a buffer, just.
        {16384, 1.0f, 16384, 4096, true},
        // A side the GL allows, but a gigabyte a buffer.
        {16384, 1.0f, 16384, 16384, false},
        {16384, 1.0f, 16385, 1, false},
        {4096, 1.0f, 4097, 10, false},
        // Points count as pixels at the screen's scale.
        {16384, 2.0f, 4096, 4096, true},
        {16384, 2.0f, 4097, 4096, false},
        {4096, 2.0f, 2049, 100, false},
    };
    for (const ScreenCase& row : cases) {
        VideoProbe probe;
        probe.result = VideoProbe::Result::READY;
        probe.maxSurfaceSide = row.maxSurfaceSide;
        probe.screenScale = row.screenScale;
        EXPECT_EQ(probe.holdsScreen(row.width, row.height), row.holds)
            << row.width << "x" << row.height << " at " << row.screenScale << " within " << row.maxSurfaceSide;
    }
}

} // namespace
} // namespace qf::test
