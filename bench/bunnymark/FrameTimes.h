#pragma once

// Per-frame figures of a bunnymark or textmark run and the line that reports them.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct FrameTimes {
    std::vector<double> frameMs;
    std::vector<double> scriptMs;
    std::vector<double> engineMs;
    std::vector<double> glMs;
    unsigned drawCalls = 0;

    // The value below which the fraction of the samples lies (0.5: the median).
    static double percentile(std::vector<double> samples, double fraction)
    {
        if (samples.empty()) {
            return 0.0;
        }
        const size_t index = std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()));
        std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
        return samples[index];
    }

    // name, then what was run (as "sprites=N"), then the figures.
    std::string line(const char* name, const std::string& what) const
    {
        char text[400];
        std::snprintf(text, sizeof text,
                      "%s %s frames=%zu median_frame_ms=%.3f p95_frame_ms=%.3f script_ms=%.3f engine_ms=%.3f "
                      "gl_ms=%.3f draw_calls=%u",
                      name, what.c_str(), frameMs.size(), percentile(frameMs, 0.5), percentile(frameMs, 0.95),
                      percentile(scriptMs, 0.5), percentile(engineMs, 0.5), percentile(glMs, 0.5), drawCalls);
        return text;
    }
};

constexpr int kWarmUpFrames = 60;
constexpr int kMeasuredFrames = 300;
constexpr int kViewWidth = 960;
constexpr int kViewHeight = 640;
constexpr int kBunnyWidth = 26;
constexpr int kBunnyHeight = 37;

// The bunny: an opaque body with a border and two ears over transparent corners, premultiplied
// RGBA, row by row from the top.
inline std::vector<unsigned char> bunnyPixels()
{
    std::vector<unsigned char> pixels(kBunnyWidth * kBunnyHeight * 4, 0);
    for (int y = 0; y < kBunnyHeight; ++y) {
        for (int x = 0; x < kBunnyWidth; ++x) {
            const bool ear = y < 12 && ((x >= 5 && x < 10) || (x >= 16 && x < 21));
            const bool body = y >= 12 && x >= 2 && x < kBunnyWidth - 2;
            if (!ear && !body) {
                continue;
            }
            const bool border = x == 2 || x == kBunnyWidth - 3 || y == kBunnyHeight - 1;
            unsigned char* pixel = &pixels[(y * kBunnyWidth + x) * 4];
            pixel[0] = border ? 90 : 255;
            pixel[1] = border ? 60 : (ear ? 190 : 255);
            pixel[2] = border ? 60 : (ear ? 200 : 255);
            pixel[3] = 255;
        }
    }
    return pixels;
}
