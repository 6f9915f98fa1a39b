// System-font text in the scripts a game is localized into, drawn as Pango draws it: right-to-left
// order with digits and Latin inside, joined Arabic letters, shaped Devanagari; right alignment and
// wrapping of right-to-left text; a line in the log when no installed font has a script.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"
#include "support/PangoViewText.h"

#include <gtest/gtest.h>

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

Coverage label(const std::string& text, int fontSize, float width = 0.0f, Align align = Align::TOP_LEFT)
{
    qf::FontDefinition font;
    font.fontName = kLabelFont;
    font.fontSize = fontSize;
    font.dimensions = qf::Size(width, 0.0f);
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
