// Characters no installed font has (unassigned, private use, planes 15 and 16) are drawn as Pango
// draws them, as boxes holding their code in hex: the picture is as wide and as tall as pango-view's
// at the same font and size.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"
#include "support/PangoViewText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using qf::Device;

// The fixture adds nothing to BundleTest. Its one test draws each string at two sizes, once
// through Device and once through pangoView, and compares only the widths and heights of the two
// pictures, never their pixels.
class DeviceTextMissingGlyphsTest : public qf::test::BundleTest {};

TEST_F(DeviceTextMissingGlyphsTest, HexBoxesAreAsLargeAsPangosOwn)
{
    std::string forty;
    for (int i = 0; i < 40; ++i) {
        // Even turns add U+F0000 in four bytes and odd turns U+E000 in three, so the row starts in
        // plane 15 and holds twenty of each.
        forty += i % 2 ? "\xEE\x80\x80" : "\xF3\xB0\x80\x80";
    }
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"unassigned U+0378", "\xCD\xB8"},
        {"private use U+E000", "\xEE\x80\x80"},
        {"private use U+F8FF", "\xEF\xA3\xBF"},
        {"plane 15 U+F0000", "\xF3\xB0\x80\x80"},
        {"plane 16 U+10FFFD", "\xF4\x8F\xBF\xBD"},
        {"unassigned U+50000", "\xF1\x90\x80\x80"},
        {"forty in a row", forty},
        {"a row of them between letters", "a\xEE\x80\x80\xF3\xB0\x80\x80\xF4\x8F\xBF\xBD\xCD\xB8z"},
    };
    for (const auto& c : cases) {
        for (const int size : {20, 48}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size));
            qf::FontDefinition font;
            font.fontName = "Arial";
            font.fontSize = size;
            font.fillColor = qf::Color3B(255, 255, 255);
            int width = 0;
            int height = 0;
            bool premultiplied = false;
            const qf::Data bitmap =
                Device::getTextureDataForText(c.text, font, Device::TextAlign::TOP_LEFT, width, height, premultiplied);
            ASSERT_FALSE(bitmap.isNull());
            // Pango is asked for its own name for the system font, where the label says Arial; the
            // sizes can agree only while both names lead to the same font.
            const qf::test::PangoView pango = qf::test::pangoView(c.text, "sans-serif", size);
            ASSERT_TRUE(pango.error.empty()) << pango.error;
            // A pixel either way is allowed for rounding: 61 against 60 passes, 62 does not.
            EXPECT_LE(std::abs(width - pango.picture.width), 1) << width << " against " << pango.picture.width;
            EXPECT_LE(std::abs(height - pango.picture.height), 1) << height << " against " << pango.picture.height;
        }
    }
}

} // namespace
