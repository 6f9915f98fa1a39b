#pragma once

#include "core/math/Colors.h"
#include "core/math/Geometry.h"

#include <cstdint>
#include <string>

namespace qf {

enum class TextHAlignment : uint8_t {
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment : uint8_t {
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

struct FontShadow {
    bool enabled = false;
    Size offset;
    float blur = 0.0f;
    float opacity = 0.0f;
};

struct FontStroke {
    float size = 0.0f;
    Color3B color = Color3B::BLACK;
    uint8_t alpha = 255;
    bool enabled = false;
};

// The settings of a text drawn with the system font. Plain value.
struct FontDefinition {
    std::string fontName;
    int fontSize = 0;
    int overflow = 0; // the label overflow mode: 0 none, 1 clamp, 2 shrink, 3 resize height
    Size dimensions;  // 0 leaves that side unlimited
    Color3B fillColor = Color3B::WHITE;
    uint8_t fillAlpha = 255;
    FontShadow shadow;
    FontStroke stroke;
    TextHAlignment horizontalAlignment = TextHAlignment::CENTER;
    TextVAlignment verticalAlignment = TextVAlignment::TOP;
    bool wrapEnabled = true;
    bool bold = false;
};

} // namespace qf
