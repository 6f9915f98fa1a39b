#include "platform/ios/text/DeviceTextLayout.h"

#include "core/base/StringUtils.h"
#include "platform/ios/text/DeviceTextFonts.h"

#include FT_ADVANCES_H

#include <algorithm>

namespace qf {

namespace {

// Widths are sums of floats; this keeps a line that fits exactly from wrapping.
constexpr float kFitTolerance = 0.001f;
constexpr float kSpacesPerTab = 4.0f;

struct VerticalMetrics {
    float ascent = 0.0f;
    float descent = 0.0f;
    float gap = 0.0f;
};

// In em units, from the font's own tables (not rounded to the pixel grid).
VerticalMetrics verticalMetrics(FT_Face face)
{
    VerticalMetrics metrics;
    if (!face || face->units_per_EM == 0) {
        return metrics;
    }
    const float unitsPerEm = static_cast<float>(face->units_per_EM);
    metrics.ascent = static_cast<float>(face->ascender) / unitsPerEm;
    metrics.descent = -static_cast<float>(face->descender) / unitsPerEm;
    metrics.gap = std::max(0.0f, static_cast<float>(face->height) / unitsPerEm - metrics.ascent - metrics.descent);
    return metrics;
}

float advanceInEm(FT_Face face, FT_UInt glyph)
{
    FT_Fixed advance = 0;
    if (face->units_per_EM == 0 || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0.0f;
    }
    return static_cast<float>(advance) / static_cast<float>(face->units_per_EM);
}

bool isParagraphSeparator(char32_t character)
{
    return character == U'\n' || character == U'\r' || character == 0x2028 || character == 0x2029 || character == 0x85;
}

bool isControl(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

// Non-breaking spaces are drawn as ordinary characters: they must not end a line.
bool isBreakingSpace(char32_t character)
{
    return character <= 0xFFFF && character != 0xA0 && character != 0x202F && character != 0x2007
        && StringUtils::isUnicodeSpace(static_cast<char16_t>(character));
}

bool isIdeograph(char32_t character)
{
    if (character > 0xFFFF) {
        return character >= 0x20000 && character <= 0x3FFFF;
    }
    return StringUtils::isCJKUnicode(static_cast<char16_t>(character));
}

bool isHyphen(char32_t character)
{
    return character == U'-' || character == 0x2010 || character == 0x2013;
}

class LineBreaker {
public:
    LineBreaker(const std::vector<ShapedCharacter>& text, FT_Face primary, float fontSize, float widthLimit,
                float heightLimit)
        : _text(text), _primary(verticalMetrics(primary)), _fontSize(fontSize), _widthLimit(widthLimit),
          _heightLimit(heightLimit)
    {
        _layout.fontSize = fontSize;
    }

    TextLayout run()
    {
        size_t start = 0;
        while (start < _text.size()) {
            size_t end = start;
            while (end < _text.size() && !(_text[end].flags & ShapedCharacter::Paragraph)) {
                ++end;
            }
            if (!breakParagraph(start, end)) {
                break;
            }
            start = end + 1; // a text ending in a separator has no empty line after it
        }
        return _layout;
    }

private:
    float advance(size_t index) const { return _text[index].advance * _fontSize; }
    float kerning(size_t index, size_t lineStart) const
    {
        return index > lineStart ? _text[index].kerningBefore * _fontSize : 0.0f;
    }

    float widthOf(size_t from, size_t to) const
    {
        float width = 0.0f;
        for (size_t i = from; i < to; ++i) {
            width += kerning(i, from) + advance(i);
        }
        return width;
    }

    // False once the height limit is reached; the rest of the text is then dropped.
    bool breakParagraph(size_t start, size_t end)
    {
        size_t lineStart = start;
        size_t lastBreak = start; // lineStart itself means there is no break opportunity yet
        float x = 0.0f;
        for (size_t k = start; k < end; ++k) {
            const ShapedCharacter& character = _text[k];
            const bool hangs = character.flags & ShapedCharacter::Space;
            while (!hangs && k > lineStart && x + kerning(k, lineStart) + advance(k) > _widthLimit + kFitTolerance) {
                size_t breakAt = lastBreak > lineStart ? lastBreak : k;
                if (character.flags & ShapedCharacter::BreakBefore) {
                    breakAt = k;
                }
                if (!emitLine(lineStart, breakAt)) {
                    return false;
                }
                lineStart = breakAt;
                lastBreak = lineStart;
                x = widthOf(lineStart, k);
            }
            x += kerning(k, lineStart) + advance(k);
            if (character.flags & ShapedCharacter::BreakAfter) {
                lastBreak = k + 1;
            }
        }
        return emitLine(lineStart, end);
    }

    bool emitLine(size_t from, size_t to)
    {
        TextLine line;
        VerticalMetrics metrics = _primary;
        float x = 0.0f;
        for (size_t i = from; i < to; ++i) {
            const ShapedCharacter& character = _text[i];
            x += kerning(i, from);
            if (character.face && !(character.flags & ShapedCharacter::Space)) {
                line.glyphs.push_back(PlacedGlyph{character.face, character.glyph, x});
                const VerticalMetrics own = verticalMetrics(character.face);
                metrics.ascent = std::max(metrics.ascent, own.ascent);
                metrics.descent = std::max(metrics.descent, own.descent);
                metrics.gap = std::max(metrics.gap, own.gap);
            }
            x += advance(i);
            if (!(character.flags & ShapedCharacter::Space)) {
                line.width = x;
            }
        }
        line.ascent = metrics.ascent * _fontSize;
        line.height = (metrics.ascent + metrics.descent + metrics.gap) * _fontSize;
        if (!_layout.lines.empty() && _layout.height + line.height > _heightLimit + kFitTolerance) {
            return false;
        }
        _layout.width = std::max(_layout.width, line.width);
        _layout.height += line.height;
        _layout.lines.push_back(std::move(line));
        return true;
    }

    const std::vector<ShapedCharacter>& _text;
    VerticalMetrics _primary;
    float _fontSize;
    float _widthLimit;
    float _heightLimit;
    TextLayout _layout;
};

} // namespace

std::vector<ShapedCharacter> shapeText(const std::u32string& text, FT_Face primary)
{
    std::vector<ShapedCharacter> shaped;
    shaped.reserve(text.size());
    DeviceTextFonts* fonts = DeviceTextFonts::getInstance();
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t character = text[i];
        ShapedCharacter out;
        if (isParagraphSeparator(character)) {
            if (character == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                continue; // CR LF ends one line
            }
            out.flags = ShapedCharacter::Paragraph;
            shaped.push_back(out);
            continue;
        }
        if (character == U'\t') {
            out.face = primary;
            out.advance = kSpacesPerTab * advanceInEm(primary, FT_Get_Char_Index(primary, U' '));
            out.flags = ShapedCharacter::Space | ShapedCharacter::BreakAfter;
            shaped.push_back(out);
            continue;
        }
        if (isControl(character)) {
            shaped.push_back(out); // takes no room and draws nothing
            continue;
        }
        out.face = fonts->faceForCharacter(primary, character);
        out.glyph = FT_Get_Char_Index(out.face, character);
        out.advance = advanceInEm(out.face, out.glyph);
        if (isBreakingSpace(character)) {
            out.flags = ShapedCharacter::Space | ShapedCharacter::BreakAfter;
        } else if (isIdeograph(character)) {
            out.flags = ShapedCharacter::BreakBefore | ShapedCharacter::BreakAfter;
        } else if (isHyphen(character)) {
            out.flags = ShapedCharacter::BreakAfter;
        }
        if (!shaped.empty() && shaped.back().face == out.face && FT_HAS_KERNING(out.face)) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(out.face, shaped.back().glyph, out.glyph, FT_KERNING_UNSCALED, &delta) == 0) {
                out.kerningBefore = static_cast<float>(delta.x) / static_cast<float>(out.face->units_per_EM);
            }
        }
        shaped.push_back(out);
    }
    return shaped;
}

TextLayout layoutText(const std::vector<ShapedCharacter>& text, FT_Face primary, float fontSize, float widthLimit,
                      float heightLimit)
{
    if (fontSize < 1.0f || !primary) {
        TextLayout empty;
        empty.fontSize = fontSize;
        return empty;
    }
    return LineBreaker(text, primary, fontSize, widthLimit, heightLimit).run();
}

} // namespace qf
