#pragma once

#include "platform/ios/overlay/EditFieldView.h"
#include "ui/EditBoxImplCommon.h"

#include <memory>
#include <string>

namespace qf {
namespace ui {

// The platform part of an edit box: the overlay's own text field, shown over the box while it is
// edited and fed by the window's text input. Main thread only.
class EditBoxImplIOS : public EditBoxImplCommon, private overlay::EditFieldListener {
public:
    explicit EditBoxImplIOS(EditBox* editBox);
    ~EditBoxImplIOS() override;

    bool isEditing() override;
    const std::string& getText() override;
    // The field shows only in frames that draw the box on the screen.
    void draw(Renderer* renderer, const Mat4& transform, ScreenVisit visit) override;
    void doAnimationWhenKeyboardMove(float duration, float distance) override;

    // The field, for inspection (null before initialisation).
    overlay::EditFieldView* getField() const { return _field.get(); }

protected:
    void createNativeControl(const Rect& frame) override;
    void setNativeFont(const char* name, int size) override;
    void setNativeFontColor(const Color4B& color) override;
    void setNativePlaceholderFont(const char* /*name*/, int /*size*/) override {}
    void setNativePlaceholderFontColor(const Color4B& /*color*/) override {}
    void setNativeInputMode(int mode) override;
    void setNativeInputFlag(int flag) override;
    void setNativeReturnType(int type) override { _returnType = type; }
    void setNativeText(const std::string& text) override;
    void setNativePlaceHolder(const std::string& text) override;
    void setNativeVisible(bool visible) override;
    void updateNativeFrame(const Rect& rect) override;
    const char* getNativeDefaultFontName() override { return ""; }
    void nativeOpenKeyboard() override;
    void nativeCloseKeyboard() override;
    void setNativeMaxLength(int maxLength) override;

private:
    void editFieldDidBegin() override;
    void editFieldTextChanged(const std::string& text) override;
    void editFieldReturn() override;
    void editFieldDidEnd(const std::string& text) override;

    std::unique_ptr<overlay::EditFieldView> _field;
    Rect _frameRect;
    int _appliedFlag = EditBox::LOWERCASE_ALL_CHARACTERS;
    int _returnType = 0;
    std::string _readBack;
};

} // namespace ui
} // namespace qf
