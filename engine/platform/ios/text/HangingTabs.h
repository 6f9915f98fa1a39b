#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace qf {

// Tabs go on to the next tab stop whatever stands between them, and a run of tabs with nothing
// between them that takes room (white space, marks, format characters, controls) hangs past its
// line's end in Pango, which measures the line anew for every tab: a run of half a million tabs, each
// with a combining mark, takes Pango minutes. What takes no room is measured, since it depends on the
// font (a mark no font has is drawn as a box, which does take room). Main thread only.
class HangingTabs {
public:
    // How many tabs of one run pass a line of lineWidth pixels at fontSize (tab stops stand at least
    // 1.5 font sizes apart): more change nothing of what the line shows.
    static size_t tabsPastLine(float lineWidth, float fontSize);

    // The text with every run of tabs longer than maxTabs cut after its maxTabs-th tab (and what
    // follows it) to its last tab; a run is tabs with nothing between them but white space that hangs,
    // controls and what takes no room after a tab in font (a Pango description; its size is not
    // read). Paragraph separators end a run.
    static std::u32string cut(const std::u32string& text, size_t maxTabs, const PangoFontDescription* font);

    // Whether a character, after a tab, takes no room in font: Pango gives it no advance.
    static bool takesNoRoomAfterTab(const PangoFontDescription* font, char32_t character);

    // How many characters were measured in this process (each once per font until forgotten).
    static size_t measuredCount();
    // Forgets every measurement: a font file an update replaced may measure otherwise.
    static void forgetMeasurements();

private:
    // Measures at once, in one layout, every character of text between tabs (of paragraphs with
    // more than maxTabs tabs) not measured yet.
    static void measureBetweenTabs(const std::u32string& text, size_t maxTabs, const PangoFontDescription* font);
    // The font's measurements, by character.
    static std::unordered_map<char32_t, bool>& measured(const PangoFontDescription* font);
};

} // namespace qf
