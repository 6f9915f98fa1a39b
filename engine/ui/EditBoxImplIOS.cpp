/*
 * Drives a text field laid over the game view on behalf of an edit box. The native setters forward
 * the box's settings to the field once createNativeControl has made it, and the field's events
 * come back through the editField methods, which hand them to the base class. Text read back, or
 * reported when editing ends, is stripped of object replacement characters on the way. Opening the
 * keyboard puts the field into the GL view before giving it the focus, and closing takes the same
 * steps back in reverse order.
 */
#include "ui/EditBoxImplIOS.h"

#include "core/base/Director.h"
#include "platform/ios/GLView.h"
#include "platform/ios/QFEAGLView.h"

#include <cmath>
#include <new>

namespace qf {
namespace ui {

namespace {

// Looked up afresh on each call, so no pointer to the view is held here. It is null while the
// director has no GL view, which the callers test for.
QFEAGLView* eaglView()
{
    GLView* glView = Director::getInstance()->getOpenGLView();
    return glView ? static_cast<QFEAGLView*>(glView->getEAGLView()) : nullptr;
}

// U+FFFC, the object replacement character, never belongs to the text.
std::string withoutObjectReplacement(const std::string& text)
{
    static const std::string kReplacement = "\xEF\xBF\xBC";
    std::string result = text;
    // The search resumes at the place of the erasure, not after it, so that two replacement
    // characters in a row both go: the second has moved to the position of the first.
    for (size_t at = result.find(kReplacement); at != std::string::npos; at = result.find(kReplacement, at)) {
        result.erase(at, kReplacement.size());
    }
    return result;
}

// The field's capitalisation for an input flag; -1 leaves it as it is.
int capitalizationFor(int flag)
{
    // PASSWORD falls to the default, so it leaves the field with the capitalisation it already
    // had.
    switch (flag) {
    case EditBox::SENSITIVE:
    case EditBox::LOWERCASE_ALL_CHARACTERS:
        return 0;
    case EditBox::INITIAL_CAPS_WORD:
        return 1;
    case EditBox::INITIAL_CAPS_SENTENCE:
        return 2;
    case EditBox::INITIAL_CAPS_ALL_CHARACTERS:
        return 3;
    default:
        return -1;
    }
}

} // namespace

// The nothrow form gives null when the allocation fails, so the result has to be tested before
// use.
EditBoxImpl* __createSystemEditBox(EditBox* editBox)
{
    return new (std::nothrow) EditBoxImplIOS(editBox);
}

EditBoxImplIOS::EditBoxImplIOS(EditBox* editBox) : EditBoxImplCommon(editBox) {}

EditBoxImplIOS::~EditBoxImplIOS()
{
    // The view was handed a bare pointer in nativeOpenKeyboard, so the field is taken out of it
    // before the unique_ptr member destroys the field.
    if (_field) {
        if (QFEAGLView* view = eaglView()) {
            view->removeSubview(_field.get());
        }
    }
}

void EditBoxImplIOS::createNativeControl(const Rect& frame)
{
    GLView* glView = Director::getInstance()->getOpenGLView();
    const float scaleX = glView ? glView->getScaleX() : 1.0f;
    const float scaleY = glView ? glView->getScaleY() : 1.0f;
    // Only the scaled size matters here; the position arrives later through updateNativeFrame. The
    // rectangle is kept because setNativeFont derives its default size from the height.
    _frameRect = Rect(0.0f, 0.0f, frame.size.width * scaleX, frame.size.height * scaleY);
    _field = std::make_unique<overlay::EditFieldView>(static_cast<overlay::EditFieldListener*>(this));
    _field->setFollowsNode(true);
    _field->setFrame(_frameRect);
    QFUIFont font;
    // Two thirds of the scaled height, cut to a whole number: a box 40 high at scale 2 is 80 here,
    // and 53.33 becomes a font size of 53.
    font.size = std::trunc(_frameRect.size.height * 2.0f / 3.0f);
    _field->qfui_setFont(font);
}

bool EditBoxImplIOS::isEditing()
{
    return _field && _field->isEditing();
}

// Before the field exists the answer comes from _text, unfiltered.
const std::string& EditBoxImplIOS::getText()
{
    // Kept until the next read, so the reference outlives the caller's use of it.
    _readBack = _field ? withoutObjectReplacement(_field->qfui_text()) : _text;
    return _readBack;
}

void EditBoxImplIOS::doAnimationWhenKeyboardMove(float duration, float distance)
{
    // A negative distance is passed on whether or not this box is being edited; zero or a positive
    // one moves the view only for the box that is.
    if (distance < 0.0f || isEditing()) {
        if (QFEAGLView* view = eaglView()) {
            view->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
        }
    }
}

void EditBoxImplIOS::setNativeFont(const char* name, int size)
{
    if (!_field) {
        return;
    }
    GLView* glView = Director::getInstance()->getOpenGLView();
    QFUIFont font;
    std::string base = name ? name : "";
    // Cuts a path such as "fonts/Title.ttf" down to "Title": first everything up to the last
    // slash, then the extension. A dot at index 0 stays, since cutting there would leave an empty
    // name.
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) {
        base = base.substr(slash + 1);
    }
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        base = base.substr(0, dot);
    }
    font.name = base;
    const float scale = glView ? glView->getScaleX() : 1.0f;
    // The height in _frameRect is already scaled, so only an explicit size is multiplied by the
    // scale: 15 at scale 1.5 is 22.5 and becomes 22.
    font.size = std::trunc(size == -1 ? _frameRect.size.height * 2.0f / 3.0f : scale * static_cast<float>(size));
    _field->qfui_setFont(font);
}

void EditBoxImplIOS::setNativeFontColor(const Color4B& color)
{
    if (_field) {
        _field->qfui_setTextColor(color);
    }
}

void EditBoxImplIOS::setNativeInputMode(int mode)
{
    if (!_field) {
        return;
    }
    const bool multiline = mode == EditBox::ANY;
    if (multiline != _field->isMultiline()) {
        // A new kind of control: the added settings start over and the last flag is applied again.
        _field->setMultiline(multiline);
        _field->qfui_setSecureTextEntry(false);
        _field->setCapitalization(0);
        // Has to follow the two resets, which would otherwise wipe out what the flag sets, such as
        // the secure entry of PASSWORD.
        setNativeInputFlag(_appliedFlag);
    }
    // Move the box and straight back so the next draw places the field.
    const Vec2 position = _editBox->getPosition();
    _editBox->setPosition(position + Vec2(10.0f, 10.0f));
    _editBox->setPosition(position);
}

void EditBoxImplIOS::setNativeInputFlag(int flag)
{
    // Recorded before the field is tested, so that a flag given early is known when
    // setNativeInputMode applies it again.
    _appliedFlag = flag;
    if (!_field) {
        return;
    }
    if (flag == EditBox::PASSWORD) {
        _field->qfui_setSecureTextEntry(true);
    }
    const int capitalization = capitalizationFor(flag);
    if (capitalization >= 0) {
        _field->setCapitalization(capitalization);
    }
}

void EditBoxImplIOS::setNativeText(const std::string& text)
{
    // Compares with the field's raw text, without the filter that getText applies, and skips the
    // write when nothing would change.
    if (_field && _field->qfui_text() != text) {
        _field->qfui_setText(text);
    }
}

void EditBoxImplIOS::setNativePlaceHolder(const std::string& text)
{
    if (_field) {
        _field->qfui_setPlaceholder(text);
    }
}

void EditBoxImplIOS::draw(Renderer* renderer, const Mat4& transform, ScreenVisit visit)
{
    EditBoxImplCommon::draw(renderer, transform, visit);
    if (_field && visit != ScreenVisit::NONE) {
        _field->markDrawn();
    }
}

void EditBoxImplIOS::setNativeVisible(bool visible)
{
    // Hidden, not taken out of the overlay: editing goes on in a hidden field.
    if (_field) {
        _field->setHidden(!visible);
    }
}

void EditBoxImplIOS::updateNativeFrame(const Rect& rect)
{
    if (!_field) {
        return;
    }
    Rect frame = rect;
    // The view may sit lifted in its window.
    if (QFEAGLView* view = eaglView()) {
        // The view's origin is multiplied by its content scale to reach the units of the
        // rectangle: at scale 2, a view standing at y = -100 shifts the field by -200.
        const float scale = view->getContentScaleFactor();
        frame.origin.x += view->getFrame().origin.x * scale;
        frame.origin.y += view->getFrame().origin.y * scale;
    }
    _field->setFrame(frame);
    _field->placeTextInputRect();
}

void EditBoxImplIOS::nativeOpenKeyboard()
{
    if (!_field) {
        return;
    }
    if (QFEAGLView* view = eaglView()) {
        view->addSubview(_field.get());
    }
    _field->becomeFirstResponder();
}

void EditBoxImplIOS::nativeCloseKeyboard()
{
    if (!_field) {
        return;
    }
    _field->resignFirstResponder();
    if (QFEAGLView* view = eaglView()) {
        view->removeSubview(_field.get());
    }
}

void EditBoxImplIOS::setNativeMaxLength(int maxLength)
{
    if (_field) {
        _field->setMaxLength(maxLength);
    }
}

void EditBoxImplIOS::editFieldDidBegin()
{
    // Already open for another box: the keyboard is announced again so this one gets its lift.
    if (QFEAGLView* view = eaglView()) {
        if (view->isKeyboardShown()) {
            view->doAnimationWhenAnotherEditBeClicked();
        }
    }
    // Reported in either case, after the view has dealt with a keyboard that was already up.
    editBoxEditingDidBegin();
}

void EditBoxImplIOS::editFieldTextChanged(const std::string& text)
{
    editBoxEditingChanged(text);
}

void EditBoxImplIOS::editFieldReturn()
{
    editBoxEditingReturn();
}

void EditBoxImplIOS::editFieldDidEnd(const std::string& text)
{
    editBoxEditingDidEnd(withoutObjectReplacement(text));
}

} // namespace ui
} // namespace qf
