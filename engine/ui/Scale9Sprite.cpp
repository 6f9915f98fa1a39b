/*
 * Shows a picture through one inner sprite, either sliced by cap insets or plain. The create and
 * init forms narrow down to a single init that hands over to updateWithSprite, where the picture's
 * rectangle, sizes, insets, blend function and shader are settled; later changes of frame or
 * insets pass through it as well. Changes that affect the slices release the mesh or mark it
 * dirty. The inner sprite is held apart from the children, so z order, shader, colour and opacity
 * are forwarded to it explicitly.
 */
#include "ui/Scale9Sprite.h"

#include "core/base/Director.h"
#include "core/base/RefPtr.h"
#include "core/files/FileUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/ScriptHooks.h"
#include "scene/sprites/PolygonInfo.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "ui/Helper.h"

#include <algorithm>

namespace qf {
namespace ui {

namespace {

// Premultiplied colours already contain their alpha, so the source factor is one; GL_SRC_ALPHA
// would apply the alpha twice and darken translucent edges.
const BlendFunc kPremultipliedBlend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc kStraightBlend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};

// The creation functions differ only in the initialiser they pass in; resizableSpriteWithCapInsets
// uses this too.
template <typename Init>
Scale9Sprite* createWith(Init&& init)
{
    return createAutoreleased<Scale9Sprite>(std::forward<Init>(init));
}

} // namespace

// Creation

Scale9Sprite* Scale9Sprite::create()
{
    return createWith([](Scale9Sprite* node) { return node->init(); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithFile(file, rect, capInsets); });
}

Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithFile(capInsets, file); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithFile(file, rect); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithFile(file); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithSpriteFrame(frame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithSpriteFrame(frame); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithSpriteFrameName(name, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name)
{
    return createWith([&](Scale9Sprite* node) { return node->initWithSpriteFrameName(name); });
}

Scale9Sprite::Scale9Sprite()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scale9Sprite::~Scale9Sprite()
{
    releaseMeshBuffers();
    // Balances the retain made in updateWithSprite.
    if (_scaleSprite) {
        _scaleSprite->release();
        _scaleSprite = nullptr;
    }
}

// Initialisation

bool Scale9Sprite::init()
{
    return init(nullptr, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets)
{
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    // Without frame data the picture counts as untrimmed: no offset, and an original size equal to
    // the rectangle's.
    return init(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                        const Rect& capInsets)
{
    // Having no picture is a success here: init() makes an empty node this way. initWithFile
    // passes on whatever Sprite::create returns, so a null from there also gives an empty node and
    // not a failure.
    if (!sprite || !sprite->getTexture()) {
        return true;
    }
    Rect caps = capInsets;
    Texture2D* texture = sprite->getTexture();
    if (texture->hasNinePatchInfo()) {
        const Rect& parsed = texture->getCapInsetsForFrame(sprite->getSpriteFrame());
        if (!parsed.equals(Rect::ZERO)) {
            // Set even when the caller brought insets of its own, because updateWithSprite needs
            // to know about the border in either case. The caller's insets win; the parsed ones
            // serve only when none were given.
            _isPatch9 = true;
            if (capInsets.equals(Rect::ZERO)) {
                caps = parsed;
            }
        }
    }
    return updateWithSprite(sprite, rect, rotated, offset, originalSize, caps);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    if (file.empty()) {
        return false;
    }
    return init(Sprite::create(file), rect, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect)
{
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file)
{
    // The zero rectangle stands for the whole texture; updateWithSprite replaces it with the
    // texture's size.
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file)
{
    return initWithFile(file, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!frame || !frame->getTexture()) {
        return false;
    }
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    if (!sprite) {
        return false;
    }
    // The frame's rectangle, rotation, offset and original size travel separately from the sprite,
    // because updateWithSprite stores them for later updates.
    return init(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    return initWithSpriteFrame(frame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findSpriteFrame(name, "Scale9Sprite");
    return frame && initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name)
{
    return initWithSpriteFrameName(name, Rect::ZERO);
}

// The frame

void Scale9Sprite::releaseMeshBuffers()
{
    // Clearing alone keeps the capacity, so shrink_to_fit follows to ask for the memory back.
    _meshVertices.clear();
    _meshVertices.shrink_to_fit();
    _meshIndices.clear();
    _meshIndices.shrink_to_fit();
}

void Scale9Sprite::updateBlendFunc(Texture2D* texture)
{
    // A missing texture counts as straight alpha.
    _blendFunc = texture && texture->hasPremultipliedAlpha() ? kPremultipliedBlend : kStraightBlend;
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return updateWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

// Takes a picture and derives all that depends on it. If there is a scale sprite already, only its
// frame is replaced and the sprite passed in is not kept; setCapInsets even passes the scale
// sprite itself. A null sprite drops the current one and returns false, and a sprite without a
// frame returns false with the old sprite still in place.
bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets)
{
    releaseMeshBuffers();
    if (!sprite) {
        _blendFunc = kStraightBlend;
        releaseScaleSprite();
        return false;
    }
    updateBlendFunc(sprite->getTexture());
    SpriteFrame* frame = sprite->getSpriteFrame();
    if (!frame) {
        return false;
    }
    if (_scaleSprite) {
        // The frame may be made for the call only: keep it while the sprite takes it.
        RefPtr<SpriteFrame> held(frame);
        _scaleSprite->setSpriteFrame(frame);
    } else {
        // Script reaches it through getSprite: its script object lives while this keeps it.
        tieScriptObjects(this, sprite, TieReason::Part);
        _scaleSprite = sprite;
        _scaleSprite->retain();
    }
    Rect actualRect = rect;
    Size actualSize = originalSize;
    // The rectangle is completed before the size, which may depend on it. A 64 by 32 texture given
    // with a zero rectangle and a zero size ends with the rectangle (0, 0, 64, 32) and the size 64
    // by 32.
    if (actualRect.equals(Rect::ZERO) && _scaleSprite->getTexture()) {
        const Size textureSize = _scaleSprite->getTexture()->getContentSize();
        actualRect = Rect(0.0f, 0.0f, textureSize.width, textureSize.height);
    }
    if (actualSize.equals(Size::ZERO)) {
        actualSize = actualRect.size;
    }
    _spriteRect = actualRect;
    _spriteFrameRotated = rotated;
    _originalSize = actualSize;
    _preferredSize = actualSize;
    _offset = offset;
    _capInsets = capInsets;
    // Slicing wants the sprite at the node's origin. For a plain sprite the place is left to
    // placeUnslicedSprite, which setContentSize calls when the size changes.
    if (_scale9Enabled) {
        _scaleSprite->setAnchorPoint(Vec2::ZERO);
        _scaleSprite->setPosition(Vec2::ZERO);
        _sliceSpriteDirty = true;
    }
    _scaleSprite->setBlendFunc(_blendFunc);
    // A program state set on the node wins. Without one the shader follows _state, so a grey node
    // stays grey when its picture is replaced.
    if (GLProgramState* own = getGLProgramState()) {
        _scaleSprite->setGLProgramState(own);
    } else {
        setState(_state);
    }
    // A nine-patch image carries a marker border one unit wide on each side, so a 66 by 34 picture
    // gets a content size of 64 by 32. _originalSize keeps the full 66 by 34.
    if (_isPatch9) {
        actualSize = Size(actualSize.width - 2.0f, actualSize.height - 2.0f);
    }
    setContentSize(actualSize);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!frame) {
        return;
    }
    Sprite* sprite = Sprite::createWithTexture(frame->getTexture());
    updateWithSprite(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize(),
                     capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    // Read after updateWithSprite, which has set _originalSize to the new picture's. The right and
    // bottom insets are what remains: a width of 100 with caps starting at 20 and 50 wide leaves
    // 30 on the right.
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
}

Scale9Sprite* Scale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const
{
    if (!_scaleSprite) {
        return nullptr;
    }
    // A sprite of its own: each node replaces its scale sprite's mesh.
    Sprite* sprite = Sprite::createWithSpriteFrame(_scaleSprite->getSpriteFrame());
    if (!sprite) {
        return nullptr;
    }
    return createWith([&](Scale9Sprite* node) {
        return node->init(sprite, _spriteRect, _spriteFrameRotated, Vec2::ZERO, _originalSize, capInsets);
    });
}

void Scale9Sprite::resetRender()
{
    releaseMeshBuffers();
    releaseScaleSprite();
}

void Scale9Sprite::releaseScaleSprite()
{
    if (_scaleSprite) {
        // Untied while the sprite is still held, since the release may destroy it.
        untieScriptObjects(this, _scaleSprite, TieReason::Part);
        _scaleSprite->release();
        _scaleSprite = nullptr;
    }
}

// Insets

bool Scale9Sprite::isUsableRect(const Rect& rect)
{
    // The zero rectangle passes because it stands for the whole picture. Otherwise both sides have
    // to be positive, so 10 by 0 is refused.
    return rect.equals(Rect::ZERO) || (rect.size.width > 0.0f && rect.size.height > 0.0f && Helper::fitsATexture(rect));
}

bool Scale9Sprite::isUsableSize(const Size& size)
{
    return size.equals(Size::ZERO) || (size.width > 0.0f && size.height > 0.0f && Helper::fitsATexture(size));
}

bool Scale9Sprite::acceptsInsets(float left, float top, float right, float bottom) const
{
    // NaN passes the sign tests but is refused by fitsATexture, whose comparisons it fails.
    if (left < 0.0f || top < 0.0f || right < 0.0f || bottom < 0.0f
        || !Helper::fitsATexture(Size(left + right, top + bottom))) {
        return false;
    }
    // Without a picture there is no size to measure against, so the signs and the texture limit
    // decide alone.
    if (!_scaleSprite) {
        return true;
    }
    // Some middle must remain on each axis: on a picture 100 wide, 40 and 59 are accepted but 40
    // and 60 are not.
    return _originalSize.width - left - right > 0.0f && _originalSize.height - top - bottom > 0.0f;
}

bool Scale9Sprite::capInsetsFit(const Rect& capInsets, const Size& picture)
{
    // Zero insets mean none were given and a zero picture means its size is not known; neither is
    // a reason to refuse. Otherwise the caps may touch the picture's edge, so 20 plus 80 fits a
    // width of 100.
    if (capInsets.equals(Rect::ZERO) || picture.equals(Size::ZERO)) {
        return true;
    }
    return capInsets.origin.x >= 0.0f && capInsets.origin.y >= 0.0f
           && capInsets.origin.x + capInsets.size.width <= picture.width
           && capInsets.origin.y + capInsets.size.height <= picture.height;
}

Size Scale9Sprite::pictureSize() const
{
    return _scaleSprite ? _originalSize : Size::ZERO;
}

Size Scale9Sprite::pictureSize(Sprite* sprite, const Rect& rect, const Size& originalSize)
{
    // Falls back in the same order as updateWithSprite does, from the original size to the
    // rectangle and then the texture, so insets can be checked against the size that call would
    // settle on.
    if (!originalSize.equals(Size::ZERO)) {
        return originalSize;
    }
    if (!rect.equals(Rect::ZERO)) {
        return rect.size;
    }
    const Texture2D* texture = sprite ? sprite->getTexture() : nullptr;
    return texture ? texture->getContentSize() : Size::ZERO;
}

bool Scale9Sprite::capInsetsFitFile(const Rect& capInsets, const std::string& file, const Rect& rect)
{
    // With no insets, or with a rectangle that already gives the size, the answer is found without
    // touching the file.
    if (capInsets.equals(Rect::ZERO) || !rect.equals(Rect::ZERO)) {
        return capInsetsFit(capInsets, rect.size);
    }
    // A file that is not there is left to the creation, which says so.
    if (FileUtils::getInstance()->fullPathForFilename(file).empty()) {
        return true;
    }
    // Goes through the texture cache just to learn the size. A texture that does not load counts
    // as size zero, which capInsetsFit accepts.
    const Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(file);
    return capInsetsFit(capInsets, texture ? texture->getContentSize() : Size::ZERO);
}

Size Scale9Sprite::pictureSize(SpriteFrame* frame)
{
    return frame ? frame->getOriginalSize() : Size::ZERO;
}

Size Scale9Sprite::frameNamePictureSize(const std::string& name)
{
    return pictureSize(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

void Scale9Sprite::setCapInsets(const Rect& capInsets)
{
    // updateWithSprite sets the content size to the picture's own, so the present size is copied
    // first and put back at the end. Without the copy, changing an inset would undo a size the
    // node had been stretched to.
    const Size contentSize = _contentSize;
    updateWithSprite(_scaleSprite, _spriteRect, _spriteFrameRotated, _offset, _originalSize, capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    // Keeps the four single insets in step with the rectangle, so that a later setInsetLeft or its
    // like starts from these values.
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
    setContentSize(contentSize);
}

void Scale9Sprite::updateCapInsetsFromInsets()
{
    // The inverse of the subtraction in setCapInsets: on a picture 100 wide, a left inset of 10
    // and a right one of 15 give caps 75 wide, from which setCapInsets gets 100 - 10 - 75 = 15
    // again.
    setCapInsets(Rect(_insetLeft, _insetTop, _originalSize.width - _insetLeft - _insetRight,
                      _originalSize.height - _insetTop - _insetBottom));
}

void Scale9Sprite::setInsetLeft(float inset)
{
    _insetLeft = inset;
    updateCapInsetsFromInsets();
}

void Scale9Sprite::setInsetTop(float inset)
{
    _insetTop = inset;
    updateCapInsetsFromInsets();
}

void Scale9Sprite::setInsetRight(float inset)
{
    _insetRight = inset;
    updateCapInsetsFromInsets();
}

void Scale9Sprite::setInsetBottom(float inset)
{
    _insetBottom = inset;
    updateCapInsetsFromInsets();
}

void Scale9Sprite::resetInsets()
{
    for (float* inset : {&_insetTop, &_insetBottom, &_insetLeft, &_insetRight}) {
        *inset = 0.0f;
        // Each inset takes a full update of its own. After the last one the caps span the whole
        // picture, from (0, 0) to its original size.
        updateCapInsetsFromInsets();
    }
}

// Modes and state

void Scale9Sprite::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled) {
        return;
    }
    _scale9Enabled = enabled;
    releaseMeshBuffers();
    markTransformDirty();
    if (_scaleSprite) {
        if (_scale9Enabled) {
            // Runs the stored picture through the full update, which also sets the content size
            // back to the picture's; another size has to be set after slicing is turned on.
            updateWithSprite(_scaleSprite, _spriteRect, _spriteFrameRotated, Vec2::ZERO, _originalSize, _capInsets);
        } else {
            // The sprite may still carry a sliced mesh, so it gets its plain quad back. The cast
            // is needed because getQuad gives a const reference while setQuad is handed a pointer
            // to non-const.
            PolygonInfo quad;
            quad.setQuad(const_cast<V3F_C4B_T2F_Quad*>(&_scaleSprite->getQuad()));
            _scaleSprite->setPolygonInfo(quad);
        }
    }
    // Relies on _scale9Enabled having its new value already: this returns at once when slicing has
    // just been turned on.
    placeUnslicedSprite();
}

void Scale9Sprite::setState(int state)
{
    const char* program = nullptr;
    if (state == NORMAL) {
        program = GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    } else if (state == GRAY) {
        program = GLProgram::SHADER_NAME_UI_GRAY_SCALE;
    }
    if (program && _scaleSprite) {
        if (GLProgramState* programState = GLProgramState::getOrCreateWithGLProgramName(program)) {
            _scaleSprite->setGLProgramState(programState);
        }
    }
    // Recorded even without a sprite, so that updateWithSprite can apply it once a picture
    // arrives. A value other than NORMAL or GRAY is recorded too but leaves the shader as it was.
    _state = state;
}

void Scale9Sprite::setRenderingType(int type)
{
    if (_renderingType == type) {
        return;
    }
    _renderingType = type;
    _sliceSpriteDirty = true;
}

void Scale9Sprite::setBlendFunc(const BlendFunc& blendFunc)
{
    // Holds until the next updateWithSprite, which chooses the blend function from the texture
    // again.
    _blendFunc = blendFunc;
    if (_scaleSprite) {
        _scaleSprite->setBlendFunc(blendFunc);
    }
}

void Scale9Sprite::setFlippedX(bool flippedX)
{
    // The scale is read under the old flag and written under the new one. At scale 2, turning the
    // flip on stores -2 in Node while getScaleX still returns 2. Changing the flag first would
    // read back -2 and store 2, which flips nothing.
    const float real = getScaleX();
    _flippedX = flippedX;
    setScaleX(real);
}

void Scale9Sprite::setFlippedY(bool flippedY)
{
    // The same order as in setFlippedX, for the same reason.
    const float real = getScaleY();
    _flippedY = flippedY;
    setScaleY(real);
}

// Node overrides

void Scale9Sprite::setContentSize(const Size& contentSize)
{
    // An unchanged size stops here, so the slices are not marked dirty for nothing.
    if (contentSize.equals(_contentSize)) {
        return;
    }
    Node::setContentSize(contentSize);
    _preferredSize = contentSize;
    _sliceSpriteDirty = true;
    placeUnslicedSprite();
}

void Scale9Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    // A sliced sprite keeps its zero anchor whatever the node's is, so the anchor is passed on and
    // remembered only in plain mode.
    if (!_scale9Enabled && _scaleSprite) {
        _nonSliceSpriteAnchor = anchorPoint;
        _scaleSprite->setAnchorPoint(anchorPoint);
        placeUnslicedSprite();
    }
}

void Scale9Sprite::placeUnslicedSprite()
{
    if (!_scaleSprite || _scale9Enabled) {
        return;
    }
    // Slicing sets the sprite's anchor to zero, so the remembered one is put back first. The
    // sprite then stands at the matching point of the content: a 200 by 100 node with anchor (0.5,
    // 0.5) places it at (100, 50).
    _scaleSprite->setAnchorPoint(_nonSliceSpriteAnchor);
    const Vec2& anchor = _scaleSprite->getAnchorPoint();
    _scaleSprite->setPosition(Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y));
}

void Scale9Sprite::setGlobalZOrder(float globalZOrder)
{
    Node::setGlobalZOrder(globalZOrder);
    if (_scaleSprite) {
        _scaleSprite->setGlobalZOrder(globalZOrder);
    }
}

void Scale9Sprite::setGLProgram(GLProgram* program)
{
    Node::setGLProgram(program);
    if (_scaleSprite) {
        _scaleSprite->setGLProgram(program);
    }
}

void Scale9Sprite::setGLProgramState(GLProgramState* state)
{
    Node::setGLProgramState(state);
    if (_scaleSprite) {
        _scaleSprite->setGLProgramState(state);
    }
}

void Scale9Sprite::setScaleX(float scaleX)
{
    // Node holds the scale as drawn, with the flip as its sign. Callers set and read it without
    // that sign, and getScaleX takes it off again.
    Node::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Scale9Sprite::getScaleX() const
{
    const float scale = Node::getScaleX();
    return _flippedX ? -scale : scale;
}

void Scale9Sprite::setScaleY(float scaleY)
{
    Node::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Scale9Sprite::getScaleY() const
{
    const float scale = Node::getScaleY();
    return _flippedY ? -scale : scale;
}

void Scale9Sprite::setScale(float scale)
{
    // Goes through the two setters above so that each axis gets the sign of its flip.
    setScaleX(scale);
    setScaleY(scale);
}

void Scale9Sprite::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

float Scale9Sprite::getScale() const
{
    // Answers for the x axis alone, also when the two scales differ.
    return getScaleX();
}

// Colour and opacity

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor)
{
    // The parent's channel acts as a fraction of 255 and the result is cut: 200 under 128 is
    // 100.39 and becomes 100, while 255 leaves the colour unchanged.
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    // The scale sprite takes the node's colour regardless of the cascade flag, which governs the
    // children only.
    if (_scaleSprite) {
        _scaleSprite->updateDisplayedColor(_displayedColor);
    }
    if (_cascadeColorEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedColor(_displayedColor);
        }
    }
}

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Multiplied and cut as the colours are: 128 under a parent at 128 is 64.25 and becomes 64.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_scaleSprite) {
        _scaleSprite->updateDisplayedOpacity(_displayedOpacity);
    }
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedOpacity(_displayedOpacity);
        }
    }
}

void Scale9Sprite::disableCascadeColor()
{
    // White is the neutral parent colour, so each child goes back to showing its own.
    for (Node* child : _children) {
        child->updateDisplayedColor(Color3B::WHITE);
    }
    if (_scaleSprite) {
        _scaleSprite->updateDisplayedColor(Color3B::WHITE);
    }
}

void Scale9Sprite::disableCascadeOpacity()
{
    // The parent's share is dropped from the node's own opacity, and 255 does the same for each
    // child.
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) {
        child->updateDisplayedOpacity(255);
    }
}

} // namespace ui
} // namespace qf
