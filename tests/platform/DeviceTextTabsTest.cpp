// Tabs past what a line can show are not handed to Pango (which measures the line anew for every
// tab): a line of 20,000 tabs, in the edit field's 65,536 pixels or a label's 4,096, lays out about
// as many tabs as it has tab stops, and still fills what shows; and a label's run of tabs longer
// than its line, which hangs past the line's end, is laid out with a line's worth of tabs and shows
// as it would whole, whatever stands between its tabs: white space, controls, and every
// default-ignorable character (zero-width spaces and joiners, soft hyphens, word joiners, ...), as
// Pango draws the whole run.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "platform/ios/text/HangingTabs.h"
#include "platform/ios/text/TextCharacters.h"
#include "scene/label/FontDefinition.h"
#include "SystemFontPicture.h"
#include "support/PangoViewText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qf::DeviceTextLayout;

// Unicode's own list of the default-ignorable code points (the unicode-data package).
constexpr const char* kDerivedCoreProperties = "/usr/share/unicode/DerivedCoreProperties.txt";

// Its Default_Ignorable_Code_Point ranges, first and last code point.
std::vector<std::pair<char32_t, char32_t>> defaultIgnorableRanges()
{
    std::vector<std::pair<char32_t, char32_t>> ranges;
    std::ifstream in(kDerivedCoreProperties);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.find("; Default_Ignorable_Code_Point") == std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        unsigned long first = 0;
        fields >> std::hex >> first;
        unsigned long last = first;
        if (fields.peek() == '.') {
            fields.ignore(2);
            fields >> std::hex >> last;
        }
        ranges.emplace_back(static_cast<char32_t>(first), static_cast<char32_t>(last));
    }
    return ranges;
}

std::string utf8(char32_t character)
{
    gchar bytes[6];
    return std::string(bytes, static_cast<size_t>(g_unichar_to_utf8(character, bytes)));
}

using qf::test::Drawn;

Drawn label(const std::string& text, const qf::Size& box)
{
    return qf::test::systemFontPicture(text, box);
}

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

TEST_F(DeviceTextTabsTest, EveryDefaultIgnorableCharacterIsKnownAsOne)
{
    const std::vector<std::pair<char32_t, char32_t>> ranges = defaultIgnorableRanges();
    ASSERT_FALSE(ranges.empty()) << kDerivedCoreProperties << " (install unicode-data)";
    size_t range = 0;
    for (char32_t character = 0; character <= 0x10FFFF; ++character) {
        while (range < ranges.size() && ranges[range].second < character) {
            ++range;
        }
        const bool listed = range < ranges.size() && character >= ranges[range].first;
        ASSERT_EQ(qf::isDefaultIgnorable(character), listed) << std::hex << "U+" << static_cast<uint32_t>(character);
    }
}

TEST_F(DeviceTextTabsTest, TheDefaultIgnorableCharactersPangoDrawsAsNothingAreKnown)
{
    PangoLayout* layout = qf::DeviceTextFonts::getInstance()->newLayout();
    ASSERT_NE(layout, nullptr);
    PangoFontDescription* font = qf::DeviceTextFonts::getInstance()->fontFor("Arial", false, 20.0f);
    pango_layout_set_font_description(layout, font);
    const auto width = [layout](const std::string& text) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        int logical = 0;
        pango_layout_get_size(layout, &logical, nullptr);
        return logical;
    };
    const int plain = width("ab");
    for (const auto& [first, last] : defaultIgnorableRanges()) {
        for (char32_t character = first; character <= last; ++character) {
            std::string text = "a";
            for (int i = 0; i < 10; ++i) {
                text += utf8(character);
            }
            EXPECT_EQ(qf::HangingTabs::takesNoRoomAfterTab(font, character), width(text + "b") == plain)
                << std::hex << "U+" << static_cast<uint32_t>(character);
        }
    }
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Every kind of character that may stand between a run's tabs: the first and the last of each of
// Unicode's default-ignorable ranges (those Pango draws as nothing, and those it draws), and white
// space; controls, which labels leave out and Pango draws as boxes, apart.
std::vector<char32_t> charactersBetweenTabs()
{
    std::vector<char32_t> characters = {' ', 0x2003, 0x3000};
    for (const auto& [first, last] : defaultIgnorableRanges()) {
        characters.push_back(first);
        if (last != first) {
            characters.push_back(last);
        }
    }
    return characters;
}

std::string tabRun(const std::string& between, size_t tabs)
{
    std::string text = "a";
    for (size_t tab = 0; tab < tabs; ++tab) {
        text += '\t';
        text += between;
    }
    return text + " lorem ipsum dolor";
}

TEST_F(DeviceTextTabsTest, ALabelsTabRunShowsAsPangoDrawsItWhateverStandsBetweenItsTabs)
{
    const std::vector<char32_t> between = charactersBetweenTabs();
    ASSERT_GT(between.size(), 30u) << kDerivedCoreProperties << " (install unicode-data)";
    for (const char32_t character : between) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<uint32_t>(character));
        // A run that hangs past its line, short enough for Pango's own picture, which is as wide as
        // the run hangs (the next test takes longer runs).
        const std::string text = tabRun(utf8(character), 100);
        const qf::test::PangoView pango = qf::test::pangoView(text, "sans-serif", 20, 300, false);
        ASSERT_EQ(pango.error, "");
        // The box holds all the lines of the runs Pango wraps (those of characters it draws).
        for (const qf::Size& box : {qf::Size(300, 0), qf::Size(300, 1000)}) {
            SCOPED_TRACE(box.height > 0 ? "boxed" : "wrapped");
            EXPECT_TRUE(qf::test::sameInk(label(text, box).picture, pango.picture));
        }
    }
}

TEST_F(DeviceTextTabsTest, ALabelsTabRunPastALinesWorthShowsAsAShorterOneWhateverStandsBetween)
{
    std::vector<char32_t> between = charactersBetweenTabs();
    for (const char32_t control : {0x01, 0x7F, 0x9F}) {
        between.push_back(control);
    }
    for (const char32_t character : between) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<uint32_t>(character));
        for (const qf::Size& box : {qf::Size(300, 0), qf::Size(300, 200)}) {
            SCOPED_TRACE(box.height > 0 ? "boxed" : "wrapped");
            const Drawn shorter = label(tabRun(utf8(character), 3000), box);
            const Drawn longer = label(tabRun(utf8(character), 20000), box);
            EXPECT_LT(longer.laidOutBytes, 4 * shorter.laidOutBytes);
            EXPECT_EQ(longer.picture.height, shorter.picture.height);
            EXPECT_TRUE(longer.picture.alpha == shorter.picture.alpha);
        }
    }
}

TEST_F(DeviceTextTabsTest, HalfAMillionTabsEachBesideAZeroWidthCharacterCostALinesWorth)
{
    const char* const zeroWidth[] = {"\xE2\x80\x8B", "\xE2\x80\x8D", "\xC2\xAD", "\xEF\xBB\xBF", "\xE2\x81\xA0"};
    for (const char* character : zeroWidth) {
        SCOPED_TRACE(character);
        for (const qf::Size& box : {qf::Size(300, 0), qf::Size(300, 200), qf::Size::ZERO}) {
            SCOPED_TRACE(box.width > 0 ? (box.height > 0 ? "boxed" : "wrapped") : "unbounded");
            const Drawn shorter = label(tabRun(character, 3000), box);
            const Drawn longer = label(tabRun(character, 500000), box);
            EXPECT_LT(longer.laidOutBytes, 4 * shorter.laidOutBytes);
            EXPECT_EQ(longer.picture.width, shorter.picture.width);
            EXPECT_TRUE(longer.picture.alpha == shorter.picture.alpha);
        }
    }
}

} // namespace
