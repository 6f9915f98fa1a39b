// An edit box given runs of tabs with a character of every general category between them (a few of
// each, from UnicodeData.txt), idle and while edited: a run of 20,000 tabs lays out no more than one
// of 3,000, which already passes what the box's label and its field's line show (a NUL among them
// included, which Pango would take for the text's end), and the text stays whole.

#include "EditBoxFixture.h"

#include "platform/ios/text/DeviceTextLayout.h"
#include "support/UnicodeCategories.h"

#include <SDL2/SDL_keycode.h>
#include <glib.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

std::string utf8(char32_t character)
{
    gchar bytes[6];
    return std::string(bytes, static_cast<size_t>(g_unichar_to_utf8(character, bytes)));
}

// One line for each character: a letter, then tabs each followed by the character, then words.
std::string tabRuns(const std::vector<std::string>& between, size_t tabs)
{
    std::string text;
    for (const std::string& each : between) {
        text += text.empty() ? "a" : "\na";
        for (size_t tab = 0; tab < tabs; ++tab) {
            text += '\t' + each;
        }
        text += " lorem ipsum";
    }
    return text;
}

struct Row {
    std::string category;
    std::vector<std::string> characters;
};

std::vector<Row> rows()
{
    std::vector<Row> table;
    for (const CategorySample& sample : generalCategorySamples(3)) {
        Row row{sample.category, {}};
        for (const char32_t character : sample.characters) {
            row.characters.push_back(utf8(character));
        }
        table.push_back(row);
    }
    return table;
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
    const auto [idle, edited] = layOut(tabRuns(GetParam().characters, 3000));
    const auto [longerIdle, longerEdited] = layOut(tabRuns(GetParam().characters, 20000));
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
