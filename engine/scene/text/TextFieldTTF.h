#pragma once

#include "core/events/IMEDelegate.h"
#include "core/math/Colors.h"
#include "scene/label/Label.h"

#include <string>

namespace qf {

// A label that edits its own text through the keyboard-text dispatcher: it shows a placeholder in its
// own colour while empty, takes inserted text and backspaces while attached, can mask its text with a
// password character and can show a blinking cursor (TrueType fonts only). Registered with the
// dispatcher from construction to destruction. Main thread only.
class TextFieldTTF : public Label, public IMEDelegate {
public:
    // Autoreleased; the font is a TrueType file when one exists under fontName, else a system font.
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize);

    TextFieldTTF();
    ~TextFieldTTF() override;

    bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextHAlignment alignment,
                             const std::string& fontName, float fontSize);

    // Become or stop being the keyboard's receiver; the on-screen keyboard follows.
    bool attachWithIME() override;
    bool detachWithIME() override;

    const Color4B& getColorSpaceHolder() const { return _colorSpaceHolder; }
    void setColorSpaceHolder(const Color3B& color);
    void setColorSpaceHolder(const Color4B& color);
    void setTextColor(const Color4B& color) override;
    void appendString(const std::string& text);
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeHolder; }
    void setSecureTextEntry(bool value);
    bool isSecureTextEntry() const { return _secureTextEntry; }
    void setPasswordTextStyle(const std::string& text);
    const std::string& getPasswordTextStyle() const { return _passwordStyleText; }

    // The input text; the label shows it masked, with the cursor, or the placeholder.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }
    int getCharCount() const { return _charCount; }

    void setCursorEnabled(bool enabled);
    void setCursorChar(char cursor);
    void setCursorPosition(unsigned int position);
    void setCursorFromPoint(const Vec2& point);
    unsigned int getCursorPosition() const { return _cursorPosition; }
    bool isAttachedWithIME() const { return _isAttachWithIME; }

    void update(float dt) override;

    // The keyboard-text receiver.
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, size_t length) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _inputText; }
    // The dispatcher delivers no control keys; nothing happens.
    virtual void controlKey(int key);

private:
    // The display text with the cursor (code 8, then the cursor char) inserted at the cursor position.
    void insertCursor(std::string* displayText);
    void showPlaceholder();
    void openKeyboard(bool open);

    int _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText = Color4B::WHITE;
    bool _secureTextEntry = false;
    std::string _passwordStyleText;
    bool _cursorEnabled = false;
    unsigned int _cursorPosition = 0;
    char _cursorChar = '|';
    float _cursorShowingTime = 0.0f;
    bool _isAttachWithIME = false;
};

} // namespace qf
