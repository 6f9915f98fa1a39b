#include "platform/ios/Device.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "platform/ios/text/HangingTabs.h"
#include "platform/ios/text/TextCharacters.h"
#include "platform/ios/text/WideOutline.h"
#include "scene/label/FontDefinition.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qf {

namespace {

// The "unlimited" extent of a text box.
constexpr float kUnlimited = 10000.0f;
constexpr int kMaxFontSize = Device::kMaxTextFontSize;
constexpr int kOverflowClamp = 1;
constexpr int kOverflowShrink = 2;

enum class VerticalAlign { Top, Bottom, Center };

TextHorizontalAlign horizontalAlign(Device::TextAlign align)
{
    switch (static_cast<uint8_t>(align) & 0x0F) {
    case 2:
        return TextHorizontalAlign::Right;
    case 3:
        return TextHorizontalAlign::Center;
    default:
        return TextHorizontalAlign::Left;
    }
}

VerticalAlign verticalAlign(Device::TextAlign align)
{
    switch ((static_cast<uint8_t>(align) >> 4) & 0x0F) {
    case 2:
        return VerticalAlign::Bottom;
    case 3:
        return VerticalAlign::Center;
    default:
        return VerticalAlign::Top;
    }
}

// Where a span of length inner starts inside a span of length outer.
template <typename Align>
float alignedOffset(float outer, float inner, Align align, Align end, Align center)
{
    if (align == end) {
        return outer - inner;
    }
    return align == center ? (outer - inner) / 2.0f : 0.0f;
}

// A dimension from script as whole pixels: truncated, never negative, at most the unlimited extent.
unsigned int dimensionInPixels(float value)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    return static_cast<unsigned int>(std::min(value, kUnlimited));
}

int clampedSize(float value)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    return static_cast<int>(std::min(value, static_cast<float>(kMaxFontSize)));
}

// The text as it is laid out: every line end a line feed (CR LF is one), no line after a final line
// end, control characters, which take no room and draw nothing, left out, and every run of tabs cut
// to maxTabs (HangingTabs).
std::string textToLayOut(const std::u32string& characters, size_t maxTabs, const PangoFontDescription* font)
{
    const std::u32string cut = HangingTabs::cut(characters, maxTabs, font);
    std::u32string shown;
    shown.reserve(cut.size());
    for (size_t i = 0; i < cut.size(); ++i) {
        const char32_t character = cut[i];
        if (character == U'\r' && i + 1 < cut.size() && cut[i + 1] == U'\n') {
            continue;
        }
        if (isParagraphSeparator(character)) {
            shown.push_back(U'\n');
        } else if (character == U'\t' || !isControl(character)) {
            shown.push_back(character);
        }
    }
    if (!shown.empty() && shown.back() == U'\n') {
        shown.pop_back();
    }
    std::string utf8;
    StringUtils::UTF32ToUTF8(shown, utf8);
    return utf8;
}

// The text a layout is given at each font size: its runs of tabs cut to what a line shows at that
// size, laid out anew only when the cut moves.
class LaidOutText {
public:
    LaidOutText(const std::u32string& characters, const FontDefinition& definition, float lineWidth)
        : _characters(characters),
          _font(DeviceTextFonts::getInstance()->fontFor(definition.fontName, definition.bold, 1.0f)),
          _lineWidth(lineWidth)
    {
    }
    ~LaidOutText() { pango_font_description_free(_font); }
    LaidOutText(const LaidOutText&) = delete;
    LaidOutText& operator=(const LaidOutText&) = delete;

    void setFor(DeviceTextLayout& layout, int fontSize)
    {
        const size_t maxTabs = HangingTabs::tabsPastLine(_lineWidth, static_cast<float>(fontSize));
        if (maxTabs != _maxTabs) {
            layout.setText(textToLayOut(_characters, maxTabs, _font));
            _maxTabs = maxTabs;
        }
    }

private:
    const std::u32string& _characters;
    PangoFontDescription* _font;
    float _lineWidth;
    size_t _maxTabs = 0;
};

// The text box: the measured size raised to whole pixels, and the font size its lines are laid out at
// (0: nothing is drawn).
struct TextBox {
    float width = 0.0f;
    float height = 0.0f;
    float fontSize = 0.0f;
};

// The picture's limits for a layout: lines past maxHeight are left out (the bitmap shows no more), and
// so is the end of an unwrapped line past the bitmap's width.
const std::vector<DeviceTextLayout::Line>& measureVisible(DeviceTextLayout& layout, float maxHeight)
{
    const auto side = static_cast<float>(Device::kMaxTextBitmapSide);
    return layout.measure(std::min(maxHeight, side), side);
}

TextBox measuredBox(const DeviceTextLayout& layout, float fontSize)
{
    return {std::ceil(layout.width()), std::ceil(layout.height()), fontSize};
}

// The largest font size, from the definition's down, at which the text fits in width × height; a
// limit of 0 is taken from the measurement at the definition's size. The sizes are searched by
// halves, so a long text is laid out a few times, not once per point. When no size of 1 or more
// fits, the box keeps the measurement at size 1 with font size 0, and nothing is drawn. The layout
// is left holding the lines of the size chosen.
TextBox shrinkToFit(DeviceTextLayout& layout, LaidOutText& text, const FontDefinition& definition, int fontSize,
                    float width, float height)
{
    int measuredSize = -1;
    const auto measureAt = [&](int size) {
        text.setFor(layout, size);
        layout.setFont(definition.fontName, definition.bold, static_cast<float>(size));
        layout.setWrapWidth(definition.wrapEnabled && width > 0.0f ? width : 0.0f);
        measureVisible(layout, height > 0.0f ? height : kUnlimited);
        measuredSize = size;
        return layout.width() > 0.0f && layout.height() > 0.0f;
    };
    const auto fits = [&] { return !layout.isCut() && layout.width() <= width && layout.height() <= height; };
    if (fontSize < 1 || !measureAt(fontSize)) {
        return TextBox();
    }
    width = width > 0.0f ? width : layout.width();
    height = height > 0.0f ? height : layout.height();
    if (fits()) {
        return measuredBox(layout, static_cast<float>(fontSize));
    }
    int best = 0;
    for (int low = 1, high = fontSize - 1; low <= high;) {
        const int middle = low + (high - low) / 2;
        if (measureAt(middle) && fits()) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    const int shown = std::max(best, 1);
    if (measuredSize != shown) {
        measureAt(shown);
    }
    return measuredBox(layout, static_cast<float>(best));
}

// Room on every side for an outline of that many pixels outside the glyphs, rounded up.
int outlineMargin(const FontDefinition& definition)
{
    if (!definition.stroke.enabled || !(definition.stroke.size > 0.0f)) {
        return 0;
    }
    return static_cast<int>(std::ceil(std::min(definition.stroke.size, static_cast<float>(kMaxFontSize))));
}

TextColor colorOf(const Color3B& color, uint8_t alpha)
{
    return {static_cast<float>(color.r) / 255.0f, static_cast<float>(color.g) / 255.0f,
            static_cast<float>(color.b) / 255.0f, static_cast<float>(alpha) / 255.0f};
}

int cappedSide(float value)
{
    if (value > static_cast<float>(Device::kMaxTextBitmapSide)) {
        log("Device: a text bitmap side of %.0f pixels is cut to %d", value, Device::kMaxTextBitmapSide);
        return Device::kMaxTextBitmapSide;
    }
    return static_cast<int>(value);
}

// A part of a text bitmap, in pixels from its top-left corner.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Outlines up to this wide are stroked along the glyphs' edges; a stroke costs its width squared for
// each glyph, so wider ones are painted from the glyphs' coverage (paintWideOutline).
constexpr float kWidestStrokedOutline = 4.0f;

// Antialiasing may touch a pixel past a glyph's ink extents.
constexpr float kInkPad = 2.0f;

// The part of a width × height picture that the text needs: its box at (x, y) with the room for an
// outline around it, and whatever the layout's glyphs and their outline touch past that; one empty
// pixel in its corner when nothing is drawn.
PixelRect textRect(const DeviceTextLayout& layout, const TextBox& box, float x, float y, TextHorizontalAlign align,
                   int margin, float outlineWidth, int width, int height)
{
    if (!(box.fontSize >= 1.0f)) {
        return {0, 0, 1, 1};
    }
    float ink[4];
    layout.inkExtents(x, y, box.width, align, ink);
    const auto room = static_cast<float>(margin);
    const float pad = kInkPad + outlineWidth;
    const bool inked = ink[2] > ink[0];
    const float extents[4] = {
        inked ? std::fmin(x - room, ink[0] - pad) : x - room,
        inked ? std::fmin(y - room, ink[1] - pad) : y - room,
        inked ? std::fmax(x + box.width + room, ink[2] + pad) : x + box.width + room,
        inked ? std::fmax(y + box.height + room, ink[3] + pad) : y + box.height + room,
    };
    const auto within = [](float value, int low, int high) {
        return static_cast<int>(std::fmin(std::fmax(value, static_cast<float>(low)), static_cast<float>(high)));
    };
    const int left = within(std::floor(extents[0]), 0, width);
    const int top = within(std::floor(extents[1]), 0, height);
    const int right = within(std::ceil(extents[2]), left, width);
    const int bottom = within(std::ceil(extents[3]), top, height);
    if (right <= left || bottom <= top) {
        return {0, 0, 1, 1};
    }
    return {left, top, right - left, bottom - top};
}

} // namespace

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align,
                                   int& width, int& height, bool& isPremultipliedAlpha)
{
    return text ? getTextureDataForText(std::string(text), textDefinition, align, width, height, isPremultipliedAlpha)
                : Data();
}

Data Device::getTextureDataForText(const std::string& text, const FontDefinition& textDefinition, TextAlign align,
                                   int& width, int& height, bool& isPremultipliedAlpha, TextBitmapLayout* bitmapLayout)
{
    Data result;
    std::u32string characters;
    if (!StringUtils::UTF8ToUTF32(text, characters) || characters.empty()) {
        return result;
    }
    DeviceTextLayout layout;
    if (!layout.isValid()) {
        return result;
    }
    const int fontSize = clampedSize(static_cast<float>(textDefinition.fontSize));
    const auto dimensionWidth = static_cast<float>(dimensionInPixels(textDefinition.dimensions.width));
    const auto dimensionHeight = static_cast<float>(dimensionInPixels(textDefinition.dimensions.height));
    // No line is wider than the box, or else than the picture shows.
    LaidOutText laidOut(characters, textDefinition,
                        std::max(dimensionWidth, static_cast<float>(kMaxTextBitmapSide)));
    const TextHorizontalAlign hAlign = horizontalAlign(align);
    const VerticalAlign vAlign = verticalAlign(align);

    TextBox textBox;
    float heightLimit = kUnlimited;
    if (textDefinition.overflow == kOverflowShrink) {
        textBox = shrinkToFit(layout, laidOut, textDefinition, fontSize, dimensionWidth, dimensionHeight);
    } else {
        float widthLimit = dimensionWidth > 0.0f ? dimensionWidth : kUnlimited;
        if (textDefinition.overflow == kOverflowClamp && !textDefinition.wrapEnabled) {
            widthLimit = kUnlimited;
        }
        if (dimensionHeight > 0.0f && textDefinition.overflow != kOverflowClamp) {
            heightLimit = dimensionHeight;
        }
        laidOut.setFor(layout, fontSize);
        layout.setFont(textDefinition.fontName, textDefinition.bold, static_cast<float>(fontSize));
        layout.setWrapWidth(widthLimit < kUnlimited ? widthLimit : 0.0f);
        measureVisible(layout, heightLimit);
        textBox = measuredBox(layout, static_cast<float>(fontSize));
    }
    if (layout.leftOut().total() > 0) {
        log("Device: %s past the %zu one letter can carry are left out", layout.leftOut().describe().c_str(),
            CarriedMarks::kMaxCarried);
    }
    if (!(textBox.width > 0.0f) || !(textBox.height > 0.0f)) {
        return result;
    }
    if (layout.isCutAcross() || (layout.isCut() && heightLimit >= static_cast<float>(kMaxTextBitmapSide))) {
        log("Device: a text larger than %d pixels a side is cut to the first %d that a bitmap shows",
            kMaxTextBitmapSide, kMaxTextBitmapSide);
    }

    const int margin = outlineMargin(textDefinition);
    const float boxWidth = dimensionWidth > 0.0f ? dimensionWidth : textBox.width;
    const float boxHeight = dimensionHeight > 0.0f ? dimensionHeight : textBox.height;
    const int bitmapWidth = cappedSide(boxWidth + static_cast<float>(2 * margin));
    const int bitmapHeight = cappedSide(boxHeight + static_cast<float>(2 * margin));
    // The text is aligned in the box as far as the bitmap holds it.
    const auto inside = [margin](int side) { return static_cast<float>(std::max(side - 2 * margin, 0)); };
    const float x = static_cast<float>(margin) + alignedOffset(inside(bitmapWidth), textBox.width, hAlign,
                                                               TextHorizontalAlign::Right, TextHorizontalAlign::Center);
    const float y = static_cast<float>(margin) + alignedOffset(inside(bitmapHeight), textBox.height, vAlign,
                                                               VerticalAlign::Bottom, VerticalAlign::Center);
    // The outline is a share of the font size, so it follows the size a shrink chose.
    const bool outlined = textDefinition.stroke.enabled && textDefinition.stroke.size > 0.0f && fontSize > 0;
    const float outlineWidth = outlined ? std::min(textDefinition.stroke.size, static_cast<float>(kMaxFontSize))
                                              * textBox.fontSize / static_cast<float>(fontSize)
                                        : 0.0f;
    // A label's picture holds only the part its text needs; other callers get the whole picture.
    const PixelRect drawn =
        bitmapLayout ? textRect(layout, textBox, x, y, hAlign, margin, outlineWidth, bitmapWidth, bitmapHeight)
                     : PixelRect{0, 0, bitmapWidth, bitmapHeight};
    const size_t pixelCount = static_cast<size_t>(drawn.width) * static_cast<size_t>(drawn.height);
    auto* pixels = static_cast<unsigned char*>(std::calloc(pixelCount, 4));
    if (!pixels) {
        log("Device: no memory for a %d x %d text bitmap", drawn.width, drawn.height);
        return result;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, drawn.width, drawn.height, drawn.width * 4);
    cairo_t* cairo = cairo_create(surface);
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        log("Device: a %d x %d text bitmap cannot be drawn", drawn.width, drawn.height);
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        std::free(pixels);
        return result;
    }
    // Whole pixels: the part is drawn exactly as the whole picture would hold it.
    cairo_translate(cairo, -drawn.left, -drawn.top);
    if (textBox.fontSize >= 1.0f) {
        const TextColor outlineColor = colorOf(textDefinition.stroke.color, textDefinition.stroke.alpha);
        bool painted = false;
        if (outlined && outlineWidth > kWidestStrokedOutline) {
            cairo_set_source_rgba(cairo, outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a);
            painted = paintWideOutline(cairo, layout, x, y, textBox.width, hAlign, outlineWidth, drawn.left,
                                       drawn.top, drawn.width, drawn.height);
        }
        if (outlined && !painted) {
            // A stroke straddles the glyphs' edges: twice the outline's width puts all of it outside
            // them, as a TrueType label draws it, and the fill drawn after covers the inner half.
            layout.draw(cairo, x, y, textBox.width, hAlign, outlineColor, 2.0f * outlineWidth);
        }
        layout.draw(cairo, x, y, textBox.width, hAlign, colorOf(textDefinition.fillColor, textDefinition.fillAlpha),
                    0.0f);
    }
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    cairoPixelsToRgba(pixels, pixelCount);

    result.fastSet(pixels, static_cast<ssize_t>(pixelCount * 4));
    if (bitmapLayout) {
        bitmapLayout->lines = textBox.fontSize >= 1.0f ? static_cast<int>(layout.measuredLines().size()) : 0;
        bitmapLayout->outlineMargin = margin;
        bitmapLayout->fontSize = textBox.fontSize;
        bitmapLayout->left = drawn.left;
        bitmapLayout->top = drawn.top;
        bitmapLayout->fullWidth = bitmapWidth;
        bitmapLayout->fullHeight = bitmapHeight;
    }
    width = drawn.width;
    height = drawn.height;
    isPremultipliedAlpha = true;
    return result;
}

} // namespace qf
