/*
 * Builds and edits the description of one picture in a texture, with its measures in points and in
 * pixels. The short create and init forms turn points into pixels and hand over to the long ones,
 * which end in the five-argument initWithTexture, where the point values are derived back. A frame
 * may hold a texture or just a file name, which getTexture then resolves through the texture
 * cache. Conversions use the content scale factor of the moment, so a later change of the factor
 * does not reach values already stored.
 */
#include "scene/sprites/SpriteFrame.h"

#include "core/base/Director.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/ScriptHooks.h"

#include <cmath>
#include <limits>

namespace qf {

namespace {

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// With a factor of 2, a rectangle at (10, 20) of 30 × 40 points becomes one at (20, 40) of 60 × 80
// pixels. toPoints undoes this by dividing, so the factor must not be zero.
Rect toPixels(const Rect& rect)
{
    const float factor = contentScaleFactor();
    return Rect(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor, rect.size.height * factor);
}

Rect toPoints(const Rect& rect)
{
    const float factor = contentScaleFactor();
    return Rect(rect.origin.x / factor, rect.origin.y / factor, rect.size.width / factor, rect.size.height / factor);
}

} // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect)
{
    return createAutoreleased<SpriteFrame>(
        [&](SpriteFrame* frame) { return frame->initWithTextureFilename(filename, rect); });
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize)
{
    return createAutoreleased<SpriteFrame>([&](SpriteFrame* frame) {
        return frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize);
    });
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return createAutoreleased<SpriteFrame>([&](SpriteFrame* frame) { return frame->initWithTexture(texture, rect); });
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize)
{
    return createAutoreleased<SpriteFrame>([&](SpriteFrame* frame) {
        return frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    });
}

SpriteFrame::SpriteFrame() = default;

SpriteFrame::~SpriteFrame() = default;

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect)
{
    const Rect rectInPixels = toPixels(rect);
    // The picture counts as untrimmed: no offset, and an original size equal to the rectangle's.
    return initWithTexture(texture, rectInPixels, false, Vec2::ZERO, rectInPixels.size);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // A texture of an earlier initialisation is released here.
    replaceTied(this, &_texture, texture, TieReason::Texture, keepScriptObjects);
    const float factor = contentScaleFactor();
    _rectInPixels = rectInPixels;
    _rect = toPoints(rectInPixels);
    _offsetInPixels = offsetInPixels;
    _offset = offsetInPixels / factor;
    _originalSizeInPixels = originalSizeInPixels;
    _originalSize = originalSizeInPixels / factor;
    _rotated = rotated;
    // Not-a-number stands for no anchor point, because zero is a valid anchor and could not serve
    // as the mark. hasAnchorPoint tests x alone.
    _anchorPoint = Vec2(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect)
{
    const Rect rectInPixels = toPixels(rect);
    return initWithTextureFilename(filename, rectInPixels, false, Vec2::ZERO, rectInPixels.size);
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // The null texture drops one held from before; otherwise getTexture would return that one and
    // never reach the new file name.
    initWithTexture(nullptr, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    _textureFilename = filename;
    return true;
}

void SpriteFrame::setRect(const Rect& rect)
{
    _rect = rect;
    _rectInPixels = toPixels(rect);
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels)
{
    // The pixel value is stored as given and the points are derived from it, so no rounding from a
    // conversion there and back enters the pixels.
    _rectInPixels = rectInPixels;
    _rect = toPoints(rectInPixels);
}

void SpriteFrame::setOffset(const Vec2& offset)
{
    _offset = offset;
    _offsetInPixels = offset * contentScaleFactor();
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels)
{
    _offsetInPixels = offsetInPixels;
    _offset = offsetInPixels / contentScaleFactor();
}

bool SpriteFrame::hasAnchorPoint() const
{
    return !std::isnan(_anchorPoint.x);
}

Texture2D* SpriteFrame::getTexture() const
{
    if (_texture) {
        return _texture;
    }
    // The frame keeps no reference to the result, so each call asks the cache again, and a call
    // may cost a file load.
    if (!_textureFilename.empty()) {
        return Director::getInstance()->getTextureCache()->addImage(_textureFilename);
    }
    return nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    replaceTied(this, &_texture, texture, TieReason::Texture, keepScriptObjects);
}

SpriteFrame* SpriteFrame::clone() const
{
    // The pixel values go in, as the long form expects, and the copy's point values are derived
    // anew with the present factor.
    SpriteFrame* copy = SpriteFrame::create(_textureFilename, _rectInPixels, _rotated, _offsetInPixels,
                                            _originalSizeInPixels);
    if (copy) {
        // create leaves the copy without a texture, so one held here must be handed over. For a
        // frame known by file name alone this passes null, and the copy goes on resolving the name
        // on request.
        copy->setTexture(_texture);
        copy->setPolygonInfo(_polygonInfo);
    }
    return copy;
}

} // namespace qf
