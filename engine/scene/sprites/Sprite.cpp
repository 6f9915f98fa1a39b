/*
 * Keeps a sprite's mesh in step with its texture, rectangle, flips and colour, and submits it as a
 * triangles command. The initialisers lead to initWithTexture with a rectangle, and frames are
 * applied by setSpriteFrame; both go through setTextureRect, which recomputes size, texture
 * coordinates, offset and positions. _polyInfo either points at _quad or owns a copy of a polygon,
 * and flips and colour are written through it, so they reach whichever mesh is in use. With a
 * batch node the atlas supplies the texture, and changes mark the sprite dirty or go to the atlas.
 */
#include "scene/sprites/Sprite.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/files/AssetLoad.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/sprites/Animation.h"
#include "scene/sprites/AnimationCache.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "scene/ScriptHooks.h"

#include <new>
#include <utility>

namespace qf {

namespace {

const char* const kWhiteTextureKey = "/qf_2x2_white_image";

// The texture of a sprite made without one: 2 × 2 opaque white, straight alpha, cached under its key.
Texture2D* whiteTexture(TextureCache* cache)
{
    // Later sprites without a texture share the first one's white image.
    if (Texture2D* texture = cache->getTextureForKey(kWhiteTextureKey)) {
        return texture;
    }
    // Four pixels of four 8-bit channels make the 16 bytes.
    static const unsigned char kWhitePixels[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return nullptr;
    }
    Texture2D* texture = image->initWithRawData(kWhitePixels, sizeof(kWhitePixels), 2, 2, 8, false)
                             ? cache->addImage(image, kWhiteTextureKey)
                             : nullptr;
    // Drops the reference taken by new, whether or not the cache accepted the image.
    image->release();
    return texture;
}

// Scales points to pixels: at a factor of 2, (10, 5, 30, 20) becomes (20, 10, 60, 40).
Rect rectInPixels(const Rect& rect)
{
    const float factor = Director::getInstance()->getContentScaleFactor();
    return Rect(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor, rect.size.height * factor);
}

} // namespace

// Creation

Sprite* Sprite::create()
{
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& filename)
{
    return createAutoreleased<Sprite>([&filename](Sprite* sprite) { return sprite->initWithFile(filename); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return createAutoreleased<Sprite>([texture](Sprite* sprite) { return sprite->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    return createAutoreleased<Sprite>(
        [&](Sprite* sprite) { return sprite->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    // Refused before a sprite is even allocated.
    if (!spriteFrame) {
        return nullptr;
    }
    return createAutoreleased<Sprite>(
        [spriteFrame](Sprite* sprite) { return sprite->initWithSpriteFrame(spriteFrame); });
}

Sprite::Sprite()
{
    // Set once: the copies a visit makes of the command take it along.
    _trianglesCommand.setOwner(this);
}

Sprite::~Sprite()
{
    _spriteFrame.reset();
    _texture.reset();
}

bool Sprite::init()
{
    initWithTexture(nullptr, Rect::ZERO, false);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture) {
        return false;
    }
    const Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0.0f, 0.0f, size.width, size.height), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false);
}

// The initialiser the others end in. It resets the drawing state first and then applies texture
// and rectangle; a null texture gives the white one, through setTexture.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    bool result = false;
    if (Node::init()) {
        // Cleared before the calls below, because setTexture installs a texture and setTextureRect
        // computes positions only while there is no batch node.
        _batchNode = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = _flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;
        _quad = V3F_C4B_T2F_Quad();
        // Written straight into the quad, as _polyInfo may not point at it yet and updateColor
        // would then miss it.
        _quad.bl.color = _quad.br.color = _quad.tl.color = _quad.tr.color = Color4B::WHITE;
        setTexture(texture);
        setTextureRect(rect, rotated, rect.size);
        setBatchNode(nullptr);
        result = true;
    }
    // Marks the sprite for a full update, also when Node::init failed.
    _recursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(const std::string& filename)
{
    if (filename.empty()) {
        return false;
    }
    // Recorded before loading, so the name is kept even if the load fails.
    _fileName = filename;
    _fileType = RESOURCE_TYPE_FILE;
    Texture2D* texture = _director->getTextureCache()->addImage(filename);
    if (!texture) {
        return false;
    }
    const Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect)
{
    if (filename.empty()) {
        return false;
    }
    _fileName = filename;
    _fileType = RESOURCE_TYPE_FILE;
    Texture2D* texture = _director->getTextureCache()->addImage(filename);
    return texture && initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    if (spriteFrameName.empty()) {
        return false;
    }
    // setSpriteFrame quotes this name in its message when the frame has neither a texture nor a
    // file name.
    _fileName = spriteFrameName;
    _fileType = RESOURCE_TYPE_SPRITE_FRAME_NAME;
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->findSpriteFrame(spriteFrameName, "Sprite"));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame) {
        return false;
    }
    // The frame's file is asked for twice here: a file that does not load is named once.
    AssetLoad load("Image", spriteFrame->getTextureFilename());
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect());
    // Runs after initWithTexture, which puts in the white texture when the frame has none.
    // setSpriteFrame then drops that one, so a frame that failed to load draws nothing instead of
    // a white box.
    setSpriteFrame(spriteFrame);
    if (!spriteFrame->getTextureFilename().empty() && !_texture) {
        load.failDecoding("");
    }
    return result;
}

bool Sprite::initWithPolygon(const PolygonInfo& info)
{
    Texture2D* texture = _director->getTextureCache()->addImage(info.filename);
    if (!texture || !initWithTexture(texture)) {
        return false;
    }
    // Has to follow initWithTexture, whose setTextureRect points _polyInfo at the plain quad. The
    // assignment makes a deep copy, so info may be destroyed afterwards.
    _polyInfo = info;
    // The mesh bounds are in pixels and the content size in points: 200 pixels at a factor of 2
    // are 100 points.
    setContentSize(info.rect.size / _director->getContentScaleFactor());
    return true;
}

std::string Sprite::getDescription() const
{
    const Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture.get();
    return StringUtils::format("<Sprite | Tag = %d, TextureID = %d>", _tag,
                               texture ? static_cast<int>(texture->getName()) : 0);
}

// Texture and blending

void Sprite::setTexture(const std::string& filename)
{
    // An empty name is a request for the white texture and not a failure.
    Texture2D* texture = filename.empty() ? nullptr : _director->getTextureCache()->addImage(filename);
    if (!texture && !filename.empty()) {
        // The texture cache has said why the file did not load.
        dropUnloadedTexture("");
    } else {
        setTexture(texture);
    }
    // The offset belonged to the previous frame's trimming; a whole image has none.
    _unflippedOffsetPositionFromCenter = Vec2::ZERO;
    const Size size = _texture ? _texture->getContentSize() : Size::ZERO;
    setTextureRect(Rect(0.0f, 0.0f, size.width, size.height));
}

// Replaces null with the white texture. A texture that is already set is left alone, which also
// preserves a blend function chosen with setBlendFunc.
void Sprite::setTexture(Texture2D* texture)
{
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    if (!texture) {
        texture = whiteTexture(_director->getTextureCache());
    }
    // A batched sprite draws with the batch node's texture.
    if (!_batchNode && texture != _texture) {
        replaceTied(this, &_texture, texture, TieReason::Texture, keepScriptObjects);
        // Picks the blend function that suits the new texture's alpha and overwrites an earlier
        // choice.
        updateBlendFunc();
    }
}

// Leaves the sprite without a texture, which makes draw return at once. An empty what means the
// failure has already been logged; a batched sprite is unaffected, since it draws with the batch
// node's texture.
void Sprite::dropUnloadedTexture(const std::string& what)
{
    if (_batchNode) {
        return;
    }
    if (!what.empty()) {
        log("Sprite: the texture of %s could not be loaded; the sprite draws nothing", what.c_str());
    }
    replaceTied<Texture2D>(this, &_texture, nullptr, TieReason::Texture);
}

Texture2D* Sprite::getTexture() const
{
    return _texture;
}

// Blend function and colour mode must agree: premultiplied texels need vertex colours multiplied
// by opacity, straight ones need them untouched. A missing texture is handled as straight alpha.
void Sprite::updateBlendFunc()
{
    if (_texture && _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void Sprite::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
}

const BlendFunc& Sprite::getBlendFunc() const
{
    return _blendFunc;
}

// Texture rectangle

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

// Applies a rectangle in points. untrimmedSize is the picture's size before transparent borders
// were cut off; it becomes the content size, while rect covers just the part that is stored.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    // Set before setTextureCoords, which reads it to choose the corner mapping.
    _rectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    const float offsetX = _flippedX ? -_unflippedOffsetPositionFromCenter.x : _unflippedOffsetPositionFromCenter.x;
    const float offsetY = _flippedY ? -_unflippedOffsetPositionFromCenter.y : _unflippedOffsetPositionFromCenter.y;
    // Places the trimmed part inside the full picture. With a content width of 100, a rectangle
    // width of 80 and a trim offset of 5, the part starts at 5 + 10 = 15; flipped, it starts at −5
    // + 10 = 5.
    _offsetPosition.set(offsetX + (_contentSize.width - _rect.size.width) / 2,
                        offsetY + (_contentSize.height - _rect.size.height) / 2);

    if (_batchNode) {
        // The positions of a batched sprite are left to its next update.
        setDirty(true);
    } else {
        // The identity matrix keeps the corners in the sprite's own space; draw passes the
        // transform separately.
        setQuadPositions(Mat4::IDENTITY, 0.0f);
    }
    // Discards any polygon mesh in favour of the plain quad, so a polygon has to be assigned after
    // this call.
    _polyInfo.setQuad(&_quad);
}

void Sprite::setVertexRect(const Rect& rect)
{
    _rect = rect;
}

// Transforms the four corners of the trimmed rectangle by the matrix, with m[12] and m[13] as the
// translation. All corners get the given z; the matrix's own z terms are not used.
void Sprite::setQuadPositions(const Mat4& matrix, float z)
{
    const float* m = matrix.m;
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    const auto corner = [m, z](float u, float v) {
        return Vec3(u * m[0] + v * m[4] + m[12], u * m[1] + v * m[5] + m[13], z);
    };
    _quad.bl.position = corner(x1, y1);
    _quad.br.position = corner(x2, y1);
    _quad.tl.position = corner(x1, y2);
    _quad.tr.position = corner(x2, y2);
}

// Turns the rectangle into fractions of the texture for each corner. Flips are done by swapping
// edges, so the positions need no mirroring here.
void Sprite::setTextureCoords(const Rect& rect)
{
    Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture.get();
    if (!texture) {
        return;
    }
    const Rect pixels = rectInPixels(rect);
    const auto width = static_cast<float>(texture->getPixelsWide());
    const auto height = static_cast<float>(texture->getPixelsHigh());

    if (_rectRotated) {
        // Stored turned: the picture's width runs down the texture, its height across.
        float left = pixels.origin.x / width;
        // Width and height trade places: a 60 × 20 pixel picture covers 20 pixels across the
        // texture and 60 down.
        float right = (pixels.origin.x + pixels.size.height) / width;
        float top = pixels.origin.y / height;
        float bottom = (pixels.origin.y + pixels.size.width) / height;
        // The picture's horizontal axis runs vertically in the texture, so a horizontal flip swaps
        // top and bottom.
        if (_flippedX) {
            std::swap(top, bottom);
        }
        if (_flippedY) {
            std::swap(left, right);
        }
        _quad.bl.texCoords = Tex2F(left, top);
        _quad.br.texCoords = Tex2F(left, bottom);
        _quad.tl.texCoords = Tex2F(right, top);
        _quad.tr.texCoords = Tex2F(right, bottom);
    } else {
        float left = pixels.origin.x / width;
        // With 64 pixels starting at 64 in a texture 256 wide, left is 0.25 and right 0.5; a
        // horizontal flip exchanges them.
        float right = (pixels.origin.x + pixels.size.width) / width;
        float top = pixels.origin.y / height;
        float bottom = (pixels.origin.y + pixels.size.height) / height;
        if (_flippedX) {
            std::swap(left, right);
        }
        if (_flippedY) {
            std::swap(top, bottom);
        }
        // Texture rows count downwards, so the bottom corners take the larger vertical coordinate.
        _quad.bl.texCoords = Tex2F(left, bottom);
        _quad.br.texCoords = Tex2F(right, bottom);
        _quad.tl.texCoords = Tex2F(left, top);
        _quad.tr.texCoords = Tex2F(right, top);
    }
}

// Frames

void Sprite::setSpriteFrame(const std::string& spriteFrameName)
{
    if (spriteFrameName.empty()) {
        return;
    }
    // An unknown name leaves the current frame in place.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->findSpriteFrame(spriteFrameName, "Sprite")) {
        setSpriteFrame(frame);
    }
}

// Takes over the frame's texture, trim offset, rectangle, rotation and, where present, its polygon
// and anchor point. Null is ignored.
void Sprite::setSpriteFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame) {
        return;
    }
    replaceTied(this, &_spriteFrame, spriteFrame, TieReason::SpriteFrame, keepScriptObjects);
    // Must be stored before setTextureRect, which computes the drawing offset from it.
    _unflippedOffsetPositionFromCenter = spriteFrame->getOffset();
    Texture2D* texture = spriteFrame->getTexture();
    if (!texture) {
        // A frame's file that did not load has said why.
        const std::string unnamed = _fileName.empty() ? "its sprite frame" : "the sprite frame \"" + _fileName + "\"";
        dropUnloadedTexture(spriteFrame->getTextureFilename().empty() ? unnamed : "");
    } else if (texture != _texture) {
        // Skipped for frames of the same texture, so stepping through one sheet does not reset the
        // blend function.
        setTexture(texture);
    }
    _rectRotated = spriteFrame->isRotated();
    setTextureRect(spriteFrame->getRect(), _rectRotated, spriteFrame->getOriginalSize());
    if (spriteFrame->hasPolygonInfo()) {
        // After setTextureRect, which has just pointed _polyInfo at the quad; this puts the
        // frame's polygon in its place.
        _polyInfo = spriteFrame->getPolygonInfo();
    }
    if (spriteFrame->hasAnchorPoint()) {
        setAnchorPoint(spriteFrame->getAnchorPoint());
    }
}

// Compares rectangle, texture name and trim offset. Rotation is not compared, and a missing
// texture on either side gives false.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (!frame || !frame->getRect().equals(_rect)) {
        return false;
    }
    const Texture2D* texture = frame->getTexture();
    return texture && _texture && texture->getName() == _texture->getName() &&
           frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

SpriteFrame* Sprite::getSpriteFrame() const
{
    if (_spriteFrame) {
        return _spriteFrame;
    }
    // No frame was ever set, so one is described from the current state, with all measures
    // converted from points to pixels.
    const float factor = _director->getContentScaleFactor();
    return SpriteFrame::createWithTexture(_texture, rectInPixels(_rect), _rectRotated,
                                          _unflippedOffsetPositionFromCenter * factor, _contentSize * factor);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex)
{
    if (animationName.empty()) {
        return;
    }
    const Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        log("Sprite: no animation is named \"%s\"", animationName.c_str());
        return;
    }
    // A negative index wraps to one far beyond the frames, for which there is no frame.
    const AnimationFrame* frame = animation->getFrames().at(static_cast<size_t>(frameIndex));
    // Covers both an index outside the frames and a step that has no sprite frame.
    if (frame && frame->getSpriteFrame()) {
        setSpriteFrame(frame->getSpriteFrame());
    }
}

// Flipping and colour

void Sprite::setFlippedX(bool flippedX)
{
    // Mirroring is relative, so applying it again for an unchanged flag would undo the flip.
    if (_flippedX != flippedX) {
        _flippedX = flippedX;
        mirrorVertices(&Vec3::x, _contentSize.width);
    }
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY != flippedY) {
        _flippedY = flippedY;
        mirrorVertices(&Vec3::y, _contentSize.height);
    }
}

// Reflects one coordinate of each vertex across the middle of the content area: with an extent of
// 100, a vertex at 10 moves to 90. The member pointer selects x or y.
void Sprite::mirrorVertices(float Vec3::*axis, float extent)
{
    V3F_C4B_T2F* vertices = _polyInfo.triangles.vertices;
    for (int i = 0; i < _polyInfo.triangles.vertexCount; ++i) {
        vertices[i].position.*axis = extent - vertices[i].position.*axis;
    }
    if (_textureAtlas) {
        setDirty(true);
    }
}

// Rewrites the colour of every vertex of the current mesh, plain quad or polygon.
void Sprite::updateColor()
{
    Color4B color(_displayedColor, _displayedOpacity);
    if (_opacityModifyRGB) {
        // Premultiplies the colour only, not the alpha: at opacity 128 a channel of 200 becomes
        // 100, the fraction being cut off.
        const float alpha = _displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    V3F_C4B_T2F* vertices = _polyInfo.triangles.vertices;
    for (int i = 0; i < _polyInfo.triangles.vertexCount; ++i) {
        vertices[i].color = color;
    }
    if (_batchNode && !writeQuadToAtlas()) {
        // When the quad cannot be written to the atlas now, the dirty mark leaves the colour to a
        // later update.
        setDirty(true);
    }
}

void Sprite::setOpacityModifyRGB(bool modify)
{
    if (_opacityModifyRGB == modify) {
        return;
    }
    _opacityModifyRGB = modify;
    // The stored vertex colours depend on this mode and have to be computed again.
    updateColor();
}

bool Sprite::isOpacityModifyRGB() const
{
    return _opacityModifyRGB;
}

// Drawing

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // A sprite whose texture could not be loaded was reported when that happened.
    if (!_texture) {
        return;
    }
    if (_director->isCullingEnabled()) {
        // Only transform and culling changes are passed on as a reason to test again; the result
        // is stored in _insideBounds.
        renderer->updateVisibility(transform, _contentSize, flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY),
                                   &_insideBounds, &_insideBoundsView);
    } else {
        // Overwrites a false left from a time when culling was on, which would keep the sprite
        // hidden.
        _insideBounds = true;
    }
    if (_insideBounds) {
        // Setup goes to the command returned for this visit, because that is the one added to the
        // renderer.
        TrianglesCommand& command = renderer->commandForVisit(_trianglesCommand);
        command.init(_globalZOrder, _texture.get(), _glProgramState.get(), _blendFunc, _polyInfo.triangles, transform,
                     flags);
        renderer->addCommand(&command);
    }
}

} // namespace qf
