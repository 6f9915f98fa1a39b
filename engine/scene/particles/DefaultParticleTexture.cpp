// The built-in particle texture: a 32 × 32 soft white dot, drawn here rather than shipped as a file.

#include "scene/particles/ParticleExamples.h"

#include "core/base/Director.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace qf {

namespace {

constexpr const char* kDefaultTextureKey = "/__firePngData";
constexpr int kDotSide = 32;
// Alpha at the four centre pixels, and how much it falls per pixel of distance from the centre: the
// dot fades out about 14 pixels from its centre.
constexpr float kCentreAlpha = 239.0f;
constexpr float kAlphaFallPerPixel = 18.0f;

std::vector<unsigned char> softDotPixels(bool premultiplied)
{
    std::vector<unsigned char> pixels(kDotSide * kDotSide * 4);
    const float centre = kDotSide / 2.0f;
    const float innermost = std::sqrt(0.5f);
    for (int row = 0; row < kDotSide; ++row) {
        for (int column = 0; column < kDotSide; ++column) {
            const float distance = std::hypot(column + 0.5f - centre, row + 0.5f - centre);
            const float alpha = std::clamp(kCentreAlpha - kAlphaFallPerPixel * (distance - innermost), 0.0f, 255.0f);
            const auto alphaByte = static_cast<unsigned char>(std::lround(alpha));
            const unsigned char white = premultiplied ? alphaByte : 255;
            unsigned char* pixel = &pixels[(row * kDotSide + column) * 4];
            pixel[0] = pixel[1] = pixel[2] = white;
            pixel[3] = alphaByte;
        }
    }
    return pixels;
}

} // namespace

Texture2D* defaultParticleTexture()
{
    Director* director = Director::getInstance();
    TextureCache* cache = director ? director->getTextureCache() : nullptr;
    if (!cache) {
        return nullptr;
    }
    if (Texture2D* cached = cache->getTextureForKey(kDefaultTextureKey)) {
        return cached;
    }
    // Colours as a decoded image file would have them.
    const bool premultiplied = Image::isPNGPremultipliedAlphaEnabled();
    const std::vector<unsigned char> pixels = softDotPixels(premultiplied);
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return nullptr;
    }
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kDotSide, kDotSide, 8,
                               premultiplied)) {
        texture = cache->addImage(image, kDefaultTextureKey);
    }
    image->release();
    return texture;
}

} // namespace qf
