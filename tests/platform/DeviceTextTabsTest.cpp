// Tabs past what a line can show are not handed to Pango (which measures the line anew for every
// tab): a line of 20,000 tabs, in the edit field's 65,536 pixels or a label's 4,096, lays out about
// as many tabs as it has tab stops, and still fills what shows; and a label's run of tabs longer
// than its line, which hangs past the line's end, is laid out with a line's worth of tabs and shows
// as it would whole.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qf::DeviceTextLayout;

class DeviceTextTabsTest : public qf::test::BundleTest {};

TEST_F(DeviceTextTabsTest, TabsPastWhatShowsAreNotLaidOut)
{
    const std::string tabs = std::string(20000, '\t') + "x";
    const struct {
        float maxHeight;
        float maxWidth;
        size_t stops; // tab stops (48 pixels apart at 20 points, or more) in what shows
    } cases[] = {
        {0.0f, 65536.0f, 65536 / 30},
        {4096.0f, 4096.0f, 4096 / 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cut at " + std::to_string(c.maxWidth));
        DeviceTextLayout layout;
        layout.setText(tabs);
        layout.setFont("Arial", false, 20.0f);
        const std::vector<DeviceTextLayout::Line>& lines = layout.measure(c.maxHeight, c.maxWidth);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(layout.isCut());
        EXPECT_LE(layout.laidOutText().size(), 2 * c.stops + 2);
        EXPECT_GE(lines.front().advance, c.maxWidth - 100.0f) << "the line fills the width";
    }
}

TEST_F(DeviceTextTabsTest, ALabelsTabRunLongerThanItsLineShowsAsAShorterOne)
{
    const struct {
        const char* what;
        qf::Size box;
    } boxes[] = {{"wrapped", qf::Size(300, 0)}, {"boxed", qf::Size(300, 200)}, {"unbounded", qf::Size::ZERO}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.what);
        qf::FontDefinition font;
        font.fontName = "Arial";
        font.fontSize = 20;
        font.dimensions = box.box;
        // Every run passes a line of 4,096 pixels: what follows it shows alike.
        std::vector<uint8_t> first;
        for (const size_t tabs : {200u, 20000u, 1000000u}) {
            SCOPED_TRACE(std::to_string(tabs) + " tabs");
            const std::string text = "a" + std::string(tabs, '\t') + " lorem ipsum dolor sit amet";
            int width = 0;
            int height = 0;
            bool premultiplied = false;
            const size_t before = DeviceTextLayout::laidOutBytes();
            const qf::Data bitmap = qf::Device::getTextureDataForText(text, font, qf::Device::TextAlign::TOP_LEFT, width,
                                                                      height, premultiplied);
            EXPECT_LT(DeviceTextLayout::laidOutBytes() - before, 100000u);
            ASSERT_FALSE(bitmap.isNull());
            const std::vector<uint8_t> picture(bitmap.getBytes(), bitmap.getBytes() + bitmap.getSize());
            if (first.empty()) {
                first = picture;
            }
            EXPECT_TRUE(picture == first);
        }
    }
}

} // namespace
