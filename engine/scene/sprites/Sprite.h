#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/VertexTypes.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"
#include "scene/sprites/PolygonInfo.h"

#include <string>
#include <sys/types.h>

namespace qf {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

// A node that shows a rectangle of a texture, or a mesh cut from one. Self-rendered, it queues its own
// triangles command; batched (below a SpriteBatchNode), it keeps its quad in the batch node's texture
// atlas and the batch node draws it. The content size is the untrimmed picture's size; the drawn
// rectangle is the trimmed one, placed by the offset position. Main thread only.
class Sprite : public Node, public TextureProtocol {
public:
    static constexpr int INDEX_NOT_INITIALIZED = -1;
    // Resource types: what the sprite was made from.
    static constexpr int RESOURCE_TYPE_FILE = 0;
    static constexpr int RESOURCE_TYPE_SPRITE_FRAME_NAME = 1;

    // Autoreleased; null when the initialiser fails. create() shows the 2 × 2 white texture.
    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);

    Sprite();
    ~Sprite() override;

    // "<Sprite | Tag = %d, TextureID = %d>".
    std::string getDescription() const override;

    // Each transform setter also marks the quad dirty for the batch node.
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float z) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;

    // A batched sprite also gives its new children (sprites) quads in the batch node's atlas.
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // Batched mode: refreshes the quad in the atlas when dirty, then does the same for the children.
    void updateTransform() override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;
    bool init() override;

    // The batch node is not retained.
    virtual SpriteBatchNode* getBatchNode() const;
    virtual void setBatchNode(SpriteBatchNode* batchNode);
    // The texture of the file (through the director's texture cache) and its whole rectangle. A file
    // that cannot be loaded leaves the sprite without a texture: it draws nothing.
    virtual void setTexture(const std::string& filename);
    // Null gives the 2 × 2 white texture. Also chooses the blend function for the texture's alpha.
    void setTexture(Texture2D* texture) override;
    // Retained by the sprite; not for the caller.
    Texture2D* getTexture() const override;
    // In points. The untrimmed size becomes the content size.
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    // Stores the rectangle only.
    virtual void setVertexRect(const Rect& rect);
    // Shows a frame of the sprite-frame cache; an unknown name is logged and changes nothing.
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    // Shows the frame (retained): its texture, rectangle, offset, mesh and anchor point. Null changes
    // nothing. A frame whose texture cannot be loaded leaves the sprite without a texture (logged).
    virtual void setSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame last set, else a new autoreleased frame describing what the sprite shows.
    virtual SpriteFrame* getSpriteFrame() const;
    // Shows frame index of the named animation of the animation cache.
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex);
    virtual bool isDirty() const;
    virtual void setDirty(bool dirty);
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;

    // False for a null texture.
    virtual bool initWithTexture(Texture2D* texture);
    // The mesh's image file is loaded through the texture cache; false when it cannot be.
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    // False for a null frame.
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    // False for an empty name or one the sprite-frame cache does not know.
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    // False for an empty name or a file that cannot be loaded.
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    // Flipping mirrors the vertex positions about the content's width (or height).
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }

    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    // Bottom-left corner of the drawn rectangle inside the content, points.
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    int getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int atlasIndex) { _atlasIndex = atlasIndex; }
    // The batch node's atlas while batched (a label's page for its letters); retained while the sprite
    // writes its quad there, so that the atlas cannot go while the sprite still points at it.
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    int getResourceType() const { return _fileType; }
    const std::string& getResourceName() const { return _fileName; }
    // What draw hands to the renderer; normally the quad.
    const PolygonInfo& getPolygonInfo() const { return _polyInfo; }
    // Keeps a deep copy of the mesh.
    void setPolygonInfo(const PolygonInfo& info) { _polyInfo = info; }

protected:
    // Texture coordinates of the quad for a rectangle in points.
    virtual void setTextureCoords(const Rect& rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);
    void updateColor() override;

    // A moved batched sprite and its descendant sprites must refresh their quads.
    void markDirtyForBatch();
    // Gives a child that addChild accepted its quads in the batch node's atlas (when batched).
    void appendAddedChildToBatch(Node* child, bool reorderWasDirty);
    // The quad's corners from the offset position and the rectangle, through the 2D part of matrix,
    // at depth z.
    void setQuadPositions(const Mat4& matrix, float z);
    // Mirrors one coordinate of every vertex of the mesh about extent.
    void mirrorVertices(float Vec3::*axis, float extent);
    // Copies the quad to its place in the atlas; false when the sprite has no place there.
    bool writeQuadToAtlas();
    // A texture that could not be loaded: the sprite keeps none, so that it draws nothing. Logged
    // naming what (nothing when empty: the load has logged why).
    void dropUnloadedTexture(const std::string& what);

    std::string _fileName;
    RefPtr<TextureAtlas> _textureAtlas;
    int _atlasIndex = INDEX_NOT_INITIALIZED;
    SpriteBatchNode* _batchNode = nullptr;
    bool _dirty = false;
    bool _recursiveDirty = false;
    bool _shouldBeHidden = false;
    bool _rectRotated = false;
    Mat4 _transformToBatch;
    BlendFunc _blendFunc;
    RefPtr<Texture2D> _texture;
    RefPtr<SpriteFrame> _spriteFrame;
    TrianglesCommand _trianglesCommand;
    Rect _rect;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    V3F_C4B_T2F_Quad _quad;
    PolygonInfo _polyInfo;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _insideBounds = true;
    // The key of the view _insideBounds was found in (Renderer::updateVisibility).
    uint64_t _insideBoundsView = 0;
    int _fileType = RESOURCE_TYPE_FILE;
};

} // namespace qf
