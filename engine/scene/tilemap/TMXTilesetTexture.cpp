#include "scene/tilemap/TMXTilesetTexture.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/files/ReplacedFiles.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/tilemap/TMXTilesetInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace qf {

namespace {

// "rrggbb" (a "#" before it is allowed) as 0xRRGGBB; false for any other text.
bool parseColorKey(const std::string& text, uint32_t* rgb)
{
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    *rgb = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

// The image's RGBA pixels with every opaque pixel of the colour made fully transparent, as a new image;
// null for a format other than RGBA8888 and RGB888.
Image* keyedImage(const Image& image, uint32_t rgb)
{
    const Texture2D::PixelFormat format = image.getRenderFormat();
    const bool withAlpha = format == Texture2D::PixelFormat::RGBA8888;
    if (!withAlpha && format != Texture2D::PixelFormat::RGB888) {
        return nullptr;
    }
    const size_t pixels = static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight());
    const size_t stride = withAlpha ? 4 : 3;
    if (static_cast<size_t>(image.getDataLen()) < pixels * stride) {
        return nullptr;
    }
    const unsigned char* source = image.getData();
    const auto red = static_cast<unsigned char>(rgb >> 16);
    const auto green = static_cast<unsigned char>(rgb >> 8);
    const auto blue = static_cast<unsigned char>(rgb);
    std::vector<unsigned char> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* in = source + i * stride;
        unsigned char* out = &rgba[i * 4];
        const unsigned char alpha = withAlpha ? in[3] : 255;
        const bool keyed = alpha == 255 && in[0] == red && in[1] == green && in[2] == blue;
        out[0] = keyed ? 0 : in[0];
        out[1] = keyed ? 0 : in[1];
        out[2] = keyed ? 0 : in[2];
        out[3] = keyed ? 0 : alpha;
    }
    auto* keyed = new (std::nothrow) Image();
    // Transparent pixels are black: the picture is premultiplied whenever the image was (an image
    // without alpha is so trivially).
    if (keyed && !keyed->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), image.getWidth(),
                                         image.getHeight(), 8, image.hasPremultipliedAlpha() || !withAlpha)) {
        keyed->release();
        return nullptr;
    }
    return keyed;
}

} // namespace

Texture2D* tilesetTexture(TMXTilesetInfo* tileset)
{
    Director* director = Director::getInstance();
    TextureCache* cache = director ? director->getTextureCache() : nullptr;
    if (!tileset || !cache) {
        return nullptr;
    }
    uint32_t rgb = 0;
    const bool keyed = !tileset->transparentColor.empty() && parseColorKey(tileset->transparentColor, &rgb);
    if (!tileset->transparentColor.empty() && !keyed) {
        log("TMXTilesetInfo: tileset \"%s\": the transparent colour \"%s\" is not a colour (rrggbb); the image is "
            "drawn as it is",
            tileset->name.c_str(), tileset->transparentColor.c_str());
    }
    Texture2D* texture = nullptr;
    if (!keyed) {
        texture = cache->addImage(tileset->imagePath);
    } else {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "#trans=%06x", rgb);
        const std::string key = tileset->imagePath + suffix;
        texture = cache->getTextureForKey(key);
        if (!texture) {
            // The decoded pictures go at the end of the frame.
            auto* image = new (std::nothrow) Image();
            if (image) {
                image->autorelease();
            }
            if (image && image->initWithImageFile(tileset->imagePath)) {
                Image* made = keyedImage(*image, rgb);
                if (made) {
                    made->autorelease();
                } else {
                    log("TMXTilesetInfo: tileset \"%s\": the transparent colour is not applied to an image of its "
                        "pixel format",
                        tileset->name.c_str());
                }
                // Its key names no file: the picture goes from the cache when its file is replaced.
                texture = cache->addImage(made ? made : image, key, {fileSourceOf(tileset->imagePath)});
            }
        }
    }
    if (texture) {
        tileset->imageSize = texture->getContentSizeInPixels();
    }
    return texture;
}

} // namespace qf
