/*
 * Draws a string through Device and makes the result this texture's pixels. The overload with
 * loose arguments only packs them into a FontDefinition and hands over to the other one. That one
 * picks an alignment code, scales the measures by the director's content scale factor, has Device
 * draw RGBA8888 pixels, converts them to the default alpha format if it differs, and uploads them
 * with initWithData. Every refusal before the upload leaves the texture as it was.
 */
#include "renderer/Texture2D.h"

#include "core/base/Data.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "platform/ios/Device.h"
#include "scene/label/FontDefinition.h"

#include <algorithm>
#include <cstdlib>

namespace qf {

namespace {

// By vertical alignment (top, centre, bottom), then horizontal (left, centre, right).
constexpr int kAlignCodes[3][3] = {
    {0x11, 0x13, 0x12},
    {0x31, 0x33, 0x32},
    {0x21, 0x23, 0x22},
};

} // namespace

bool Texture2D::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                               const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment,
                               bool enableWrap, int overflow)
{
    FontDefinition definition;
    definition.fontName = fontName;
    definition.fontSize = static_cast<int>(fontSize);
    definition.dimensions = dimensions;
    definition.horizontalAlignment = hAlignment;
    definition.verticalAlignment = vAlignment;
    definition.wrapEnabled = enableWrap;
    definition.overflow = overflow;
    definition.fillColor = Color3B::WHITE;
    return initWithString(text, definition);
}

bool Texture2D::initWithString(const std::string& text, const FontDefinition& definition,
                               Device::TextBitmapLayout* layout)
{
    if (text.empty()) {
        return false;
    }
    const auto vertical = static_cast<int>(definition.verticalAlignment);
    if (vertical > 2) {
        return false;
    }
    // A horizontal value past the table counts as right, while a vertical one is refused above.
    // Centre vertically (1) with right (2) gives 0x32.
    const int horizontal = std::min(static_cast<int>(definition.horizontalAlignment), 2);
    const int alignCode = kAlignCodes[vertical][horizontal];

    const float scale = Director::getInstance()->getContentScaleFactor();
    FontDefinition scaled = definition;
    // The fraction is dropped after scaling: size 15 at a scale of 1.5 gives 22.
    scaled.fontSize = static_cast<int>(static_cast<float>(definition.fontSize) * scale);
    scaled.dimensions = Size(definition.dimensions.width * scale, definition.dimensions.height * scale);
    scaled.stroke.size = definition.stroke.size * scale;
    scaled.shadow.enabled = false;

    int width = 0;
    int height = 0;
    bool hasPremultipliedAlpha = false;
    const Data pixels = Device::getTextureDataForText(text, scaled, static_cast<Device::TextAlign>(alignCode), width,
                                                      height, hasPremultipliedAlpha, layout);
    if (pixels.isNull()) {
        return false;
    }

    PixelFormat format = getDefaultAlphaPixelFormat();
    // Starts as the drawn pixels, so the upload below works the same whether or not a conversion
    // takes place.
    unsigned char* converted = pixels.getBytes();
    ssize_t convertedLength = pixels.getSize();
    if (format != PixelFormat::AUTO && format != PixelFormat::RGBA8888) {
        format = convertDataToFormat(pixels.getBytes(), pixels.getSize(), PixelFormat::RGBA8888, format, &converted,
                                     &convertedLength);
    } else {
        format = PixelFormat::RGBA8888;
    }
    const bool uploaded = initWithData(converted, convertedLength, format, width, height, Size::ZERO);
    // Only a conversion that really happened made a new buffer; otherwise the pointer is still the
    // one pixels owns and must not be freed here.
    if (converted != pixels.getBytes()) {
        std::free(converted);
    }
    // Set after the upload, so that Device's answer is the one that stays.
    _hasPremultipliedAlpha = hasPremultipliedAlpha;
    return uploaded;
}

} // namespace qf
