#include "scene/text/TextFieldTTF.h"

#include "core/base/Director.h"
#include "core/events/IMEDispatcher.h"
#include "core/files/FileUtils.h"
#include "platform/ios/GLView.h"
#include "scene/label/LabelLetter.h"
#include "scene/label/TTFConfig.h"

#include <new>
#include <vector>

namespace qf {

namespace {

// The password character shown for every input character: U+2022, the bullet.
constexpr const char* kBullet = "\xE2\x80\xA2";
// The control character that the label lays out as the cursor's place.
constexpr char kCursorMark = '\b';
constexpr float kCursorShowSeconds = 1.0f;
constexpr float kCursorBlinkPhase = 0.5f;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Characters are counted by their lead bytes.
int countCharacters(const std::string& text)
{
    int count = 0;
    for (char byte : text) {
        count += isContinuationByte(byte) ? 0 : 1;
    }
    return count;
}

// The byte offset of the character at index (the text's length beyond the last character).
size_t byteOffsetOfCharacter(const std::string& text, unsigned int index)
{
    unsigned int seen = 0;
    for (size_t offset = 0; offset < text.size(); ++offset) {
        if (isContinuationByte(text[offset])) {
            continue;
        }
        if (seen == index) {
            return offset;
        }
        ++seen;
    }
    return text.size();
}

// The byte length of the text's last character: back over continuation bytes to its lead byte, never
// before the start of the text.
size_t lastCharacterLength(const std::string& text)
{
    size_t start = text.size() - 1;
    while (start > 0 && isContinuationByte(text[start])) {
        --start;
    }
    return text.size() - start;
}

} // namespace

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                     float fontSize)
{
    TextFieldTTF* field = createAutoreleased<TextFieldTTF>(
        [&](TextFieldTTF* created) { return created->initWithPlaceHolder("", fontName, fontSize); });
    if (field && !placeholder.empty()) {
        field->setPlaceHolder(placeholder);
    }
    return field;
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                     TextHAlignment alignment, const std::string& fontName,
                                                     float fontSize)
{
    TextFieldTTF* field = createAutoreleased<TextFieldTTF>([&](TextFieldTTF* created) {
        return created->initWithPlaceHolder("", dimensions, alignment, fontName, fontSize);
    });
    if (field && !placeholder.empty()) {
        field->setPlaceHolder(placeholder);
    }
    return field;
}

TextFieldTTF::TextFieldTTF() : _passwordStyleText(kBullet)
{
}

TextFieldTTF::~TextFieldTTF() = default;

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                       TextHAlignment alignment, const std::string& fontName, float fontSize)
{
    setDimensions(dimensions.width, dimensions.height);
    setAlignment(alignment, TextVAlignment::CENTER);
    return initWithPlaceHolder(placeholder, fontName, fontSize);
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    _placeHolder = placeholder;
    bool trueType = false;
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        TTFConfig config;
        config.fontFilePath = fontName;
        config.fontSize = fontSize;
        trueType = setTTFConfig(config);
    }
    if (!trueType) {
        setSystemFontName(fontName);
        setSystemFontSize(fontSize);
    }
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    return true;
}

// Keyboard

void TextFieldTTF::openKeyboard(bool open)
{
    Director* director = Director::getInstance();
    if (GLView* view = director ? director->getOpenGLView() : nullptr) {
        view->setIMEKeyboardState(open);
    }
}

bool TextFieldTTF::attachWithIME()
{
    const bool attached = IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
    if (attached) {
        openKeyboard(true);
    }
    return attached;
}

bool TextFieldTTF::detachWithIME()
{
    const bool detached = IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
    if (detached) {
        openKeyboard(false);
    }
    return detached;
}

void TextFieldTTF::didAttachWithIME()
{
    if (_isAttachWithIME) {
        return;
    }
    _isAttachWithIME = true;
    if (_cursorEnabled) {
        _cursorPosition = static_cast<unsigned int>(_charCount);
        _cursorShowingTime = kCursorShowSeconds;
    }
    setString(_inputText);
}

void TextFieldTTF::didDetachWithIME()
{
    if (!_isAttachWithIME) {
        return;
    }
    _isAttachWithIME = false;
    setString(_inputText);
}

void TextFieldTTF::controlKey(int /*key*/)
{
}

// Editing

void TextFieldTTF::insertText(const char* text, size_t length)
{
    if (!text) {
        return;
    }
    std::string inserted(text, length);
    const size_t newline = inserted.find('\n');
    if (newline != std::string::npos) {
        inserted.resize(newline);
    }
    if (!inserted.empty()) {
        const int insertedCount = countCharacters(inserted);
        _charCount += insertedCount;
        if (_cursorEnabled) {
            std::string edited = _inputText;
            edited.insert(byteOffsetOfCharacter(edited, _cursorPosition), inserted);
            if (_cursorPosition + static_cast<unsigned int>(insertedCount) <= static_cast<unsigned int>(_charCount)) {
                _cursorPosition += static_cast<unsigned int>(insertedCount);
            }
            _cursorShowingTime = kCursorShowSeconds;
            setString(edited);
        } else {
            setString(_inputText + inserted);
        }
    }
    if (newline != std::string::npos) {
        detachWithIME();
    }
}

void TextFieldTTF::deleteBackward()
{
    if (_inputText.empty()) {
        return;
    }
    const size_t lastLength = lastCharacterLength(_inputText);
    if (lastLength >= _inputText.size()) {
        _inputText.clear();
        _charCount = 0;
        if (_cursorEnabled) {
            _cursorPosition = 0;
            _cursorShowingTime = kCursorShowSeconds;
        }
        setString(_inputText);
        return;
    }
    if (_cursorEnabled) {
        if (_cursorPosition == 0) {
            return;
        }
        --_cursorPosition;
        _cursorShowingTime = kCursorShowSeconds;
        std::string edited = _inputText;
        const size_t start = byteOffsetOfCharacter(edited, _cursorPosition);
        const size_t end = byteOffsetOfCharacter(edited, _cursorPosition + 1);
        edited.erase(start, end - start);
        _charCount = countCharacters(edited);
        setString(edited);
    } else {
        setString(_inputText.substr(0, _inputText.size() - lastLength));
    }
}

void TextFieldTTF::appendString(const std::string& text)
{
    insertText(text.data(), text.size());
}

// Display

void TextFieldTTF::setString(const std::string& text)
{
    std::string displayText;
    int charCount = 0;
    if (!text.empty()) {
        _inputText = text;
        displayText = _inputText;
        charCount = countCharacters(_inputText);
        if (_secureTextEntry) {
            displayText.clear();
            for (int i = 0; i < charCount; ++i) {
                displayText += _passwordStyleText;
            }
        }
    } else {
        _inputText.clear();
    }

    if (_cursorEnabled) {
        if (charCount != _charCount) {
            _cursorPosition = static_cast<unsigned int>(charCount);
        }
        // The label lays its letters out afresh.
        std::vector<Node*> letters;
        for (const auto& letter : _letters) {
            if (letter.second) {
                letters.push_back(letter.second);
            }
        }
        for (Node* letter : letters) {
            removeChild(letter, false);
        }
    }

    if (_inputText.empty() && (!_cursorEnabled || !_isAttachWithIME)) {
        showPlaceholder();
    } else {
        insertCursor(&displayText);
        Label::setTextColor(_colorText);
        Label::setString(displayText);
    }
    _charCount = charCount;
}

void TextFieldTTF::insertCursor(std::string* displayText)
{
    if (!_cursorEnabled || !_isAttachWithIME) {
        return;
    }
    const std::string cursor{kCursorMark, _cursorChar};
    if (displayText->empty()) {
        *displayText = cursor;
        return;
    }
    const auto characters = static_cast<unsigned int>(countCharacters(*displayText));
    if (_cursorPosition > characters) {
        _cursorPosition = characters;
    }
    displayText->insert(byteOffsetOfCharacter(*displayText, _cursorPosition), cursor);
}

void TextFieldTTF::showPlaceholder()
{
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
}

void TextFieldTTF::setTextColor(const Color4B& color)
{
    _colorText = color;
    if (!_inputText.empty()) {
        Label::setTextColor(_colorText);
    }
}

void TextFieldTTF::setColorSpaceHolder(const Color3B& color)
{
    setColorSpaceHolder(Color4B(color, 255));
}

void TextFieldTTF::setColorSpaceHolder(const Color4B& color)
{
    _colorSpaceHolder = color;
    if (_inputText.empty()) {
        Label::setTextColor(_colorSpaceHolder);
    }
}

void TextFieldTTF::setPlaceHolder(const std::string& text)
{
    _placeHolder = text;
    if (_inputText.empty()) {
        showPlaceholder();
    }
}

void TextFieldTTF::setSecureTextEntry(bool value)
{
    if (_secureTextEntry != value) {
        _secureTextEntry = value;
        setString(_inputText);
    }
}

void TextFieldTTF::setPasswordTextStyle(const std::string& text)
{
    if (text.empty() || text == _passwordStyleText) {
        return;
    }
    _passwordStyleText = text;
    setString(_inputText);
}

// Cursor

void TextFieldTTF::setCursorEnabled(bool enabled)
{
    if (getLabelType() != LabelType::TTF || _cursorEnabled == enabled) {
        return;
    }
    _cursorEnabled = enabled;
    if (enabled) {
        _cursorPosition = static_cast<unsigned int>(_charCount);
        scheduleUpdate();
    } else {
        _cursorPosition = 0;
        unscheduleUpdate();
    }
}

void TextFieldTTF::setCursorPosition(unsigned int position)
{
    if (_cursorEnabled && position <= static_cast<unsigned int>(_charCount)) {
        _cursorPosition = position;
        _cursorShowingTime = kCursorShowSeconds;
    }
}

void TextFieldTTF::setCursorChar(char cursor)
{
    if (_cursorChar != cursor) {
        _cursorChar = cursor;
        setString(_inputText);
    }
}

void TextFieldTTF::setCursorFromPoint(const Vec2& /*point*/)
{
    if (!_cursorEnabled) {
        return;
    }
    const bool attached = _isAttachWithIME;
    _isAttachWithIME = false;
    setString(_inputText);
    const std::vector<LetterPlacement>& placements = getLetterPlacements();
    unsigned int index = static_cast<unsigned int>(placements.size());
    for (size_t i = 0; i < placements.size(); ++i) {
        if (placements[i].valid) {
            index = static_cast<unsigned int>(i);
            break;
        }
    }
    if (index <= static_cast<unsigned int>(_charCount)) {
        _cursorPosition = index;
        _cursorShowingTime = kCursorShowSeconds;
    }
    _isAttachWithIME = attached;
    setString(_inputText);
}

void TextFieldTTF::update(float dt)
{
    if (!_isAttachWithIME) {
        return;
    }
    _cursorShowingTime -= dt;
    if (_cursorShowingTime < -kCursorBlinkPhase) {
        _cursorShowingTime = kCursorBlinkPhase;
    }
    if (Sprite* cursor = getLetter(static_cast<int>(_cursorPosition) + 1)) {
        cursor->setOpacity(_cursorShowingTime >= 0.0f ? 255 : 0);
        cursor->setDirty(true);
    }
}

} // namespace qf
