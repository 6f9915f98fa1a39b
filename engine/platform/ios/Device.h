#pragma once

#include "core/base/Data.h"

#include <cstdint>
#include <string>

namespace qf {

struct FontDefinition;

// The device's services: screen density, the accelerometer, keeping the screen awake, vibration,
// and text drawn with the platform's fonts into RGBA bitmaps. Static functions only; main thread
// only.
class Device {
public:
    // Where a text sits in its bitmap: the low four bits give the horizontal alignment (1 left,
    // 2 right, 3 centre), the high four bits the vertical one (1 top, 2 bottom, 3 centre). Other
    // values of a half mean left or top.
    enum class TextAlign : uint8_t {
        CENTER = 0x33,
        TOP = 0x13,
        TOP_RIGHT = 0x12,
        RIGHT = 0x32,
        BOTTOM_RIGHT = 0x22,
        BOTTOM = 0x23,
        BOTTOM_LEFT = 0x21,
        LEFT = 0x31,
        TOP_LEFT = 0x11,
    };

    // A bitmap side is never larger than this many pixels; larger sizes are cut to it, and text past
    // what such a bitmap shows is not laid out.
    static constexpr int kMaxTextBitmapSide = 4096;
    // Font and outline sizes are cut to this, so that one glyph never needs an enormous bitmap.
    static constexpr int kMaxTextFontSize = 1024;

    // What a text bitmap holds besides its pixels: the lines drawn, and the room, in pixels on every
    // side, kept around the text's box for its outline (the box is the whole picture less twice
    // that). fontSize: the size its lines were drawn at (a shrink may choose a smaller one than asked;
    // 0 when nothing was drawn). A caller that asks for this gets only the part of the whole picture
    // that the text needs (its box with the outline's room, and any ink past it), at left and top
    // (pixels from the whole picture's top-left corner) of a whole picture of fullWidth ×
    // fullHeight: the rest of dimensions larger than the text would be empty.
    struct TextBitmapLayout {
        int lines = 0;
        int outlineMargin = 0;
        float fontSize = 0.0f;
        int left = 0;
        int top = 0;
        int fullWidth = 0;
        int fullHeight = 0;
    };

    // Dots per inch of the main screen, computed once per process.
    static int getDPI();

    static void setAccelerometerEnabled(bool enabled);
    static void setAccelerometerInterval(float interval);

    // True keeps the screen from blanking while the game runs.
    static void setKeepScreenOn(bool keepScreenOn);

    // This device cannot vibrate: the request is only logged. The duration is not used.
    static void vibrate(float duration);

    // Draws UTF-8 text with the definition's font, size, colours, stroke, wrapping, overflow and
    // dimensions into a width × height RGBA8888 bitmap (alpha premultiplied, rows top to bottom,
    // no padding), owned by the returned Data; with a layout, only the part of that picture that
    // the text needs (see TextBitmapLayout). A stroke gets room outside the text's box. Control
    // characters (NUL among them) take no room and draw nothing. An empty Data (outputs untouched)
    // when there is nothing to draw: no text, text that is not UTF-8, no font, or an empty
    // measurement. The text as a C string ends at its first NUL.
    static Data getTextureDataForText(const std::string& text, const FontDefinition& textDefinition, TextAlign align,
                                      int& width, int& height, bool& isPremultipliedAlpha,
                                      TextBitmapLayout* layout = nullptr);
    static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align,
                                      int& width, int& height, bool& isPremultipliedAlpha);
};

} // namespace qf
