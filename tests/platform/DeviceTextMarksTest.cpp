// One letter carrying thousands of combining marks (pasted "Zalgo" names and chat): what reaches
// Pango keeps the first few dozen on each letter, so shaping never takes time growing with their
// square, and offsets into the whole text still find the letters after them.

#include "ShellFixture.h"
#include "platform/ios/Device.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using qf::CarriedMarks;
using qf::DeviceTextLayout;

constexpr size_t kCounts[] = {10, 32, 33, 10000, 40000, 2000000};

// What a letter carries, a unit repeated: each a whole number of characters, all carried.
const struct {
    const char* what;
    std::string unit;
    size_t characters;
    bool oneCluster;
} kLoads[] = {
    {"one acute", "\xCC\x81", 1, true},
    {"marks above and below", "\xCC\x81\xCC\xA3\xCD\x92", 3, true},
    {"marks between word joiners", "\xCC\x81\xE2\x81\xA0", 2, false},
    {"marks between zero-width spaces", "\xCC\x81\xE2\x80\x8B", 2, false},
    {"an unassigned ignorable", "\xE2\x81\xA5", 1, false},
    {"spacing vowel signs", "\xE0\xA4\xBE", 1, true},
    {"enclosing circles", "\xE2\x83\x9D", 1, true},
};

std::string repeated(const std::string& unit, size_t characters, size_t unitCharacters)
{
    std::string text;
    for (size_t i = 0; i < characters / unitCharacters; ++i) {
        text += unit;
    }
    // The rest of a unit, by its characters.
    const char* at = unit.c_str();
    for (size_t i = 0; i < characters % unitCharacters; ++i) {
        at = g_utf8_next_char(at);
    }
    return text + unit.substr(0, static_cast<size_t>(at - unit.c_str()));
}

class DeviceTextMarksTest : public qf::test::BundleTest {};

TEST_F(DeviceTextMarksTest, PangoIsGivenWhatOneLetterCanCarryAndOffsetsStillFindTheLettersAfter)
{
    for (const auto& load : kLoads) {
        for (const size_t count : kCounts) {
            SCOPED_TRACE(std::string(load.what) + " x " + std::to_string(count));
            const size_t carried = count * load.characters;
            const std::string marks = repeated(load.unit, carried, load.characters);
            // Two loaded letters, the second on a line of its own, and a letter after each.
            const std::string text = "x" + marks + "b\n" + "y" + marks + "c";
            DeviceTextLayout layout;
            ASSERT_TRUE(layout.isValid());
            layout.setText(text);
            layout.setFont("Arial", false, 20.0f);
            layout.setWrapWidth(0.0f);
            layout.measure(0.0f);
            const std::string kept = repeated(load.unit, std::min(carried, CarriedMarks::kMaxCarried), load.characters);
            EXPECT_EQ(layout.laidOutText(), "x" + kept + "b\ny" + kept + "c");
            EXPECT_EQ(layout.marksLeftOut(), 2 * (carried - std::min(carried, CarriedMarks::kMaxCarried)));

            // The caret steps over a loaded letter as one place, to the letter after all it carries.
            const size_t b = 1 + marks.size();
            const size_t c = text.size() - 1;
            if (load.oneCluster) {
                EXPECT_EQ(layout.movedCaret(0, 1), b);
                EXPECT_EQ(layout.movedCaret(b, -1), 0u);
                EXPECT_EQ(layout.movedCaret(b + 2, 1), c);
                EXPECT_EQ(layout.movedCaret(c, -1), b + 2);
            }
            EXPECT_EQ(layout.lineAt(c), 1u);
            EXPECT_GT(layout.caretX(text.size()), layout.caretX(c));
        }
    }
}

// A label of loaded letters is drawn as the same label of letters with the marks they can carry,
// wrapped or not, with one line saying how many were left out.
TEST_F(DeviceTextMarksTest, ALabelDrawsWhatItsLettersCanCarryWithALine)
{
    for (const float width : {0.0f, 300.0f}) {
        for (const size_t count : kCounts) {
            SCOPED_TRACE(std::to_string(count) + " marks in a width of " + std::to_string(width));
            const std::string marks = repeated("\xCC\x81\xCC\xA3\xCD\x92", count, 3);
            std::string name;
            for (const char letter : std::string("Zalgo")) {
                name += std::string(1, letter) + marks;
            }
            qf::FontDefinition font;
            font.fontName = "Arial";
            font.fontSize = 20;
            font.dimensions = qf::Size(width, 0.0f);
            int loadedWidth = 0;
            int loadedHeight = 0;
            bool premultiplied = false;
            qf::Data loaded;
            const std::string log = qf::test::capturedOutput([&] {
                loaded = qf::Device::getTextureDataForText(name, font, qf::Device::TextAlign::TOP_LEFT, loadedWidth,
                                                           loadedHeight, premultiplied);
            });
            ASSERT_FALSE(loaded.isNull());
            const size_t leftOut = 5 * (count - std::min(count, CarriedMarks::kMaxCarried));
            const std::string line = "Device: " + std::to_string(leftOut)
                + " combining marks past the 32 one letter can carry are left out\n";
            EXPECT_EQ(log.find(line) != std::string::npos, leftOut > 0) << log;

            std::string bounded;
            const std::string kept = repeated("\xCC\x81\xCC\xA3\xCD\x92", std::min(count, CarriedMarks::kMaxCarried), 3);
            for (const char letter : std::string("Zalgo")) {
                bounded += std::string(1, letter) + kept;
            }
            int width2 = 0;
            int height2 = 0;
            const qf::Data expected = qf::Device::getTextureDataForText(bounded, font, qf::Device::TextAlign::TOP_LEFT,
                                                                        width2, height2, premultiplied);
            EXPECT_EQ(loadedWidth, width2);
            EXPECT_EQ(loadedHeight, height2);
            EXPECT_TRUE(loaded.getSize() == expected.getSize()
                        && std::equal(loaded.getBytes(), loaded.getBytes() + loaded.getSize(), expected.getBytes()));
        }
    }
}

} // namespace
