#include "platform/ios/Device.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"

#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qf {

namespace {

// The "unlimited" extent of a text box.
constexpr float kUnlimited = 10000.0f;
// Font and stroke sizes from script are cut to this, so one glyph never needs an enormous bitmap.
constexpr int kMaxFontSize = 1024;
constexpr int kOverflowClamp = 1;
constexpr int kOverflowShrink = 2;
constexpr FT_Int32 kGlyphLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

enum class HorizontalAlign { Left, Right, Center };
enum class VerticalAlign { Top, Bottom, Center };

HorizontalAlign horizontalAlign(Device::TextAlign align)
{
    switch (static_cast<uint8_t>(align) & 0x0F) {
    case 2:
        return HorizontalAlign::Right;
    case 3:
        return HorizontalAlign::Center;
    default:
        return HorizontalAlign::Left;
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

struct MeasuredText {
    TextLayout layout;
    float width = 0.0f;
    float height = 0.0f;
};

MeasuredText measured(TextLayout layout)
{
    MeasuredText text;
    text.width = std::ceil(layout.width);
    text.height = std::ceil(layout.height);
    text.layout = std::move(layout);
    return text;
}

// Lowers the font size one point at a time, from the definition's size, until the text fits in
// width × height. A limit of 0 is taken from the first measurement. Size 0 ends the search.
MeasuredText shrinkToFit(const std::vector<ShapedCharacter>& text, FT_Face face, int fontSize, float width,
                         float height, bool wrap)
{
    TextLayout current;
    bool measuredOnce = false;
    for (int size = fontSize;; --size) {
        if (size < 0) {
            TextLayout empty;
            empty.fontSize = 0.0f;
            return measured(std::move(empty));
        }
        const float widthLimit = wrap && width > 0.0f ? width : kUnlimited;
        TextLayout layout = layoutText(text, face, static_cast<float>(size), widthLimit, kUnlimited);
        if (layout.width > 0.0f && layout.height > 0.0f) {
            width = width > 0.0f ? width : layout.width;
            height = height > 0.0f ? height : layout.height;
            current = std::move(layout);
            measuredOnce = true;
        }
        if (size == 0) {
            // Nothing is drawn at size 0; the box keeps the last size measured.
            current.fontSize = 0.0f;
            current.lines.clear();
            break;
        }
        if (measuredOnce && current.width <= width && current.height <= height) {
            break;
        }
    }
    if (!measuredOnce) {
        return measured(TextLayout());
    }
    return measured(std::move(current));
}

struct PremultipliedColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

PremultipliedColor premultiplied(const Color3B& color, uint8_t alpha)
{
    const float a = static_cast<float>(alpha) / 255.0f;
    return {static_cast<float>(color.r) / 255.0f * a, static_cast<float>(color.g) / 255.0f * a,
            static_cast<float>(color.b) / 255.0f * a, a};
}

// RGBA8888 pixels, premultiplied, rows top to bottom; drawing is clipped to the bitmap.
class Canvas {
public:
    Canvas(unsigned char* pixels, int width, int height) : _pixels(pixels), _width(width), _height(height) {}

    // Source-over of a grey coverage bitmap whose top-left pixel lands at (left, top).
    void blend(const FT_Bitmap& coverage, int left, int top, const PremultipliedColor& color)
    {
        if (coverage.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return;
        }
        const int rows = static_cast<int>(coverage.rows);
        const int columns = static_cast<int>(coverage.width);
        for (int row = std::max(0, -top); row < rows && top + row < _height; ++row) {
            const unsigned char* source = coverage.buffer + static_cast<ptrdiff_t>(row) * coverage.pitch;
            unsigned char* target = _pixels + (static_cast<size_t>(top + row) * _width) * 4;
            for (int column = std::max(0, -left); column < columns && left + column < _width; ++column) {
                const float amount = static_cast<float>(source[column]) / 255.0f;
                if (amount <= 0.0f) {
                    continue;
                }
                unsigned char* pixel = target + static_cast<size_t>(left + column) * 4;
                const float keep = 1.0f - color.a * amount;
                const float channels[4] = {color.r, color.g, color.b, color.a};
                for (int c = 0; c < 4; ++c) {
                    const float value = channels[c] * amount * 255.0f + static_cast<float>(pixel[c]) * keep;
                    pixel[c] = static_cast<unsigned char>(std::lround(std::min(value, 255.0f)));
                }
            }
        }
    }

private:
    unsigned char* _pixels;
    int _width;
    int _height;
};

// Draws every line of the layout into the text rectangle at (x, y), each line aligned within the
// rectangle's width. With a stroker the glyphs are outlined instead of filled.
void drawLayout(Canvas& canvas, const TextLayout& layout, float x, float y, float textWidth, HorizontalAlign align,
                const PremultipliedColor& color, FT_Stroker stroker)
{
    if (layout.fontSize < 1.0f) {
        return;
    }
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(std::lround(layout.fontSize * 64.0f));
    FT_Face sizedFace = nullptr;
    float lineTop = y;
    for (const TextLine& line : layout.lines) {
        const float lineX = x + alignedOffset(textWidth, line.width, align, HorizontalAlign::Right,
                                              HorizontalAlign::Center);
        const int baseline = static_cast<int>(std::lround(lineTop + line.ascent));
        for (const PlacedGlyph& placed : line.glyphs) {
            if (placed.face != sizedFace) {
                if (FT_Set_Char_Size(placed.face, 0, charSize, 72, 72) != 0) {
                    continue;
                }
                sizedFace = placed.face;
            }
            if (FT_Load_Glyph(placed.face, placed.glyph, kGlyphLoadFlags) != 0) {
                continue;
            }
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(placed.face->glyph, &glyph) != 0) {
                continue;
            }
            if (stroker) {
                FT_Glyph_Stroke(&glyph, stroker, 1);
            }
            const float penX = lineX + placed.x;
            const float wholeX = std::floor(penX);
            FT_Vector subpixel{static_cast<FT_Pos>(std::lround((penX - wholeX) * 64.0f)), 0};
            if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &subpixel, 1) == 0) {
                const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
                canvas.blend(bitmap->bitmap, static_cast<int>(wholeX) + bitmap->left, baseline - bitmap->top, color);
            }
            FT_Done_Glyph(glyph);
        }
        lineTop += line.height;
    }
}

int cappedSide(float value)
{
    if (value > static_cast<float>(Device::kMaxTextBitmapSide)) {
        log("Device: a text bitmap side of %.0f pixels is cut to %d", value, Device::kMaxTextBitmapSide);
        return Device::kMaxTextBitmapSide;
    }
    return static_cast<int>(value);
}

} // namespace

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align,
                                   int& width, int& height, bool& isPremultipliedAlpha)
{
    Data result;
    std::u32string characters;
    if (!text || !StringUtils::UTF8ToUTF32(text, characters) || characters.empty()) {
        return result;
    }
    DeviceTextFonts* fonts = DeviceTextFonts::getInstance();
    FT_Face face = fonts->faceForName(textDefinition.fontName, textDefinition.bold);
    if (!face) {
        return result;
    }
    const int fontSize = clampedSize(static_cast<float>(textDefinition.fontSize));
    const auto dimensionWidth = static_cast<float>(dimensionInPixels(textDefinition.dimensions.width));
    const auto dimensionHeight = static_cast<float>(dimensionInPixels(textDefinition.dimensions.height));
    const HorizontalAlign hAlign = horizontalAlign(align);
    const VerticalAlign vAlign = verticalAlign(align);

    const std::vector<ShapedCharacter> shaped = shapeText(characters, face);
    MeasuredText textBox;
    if (textDefinition.overflow == kOverflowShrink) {
        textBox = shrinkToFit(shaped, face, fontSize, dimensionWidth, dimensionHeight, textDefinition.wrapEnabled);
    } else {
        float widthLimit = dimensionWidth > 0.0f ? dimensionWidth : kUnlimited;
        if (textDefinition.overflow == kOverflowClamp && !textDefinition.wrapEnabled) {
            widthLimit = kUnlimited;
        }
        const float heightLimit =
            dimensionHeight > 0.0f && textDefinition.overflow != kOverflowClamp ? dimensionHeight : kUnlimited;
        textBox = measured(layoutText(shaped, face, static_cast<float>(fontSize), widthLimit, heightLimit));
    }
    if (!(textBox.width > 0.0f) || !(textBox.height > 0.0f)) {
        return result;
    }

    const int bitmapWidth = cappedSide(dimensionWidth > 0.0f ? dimensionWidth : textBox.width);
    const int bitmapHeight = cappedSide(dimensionHeight > 0.0f ? dimensionHeight : textBox.height);
    const float x = alignedOffset(static_cast<float>(bitmapWidth), textBox.width, hAlign, HorizontalAlign::Right,
                                  HorizontalAlign::Center);
    const float y = alignedOffset(static_cast<float>(bitmapHeight), textBox.height, vAlign, VerticalAlign::Bottom,
                                  VerticalAlign::Center);

    const size_t byteCount = static_cast<size_t>(bitmapWidth) * 4 * static_cast<size_t>(bitmapHeight);
    auto* pixels = static_cast<unsigned char*>(std::calloc(byteCount, 1));
    if (!pixels) {
        log("Device: no memory for a %d x %d text bitmap", bitmapWidth, bitmapHeight);
        return result;
    }
    Canvas canvas(pixels, bitmapWidth, bitmapHeight);

    if (textDefinition.stroke.enabled && textDefinition.stroke.size > 0.0f && fontSize > 0) {
        // The stroke is a share of the font size, so it follows the size a shrink chose.
        const float strokeWidth = std::min(textDefinition.stroke.size, static_cast<float>(kMaxFontSize))
            * textBox.layout.fontSize / static_cast<float>(fontSize);
        FT_Stroker stroker = nullptr;
        if (strokeWidth > 0.0f && fonts->library() && FT_Stroker_New(fonts->library(), &stroker) == 0) {
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(strokeWidth * 32.0f)), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            drawLayout(canvas, textBox.layout, x, y, textBox.width, hAlign,
                       premultiplied(textDefinition.stroke.color, textDefinition.stroke.alpha), stroker);
            FT_Stroker_Done(stroker);
        }
    }
    drawLayout(canvas, textBox.layout, x, y, textBox.width, hAlign,
               premultiplied(textDefinition.fillColor, textDefinition.fillAlpha), nullptr);

    result.fastSet(pixels, static_cast<ssize_t>(byteCount));
    width = bitmapWidth;
    height = bitmapHeight;
    isPremultipliedAlpha = true;
    return result;
}

} // namespace qf
