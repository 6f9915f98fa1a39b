#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qf {

// What a text's letters carried past what a picture shows, left out, by kind.
struct LeftOutCharacters {
    size_t marks = 0;        // combining marks
    size_t bidiControls = 0; // direction marks, embeddings, overrides and isolates
    size_t others = 0;       // other format characters and controls

    size_t total() const { return marks + bidiControls + others; }
    // Each kind left out with its count ("40 combining marks", "968 bidi controls"), joined by "and".
    std::string describe() const;
};

// A text with every letter's load of combining marks bounded. Shaping attaches each mark by looking
// back over the marks before it, so one letter carrying thousands of them (the "Zalgo" text players
// paste into names and chat) takes time growing with their square, and no picture can show more than
// a few dozen stacked on one letter anyway. Marks, format characters and other characters without a
// place of their own past the first kMaxCarried after one letter are left out, and so is every NUL
// (which would end the text for Pango); byte offsets map between the whole text and what is kept.
class CarriedMarks {
public:
    static constexpr size_t kMaxCarried = 32;

    // Whether a character goes with the letter before it, having no place of its own.
    static bool isCarried(uint32_t character);

    void assign(const std::string& text);
    const std::string& text() const { return _text; }
    // Characters left out as more than a letter carries (NULs are not counted).
    size_t leftOut() const { return _leftOut.total(); }
    const LeftOutCharacters& leftOutKinds() const { return _leftOut; }

    // An offset into the whole text as one into what is kept: one among left-out characters stands
    // where they were.
    size_t toKept(size_t offset) const;
    // An offset into what is kept as one into the whole text: where characters were left out, after
    // them (they belong to the letter before).
    size_t toWhole(size_t offset) const;

private:
    // Characters left out: where they start in the whole text and in what is kept, and their bytes.
    struct Gap {
        size_t whole = 0;
        size_t kept = 0;
        size_t length = 0;
    };

    std::string _text;
    std::vector<Gap> _gaps;
    LeftOutCharacters _leftOut;
};

} // namespace qf
