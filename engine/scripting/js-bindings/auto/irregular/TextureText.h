#pragma once

// The system-font text definition that Texture2D's short initWithString forms build from their
// values: the sides they lack take dimensions (0, 0), horizontal alignment 1, vertical alignment 0,
// wrap on and overflow 0.

#include "scene/label/FontDefinition.h"

#include <cstdint>
#include <string>

namespace jsb {

inline qf::FontDefinition textureFontDefinition(const std::string& fontName, float fontSize,
                                               const qf::Size& dimensions = qf::Size(0, 0),
                                               int8_t horizontalAlignment = 1, int8_t verticalAlignment = 0,
                                               bool wrap = true, int overflow = 0)
{
    qf::FontDefinition definition;
    definition.fontName = fontName;
    definition.fontSize = static_cast<int>(fontSize);
    definition.dimensions = dimensions;
    definition.horizontalAlignment = static_cast<qf::TextHAlignment>(horizontalAlignment);
    definition.verticalAlignment = static_cast<qf::TextVAlignment>(verticalAlignment);
    definition.wrapEnabled = wrap;
    definition.overflow = overflow;
    return definition;
}

} // namespace jsb
