#pragma once

#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "scene/Clonable.h"
#include "scene/sprites/PolygonInfo.h"

#include <string>

namespace qf {

class Texture2D;

// One picture inside a texture: where it lies (rect), whether it is stored turned by 90 degrees, where
// the trimmed picture's centre sits relative to the untrimmed picture's (offset, y up) and the
// untrimmed size (original size). Each is kept in points and in texture pixels; pixels = points × the
// director's content scale factor, read at the moment of each conversion. A frame may carry a mesh
// that a sprite draws instead of the rectangle. Main thread only.
class SpriteFrame : public Ref, public Clonable {
public:
    // Autoreleased; null only when allocation fails. The two-argument forms take the rectangle in
    // points, the five-argument forms everything in pixels.
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    SpriteFrame();
    ~SpriteFrame() override;

    // A texture set before is released; the texture is retained.
    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                         const Size& originalSizeInPixels);
    // The texture is loaded through the director's texture cache when it is asked for.
    bool initWithTextureFilename(const std::string& filename, const Rect& rect);
    bool initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels);
    // The file the texture is loaded from; empty for a frame made from a texture.
    const std::string& getTextureFilename() const { return _textureFilename; }

    // Each setter of rect and offset also sets the other unit; the original-size setters set only
    // their own.
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect);
    const Rect& getRectInPixels() const { return _rectInPixels; }
    void setRectInPixels(const Rect& rectInPixels);
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset);
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    void setOffsetInPixels(const Vec2& offsetInPixels);
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& originalSize) { _originalSize = originalSize; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    void setOriginalSizeInPixels(const Size& sizeInPixels) { _originalSizeInPixels = sizeInPixels; }
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }

    // The normalised anchor point a sprite showing the frame takes; none after the initialisers.
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    void setAnchorPoint(const Vec2& anchorPoint) { _anchorPoint = anchorPoint; }
    bool hasAnchorPoint() const;

    // The texture; without one, the texture cache's texture of the file name (null when it cannot be
    // loaded), which is not kept. Not retained for the caller.
    Texture2D* getTexture() const;
    void setTexture(Texture2D* texture);

    const PolygonInfo& getPolygonInfo() const { return _polygonInfo; }
    // Keeps a deep copy of the mesh.
    void setPolygonInfo(const PolygonInfo& polygonInfo) { _polygonInfo = polygonInfo; }
    bool hasPolygonInfo() const { return _polygonInfo.triangles.vertexCount != 0; }

    // A frame of the same texture (or file name), rectangle, rotation, offset, original size and mesh,
    // without the anchor point; autoreleased.
    SpriteFrame* clone() const override;

private:
    Vec2 _offset;
    Vec2 _anchorPoint;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    RefPtr<Texture2D> _texture;
    std::string _textureFilename;
    PolygonInfo _polygonInfo;
};

} // namespace qf
