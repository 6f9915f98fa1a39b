// The caret walks a line's whole text with the arrow keys, one cluster a step, whatever the text
// holds between its letters: combining marks, word joiners, zero-width spaces and joiners, and marks
// on a word joiner.

#include "ShellFixture.h"
#include "platform/ios/text/DeviceTextLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qf::DeviceTextLayout;

class DeviceTextCaretWalkTest : public qf::test::BundleTest {};

TEST_F(DeviceTextCaretWalkTest, ArrowsWalkTheWholeLine)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"marks and word joiners", "a\xCC\x81\xE2\x81\xA0" "b\xCC\x81\xE2\x81\xA0" "c"},
        {"word joiners alone", "\xE2\x81\xA0\xE2\x81\xA0" "ab\xE2\x81\xA0\xE2\x81\xA0"},
        {"marks on a word joiner", "a\xE2\x81\xA0\xCC\x81\xCC\x82" "b"},
        {"zero-width joiners and spaces", "a\xE2\x80\x8D\xE2\x80\x8B\xCC\x81" "b\xE2\x80\x8C" "c"},
        {"a mark first", "\xCC\x81\xE2\x81\xA0" "a"},
        {"Hebrew with marks and joiners", "\xD7\xA9\xD6\xB8\xE2\x81\xA0\xD7\x9C\xD7\x95\xD6\xB9\xE2\x81\xA0\xD7\x9D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceTextLayout layout;
        layout.setText(c.text);
        layout.setFont("Arial", false, 20.0f);
        layout.measure(0.0f);
        for (const int direction : {1, -1}) {
            // From the end the text starts at in that direction, each step moves, and the far end is reached.
            const bool rightToLeft = static_cast<unsigned char>(c.text[0]) == 0xD7;
            const bool fromStart = (direction > 0) != rightToLeft;
            size_t caret = fromStart ? 0 : c.text.size();
            const size_t target = fromStart ? c.text.size() : 0;
            size_t steps = 0;
            while (caret != target && steps <= c.text.size()) {
                const size_t moved = layout.movedCaret(caret, direction);
                ASSERT_NE(moved, caret) << "stuck at byte " << caret << " going " << direction;
                caret = moved;
                ++steps;
            }
            EXPECT_EQ(caret, target);
        }
    }
}

} // namespace
