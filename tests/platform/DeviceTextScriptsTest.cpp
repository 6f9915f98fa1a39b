// System-font text in the scripts a game is localized into, drawn as Pango draws it: right-to-left
// order with digits and Latin inside, joined Arabic letters, shaped Devanagari; right alignment and
// wrapping of right-to-left text; a line in the log when no installed font has a script.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"
#include "support/PangoViewText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qf::Device;
using qf::test::Coverage;
using qf::test::InkBox;
using Align = qf::Device::TextAlign;

// The system font, as a label names it and as Pango does.
constexpr const char* kLabelFont = "Arial";
constexpr const char* kPangoFont = "sans-serif";

constexpr int kOverflowClamp = 1;
constexpr int kOverflowShrink = 2;

Coverage label(const std::string& text, int fontSize, float width = 0.0f, Align align = Align::TOP_LEFT,
               float height = 0.0f, int overflow = 0)
{
    qf::FontDefinition font;
    font.fontName = kLabelFont;
    font.fontSize = fontSize;
    font.dimensions = qf::Size(width, height);
    font.overflow = overflow;
    Coverage picture;
    bool premultiplied = false;
    const qf::Data data =
        Device::getTextureDataForText(text.c_str(), font, align, picture.width, picture.height, premultiplied);
    for (ssize_t at = 3; at < data.getSize(); at += 4) {
        picture.alpha.push_back(data.getBytes()[at]);
    }
    return picture;
}

// The ink of each line of a picture, top to bottom (lines are runs of rows with ink).
std::vector<InkBox> inkLines(const Coverage& picture)
{
    std::vector<InkBox> lines;
    bool inLine = false;
    for (int y = 0; y < picture.height; ++y) {
        InkBox row;
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) >= qf::test::kPangoInk) {
                row.minX = std::min(row.minX, x);
                row.maxX = std::max(row.maxX, x);
            }
        }
        if (row.empty()) {
            inLine = false;
            continue;
        }
        if (!inLine) {
            lines.push_back(InkBox());
            lines.back().minY = y;
        }
        inLine = true;
        InkBox& line = lines.back();
        line.minX = std::min(line.minX, row.minX);
        line.maxX = std::max(line.maxX, row.maxX);
        line.maxY = y;
    }
    return lines;
}

// The part of a picture inside a box (one line's ink).
Coverage cropped(const Coverage& picture, const InkBox& box)
{
    Coverage part;
    part.width = box.width();
    part.height = box.height();
    for (int y = box.minY; y <= box.maxY; ++y) {
        for (int x = box.minX; x <= box.maxX; ++x) {
            part.alpha.push_back(picture.at(x, y));
        }
    }
    return part;
}

const struct Localized {
    const char* what;
    const char* text;
} kLocalized[] = {
    {"Hebrew with digits and Latin", "שלום עולם (1) 2024 Quillfen"},
    {"Arabic with digits and Latin", "مرحبا بالعالم 123 Quillfen"},
    {"Persian with its own digits", "امتیاز شما: ۱۲۳۴"},
    {"Devanagari conjuncts and vowel signs", "नमस्ते दुनिया, क्षत्रिय 42"},
};

class DeviceTextScriptsTest : public qf::test::BundleTest {};

TEST_F(DeviceTextScriptsTest, LabelsDrawRightToLeftJoinedAndShapedTextAsPangoDoes)
{
    for (const Localized& localized : kLocalized) {
        const qf::test::PangoView pango = qf::test::pangoView(localized.text, kPangoFont, 30);
        ASSERT_EQ(pango.error, "") << localized.what;
        const Coverage drawn = label(localized.text, 30);
        EXPECT_NEAR(drawn.width, pango.picture.width, 1) << localized.what;
        EXPECT_NEAR(drawn.height, pango.picture.height, 1) << localized.what;
        EXPECT_TRUE(qf::test::sameInk(drawn, pango.picture)) << localized.what;
    }
}

TEST_F(DeviceTextScriptsTest, RightToLeftTextWrapsAtWordsAndKeepsTheAlignmentAsked)
{
    const std::string text = "שלום עולם, זהו משחק חדש 2024 בעברית ובערבית";
    const qf::test::PangoView pango = qf::test::pangoView(text, kPangoFont, 24, 200);
    ASSERT_EQ(pango.error, "");
    const std::vector<InkBox> pangoLines = inkLines(pango.picture);
    ASSERT_GE(pangoLines.size(), 3u);

    // Pango lays a right-to-left paragraph out from the right; a right-aligned label does the same.
    const Coverage right = label(text, 24, 200.0f, Align::TOP_RIGHT);
    ASSERT_EQ(right.width, 200);
    const std::vector<InkBox> rightLines = inkLines(right);
    ASSERT_EQ(rightLines.size(), pangoLines.size());
    for (size_t i = 0; i < rightLines.size(); ++i) {
        EXPECT_GE(rightLines[i].maxX, 196) << "line " << i << " ends short of the right edge";
        // Line by line (the lines' spacing is the label's own): the same words in the same order.
        EXPECT_TRUE(qf::test::sameInk(cropped(right, rightLines[i]), cropped(pango.picture, pangoLines[i])))
            << "line " << i;
    }

    // The same lines flush left and centred when asked: the alignment given is the one kept.
    const std::vector<InkBox> leftLines = inkLines(label(text, 24, 200.0f, Align::TOP_LEFT));
    const std::vector<InkBox> centredLines = inkLines(label(text, 24, 200.0f, Align::TOP));
    ASSERT_EQ(leftLines.size(), pangoLines.size());
    ASSERT_EQ(centredLines.size(), pangoLines.size());
    for (size_t i = 0; i < pangoLines.size(); ++i) {
        EXPECT_LE(leftLines[i].minX, 3) << "line " << i;
        EXPECT_NEAR(leftLines[i].width(), pangoLines[i].width(), 1) << "line " << i;
        EXPECT_NEAR(centredLines[i].minX + centredLines[i].maxX, 200, 4) << "line " << i;
    }
}

// The first rows of a picture.
Coverage topRows(const Coverage& picture, int rows)
{
    Coverage part = picture;
    part.height = std::min(rows, picture.height);
    part.alpha.resize(static_cast<size_t>(part.width) * part.height);
    return part;
}

// Latin with scripts the system font lacks, wrapped so that some lines hold only a fallback font's
// letters: Pango makes each line as tall as the fonts on it.
const Localized kMixedFonts[] = {
    {"Latin and Chinese", "Score 100: \u4E2D\u6587\u5B57\u4E2D\u6587\u5B57\u4E2D\u6587\u5B57\u4E2D\u6587\u5B57\u4E2D\u6587\u5B57 end"},
    {"Latin and Devanagari", "Hello \u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E \u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F ok"},
    {"Latin and Thai", "Level 3 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 go"},
};
constexpr int kMixedFontSize = 24;
constexpr int kMixedWidth = 150;

TEST_F(DeviceTextScriptsTest, LinesOfMixedFontsAreSpacedClampedAndShrunkAsPangoSpacesThem)
{
    for (const Localized& mixed : kMixedFonts) {
        SCOPED_TRACE(mixed.what);
        const qf::test::PangoView pango = qf::test::pangoView(mixed.text, kPangoFont, kMixedFontSize, kMixedWidth);
        ASSERT_EQ(pango.error, "");
        ASSERT_GT(pango.picture.height, 3 * kMixedFontSize) << "wraps into more than three lines";

        const Coverage wrapped = label(mixed.text, kMixedFontSize, kMixedWidth);
        EXPECT_EQ(wrapped.height, pango.picture.height);
        EXPECT_TRUE(qf::test::sameInk(wrapped, pango.picture));

        // Clamped to a height that ends inside the last line: cut at Pango's row.
        const int clampHeight = pango.picture.height - kMixedFontSize / 2;
        const Coverage clamped =
            label(mixed.text, kMixedFontSize, kMixedWidth, Align::TOP_LEFT, static_cast<float>(clampHeight), kOverflowClamp);
        ASSERT_EQ(clamped.height, clampHeight);
        EXPECT_TRUE(qf::test::sameInk(clamped, topRows(pango.picture, clampHeight)));

        // Shrunk into a box as high as Pango's lines at a smaller size: that size, not one below it.
        const int smaller = kMixedFontSize * 3 / 4;
        const qf::test::PangoView fitted = qf::test::pangoView(mixed.text, kPangoFont, smaller, kMixedWidth);
        ASSERT_EQ(fitted.error, "");
        const Coverage shrunk = label(mixed.text, kMixedFontSize, kMixedWidth, Align::TOP_LEFT,
                                      static_cast<float>(fitted.picture.height), kOverflowShrink);
        EXPECT_TRUE(qf::test::sameInk(shrunk, fitted.picture));
    }
}

TEST_F(DeviceTextScriptsTest, AScriptNoInstalledFontHasIsLoggedOnceAndDrawnAsBoxes)
{
    // Makasar: no Debian font package of the machine has it.
    FILE* fonts = popen("fc-list ':charset=11ee0' 2>/dev/null", "r");
    ASSERT_NE(fonts, nullptr);
    char line[256];
    const bool covered = fgets(line, sizeof(line), fonts) != nullptr;
    pclose(fonts);
    if (covered) {
        GTEST_SKIP() << "an installed font has the Makasar script";
    }
    const std::string makasar = "\xF0\x91\xBB\xA0\xF0\x91\xBB\xA1\xF0\x91\xBB\xA2";
    std::string output = qf::test::capturedOutput([&] { EXPECT_GT(label(makasar + " ok", 30).width, 0); });
    EXPECT_NE(output.find("no installed font has the characters of script Maka (U+11EE0)"), std::string::npos)
        << output;
    output = qf::test::capturedOutput([&] { label(makasar, 30); });
    EXPECT_EQ(output.find("no installed font"), std::string::npos) << "logged again: " << output;
    output = qf::test::capturedOutput([&] { label("שלום مرحبا नमस्ते 中文 한국어", 30); });
    EXPECT_EQ(output.find("no installed font"), std::string::npos) << output;
}

} // namespace
