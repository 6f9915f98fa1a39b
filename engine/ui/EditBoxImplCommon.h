#pragma once

#include "ui/EditBox.h"
#include "ui/EditBoxLabelClip.h"

#include <string>

namespace qf {

class Label;

namespace ui {

// The platform-independent half of an edit box's implementation: it keeps the settings, shows the
// idle text or placeholder with two labels added to the box, shows the native control only while
// editing, keeps the control's frame on the box and turns the control's events into delegate
// calls. A platform class supplies the native operations. Main thread only.
class EditBoxImplCommon : public EditBoxImpl {
public:
    explicit EditBoxImplCommon(EditBox* editBox);
    ~EditBoxImplCommon() override;

    bool initWithSize(const Size& size) override;
    void setFont(const char* name, int size) override;
    void setFontColor(const Color4B& color) override;
    void setPlaceholderFont(const char* name, int size) override;
    void setPlaceholderFontColor(const Color4B& color) override;
    void setInputMode(int mode) override;
    void setInputFlag(int flag) override;
    void setMaxLength(int maxLength) override;
    int getMaxLength() override { return _maxLength; }
    void setReturnType(int type) override;
    void setText(const std::string& text) override;
    const std::string& getText() override { return _text; }
    void setPlaceHolder(const std::string& text) override;
    void doAnimationWhenKeyboardMove(float /*duration*/, float /*distance*/) override {}
    void openKeyboard() override;
    void closeKeyboard() override;
    void setPosition(const Vec2& /*position*/) override {}
    void setVisible(bool visible) override;
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2& /*anchorPoint*/) override {}
    void updatePosition(float /*dt*/) override {}
    void draw(Renderer* renderer, const Mat4& transform, ScreenVisit visit) override;
    void onEnter() override;

    virtual void refreshInactiveText();
    virtual void onEndEditing(const std::string& text);

    // The native control's events.
    void editBoxEditingDidBegin();
    void editBoxEditingDidEnd(const std::string& text);
    void editBoxEditingChanged(const std::string& text);
    void editBoxEditingReturn();

    Label* getTextLabel() const { return _label; }
    Label* getPlaceholderLabel() const { return _labelPlaceHolder; }
    int getInputFlag() const { return _editBoxInputFlag; }
    int getInputMode() const { return _editBoxInputMode; }
    EditBox* getEditBox() const { return _editBox; }

protected:
    virtual void createNativeControl(const Rect& frame) = 0;
    virtual void setNativeFont(const char* name, int size) = 0;
    virtual void setNativeFontColor(const Color4B& color) = 0;
    virtual void setNativePlaceholderFont(const char* name, int size) = 0;
    virtual void setNativePlaceholderFontColor(const Color4B& color) = 0;
    virtual void setNativeInputMode(int mode) = 0;
    virtual void setNativeInputFlag(int flag) = 0;
    virtual void setNativeReturnType(int type) = 0;
    virtual void setNativeText(const std::string& text) = 0;
    virtual void setNativePlaceHolder(const std::string& text) = 0;
    virtual void setNativeVisible(bool visible) = 0;
    // Frame in the GL view's pixels, origin at the top left.
    virtual void updateNativeFrame(const Rect& rect) = 0;
    virtual const char* getNativeDefaultFontName() = 0;
    virtual void nativeOpenKeyboard() = 0;
    virtual void nativeCloseKeyboard() = 0;
    virtual void setNativeMaxLength(int /*maxLength*/) {}

    void initInactiveLabels(const Size& size);
    void placeInactiveLabels(const Size& size);
    void setInactiveText(const std::string& text);

    EditBox* _editBox;
    bool _editingMode = false;
    Label* _label = nullptr;
    Label* _labelPlaceHolder = nullptr;
    EditBoxLabelClip _labelClip;
    EditBoxLabelClip _placeholderClip;
    int _editBoxInputMode = EditBox::SINGLE_LINE;
    int _editBoxInputFlag = EditBox::INITIAL_CAPS_ALL_CHARACTERS;
    int _keyboardReturnType = 0;
    std::string _text;
    std::string _placeHolder;
    int _maxLength = -1;
};

} // namespace ui
} // namespace qf
