/*
 * Edits text in an overlay field. Input events change the committed _text, the caret as a byte
 * offset into it, and _marked, the composition not yet committed. becomeFirstResponder and
 * resignFirstResponder open and close a session, and outside one the input handlers return false.
 * Typed text goes through onTextInput, capitalised, insert and changed; deletions go through
 * removeRange and changed, which applies the length limit and tells the listener. draw lays out
 * the text in _shownText, which movedCaret consults for the arrow keys.
 */
#include "platform/ios/overlay/EditFieldView.h"

#include "platform/ios/PlatformWindow.h"
#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/overlay/OverlayRegistry.h"

#include <SDL2/SDL_keycode.h>
#include <glib.h>

#include <algorithm>
#include <cctype>

namespace qf {
namespace overlay {

namespace {

constexpr Color4B kPlaceholderColor(166, 166, 166, 255);
// "●", shown for each character of a secure entry.
constexpr const char* kMaskDot = "\xE2\x97\x8F";

bool isContinuation(unsigned char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, 0x80 to 0xBF; ASCII and lead bytes never
    // match.
    return (byte & 0xC0) == 0x80;
}

size_t nextBoundary(const std::string& text, size_t at)
{
    if (at >= text.size()) {
        return text.size();
    }
    // At least one byte is always passed, so loops over the text end even when it is malformed.
    // From the start of "é", two bytes, the result is 2.
    ++at;
    while (at < text.size() && isContinuation(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    return at;
}

size_t previousBoundary(const std::string& text, size_t at)
{
    if (at == 0) {
        return 0;
    }
    // Steps back over continuation bytes to the lead byte: in "aé", three bytes, offset 3 leads to
    // 1.
    --at;
    while (at > 0 && isContinuation(static_cast<unsigned char>(text[at]))) {
        --at;
    }
    return at;
}

// One character (its UTF-8 bytes) in capitals, whatever its script; what has no capital stays.
std::string upperCase(const std::string& character)
{
    const gunichar lower = g_utf8_get_char_validated(character.data(), static_cast<gssize>(character.size()));
    // GLib returns these two values for invalid and for incomplete sequences; such bytes are
    // passed through untouched.
    if (lower == static_cast<gunichar>(-1) || lower == static_cast<gunichar>(-2)) {
        return character;
    }
    gchar bytes[6];
    // GLib writes up to six bytes and no terminating zero, so the returned length has to be used.
    const gint length = g_unichar_to_utf8(g_unichar_toupper(lower), bytes);
    return std::string(bytes, static_cast<size_t>(length));
}

size_t lineStart(const std::string& text, size_t at)
{
    // Starting at at - 1 passes over a break right at the caret, which ends the caret's own line.
    // In "ab\ncd", offset 2 gives 0 and offset 4 gives 3. At 0 the subtraction would wrap, hence
    // the separate case.
    const size_t found = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    return found == std::string::npos ? 0 : found + 1;
}

size_t lineEnd(const std::string& text, size_t at)
{
    // The result is the offset of the break itself, so a caret placed there stands before it.
    const size_t found = text.find('\n', at);
    return found == std::string::npos ? text.size() : found;
}

} // namespace

// _maxLength is measured in these units, while offsets are bytes and columns are characters. "a😀"
// is 5 bytes, 2 characters and 3 units.
size_t EditFieldView::utf16Length(const std::string& text)
{
    size_t units = 0;
    for (size_t at = 0; at < text.size(); at = nextBoundary(text, at)) {
        // Four-byte sequences are outside the basic plane: a surrogate pair.
        units += (static_cast<unsigned char>(text[at]) >= 0xF0) ? 2 : 1;
    }
    return units;
}

std::string EditFieldView::truncateToUtf16(const std::string& text, size_t maxUnits)
{
    size_t units = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t width = (static_cast<unsigned char>(text[at]) >= 0xF0) ? 2 : 1;
        // A surrogate pair is kept or dropped whole: with a limit of 2, "a😀" becomes "a".
        if (units + width > maxUnits) {
            break;
        }
        units += width;
        at = nextBoundary(text, at);
    }
    return text.substr(0, at);
}

size_t EditFieldView::characterCount(const std::string& text)
{
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at = nextBoundary(text, at)) {
        ++count;
    }
    return count;
}

EditFieldView::EditFieldView(EditFieldListener* listener) : _listener(listener)
{
    // The field stays hidden until becomeFirstResponder shows it.
    setVisible(false);
}

EditFieldView::~EditFieldView()
{
    if (_editing) {
        // Only the window's text input is stopped; a field destroyed during editing sends no
        // editFieldDidEnd.
        _editing = false;
        if (PlatformWindow* window = PlatformWindow::getMain()) {
            window->stopTextInput();
        }
    }
    // The base leaves the registry.
}

std::string EditFieldView::displayText() const
{
    std::string shown;
    if (_secure) {
        // One dot stands for each character, not each byte. The composition follows the last dot
        // wherever the caret is, and draw computes its offset on that basis.
        for (size_t i = characterCount(_text); i > 0; --i) {
            shown += kMaskDot;
        }
        return shown + _marked;
    }
    shown = _text;
    shown.insert(std::min(_caret, shown.size()), _marked);
    return shown;
}

void EditFieldView::qfui_setText(const std::string& text)
{
    // Neither applies the limit nor calls the listener; a text that is too long stays whole until
    // changed runs.
    _text = text;
    _caret = _text.size();
    _marked.clear();
}

bool EditFieldView::becomeFirstResponder()
{
    // A repeated call leaves the caret and the composition alone and does not notify the listener
    // again.
    if (_editing) {
        return true;
    }
    OverlayRegistry& registry = OverlayRegistry::getInstance();
    registry.add(this);
    _editing = true;
    _caret = _text.size();
    _marked.clear();
    setVisible(true);
    registry.setFocus(this);
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        window->startTextInput();
    }
    // Does nothing unless _editing is already set, so it has to come after that.
    placeTextInputRect();
    if (_listener) {
        _listener->editFieldDidBegin();
    }
    return true;
}

bool EditFieldView::resignFirstResponder()
{
    // _ending stays set while the listener runs, so a call to this method from editFieldDidEnd
    // returns at once and the end is reported once.
    if (!_editing || _ending) {
        return true;
    }
    _ending = true;
    // Must be cleared before the focus is given up: onFocusChanged ends the session of a field
    // that is still editing.
    _editing = false;
    _marked.clear();
    OverlayRegistry& registry = OverlayRegistry::getInstance();
    // When another view has taken the focus, it must keep it.
    if (registry.getFocus() == this) {
        registry.setFocus(nullptr);
    }
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        window->stopTextInput();
    }
    setVisible(false);
    if (_listener) {
        _listener->editFieldDidEnd(_text);
    }
    _ending = false;
    return true;
}

void EditFieldView::onFocusChanged(bool focused)
{
    // Another view took the focus: editing ends as when tapping elsewhere.
    if (!focused && _editing) {
        resignFirstResponder();
    }
}

bool EditFieldView::onTouchBegan(intptr_t /*id*/, const Vec2& /*windowPoint*/)
{
    // Touches on the field being edited stay with it.
    return _editing && !_hidden;
}

std::string EditFieldView::capitalised(const std::string& text) const
{
    // The loop below gives the modes their meaning: 1 raises the first letter of each word, 2 that
    // of each sentence, 3 every character, and 0 changes nothing.
    if (_capitalization == 0) {
        return text;
    }
    std::string result;
    // Holds what precedes the next character and grows with the input, so one event with several
    // words is judged throughout: in mode 1, "hi you" in an empty field becomes "Hi You".
    std::string before = _text.substr(0, _caret);
    for (size_t at = 0; at < text.size();) {
        const size_t next = nextBoundary(text, at);
        const std::string character = text.substr(at, next - at);
        at = next;
        bool upper = _capitalization == 3;
        if (_capitalization == 1) {
            upper = before.empty() || std::isspace(static_cast<unsigned char>(before.back()));
        } else if (_capitalization == 2) {
            // Blanks are skipped to find the last real character: after "Ok. " that is the full
            // stop, so the next letter is raised. With nothing before it, a letter starts a
            // sentence too.
            const std::string::size_type end = before.find_last_not_of(" \t\n");
            upper = end == std::string::npos || before[end] == '.' || before[end] == '!' || before[end] == '?';
        }
        const std::string shown = upper ? upperCase(character) : character;
        result += shown;
        before += shown;
    }
    return result;
}

bool EditFieldView::onTextInput(const std::string& text)
{
    if (!_editing) {
        return false;
    }
    // Committed text replaces the composition; keeping both would show it twice.
    _marked.clear();
    if (text == "\n" || text == "\r") {
        if (!_multiline) {
            if (_listener) {
                _listener->editFieldReturn();
            }
            resignFirstResponder();
            return true;
        }
        // A multi-line field reports the key only while a limit is set, as before inserting.
        if (_maxLength >= 0 && _listener) {
            _listener->editFieldReturn();
        }
    }
    std::string accepted = text;
    if (!_multiline) {
        // Pasted text may hold breaks among other characters; a single-line field keeps the rest.
        accepted.erase(std::remove(accepted.begin(), accepted.end(), '\n'), accepted.end());
        accepted.erase(std::remove(accepted.begin(), accepted.end(), '\r'), accepted.end());
    }
    if (accepted.empty()) {
        return true;
    }
    // Input that does not fit is refused whole, not cut: with a limit of 10 and 8 units present, 3
    // more are dropped. It still counts as handled.
    if (_maxLength >= 0 && utf16Length(_text) + utf16Length(accepted) > static_cast<size_t>(_maxLength)) {
        return true;
    }
    insert(capitalised(accepted));
    return true;
}

bool EditFieldView::onTextEditing(const std::string& text)
{
    if (!_editing) {
        return false;
    }
    _marked = text;
    return true;
}

bool EditFieldView::onKey(int32_t keyCode, bool down)
{
    if (!_editing) {
        return false;
    }
    // Releases are consumed without effect, so the keys act on the press only.
    if (!down) {
        return true;
    }
    switch (keyCode) {
    case SDLK_LEFT:
    case SDLK_RIGHT:
        _caret = movedCaret(keyCode == SDLK_LEFT ? -1 : 1);
        break;
    case SDLK_HOME:
        _caret = _multiline ? lineStart(_text, _caret) : 0;
        break;
    case SDLK_END:
        _caret = _multiline ? lineEnd(_text, _caret) : _text.size();
        break;
    case SDLK_UP:
    case SDLK_DOWN: {
        if (!_multiline) {
            _caret = keyCode == SDLK_UP ? 0 : _text.size();
            break;
        }
        const size_t start = lineStart(_text, _caret);
        // The column is counted in characters, so that moving between lines with characters of
        // different byte lengths keeps the place.
        const size_t column = characterCount(_text.substr(start, _caret - start));
        size_t target;
        if (keyCode == SDLK_UP) {
            if (start == 0) {
                _caret = 0;
                break;
            }
            // start - 1 is the break that ends the line above, and lineStart from there finds
            // where that line begins.
            target = lineStart(_text, start - 1);
        } else {
            const size_t end = lineEnd(_text, _caret);
            // There is no line below, so the caret goes to the end of the text, as Up on the first
            // line goes to its start.
            if (end == _text.size()) {
                _caret = end;
                break;
            }
            target = end + 1;
        }
        const size_t targetEnd = lineEnd(_text, target);
        // A shorter line stops the caret at its end. In "abcd\nef", Down from offset 3 starts at 5
        // and ends at 7, after two of three steps.
        for (size_t i = 0; i < column && target < targetEnd; ++i) {
            target = nextBoundary(_text, target);
        }
        _caret = target;
        break;
    }
    case SDLK_BACKSPACE:
        // During a composition these keys must not delete committed text around it.
        if (!_marked.empty()) {
            return true;
        }
        removeRange(DeviceTextLayout::previousCursorPosition(_text, _caret), _caret);
        break;
    case SDLK_DELETE:
        if (!_marked.empty()) {
            return true;
        }
        removeRange(_caret, DeviceTextLayout::nextCursorPosition(_text, _caret));
        break;
    case SDLK_ESCAPE:
        resignFirstResponder();
        break;
    default:
        // Other keys are left to the caller, even during editing.
        return false;
    }
    placeTextInputRect();
    return true;
}

size_t EditFieldView::movedCaret(int direction)
{
    // What shows is the text itself: the caret moves as it is drawn, by whole clusters, and leftwards
    // is forwards in a right-to-left run. Masked or mid-composition, it moves by characters.
    if (!_secure && _marked.empty()) {
        return _shownText.movedCaret(_text, _font, _caret, direction);
    }
    return direction < 0 ? previousBoundary(_text, _caret) : nextBoundary(_text, _caret);
}

void EditFieldView::insert(const std::string& text)
{
    _text.insert(_caret, text);
    _caret += text.size();
    changed();
}

void EditFieldView::removeRange(size_t from, size_t to)
{
    // An empty range is no change, so the listener is not called.
    if (from >= to) {
        return;
    }
    _text.erase(from, to - from);
    _caret = from;
    changed();
}

void EditFieldView::changed()
{
    // A text longer than the limit (set while the field held more) is cut at a character boundary.
    if (_maxLength >= 0 && utf16Length(_text) > static_cast<size_t>(_maxLength)) {
        _text = truncateToUtf16(_text, static_cast<size_t>(_maxLength));
        // The cut may leave the caret beyond the end, where the next std::string insert would
        // throw.
        _caret = std::min(_caret, _text.size());
    }
    placeTextInputRect();
    // The listener comes last, when text, caret and input rectangle already agree.
    if (_listener) {
        _listener->editFieldTextChanged(_text);
    }
}

void EditFieldView::placeTextInputRect()
{
    PlatformWindow* window = PlatformWindow::getMain();
    if (!window || !_editing) {
        return;
    }
    int drawableWidth = 0;
    int drawableHeight = 0;
    const Size points = window->getSizeInPoints();
    float scale = 1.0f;
    if (window->getDrawableSize(&drawableWidth, &drawableHeight) && drawableWidth > 0 && points.width > 0.0f) {
        // The frame is in drawable pixels, the input rectangle in points. A drawable 1600 wide
        // over 800 points gives a scale of 2, so x 200 becomes 100. Without usable sizes the scale
        // stays 1.
        scale = static_cast<float>(drawableWidth) / points.width;
    }
    const Rect& frame = getFrame();
    window->setTextInputRect(Rect(frame.origin.x / scale, frame.origin.y / scale, frame.size.width / scale,
                                  frame.size.height / scale));
}

void EditFieldView::draw(OverlayPainter& painter)
{
    if (_hidden) {
        return;
    }
    const std::string shown = displayText();
    // A composition counts as text here, so the placeholder goes away with its first character.
    const bool showPlaceholder = shown.empty() && !_placeholder.empty();
    // Byte offsets into the text shown: where the composition starts, and the caret after it.
    const size_t composition = _secure ? shown.size() - _marked.size() : std::min(_caret, _text.size());
    // With "ab", the caret at 1 and "xy" being composed, "axyb" is shown, the composition starts
    // at 1 and the caret is at 3. A secure entry takes its offset from the shown text because each
    // dot is three bytes long.
    const size_t caret = showPlaceholder ? 0 : composition + _marked.size();
    // The layout must be updated first: the drawing, the underline and the caret rectangle below
    // are all taken from it.
    _shownText.update(showPlaceholder ? _placeholder : shown, caret, _font, _multiline, getFrame(),
                      Size(static_cast<float>(painter.width()), static_cast<float>(painter.height())));
    _shownText.draw(painter, showPlaceholder ? kPlaceholderColor : _textColor);
    const auto fill = [&painter, this](const Rect& rect) {
        if (rect.size.width > 0.0f && rect.size.height > 0.0f) {
            painter.fillRect(rect, _textColor);
        }
    };
    if (!showPlaceholder && !_marked.empty()) {
        fill(_shownText.underlineRect(composition, caret));
    }
    if (_editing) {
        fill(_shownText.caretRect());
    }
}

} // namespace overlay
} // namespace qf
