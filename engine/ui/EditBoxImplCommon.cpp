#include "ui/EditBoxImplCommon.h"

#include "core/math/AffineTransform.h"
#include "scene/label/Label.h"
#include "ui/Helper.h"

#include <cmath>

namespace qf {
namespace ui {

namespace {

constexpr int kLabelZOrder = 9999;
constexpr float kLabelMargin = 5.0f;
// "●", shown for each character of a password.
constexpr const char* kPasswordDot = "\xE2\x97\x8F";

size_t characterCount(const std::string& text)
{
    size_t count = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// How much the label is enlarged on the screen along its text: the length of its turned x axis (for
// an upright label its horizontal scale), so that a turned or flipped box's field is not given a
// font of no size or a negative one.
float screenScaleOf(Node* label)
{
    if (!label) {
        return 1.0f;
    }
    const AffineTransform toWorld = label->getNodeToWorldAffineTransform();
    return std::hypot(toWorld.a, toWorld.b);
}

} // namespace

EditBoxImplCommon::EditBoxImplCommon(EditBox* editBox) : _editBox(editBox) {}

EditBoxImplCommon::~EditBoxImplCommon() = default;

bool EditBoxImplCommon::initWithSize(const Size& size)
{
    createNativeControl(Rect(0.0f, 0.0f, size.width, size.height));
    initInactiveLabels(size);
    setContentSize(size);
    return true;
}

void EditBoxImplCommon::initInactiveLabels(const Size& size)
{
    const std::string name = getNativeDefaultFontName();

    _label = Label::create();
    _label->setAnchorPoint(Vec2(0.0f, 1.0f));
    _label->setOverflow(Label::Overflow::CLAMP);
    _label->setTextColor(Color4B(255, 255, 255, 255));
    _label->setVisible(false);
    _labelClip.attach(_label);
    _editBox->addChild(_label, kLabelZOrder);

    _labelPlaceHolder = Label::create();
    _labelPlaceHolder->setAnchorPoint(Vec2(0.0f, 1.0f));
    _labelPlaceHolder->setTextColor(Color4B(166, 166, 166, 255));
    _placeholderClip.attach(_labelPlaceHolder);
    _editBox->addChild(_labelPlaceHolder, kLabelZOrder);

    const int fontSize = static_cast<int>(size.height * 2.0f / 3.0f);
    setFont(name.c_str(), fontSize);
    setPlaceholderFont(name.c_str(), fontSize);
}

void EditBoxImplCommon::placeInactiveLabels(const Size& size)
{
    if (!_label || !_labelPlaceHolder) {
        return;
    }
    _label->setDimensions(size.width, size.height);
    const float placeholderHeight = _labelPlaceHolder->getContentSize().height;
    if (_editBoxInputMode != EditBox::ANY) {
        _label->enableWrap(false);
        _label->setPosition(Vec2(kLabelMargin, size.height));
        _label->setAlignment(_label->getHorizontalAlignment(), TextVAlignment::CENTER);
        _labelPlaceHolder->setPosition(Vec2(kLabelMargin, (size.height + placeholderHeight) / 2.0f));
        _labelPlaceHolder->setAlignment(_labelPlaceHolder->getHorizontalAlignment(), TextVAlignment::CENTER);
    } else {
        _label->setPosition(Vec2(kLabelMargin, size.height - kLabelMargin));
        _label->setAlignment(_label->getHorizontalAlignment(), TextVAlignment::TOP);
        _label->enableWrap(true);
        _labelPlaceHolder->setPosition(Vec2(kLabelMargin, size.height - kLabelMargin));
        _labelPlaceHolder->setAlignment(_labelPlaceHolder->getHorizontalAlignment(), TextVAlignment::TOP);
    }
}

void EditBoxImplCommon::setInactiveText(const std::string& text)
{
    if (!_label) {
        return;
    }
    if (_editBoxInputFlag == EditBox::PASSWORD) {
        // One dot per character: a dot per byte would tell the length of non-ASCII passwords.
        std::string dots;
        for (size_t i = characterCount(text); i > 0; --i) {
            dots += kPasswordDot;
        }
        _label->setString(dots);
    } else {
        _label->setString(text);
    }
    const Size labelSize = _label->getContentSize();
    const Size& boxSize = _editBox->getContentSize();
    if (labelSize.width > boxSize.width || labelSize.height > boxSize.height) {
        _label->setDimensions(boxSize.width, boxSize.height);
    }
}

void EditBoxImplCommon::refreshInactiveText()
{
    setInactiveText(_text);
    if (!_editingMode && _label && _labelPlaceHolder) {
        const bool empty = _text.empty();
        _labelPlaceHolder->setVisible(empty);
        _label->setVisible(!empty);
    }
}

void EditBoxImplCommon::setFont(const char* name, int size)
{
    const std::string fontName = name ? name : "";
    setNativeFont(fontName.c_str(), static_cast<int>(screenScaleOf(_label) * static_cast<float>(size)));
    if (_label) {
        if (!fontName.empty()) {
            _label->setSystemFontName(fontName);
        }
        if (size >= 1) {
            _label->setSystemFontSize(static_cast<float>(size));
        }
    }
}

void EditBoxImplCommon::setPlaceholderFont(const char* name, int size)
{
    const std::string fontName = name ? name : "";
    setNativePlaceholderFont(fontName.c_str(),
                             static_cast<int>(screenScaleOf(_labelPlaceHolder) * static_cast<float>(size)));
    if (_labelPlaceHolder) {
        if (!fontName.empty()) {
            _labelPlaceHolder->setSystemFontName(fontName);
        }
        if (size >= 1) {
            _labelPlaceHolder->setSystemFontSize(static_cast<float>(size));
        }
    }
}

void EditBoxImplCommon::setFontColor(const Color4B& color)
{
    setNativeFontColor(color);
    if (_label) {
        _label->setTextColor(color);
    }
}

void EditBoxImplCommon::setPlaceholderFontColor(const Color4B& color)
{
    setNativePlaceholderFontColor(color);
    if (_labelPlaceHolder) {
        _labelPlaceHolder->setTextColor(color);
    }
}

void EditBoxImplCommon::setInputMode(int mode)
{
    _editBoxInputMode = mode;
    setNativeInputMode(mode);
    placeInactiveLabels(_editBox->getContentSize());
}

void EditBoxImplCommon::setInputFlag(int flag)
{
    _editBoxInputFlag = flag;
    setNativeInputFlag(flag);
}

void EditBoxImplCommon::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    setNativeMaxLength(maxLength);
}

void EditBoxImplCommon::setReturnType(int type)
{
    _keyboardReturnType = type;
    setNativeReturnType(type);
}

void EditBoxImplCommon::setText(const std::string& text)
{
    setNativeText(text);
    _text = text;
    refreshInactiveText();
}

void EditBoxImplCommon::setPlaceHolder(const std::string& text)
{
    _placeHolder = text;
    setNativePlaceHolder(text);
    if (_labelPlaceHolder) {
        _labelPlaceHolder->setString(_placeHolder);
    }
}

void EditBoxImplCommon::setVisible(bool visible)
{
    if (!visible) {
        setNativeVisible(false);
        if (_label) {
            _label->setVisible(false);
        }
        if (_labelPlaceHolder) {
            _labelPlaceHolder->setVisible(false);
        }
    } else {
        refreshInactiveText();
    }
}

void EditBoxImplCommon::setContentSize(const Size& size)
{
    placeInactiveLabels(size);
}

void EditBoxImplCommon::onEnter()
{
    setInactiveText(getText());
}

void EditBoxImplCommon::openKeyboard()
{
    if (_label) {
        _label->setVisible(false);
    }
    if (_labelPlaceHolder) {
        _labelPlaceHolder->setVisible(false);
    }
    _editingMode = true;
    setNativeVisible(true);
    nativeOpenKeyboard();
}

void EditBoxImplCommon::closeKeyboard()
{
    nativeCloseKeyboard();
    _editingMode = false;
}

void EditBoxImplCommon::onEndEditing(const std::string& /*text*/)
{
    _editingMode = false;
    setNativeVisible(false);
    refreshInactiveText();
}

void EditBoxImplCommon::draw(Renderer* /*renderer*/, const Mat4& transform, ScreenVisit visit)
{
    // The labels are visited after this, inside the box as it is drawn now (into a render texture too).
    const Size& size = _editBox->getContentSize();
    _labelClip.setBox(transform, size);
    _placeholderClip.setBox(transform, size);
    if (visit == ScreenVisit::PLACES) {
        updateNativeFrame(Helper::convertUprightBoxToScreen(_editBox));
    }
}

void EditBoxImplCommon::editBoxEditingDidBegin()
{
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxEditingDidBegin(_editBox);
    }
}

void EditBoxImplCommon::editBoxEditingChanged(const std::string& text)
{
    _text = text;
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxTextChanged(_editBox, text);
    }
}

void EditBoxImplCommon::editBoxEditingDidEnd(const std::string& text)
{
    _text = text;
    // The delegate may let the box go: it lives to the end of the frame.
    _editBox->retain();
    _editBox->autorelease();
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxEditingDidEnd(_editBox);
    }
    onEndEditing(text);
}

void EditBoxImplCommon::editBoxEditingReturn()
{
    _editBox->retain();
    _editBox->autorelease();
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxEditingReturn(_editBox);
    }
}

} // namespace ui
} // namespace qf
