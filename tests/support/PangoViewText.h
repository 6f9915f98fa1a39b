#pragma once

// Text drawn by Pango's own viewer (pango-view, from pango1.0-tools) with the options system-font
// text uses (pixel sizes, no hinting, fractional positions, grey antialiasing), to hold what the
// engine draws against what Pango draws; and the comparison of two such pictures by their ink.

#include "renderer/Image.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace qf::test {

// 8-bit coverage, rows from the top.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;

    uint8_t at(int x, int y) const { return alpha[static_cast<size_t>(y) * width + x]; }
};

// The part of a picture with ink (coverage from 96 on).
struct InkBox {
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    int maxX = -1;
    int maxY = -1;

    bool empty() const { return maxX < 0; }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

constexpr uint8_t kPangoInk = 96;

inline InkBox inkBoxOf(const Coverage& picture)
{
    InkBox box;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) >= kPangoInk) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
        }
    }
    return box;
}

// What pango-view says of a text: its picture (white on transparent, the layout's logical size)
// and, per character, whether a caret may stand before it.
struct PangoView {
    Coverage picture;
    std::vector<bool> cursorPositions;
    std::string error;
};

// Draws text in the font (a Pango description such as "sans-serif") at pixelSize pixels, wrapped at
// wrapWidth pixels when it is above 0; without cursorPositions, the caret places are not asked for
// (pango-view's serialized layout takes seconds for a text of a few thousand items).
inline PangoView pangoView(const std::string& text, const std::string& font, int pixelSize, int wrapWidth = 0,
                           bool cursorPositions = true)
{
    PangoView view;
    char folder[] = "/tmp/qf-pango-view-XXXXXX";
    if (!mkdtemp(folder)) {
        view.error = "no temporary folder";
        return view;
    }
    const std::string textPath = std::string(folder) + "/text.txt";
    const std::string picturePath = std::string(folder) + "/text.png";
    const std::string layoutPath = std::string(folder) + "/layout.json";
    std::ofstream(textPath, std::ios::binary) << text;
    std::vector<std::string> arguments = {"pango-view",
                                          "-q",
                                          "--pixels",
                                          "--font=" + font + " " + std::to_string(pixelSize),
                                          "--hinting=none",
                                          // pango-view 1.50 takes this the other way round: "on"
                                          // leaves the font's metrics unrounded, as the engine has them.
                                          "--hint-metrics=on",
                                          "--subpixel-positions",
                                          "--antialias=gray",
                                          "--margin=0",
                                          "--background=transparent",
                                          "--foreground=white",
                                          "--output=" + picturePath};
    if (cursorPositions) {
        arguments.push_back("--serialize-to=" + layoutPath);
    }
    if (wrapWidth > 0) {
        arguments.push_back("--width=" + std::to_string(wrapWidth));
        arguments.push_back("--wrap=word-char");
    }
    arguments.push_back(textPath);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        view.error = "pango-view failed (is pango1.0-tools installed?)";
    }
    std::ifstream pictureFile(picturePath, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(pictureFile)), {});
    Image image;
    if (view.error.empty()
        && image.initWithImageData(reinterpret_cast<const unsigned char*>(png.data()), static_cast<ssize_t>(png.size()))
        && image.getRenderFormat() == Texture2D::PixelFormat::RGBA8888) {
        view.picture.width = image.getWidth();
        view.picture.height = image.getHeight();
        for (ssize_t at = 3; at < image.getDataLen(); at += 4) {
            view.picture.alpha.push_back(image.getData()[at]);
        }
    } else if (view.error.empty()) {
        view.error = "pango-view's picture cannot be read";
    }
    std::ifstream layoutFile(layoutPath, std::ios::binary);
    const std::string json((std::istreambuf_iterator<char>(layoutFile)), {});
    rapidjson::Document layout;
    layout.Parse(json.c_str());
    if (!layout.HasParseError() && layout.HasMember("output") && layout["output"].HasMember("log-attrs")) {
        for (const auto& attributes : layout["output"]["log-attrs"].GetArray()) {
            view.cursorPositions.push_back(attributes.HasMember("cursor-position")
                                           && attributes["cursor-position"].GetBool());
        }
    }
    std::remove(textPath.c_str());
    std::remove(picturePath.c_str());
    std::remove(layoutPath.c_str());
    rmdir(folder);
    return view;
}

// Two pictures of the same text hold the same ink: boxes of the same size within a pixel, and,
// laid over each other at their boxes' corners, coverage that differs by at most a small share of
// the ink. Reversed or unjoined letters differ by far more.
inline ::testing::AssertionResult sameInk(const Coverage& actual, const Coverage& expected, double tolerance = 0.12)
{
    const InkBox a = inkBoxOf(actual);
    const InkBox b = inkBoxOf(expected);
    if (a.empty() || b.empty()) {
        return ::testing::AssertionFailure() << "no ink: " << a.empty() << " / " << b.empty();
    }
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) {
        return ::testing::AssertionFailure() << "ink of " << a.width() << " x " << a.height() << " pixels, Pango's "
                                             << b.width() << " x " << b.height();
    }
    double difference = 0.0;
    double ink = 0.0;
    for (int y = 0; y < std::max(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::max(a.width(), b.width()); ++x) {
            const auto sample = [](const Coverage& picture, const InkBox& box, int x, int y) {
                const int px = box.minX + x;
                const int py = box.minY + y;
                return px < picture.width && py < picture.height ? static_cast<int>(picture.at(px, py)) : 0;
            };
            const int left = sample(actual, a, x, y);
            const int right = sample(expected, b, x, y);
            difference += std::abs(left - right);
            ink += std::max(left, right);
        }
    }
    const double share = ink > 0.0 ? difference / ink : 1.0;
    if (share > tolerance) {
        return ::testing::AssertionFailure() << "coverage differs from Pango's by " << share * 100.0 << "% of the ink";
    }
    return ::testing::AssertionSuccess() << share;
}

} // namespace qf::test
