// A system-font outline as thick as asked, all of it outside the glyphs, as a TrueType label draws
// its outline: measured across the stem of an "I" at 100 pixels, on both sides, in several fonts, for
// outlines stroked along the glyphs and for wide ones painted from their coverage.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using qf::Device;

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class DeviceTextOutlineTest : public qf::test::BundleTest {};

TEST_F(DeviceTextOutlineTest, AnOutlineIsAsThickAsAskedOutsideTheGlyphs)
{
    const std::string sans = fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string serif = fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
    if (sans.empty() || serif.empty()) {
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    }
    useBundle({{"fonts/Sans.ttf", sans}, {"fonts/SerifBold.ttf", serif}});
    for (const char* fontName : {"Arial", "fonts/Sans.ttf", "fonts/SerifBold.ttf"}) {
        for (const int size : {2, 4, 8, 12, 20, 64, 200}) {
            // Serifs lie nearer the middle of the stem than a wide outline reaches, and widen it there:
            // wide outlines are measured on the sans-serif I alone.
            if (size > 20 && std::string(fontName) != "fonts/Sans.ttf") {
                continue;
            }
            SCOPED_TRACE(std::string(fontName) + ", outline " + std::to_string(size));
            qf::FontDefinition font;
            font.fontName = fontName;
            font.fontSize = 100;
            font.fillColor = qf::Color3B(255, 0, 0);
            font.stroke.enabled = true;
            font.stroke.size = static_cast<float>(size);
            font.stroke.color = qf::Color3B(0, 0, 255);
            int width = 0;
            int height = 0;
            bool premultiplied = false;
            const qf::Data bitmap =
                Device::getTextureDataForText("I", font, Device::TextAlign::CENTER, width, height, premultiplied);
            ASSERT_FALSE(bitmap.isNull());
            const auto pixel = [&](int x, int y) { return bitmap.getBytes() + (static_cast<size_t>(y) * width + x) * 4; };
            const auto isFill = [](const uint8_t* p) { return p[3] >= 128 && p[0] > p[2]; };
            const auto isOutline = [](const uint8_t* p) { return p[3] >= 128 && p[2] >= p[0]; };
            // Across the stem halfway down: outline, fill, outline.
            const int row = height / 2;
            int fillLeft = -1;
            int fillRight = -1;
            for (int x = 0; x < width; ++x) {
                if (isFill(pixel(x, row))) {
                    fillLeft = fillLeft < 0 ? x : fillLeft;
                    fillRight = x;
                }
            }
            ASSERT_GE(fillLeft, 0);
            int left = 0;
            for (int x = fillLeft - 1; x >= 0 && isOutline(pixel(x, row)); --x) {
                ++left;
            }
            int right = 0;
            for (int x = fillRight + 1; x < width && isOutline(pixel(x, row)); ++x) {
                ++right;
            }
            EXPECT_NEAR(left, size, 1);
            EXPECT_NEAR(right, size, 1);
        }
    }
}

} // namespace
