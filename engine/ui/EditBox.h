#pragma once

#include "core/base/WeakLink.h"
#include "core/events/IMEDelegate.h"
#include "core/math/Colors.h"
#include "ui/ScreenVisits.h"
#include "ui/Widget.h"

#include <string>

namespace qf {

class Renderer;

namespace ui {

class EditBox;
class Scale9Sprite;

// The listener of an edit box's editing events (see EditBoxImplCommon for when each comes).
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) = 0;
    virtual void editBoxEditingDidEnd(EditBox* editBox) = 0;
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) = 0;
    virtual void editBoxEditingReturn(EditBox* editBox) = 0;
};

// The platform side of an edit box, owned by it; every setting is forwarded here.
class EditBoxImpl {
public:
    virtual ~EditBoxImpl() = default;
    virtual bool initWithSize(const Size& size) = 0;
    virtual void setFont(const char* name, int size) = 0;
    virtual void setFontColor(const Color4B& color) = 0;
    virtual void setPlaceholderFont(const char* name, int size) = 0;
    virtual void setPlaceholderFontColor(const Color4B& color) = 0;
    virtual void setInputMode(int mode) = 0;
    virtual void setInputFlag(int flag) = 0;
    // Negative: no limit.
    virtual void setMaxLength(int maxLength) = 0;
    virtual int getMaxLength() = 0;
    virtual void setReturnType(int type) = 0;
    virtual bool isEditing() = 0;
    // UTF-8, NUL characters included.
    virtual void setText(const std::string& text) = 0;
    // UTF-8; stays valid until the next read, a change of the text or the implementation's end.
    virtual const std::string& getText() = 0;
    // UTF-8, NUL characters included.
    virtual void setPlaceHolder(const std::string& text) = 0;
    // Lifts the view by distance; a negative distance puts it back.
    virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const Vec2& position) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const Size& size) = 0;
    virtual void setAnchorPoint(const Vec2& anchorPoint) = 0;
    virtual void updatePosition(float dt) = 0;
    // For each visit of the box (see ScreenVisit): only a visit that draws the screen shows and
    // places the native field.
    virtual void draw(Renderer* renderer, const Mat4& transform, ScreenVisit visit) = 0;
    virtual void onEnter() = 0;
};

// The platform implementation for an edit box; the caller owns it.
EditBoxImpl* __createSystemEditBox(EditBox* editBox);

// The text-input widget: idle, it draws its nine-slice background and its text or placeholder;
// tapped, it opens the platform's text field over itself, which does the editing (placed and shown
// by the visits that draw the box on the screen, never by one into a render texture). It lifts the
// view when the keyboard would cover it. Main thread only.
class EditBox : public Widget, public IMEDelegate {
public:
    // Input modes, input flags and return types, as the script passes them.
    enum InputMode { ANY = 0, EMAIL_ADDRESS = 1, NUMERIC = 2, PHONE_NUMBER = 3, URL = 4, DECIMAL = 5, SINGLE_LINE = 6 };
    enum InputFlag {
        PASSWORD = 0,
        SENSITIVE = 1,
        INITIAL_CAPS_WORD = 2,
        INITIAL_CAPS_SENTENCE = 3,
        INITIAL_CAPS_ALL_CHARACTERS = 4,
        LOWERCASE_ALL_CHARACTERS = 5
    };
    enum KeyboardReturnType { DEFAULT = 0, DONE = 1, SEND = 2, SEARCH = 3, GO = 4 };

    EditBox();
    ~EditBox() override;

    // Autoreleased; null when initialisation fails (a background that cannot be made included).
    static EditBox* create(const Size& size, const std::string& backgroundName, int textureKind = 0);
    static EditBox* create(const Size& size, Scale9Sprite* normal, Scale9Sprite* pressed = nullptr,
                           Scale9Sprite* disabled = nullptr);

    bool initWithSizeAndBackgroundSprite(const Size& size, const std::string& backgroundName, int textureKind);
    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* background);
    // Whether the name form can make a background: a non-empty name, and for sprite frames one that
    // the frame cache knows.
    static bool canMakeBackground(const std::string& backgroundName, int textureKind);

    // Null is ignored. A C string ends at its first NUL: the std::string form keeps the whole text.
    void setText(const char* text);
    void setText(const std::string& text);
    // The text up to its first NUL; getTextString gives the whole of it. Valid until the next read.
    const char* getText() const;
    std::string getTextString() const;
    // Null is ignored. A C string ends at its first NUL: the std::string form keeps the whole text.
    void setPlaceHolder(const char* text);
    void setPlaceHolder(const std::string& text);
    // The placeholder up to its first NUL; getPlaceHolderString gives the whole of it.
    const char* getPlaceHolder() const { return _placeHolder.c_str(); }
    const std::string& getPlaceHolderString() const { return _placeHolder; }
    void setFont(const char* name, int size);
    void setFontName(const char* name);
    void setFontSize(int size);
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    void setPlaceholderFont(const char* name, int size);
    void setPlaceholderFontName(const char* name);
    void setPlaceholderFontSize(int size);
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);
    void setInputMode(int mode);
    int getInputMode() const { return _editBoxInputMode; }
    void setInputFlag(int flag);
    int getInputFlag() const { return _editBoxInputFlag; }
    void setReturnType(int type);
    void setMaxLength(int maxLength);
    int getMaxLength() const { return _maxLength; }
    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }
    // The delegate together with the object that keeps it alive: the box holds a reference on the
    // keeper while the delegate is its delegate (a null delegate lets the keeper go).
    void setDelegate(EditBoxDelegate* delegate, Ref* keeper);
    // Null once the sprite is removed from the box and destroyed. The box sizes and places it only
    // while it is the box's own child.
    Scale9Sprite* getBackgroundSprite() const { return _backgroundSprite; }
    const std::string& getFontName() const { return _fontName; }
    int getFontSize() const { return _fontSize; }
    const std::string& getPlaceholderFontName() const { return _placeholderFontName; }
    int getPlaceholderFontSize() const { return _placeholderFontSize; }
    const Color4B& getFontColor() const { return _colText; }
    const Color4B& getPlaceholderFontColor() const { return _colPlaceHolder; }
    float getAdjustHeight() const { return _adjustHeight; }
    EditBoxImpl* getImplementation() const { return _editBoxImpl; }

    // Opens the keyboard as a tap does (nothing before initialisation).
    void openKeyboard();
    void closeKeyboard();

    std::string getDescription() const override;
    void setPosition(const Vec2& position) override;
    using Widget::setPosition;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    void keyboardWillShow(KeyboardNotificationInfo& info) override;
    void keyboardDidShow(KeyboardNotificationInfo& info) override;
    void keyboardWillHide(KeyboardNotificationInfo& info) override;
    void keyboardDidHide(KeyboardNotificationInfo& info) override;

protected:
    void layoutRenderers() override;

private:
    void touchDownAction(Ref* sender, TouchEventType type);
    void updatePosition(float dt);
    bool finishInit(const Size& size, Scale9Sprite* background, int nativeInputMode);

    EditBoxImpl* _editBoxImpl = nullptr;
    EditBoxDelegate* _delegate = nullptr;
    Ref* _delegateKeeper = nullptr;
    int _editBoxInputMode = SINGLE_LINE;
    int _editBoxInputFlag = LOWERCASE_ALL_CHARACTERS;
    WeakLink<Scale9Sprite> _backgroundSprite;
    std::string _text;
    std::string _placeHolder;
    std::string _fontName;
    int _fontSize = -1;
    std::string _placeholderFontName;
    int _placeholderFontSize = -1;
    Color4B _colText = Color4B(255, 255, 255, 255);
    Color4B _colPlaceHolder = Color4B(166, 166, 166, 255);
    int _maxLength = 0;
    float _adjustHeight = 0.0f;
    ScreenVisits _screenVisits;
};

} // namespace ui
} // namespace qf
