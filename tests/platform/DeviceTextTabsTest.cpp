// Tabs past what a line can show are not handed to Pango (which measures the line anew for every
// tab): a line of 20,000 tabs, in the edit field's 65,536 pixels or a label's 4,096, lays out about
// as many tabs as it has tab stops, and still fills what shows.

#include "ShellFixture.h"
#include "platform/ios/text/DeviceTextLayout.h"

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

} // namespace
