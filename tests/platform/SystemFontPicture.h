#pragma once

// A system-font label's picture of a text (Arial at 20 pixels, aligned top left, in a box), as
// 8-bit coverage, and how many bytes Pango was given for it.

#include "platform/ios/Device.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"
#include "support/PangoViewText.h"

#include <string>

namespace qf::test {

struct Drawn {
    Coverage picture;
    size_t laidOutBytes = 0;
};

inline Drawn systemFontPicture(const std::string& text, const Size& box)
{
    FontDefinition font;
    font.fontName = "Arial";
    font.fontSize = 20;
    font.dimensions = box;
    Drawn drawn;
    bool premultiplied = false;
    const size_t before = DeviceTextLayout::laidOutBytes();
    const Data bitmap = Device::getTextureDataForText(text, font, Device::TextAlign::TOP_LEFT, drawn.picture.width,
                                                      drawn.picture.height, premultiplied);
    drawn.laidOutBytes = DeviceTextLayout::laidOutBytes() - before;
    for (ssize_t at = 3; at < bitmap.getSize(); at += 4) {
        drawn.picture.alpha.push_back(bitmap.getBytes()[at]);
    }
    return drawn;
}

} // namespace qf::test
