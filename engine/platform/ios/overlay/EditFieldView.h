#pragma once

#include "platform/ios/QFUITextInput.h"
#include "platform/ios/overlay/EditFieldViewText.h"
#include "platform/ios/overlay/OverlayView.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {
namespace overlay {

// What an edit field tells its owner, in the order editing produces it.
class EditFieldListener {
public:
    virtual ~EditFieldListener() = default;
    virtual void editFieldDidBegin() = 0;
    // The committed text changed (compositions are not reported until committed).
    virtual void editFieldTextChanged(const std::string& text) = 0;
    virtual void editFieldReturn() = 0;
    virtual void editFieldDidEnd(const std::string& text) = 0;
};

// The overlay's text field: a one-line or multi-line editor drawn over the scene while it holds
// the keyboard focus, fed by the window's text input. The caret moves with the arrow keys as the
// text shows (by whole clusters; left goes forwards in right-to-left text; past where a long line is
// cut, through the text itself), with Home and End; Backspace and Delete remove whole grapheme
// clusters (a flag, a family emoji, a letter with all its marks: what the caret steps over); an
// input method's composition is shown underlined
// at the caret and not reported until committed; committed and pasted text is refused as a whole
// when it would pass the maximum length (counted in UTF-16 units, as the script sees string
// lengths). Return ends a one-line field (after reporting the return); Escape ends either kind. Text
// wider or taller than the field scrolls inside it to keep the caret in view (EditFieldViewText).
// The view is shown in the overlay while it edits; hidden (as a hidden widget's field is) it draws
// nothing and takes no touch but goes on editing. Main thread only.
class EditFieldView : public OverlayView, public QFUITextInput {
public:
    explicit EditFieldView(EditFieldListener* listener);
    ~EditFieldView() override;

    // A hidden field keeps the focus and what is typed into it. New fields are hidden.
    void setHidden(bool hidden) { _hidden = hidden; }
    bool isHidden() const { return _hidden; }
    void setMultiline(bool multiline) { _multiline = multiline; }
    bool isMultiline() const { return _multiline; }
    // Negative: no limit.
    void setMaxLength(int maxLength) { _maxLength = maxLength; }
    int getMaxLength() const { return _maxLength; }
    // Typed letters in capitals: 0 none, 1 every word's first, 2 every sentence's first, 3 all of
    // them (of any script).
    void setCapitalization(int capitalization) { _capitalization = capitalization; }
    int getCapitalization() const { return _capitalization; }

    // Caret as a byte offset into the text, always at a character boundary.
    size_t getCaret() const { return _caret; }
    const std::string& getMarkedText() const { return _marked; }
    // What the field draws: the text (masked when secure) with the composition at the caret.
    std::string displayText() const;
    // Where the caret was last drawn, in window pixels (empty when it did not show).
    Rect caretRect() const { return _shownText.caretRect(); }

    // Tells the window where the field is, for an input method's candidate window (while editing).
    void placeTextInputRect();
    // Takes the focus and starts the window's text input; reports the beginning of editing.
    bool becomeFirstResponder();
    bool isEditing() const { return _editing; }

    // QFUITextInput.
    std::string qfui_text() const override { return _text; }
    void qfui_setText(const std::string& text) override;
    std::string qfui_placeholder() const override { return _placeholder; }
    void qfui_setPlaceholder(const std::string& placeholder) override { _placeholder = placeholder; }
    Color4B qfui_textColor() const override { return _textColor; }
    void qfui_setTextColor(const Color4B& color) override { _textColor = color; }
    QFUIFont qfui_font() const override { return _font; }
    void qfui_setFont(const QFUIFont& font) override { _font = font; }
    bool qfui_secureTextEntry() const override { return _secure; }
    void qfui_setSecureTextEntry(bool secure) override { _secure = secure; }
    bool isFirstResponder() const override { return _editing; }
    // Ends editing (reporting its end) and gives the focus and the text input back.
    bool resignFirstResponder() override;

    // OverlayView.
    void draw(OverlayPainter& painter) override;
    bool onTouchBegan(intptr_t id, const Vec2& windowPoint) override;
    void onFocusChanged(bool focused) override;
    bool onTextInput(const std::string& text) override;
    bool onTextEditing(const std::string& text) override;
    bool onKey(int32_t keyCode, bool down) override;

    // UTF-8 helpers the field edits with.
    static size_t utf16Length(const std::string& text);
    // The longest prefix of at most maxUnits UTF-16 units that ends at a character boundary.
    static std::string truncateToUtf16(const std::string& text, size_t maxUnits);
    static size_t characterCount(const std::string& text);

private:
    size_t movedCaret(int direction);
    void insert(const std::string& text);
    void removeRange(size_t from, size_t to);
    void changed();
    std::string capitalised(const std::string& text) const;

    EditFieldListener* _listener;
    std::string _text;
    std::string _placeholder;
    std::string _marked;
    size_t _caret = 0;
    Color4B _textColor = Color4B::WHITE;
    QFUIFont _font;
    bool _secure = false;
    bool _multiline = false;
    int _maxLength = -1;
    int _capitalization = 0;
    bool _hidden = true;
    bool _editing = false;
    bool _ending = false;
    EditFieldViewText _shownText;
};

} // namespace overlay
} // namespace qf
