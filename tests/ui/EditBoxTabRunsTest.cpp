// An edit box given runs of tabs with a character of every general category between them (a few of
// each, from UnicodeData.txt), idle and while edited: a run of 20,000 tabs lays out no more than one
// of 3,000, which already passes what the box's label and its field's line show (a NUL among them
// included, which Pango would take for the text's end), and the text stays whole.

#include "EditBoxFixture.h"

#include "platform/ios/text/DeviceTextLayout.h"
#include "support/UnicodeCategories.h"

#include <SDL2/SDL_keycode.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

using Row = CategoryTexts;

std::vector<Row> rows()
{
    return generalCategoryTexts(3);
}

class EditBoxTabRunsTest : public EditBoxTest, public ::testing::WithParamInterface<Row> {
protected:
    // Bytes Pango is given while the function runs.
    template <typename Function>
    static size_t laidOut(Function&& function)
    {
        const size_t before = DeviceTextLayout::laidOutBytes();
        function();
        return DeviceTextLayout::laidOutBytes() - before;
    }

    // What a new box's label, idle, then a key typed at the end of its text while edited, lay out.
    std::pair<size_t, size_t> layOut(const std::string& text)
    {
        makeBox("box.setInputMode(0); box.setString(" + quoted(text) + ");");
        const size_t idle = laidOut([this] { drawFrame(); });
        tap();
        drawFrame();
        key(SDLK_END);
        const size_t edited = laidOut([this] {
            type("z");
            drawFrame();
        });
        EXPECT_TRUE(field()->qfui_text() == text + "z") << "the text stays whole";
        eval("box.removeFromParent(); box = undefined;");
        runFrames(1);
        return {idle, edited};
    }

    static std::string quoted(const std::string& text)
    {
        std::string script = "'";
        for (const char character : text) {
            switch (character) {
            case '\\':
            case '\'':
                script += '\\';
                script += character;
                break;
            case '\n':
                script += "\\n";
                break;
            case '\0':
                script += "\\x00";
                break;
            case '\r':
                script += "\\r";
                break;
            default:
                script += character;
            }
        }
        return script + "'";
    }
};

TEST_P(EditBoxTabRunsTest, ARunPastWhatShowsCostsWhatShowsIdleAndEdited)
{
    const auto [idle, edited] = layOut(tabRunParagraphs(GetParam().characters, 3000));
    const auto [longerIdle, longerEdited] = layOut(tabRunParagraphs(GetParam().characters, 20000));
    EXPECT_LE(longerIdle, 2 * idle);
    // A line or paragraph separator after each tab makes every tab a line of its own, and the field
    // lays out all its lines (it scrolls to any): those cost what they are, no more.
    const std::string& category = GetParam().category;
    const size_t lines = category == "Zl" || category == "Zp" ? 20000 / 3000 + 1 : 1;
    EXPECT_LE(longerEdited, 2 * lines * edited);
}

INSTANTIATE_TEST_SUITE_P(Categories, EditBoxTabRunsTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.category; });

} // namespace
} // namespace qf::test
