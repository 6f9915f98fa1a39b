#include "platform/ios/text/HangingTabs.h"

#include "platform/ios/text/DeviceTextCut.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/TextCharacters.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

namespace qf {

namespace {

// Characters are measured at this size: an advance is zero or not at any size.
constexpr int kMeasuredSize = 32;
// A font's measurements are forgotten past this many (a text of ever new characters).
constexpr size_t kMostMeasured = 65536;

size_t s_measuredCount = 0;

// Characters that stand in a run of tabs whatever the font: white space that hangs, and controls,
// which are left out.
bool alwaysHangs(char32_t character)
{
    return character == U'\t' || isBreakingSpace(character) || isControl(character);
}

// The font's family and style, without its size.
std::string fontKey(const PangoFontDescription* font)
{
    PangoFontDescription* unsized = pango_font_description_copy(font);
    pango_font_description_unset_fields(unsized, PANGO_FONT_MASK_SIZE);
    char* text = pango_font_description_to_string(unsized);
    std::string key(text);
    g_free(text);
    pango_font_description_free(unsized);
    return key;
}

// The logical width of each line of a layout, in Pango units.
std::vector<int> lineWidths(PangoLayout* layout)
{
    std::vector<int> widths;
    for (GSList* lines = pango_layout_get_lines_readonly(layout); lines; lines = lines->next) {
        PangoRectangle logical;
        pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(lines->data), nullptr, &logical);
        widths.push_back(logical.width);
    }
    return widths;
}

} // namespace

size_t HangingTabs::tabsPastLine(float lineWidth, float fontSize)
{
    const float size = std::max(fontSize, 1.0f);
    return static_cast<size_t>(std::max(lineWidth, 0.0f) / (kNarrowestTabStopInFontSizes * size)) + 2;
}

size_t HangingTabs::measuredCount()
{
    return s_measuredCount;
}

namespace {

// Each font's measurements, by its family and style.
std::map<std::string, std::unordered_map<char32_t, bool>>& measurements()
{
    static std::map<std::string, std::unordered_map<char32_t, bool>> fonts;
    return fonts;
}

} // namespace

std::unordered_map<char32_t, bool>& HangingTabs::measured(const PangoFontDescription* font)
{
    return measurements()[fontKey(font)];
}

void HangingTabs::forgetMeasurements()
{
    measurements().clear();
}

bool HangingTabs::takesNoRoomAfterTab(const PangoFontDescription* font, char32_t character)
{
    const std::u32string text = {U'\t', character, U'\t'};
    measureBetweenTabs(text, 0, font);
    const auto& known = measured(font);
    const auto found = known.find(character);
    return found != known.end() && found->second;
}

void HangingTabs::measureBetweenTabs(const std::u32string& text, size_t maxTabs, const PangoFontDescription* font)
{
    std::unordered_map<char32_t, bool>& known = measured(font);
    std::unordered_set<char32_t> unknown;
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        size_t tabs = 0;
        while (end < text.size() && !isParagraphSeparator(text[end])) {
            tabs += text[end] == U'\t' ? 1 : 0;
            ++end;
        }
        // Only a paragraph with more tabs than a line shows holds a run to cut.
        if (tabs > maxTabs) {
            for (size_t at = text.find(U'\t', start); at < end; ++at) {
                if (!alwaysHangs(text[at]) && known.find(text[at]) == known.end()) {
                    unknown.insert(text[at]);
                }
            }
        }
        start = end + 1;
    }
    if (unknown.empty()) {
        return;
    }
    if (known.size() + unknown.size() > kMostMeasured) {
        known.clear();
    }
    // One paragraph each, a tab before it, after a paragraph of the tab alone: what adds nothing to
    // the tab's width takes no room.
    std::u32string lines = U"\t";
    for (const char32_t character : unknown) {
        lines += U'\n';
        lines += U'\t';
        lines += character;
    }
    glong bytes = 0;
    gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(lines.data()), static_cast<glong>(lines.size()),
                                 nullptr, &bytes, nullptr);
    PangoLayout* layout = DeviceTextFonts::getInstance()->newLayout();
    std::vector<int> widths;
    if (layout && utf8) {
        PangoFontDescription* sized = pango_font_description_copy(font);
        pango_font_description_set_absolute_size(sized, kMeasuredSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, sized);
        pango_font_description_free(sized);
        pango_layout_set_text(layout, utf8, static_cast<int>(bytes));
        widths = lineWidths(layout);
    }
    if (layout) {
        g_object_unref(layout);
    }
    g_free(utf8);
    // Without a measurement a character is taken to take room: its run is laid out whole.
    size_t index = 0;
    for (const char32_t character : unknown) {
        known[character] = widths.size() == unknown.size() + 1 && widths[++index] == widths[0];
    }
    s_measuredCount += unknown.size();
}

std::u32string HangingTabs::cut(const std::u32string& text, size_t maxTabs, const PangoFontDescription* font)
{
    measureBetweenTabs(text, maxTabs, font);
    const std::unordered_map<char32_t, bool>& known = measured(font);
    const auto hangs = [&known](char32_t character) {
        if (isParagraphSeparator(character)) {
            return false;
        }
        const auto found = known.find(character);
        return alwaysHangs(character) || (found != known.end() && found->second);
    };
    std::u32string kept;
    kept.reserve(text.size());
    size_t tabs = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        const char32_t character = text[index];
        if (!hangs(character)) {
            tabs = 0;
        } else if (character == U'\t' && ++tabs > maxTabs) {
            // From here the run lies past the line's end: it goes on at its last tab, which stays
            // with what follows it, as next to a tab before it.
            for (size_t next = index + 1; next < text.size() && hangs(text[next]); ++next) {
                if (text[next] == U'\t') {
                    index = next;
                }
            }
            tabs = 0;
        }
        kept.push_back(text[index]);
    }
    return kept;
}

} // namespace qf
