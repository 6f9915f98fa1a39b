// A caller that takes the bitmap's layout gets only the part of the picture that its text needs:
// its pixels are the whole picture's there, and the whole picture holds nothing outside it, so that
// dimensions far larger than the text (up to 4,096 a side) cost no empty pixels.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qf::Device;

// Each case is drawn twice with the same text, font and alignment, first without a layout for the
// whole picture, then with one for the part. The layout's left and top place the part in the
// whole, and a walk over the whole picture then compares each pixel inside the part and looks for
// ink at each pixel outside it.
class DeviceTextPartTest : public qf::test::BundleTest {};

TEST_F(DeviceTextPartTest, ThePartIsTheWholePicturesInkWhereverItStands)
{
    const struct {
        const char* what;
        std::string text;
        qf::Size dimensions;
        Device::TextAlign align;
        float outline;
    } cases[] = {
        {"no dimensions", "Hello", qf::Size(0, 0), Device::TextAlign::TOP_LEFT, 0.0f},
        {"top left in a large box", "Hello", qf::Size(600, 400), Device::TextAlign::TOP_LEFT, 0.0f},
        {"centred, outlined", "Hello", qf::Size(600, 400), Device::TextAlign::CENTER, 6.0f},
        {"bottom right, two lines", "Hello\nworld", qf::Size(500, 300), Device::TextAlign::BOTTOM_RIGHT, 0.0f},
        {"marks above the line", "Z\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81", qf::Size(200, 300),
         Device::TextAlign::BOTTOM, 0.0f},
        {"wider than its box", "A long line of text", qf::Size(60, 80), Device::TextAlign::CENTER, 4.0f},
        {"a box past the largest side", "Hi", qf::Size(100000, 100000), Device::TextAlign::CENTER, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qf::FontDefinition font;
        font.fontName = "Arial";
        font.fontSize = 30;
        font.dimensions = c.dimensions;
        font.fillColor = qf::Color3B(255, 0, 0);
        font.stroke.enabled = c.outline > 0.0f;
        font.stroke.size = c.outline;
        font.stroke.color = qf::Color3B(0, 0, 255);
        int wholeWidth = 0;
        int wholeHeight = 0;
        bool premultiplied = false;
        const qf::Data whole =
            Device::getTextureDataForText(c.text, font, c.align, wholeWidth, wholeHeight, premultiplied);
        ASSERT_FALSE(whole.isNull());
        Device::TextBitmapLayout layout;
        int width = 0;
        int height = 0;
        const qf::Data part = Device::getTextureDataForText(c.text, font, c.align, width, height, premultiplied, &layout);
        ASSERT_FALSE(part.isNull());
        // The full size is held against the first drawing, not the dimensions asked for, so the
        // case with sides of 100000 needs no figure of its own here.
        EXPECT_EQ(layout.fullWidth, wholeWidth);
        EXPECT_EQ(layout.fullHeight, wholeHeight);
        // These four stop the test on failure because the walk below reads the part's bytes by
        // these offsets, and would never visit pixels of a part reaching past the whole.
        ASSERT_GE(layout.left, 0);
        ASSERT_GE(layout.top, 0);
        ASSERT_LE(layout.left + width, wholeWidth);
        ASSERT_LE(layout.top + height, wholeHeight);
        if (c.dimensions.width > 0.0f) {
            // The text's box with its outline's room, and a little for antialiasing past the ink.
            const int room = 2 * layout.outlineMargin + 2 * static_cast<int>(c.outline) + 8;
            // One font size of width is allowed for each byte, not each letter: "Hello" with an
            // outline of 6 must stay under 150 + 12 + 8 and twice the margin.
            EXPECT_LT(width, 30 * static_cast<int>(c.text.size()) + room);
            EXPECT_LT(height, 40 * 3 + room);
        } else {
            // With the bounds asserted above, equal sizes also force left and top to be 0.
            EXPECT_EQ(width, wholeWidth);
            EXPECT_EQ(height, wholeHeight);
        }
        // Counting gives one failure with a total for a case, not one for each pixel.
        size_t differing = 0;
        size_t inkOutside = 0;
        for (int y = 0; y < wholeHeight; ++y) {
            for (int x = 0; x < wholeWidth; ++x) {
                const uint8_t* pixel = whole.getBytes() + (static_cast<size_t>(y) * wholeWidth + x) * 4;
                const bool inside =
                    x >= layout.left && x < layout.left + width && y >= layout.top && y < layout.top + height;
                if (!inside) {
                    // Only alpha counts as ink, so the colour bytes of a clear pixel don't matter.
                    inkOutside += pixel[3] != 0 ? 1 : 0;
                    continue;
                }
                // The part's rows are its own width long: with left 10, the whole's column 12 is
                // the part's column 2.
                const uint8_t* partPixel =
                    part.getBytes() + (static_cast<size_t>(y - layout.top) * width + (x - layout.left)) * 4;
                differing += std::memcmp(pixel, partPixel, 4) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(inkOutside, 0u);
    }
}

} // namespace
