#pragma once

#include "renderer/TrianglesCommand.h"
#include "renderer/VertexTypes.h"
#include "scene/BlendProtocol.h"
#include "scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

class Sprite;
class SpriteFrame;

namespace ui {

// A node that shows one sprite frame at any size while the frame's border bands keep their
// proportions: cap insets cut the frame into a 3 × 3 grid whose corners keep their size, whose edge
// bands stretch along one axis and whose centre stretches along both (rendering type SLICED), or the
// frame simply stretched (SIMPLE); with nine-slicing off a plain sprite shows the frame at its
// natural size. It owns one scale sprite (never a child), which supplies texture, program, blend
// function, colour and global z, and holds the sliced mesh; the node draws that mesh with one
// triangles command of its own. Setters only mark the mesh dirty: it is rebuilt at most once per
// visit. Made by the create family (autoreleased). Main thread only.
class Scale9Sprite : public Node, public BlendProtocol {
public:
    enum State { NORMAL = 0, GRAY = 1 };
    enum RenderingType { SIMPLE = 0, SLICED = 1 };

    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Rect& rect);
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);

    Scale9Sprite();
    ~Scale9Sprite() override;

    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const Rect& rect);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                      const Rect& capInsets);
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    // A null frame does nothing.
    virtual void setSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }

    void setGlobalZOrder(float globalZOrder) override;
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& contentSize) override;
    void setGLProgram(GLProgram* program) override;
    void setGLProgramState(GLProgramState* state) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    bool init() override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    // A new autoreleased node showing this one's frame with other cap insets; null on failure.
    Scale9Sprite* resizableSpriteWithCapInsets(const Rect& capInsets) const;
    // The scale sprite; not retained for the caller, may be null.
    Sprite* getSprite() const { return _scaleSprite; }
    Size getOriginalSize() const { return _originalSize; }
    Size getPreferredSize() const { return _preferredSize; }
    Rect getCapInsets() const { return _capInsets; }
    void setPreferredSize(const Size& size) { setContentSize(size); }
    void setCapInsets(const Rect& capInsets);
    void setInsetLeft(float inset);
    void setInsetTop(float inset);
    void setInsetRight(float inset);
    void setInsetBottom(float inset);
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // NORMAL or GRAY picks the program; other values are stored and keep the program as it was.
    void setState(int state);
    int getState() const { return _state; }
    // SIMPLE or SLICED; any other value is stored and drawn as SLICED.
    void setRenderingType(int type);
    int getRenderingType() const { return _renderingType; }
    void resetRender();

    // What the mesh can be built from without degenerate divisions: a zero rectangle (the whole
    // texture, or thirds for cap insets) or one of positive width and height within what a texture
    // holds, from an origin that is not negative (Helper::fitsATexture).
    static bool isUsableRect(const Rect& rect);
    static bool isUsableSize(const Size& size);
    // Whether the four insets are neither negative nor beyond what a texture holds, and leave a
    // centre of positive size in the original size (when there is a frame).
    bool acceptsInsets(float left, float top, float right, float bottom) const;
    // Whether cap insets lie within the picture they cut: the zero rectangle (thirds) always does, and
    // so does any rectangle for a picture of zero size (none to be found: what would show it fails on
    // its own). Insets beyond the picture would draw the node at some other size than its own.
    static bool capInsetsFit(const Rect& capInsets, const Size& picture);
    // The same for an image file's picture with a rectangle (zero: the whole image), loading the
    // image into the texture cache (for the creation that follows) only for insets other than zero.
    static bool capInsetsFitFile(const Rect& capInsets, const std::string& file, const Rect& rect);
    // The picture an operation given these arguments would cut (its original size, in points), or the
    // zero size when there is none: this node's own; a sprite's with a rectangle and original size
    // (either zero: the texture's, the rectangle's, as updateWithSprite takes them); a frame's; a
    // cached frame's by name.
    Size pictureSize() const;
    static Size pictureSize(Sprite* sprite, const Rect& rect, const Size& originalSize);
    static Size pictureSize(SpriteFrame* frame);
    static Size frameNamePictureSize(const std::string& name);

    // The last built mesh (for tests and tools): empty before the first build.
    const std::vector<V3F_C4B_T2F>& getMeshVertices() const { return _meshVertices; }
    const std::vector<uint16_t>& getMeshIndices() const { return _meshIndices; }

private:
    struct Margins {
        float left, bottom, right, top;
    };

    void releaseMeshBuffers();
    // Lets go of the sprite the slices are cut from, untying its script object.
    void releaseScaleSprite();
    void updateBlendFunc(Texture2D* texture);
    void placeUnslicedSprite();
    void updateCapInsetsFromInsets();
    void resetInsets();
    void rebuildMesh();
    // Slices as laid out for the rendering type (other values as SLICED).
    bool isSimple() const { return _renderingType == SIMPLE; }
    // Up to four pairs: two for SIMPLE, four otherwise.
    struct Pairs {
        Vec2 values[4];
        size_t count = 0;
    };
    Pairs computeTexCoords(Texture2D* texture, const Rect& caps, const Size& original, const Margins& margins) const;
    Pairs computeVertices(const Rect& caps, const Size& original, const Margins& margins) const;
    TrianglesCommand::Triangles buildTriangles(const Pairs& texCoords, const Pairs& positions);

    Rect _spriteRect;
    bool _spriteFrameRotated = false;
    Rect _capInsets;
    Sprite* _scaleSprite = nullptr;
    bool _scale9Enabled = true;
    BlendFunc _blendFunc{};
    Size _originalSize;
    Vec2 _offset;
    Size _preferredSize;
    float _insetLeft = 0.0f;
    float _insetTop = 0.0f;
    float _insetRight = 0.0f;
    float _insetBottom = 0.0f;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _isPatch9 = false;
    int _state = NORMAL;
    Vec2 _nonSliceSpriteAnchor{0.5f, 0.5f};
    std::vector<V3F_C4B_T2F> _meshVertices;
    std::vector<uint16_t> _meshIndices;
    bool _sliceSpriteDirty = false;
    int _renderingType = SLICED;
    bool _insideBounds = true;
    // The key of the view _insideBounds was found in (Renderer::updateVisibility).
    uint64_t _insideBoundsView = 0;
    TrianglesCommand _trianglesCommand;
};

} // namespace ui
} // namespace qf
