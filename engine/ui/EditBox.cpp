#include "ui/EditBox.h"

#include "core/base/Log.h"
#include "core/base/ScriptEngineManager.h"
#include "core/math/AffineTransform.h"
#include "scene/ScriptHooks.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "ui/Scale9Sprite.h"

#include <new>

namespace qf {
namespace ui {

namespace {

// Space kept between a box and the keyboard, in design units.
constexpr float kKeyboardMargin = 4.0f;
// How often the platform part may follow the box.
constexpr float kUpdateInterval = 0.1f;

} // namespace

EditBox::EditBox() = default;

EditBox::~EditBox()
{
    delete _editBoxImpl;
    _editBoxImpl = nullptr;
    if (_delegateKeeper) {
        _delegateKeeper->release();
        _delegateKeeper = nullptr;
    }
}

EditBox* EditBox::create(const Size& size, const std::string& backgroundName, int textureKind)
{
    auto* box = new (std::nothrow) EditBox();
    if (box && box->initWithSizeAndBackgroundSprite(size, backgroundName, textureKind)) {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* normal, Scale9Sprite* /*pressed*/,
                         Scale9Sprite* /*disabled*/)
{
    auto* box = new (std::nothrow) EditBox();
    if (box && box->initWithSizeAndBackgroundSprite(size, normal)) {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

bool EditBox::canMakeBackground(const std::string& backgroundName, int textureKind)
{
    if (backgroundName.empty()) {
        return false;
    }
    return textureKind == 0 || SpriteFrameCache::getInstance()->getSpriteFrameByName(backgroundName) != nullptr;
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const std::string& backgroundName, int textureKind)
{
    // A background must exist: a box without one would be drawn and laid out against nothing.
    if (!canMakeBackground(backgroundName, textureKind)) {
        log("EditBox: no background can be made from \"%s\"", backgroundName.c_str());
        return false;
    }
    if (!Widget::init()) {
        return false;
    }
    Scale9Sprite* background = textureKind != 0 ? Scale9Sprite::createWithSpriteFrameName(backgroundName)
                                                : Scale9Sprite::create(backgroundName);
    return finishInit(size, background, ANY);
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* background)
{
    if (!background) {
        log("EditBox: a background sprite is needed");
        return false;
    }
    if (!Widget::init()) {
        return false;
    }
    return finishInit(size, background, SINGLE_LINE);
}

bool EditBox::finishInit(const Size& size, Scale9Sprite* background, int nativeInputMode)
{
    if (!background || _editBoxImpl) {
        return false;
    }
    _editBoxImpl = __createSystemEditBox(this);
    if (!_editBoxImpl) {
        return false;
    }
    _editBoxImpl->initWithSize(size);
    _editBoxImpl->setInputMode(nativeInputMode);
    _backgroundSprite = background;
    setContentSize(size);
    setPosition(Vec2(0.0f, 0.0f));
    _backgroundSprite->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
    _backgroundSprite->setContentSize(size);
    addProtectedChild(_backgroundSprite);
    setTouchEnabled(true);
    addOwnTouchEventListener([this](Ref* sender, TouchEventType type) { touchDownAction(sender, type); });
    return true;
}

void EditBox::touchDownAction(Ref* /*sender*/, TouchEventType type)
{
    if (type == TouchEventType::ENDED) {
        openKeyboard();
    }
}

void EditBox::openKeyboard()
{
    if (_editBoxImpl) {
        _editBoxImpl->openKeyboard();
    }
}

void EditBox::closeKeyboard()
{
    if (_editBoxImpl) {
        _editBoxImpl->closeKeyboard();
    }
}

void EditBox::setText(const char* text)
{
    if (text) {
        setText(std::string(text));
    }
}

void EditBox::setText(const std::string& text)
{
    _text = text;
    if (_editBoxImpl) {
        _editBoxImpl->setText(text);
    }
}

const char* EditBox::getText() const
{
    return _editBoxImpl ? _editBoxImpl->getText().c_str() : "";
}

std::string EditBox::getTextString() const
{
    return _editBoxImpl ? _editBoxImpl->getText() : std::string();
}

void EditBox::setPlaceHolder(const char* text)
{
    if (text) {
        setPlaceHolder(std::string(text));
    }
}

void EditBox::setPlaceHolder(const std::string& text)
{
    _placeHolder = text;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceHolder(text);
    }
}

void EditBox::setFont(const char* name, int size)
{
    _fontName = name ? name : "";
    _fontSize = size;
    if (_editBoxImpl) {
        _editBoxImpl->setFont(_fontName.c_str(), size);
    }
}

void EditBox::setFontName(const char* name)
{
    _fontName = name ? name : "";
    if (_editBoxImpl) {
        _editBoxImpl->setFont(_fontName.c_str(), _fontSize);
    }
}

void EditBox::setFontSize(int size)
{
    _fontSize = size;
    if (_editBoxImpl) {
        _editBoxImpl->setFont(_fontName.c_str(), _fontSize);
    }
}

void EditBox::setFontColor(const Color3B& color)
{
    setFontColor(Color4B(color.r, color.g, color.b, 255));
}

void EditBox::setFontColor(const Color4B& color)
{
    _colText = color;
    if (_editBoxImpl) {
        _editBoxImpl->setFontColor(color);
    }
}

void EditBox::setPlaceholderFont(const char* name, int size)
{
    if (!name) {
        return;
    }
    _placeholderFontName = name;
    _placeholderFontSize = size;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceholderFont(name, size);
    }
}

void EditBox::setPlaceholderFontName(const char* name)
{
    _placeholderFontName = name ? name : "";
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceholderFont(_placeholderFontName.c_str(), _placeholderFontSize);
    }
}

void EditBox::setPlaceholderFontSize(int size)
{
    _placeholderFontSize = size;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceholderFont(_placeholderFontName.c_str(), _placeholderFontSize);
    }
}

void EditBox::setPlaceholderFontColor(const Color3B& color)
{
    setPlaceholderFontColor(Color4B(color.r, color.g, color.b, 255));
}

void EditBox::setPlaceholderFontColor(const Color4B& color)
{
    _colPlaceHolder = color;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceholderFontColor(color);
    }
}

void EditBox::setInputMode(int mode)
{
    _editBoxInputMode = mode;
    if (_editBoxImpl) {
        _editBoxImpl->setInputMode(mode);
    }
}

void EditBox::setInputFlag(int flag)
{
    _editBoxInputFlag = flag;
    if (_editBoxImpl) {
        _editBoxImpl->setInputFlag(flag);
    }
}

void EditBox::setReturnType(int type)
{
    if (_editBoxImpl) {
        _editBoxImpl->setReturnType(type);
    }
}

void EditBox::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    if (_editBoxImpl) {
        _editBoxImpl->setMaxLength(maxLength);
    }
}

void EditBox::setDelegate(EditBoxDelegate* delegate, Ref* keeper)
{
    if (keeper) {
        keeper->retain();
    }
    if (_delegateKeeper) {
        _delegateKeeper->release();
    }
    _delegateKeeper = delegate ? keeper : nullptr;
    if (!delegate && keeper) {
        keeper->release();
    }
    _delegate = delegate;
}

std::string EditBox::getDescription() const
{
    return "EditBox";
}

void EditBox::setPosition(const Vec2& position)
{
    Widget::setPosition(position);
    if (_editBoxImpl) {
        _editBoxImpl->setPosition(position);
    }
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    if (_editBoxImpl) {
        _editBoxImpl->setAnchorPoint(anchorPoint);
    }
}

void EditBox::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    if (_editBoxImpl) {
        _editBoxImpl->setContentSize(size);
    }
}

void EditBox::setVisible(bool visible)
{
    Node::setVisible(visible);
    if (_editBoxImpl) {
        _editBoxImpl->setVisible(visible);
    }
}

void EditBox::onEnter()
{
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onEnter)) {
        return;
    }
    // The widget's own entering, without offering the event to the script a second time.
    if (_parent) {
        updateSizeAndPosition();
    }
    ProtectedNode::onEnter();
    if (_editBoxImpl) {
        _editBoxImpl->onEnter();
    }
    schedule(static_cast<SEL_SCHEDULE>(&EditBox::updatePosition), kUpdateInterval);
}

void EditBox::onExit()
{
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onExit)) {
        return;
    }
    unscheduleUpdate();
    ProtectedNode::onExit();
    if (_editBoxImpl) {
        _editBoxImpl->closeKeyboard();
    }
}

void EditBox::updatePosition(float dt)
{
    if (_editBoxImpl) {
        _editBoxImpl->updatePosition(dt);
    }
}

void EditBox::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    const ScreenVisit visit = _screenVisits.classify(flags);
    if (_editBoxImpl) {
        _editBoxImpl->draw(renderer, transform, visit);
    }
}

void EditBox::layoutRenderers()
{
    // Only the background the box still holds: one the game moved elsewhere is the game's to lay out.
    if (_contentSizeDirty && _backgroundSprite && _backgroundSprite->getParent() == this) {
        _backgroundSprite->setContentSize(_contentSize);
        _backgroundSprite->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
    }
}

void EditBox::keyboardWillShow(KeyboardNotificationInfo& info)
{
    Rect tracked = RectApplyTransform(Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height),
                                      getNodeToWorldTransform());
    tracked.origin.y -= kKeyboardMargin;
    if (!tracked.intersectsRect(info.end)) {
        return;
    }
    _adjustHeight = info.end.getMaxY() - tracked.getMinY();
    if (_editBoxImpl) {
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, _adjustHeight);
    }
}

void EditBox::keyboardDidShow(KeyboardNotificationInfo& /*info*/) {}

void EditBox::keyboardWillHide(KeyboardNotificationInfo& info)
{
    if (_editBoxImpl) {
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, -_adjustHeight);
    }
}

void EditBox::keyboardDidHide(KeyboardNotificationInfo& /*info*/) {}

} // namespace ui
} // namespace qf
