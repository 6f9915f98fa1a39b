/*
 * Turns a label's text into placed letters and atlas quads. layoutText renders missing letters,
 * makes a batch node for each atlas page, wraps the text into _lettersInfo, aligns the lines and
 * writes the quads, then refreshes letter sprites and colours. _lettersInfo has one entry per
 * UTF-16 unit, so a text index is also a letter index, while _linesWidth and _linesOffsetX go by
 * line. When the text must shrink, the wrap is repeated with scaled letter definitions until it
 * fits. getLetter makes a sprite for one letter on request, and later layouts keep that sprite in
 * step.
 */
#include "scene/label/Label.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "platform/ios/text/CarriedMarks.h"
#include "platform/ios/text/TextCharacters.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontFNT.h"
#include "scene/label/FontFreeType.h"
#include "scene/label/LabelLetter.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/sprites/SpriteFrame.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace qf {

namespace {

constexpr float kMachineEpsilon = 1.1920929e-7f;

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

bool isSpace(char32_t character)
{
    // The helper takes a single 16-bit unit, so larger characters are ruled out first. Cut to 16
    // bits, 0x12000 would be tested as 0x2000, which is a space.
    return character <= 0xFFFF && StringUtils::isUnicodeSpace(static_cast<char16_t>(character));
}

// The ideographs of the supplementary planes (extensions B onward) break lines as those of the
// Basic Multilingual Plane do.
bool isCJK(char32_t character)
{
    return character <= 0xFFFF ? StringUtils::isCJKUnicode(static_cast<char16_t>(character))
                               : character >= 0x20000 && character <= 0x3FFFF;
}

// A rectangle of a glyph inside a bitmap font's picture, moved to where the frame holds the picture in
// its texture (turned when the frame is stored rotated).
Rect rectInSpriteFrame(Rect rect, const SpriteFrame& frame)
{
    const Rect& frameRect = frame.getRect();
    const Size& untrimmed = frame.getOriginalSize();
    const Vec2& offset = frame.getOffset();
    // dx is the margin trimmed off the picture's left side and -dy the one off its top. For a
    // picture of 100 by 50 trimmed evenly to 80 by 40, dx is 10 and dy is -5. With the frame at
    // (200, 300), a glyph at (30, 20) then lies at (220, 315).
    const float dx = offset.x + (untrimmed.width - frameRect.size.width) * 0.5f;
    const float dy = offset.y - (untrimmed.height - frameRect.size.height) * 0.5f;
    if (!frame.isRotated()) {
        rect.origin.x += frameRect.origin.x - dx;
        rect.origin.y += dy + frameRect.origin.y;
        return rect;
    }
    const Rect before = rect;
    // In a turned frame the picture's downward axis runs to the left, so the glyph's bottom edge
    // gives the new x and its old x gives the new y. With the numbers above, a glyph of 10 by 12
    // lands at (213, 320). The size is not swapped; callers pass the rotated flag along with it.
    rect.origin.x = frameRect.size.height + frameRect.origin.x - before.origin.y - before.size.height - dy;
    rect.origin.y = before.origin.x + frameRect.origin.y - dx;
    if (rect.origin.y < 0.0f) {
        rect.size.height = dy + before.size.height;
    }
    return rect;
}

// Writes into quad what the label's reused letter sprite (anchored at its top left, never flipped,
// turned or skewed) writes for an unrotated glyph rectangle at (x, y) and scale, computed with the
// same arithmetic in the same order, without the sprite's transform and texture bookkeeping. The
// colours are the sprite's.
void writeLetterQuad(V3F_C4B_T2F_Quad* quad, const V3F_C4B_T2F_Quad& sprite, const Rect& rect, float x, float y,
                     float scale, const Texture2D& texture, float factor)
{
    // The node transform of a sprite whose anchor in points is (0, height).
    const float anchorX = 0.0f * scale;
    const float anchorY = rect.size.height * scale;
    float m0 = 1.0f;
    float m1 = 0.0f;
    float m4 = 0.0f;
    float m5 = 1.0f;
    const float left = x - anchorX;
    const float bottom = y - anchorY;
    // Not simplified on purpose: another order of operations could round differently and move a
    // corner away from where the sprite would put it. For y 100, height 20 and scale 0.5, bottom
    // is 90 and m13 comes out as 90, so the top edge lies at 20 * 0.5 + 90 = 100.
    const float m12 = left + anchorX - anchorX * m0 - anchorY * m4;
    const float m13 = bottom + anchorY - anchorX * m1 - anchorY * m5;
    if (scale != 1.0f) {
        m0 *= scale;
        m1 *= scale;
        m4 *= scale;
        m5 *= scale;
    }
    // At scale 1 the products by 1 and by 0 leave the (finite) sums as they are: the same corners
    // without them.
    const bool unscaled = scale == 1.0f;
    const auto corner = [&](float u, float v) {
        return unscaled ? Vec3(u + m12, v + m13, 0.0f) : Vec3(u * m0 + v * m4 + m12, u * m1 + v * m5 + m13, 0.0f);
    };
    const float x1 = 0.0f;
    const float y1 = 0.0f;
    const float x2 = x1 + rect.size.width;
    const float y2 = y1 + rect.size.height;

    // Glyph rectangles are in points and the texture is measured in pixels. With a factor of 2 and
    // a texture 256 pixels wide, a glyph at 10 that is 8 wide covers 20/256 to 36/256.
    const Rect pixels(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor,
                      rect.size.height * factor);
    const auto width = static_cast<float>(texture.getPixelsWide());
    const auto height = static_cast<float>(texture.getPixelsHigh());
    const float textureLeft = pixels.origin.x / width;
    const float textureRight = (pixels.origin.x + pixels.size.width) / width;
    const float textureTop = pixels.origin.y / height;
    const float textureBottom = (pixels.origin.y + pixels.size.height) / height;

    *quad = sprite;
    quad->bl.position = corner(x1, y1);
    quad->br.position = corner(x2, y1);
    quad->tl.position = corner(x1, y2);
    quad->tr.position = corner(x2, y2);
    // The rectangle's y grows down the texture while the quad's y grows upwards, so the bottom
    // corners take the larger coordinate.
    quad->bl.texCoords = Tex2F(textureLeft, textureBottom);
    quad->br.texCoords = Tex2F(textureRight, textureBottom);
    quad->tl.texCoords = Tex2F(textureLeft, textureTop);
    quad->tr.texCoords = Tex2F(textureRight, textureTop);
}

// The definition a label draws a character with; null when it draws nothing for it. A TrueType font
// may draw what Unicode has show nothing (its soft hyphen is a hyphen): those characters take no room
// and draw nothing, as in a system-font label.
const LetterDefinition* letterDefinition(const FontAtlas& atlas, bool trueType, char32_t character)
{
    // For a null result the wrap records a placeholder, so the entries after it still match the
    // text.
    if (character == u'\r' || (trueType && isDefaultIgnorable(character))) {
        return nullptr;
    }
    return atlas.findLetterDefinition(character);
}

} // namespace

// Starts at the number of batches already made, so a repeated call adds only new pages. A batch's
// index is its atlas page number, and updateQuads relies on that.
bool Label::makeBatchNodesForPages()
{
    for (int page = static_cast<int>(_batchNodes.size()); page < _fontAtlas->getPageCount(); ++page) {
        Texture2D* texture = _fontAtlas->getTexture(page);
        SpriteBatchNode* batchNode = texture ? SpriteBatchNode::createWithTexture(texture) : nullptr;
        if (!batchNode) {
            // Later pages would take the wrong batch: stop at the first that cannot be made.
            return false;
        }
        _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
        _blendFunc = batchNode->getBlendFunc();
        batchNode->setAnchorPoint(Vec2(0.0f, 1.0f));
        batchNode->setPosition(Vec2::ZERO);
        // The vector holds a bare pointer, and this reference is what keeps the node alive.
        batchNode->retain();
        _batchNodes.push_back(batchNode);
    }
    return true;
}

// False means that updateQuads stopped at a letter past the side edge of a shrinking label, so the
// quads are incomplete. In that case the font size has been reduced where needed, but letter
// sprites and colours have not been refreshed.
bool Label::layoutText()
{
    if (!_fontAtlas || _utf16Text.empty()) {
        // Without a text, a label with no overflow mode collapses to nothing, while the other
        // modes keep the box they were given.
        if (_overflow == Overflow::NONE) {
            Node::setContentSize(Size::ZERO);
        }
        return true;
    }
    // A text laid out again mostly holds letters the atlas has: nothing to render and nothing to report.
    if (!_fontAtlas->holdsValidLetters(_utf16Text)) {
        _fontAtlas->prepareLetters(_utf16Text);
        reportMissingGlyphs();
    }
    // Comes after the letters are prepared, as new letters can bring new pages. The result can be
    // ignored, because updateQuads leaves out letters whose page has no batch.
    makeBatchNodesForPages();
    if (_batchNodes.empty() || !_reusedLetter) {
        return true;
    }
    _reusedLetter->setBatchNode(_batchNodes[0]);
    _textDesiredHeight = 0.0f;
    _lengthOfString = 0;
    // Keeping words whole only matters when there is a width to break at.
    if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces) {
        wrapTextByWord();
    } else {
        wrapTextByChar();
    }
    computeLineOffsets();
    // The wrapped height is already known here, so a text that is too tall shrinks before any quad
    // is written. Too wide a line is noticed only by updateQuads below.
    if (_overflow == Overflow::SHRINK && getRenderingFontSize() > 0.0f && overflowsVertically()) {
        shrinkToFit(&Label::overflowsVertically);
    }
    if (updateQuads()) {
        // Must follow updateQuads, which gives each drawn letter the atlas index the sprites take
        // over. The colours come last, over those copied from the reused sprite.
        updateLetterSprites();
        updateColor();
        return true;
    }
    if (_overflow == Overflow::SHRINK) {
        shrinkToFit(&Label::overflowsHorizontally);
    }
    return false;
}

// Gives the factor from the size the bitmap font was made at to the size wanted, in pixels: size
// 24 at a content scale of 2 with a design size of 32 gives 1.5. Other labels, and fonts without a
// design size, stay at 1, which also avoids a division by zero.
void Label::updateBitmapFontScale()
{
    _bmfontScale = 1.0f;
    if (_currentLabelType != LabelType::BMFONT || !_fontAtlas) {
        return;
    }
    const auto* font = dynamic_cast<const FontFNT*>(_fontAtlas->getFont());
    if (font && font->getDesignFontSize() > 0) {
        _bmfontScale = _bmFontSize * contentScaleFactor() / static_cast<float>(font->getDesignFontSize());
    }
}

bool Label::wrapTextByWord()
{
    return wrapText(true);
}

bool Label::wrapTextByChar()
{
    return wrapText(false);
}

// Goes on only for TrueType fonts with Unicode encoding, since hasGlyph is asked by character
// code.
void Label::reportMissingGlyphs()
{
    const auto* font = _currentLabelType == LabelType::TTF ? dynamic_cast<const FontFreeType*>(_fontAtlas->getFont())
                                                           : nullptr;
    if (!font || font->getEncoding() != kFontEncodingUnicode) {
        return;
    }
    // Each character is looked up once, however often the text repeats it.
    std::unordered_set<char32_t> checked;
    for (size_t index = 0; index < _utf16Text.size(); ++index) {
        const char32_t character = characterAt(_utf16Text, index);
        const LetterDefinition* definition = _fontAtlas->findLetterDefinition(character);
        // The insert changes the set, so it stands after the cheaper tests: characters with a
        // valid definition never enter it.
        if ((definition && definition->validDefinition) || isPairTail(_utf16Text, index)
            || !checked.insert(character).second || isDefaultIgnorable(character)) {
            continue;
        }
        if (!font->hasGlyph(static_cast<uint32_t>(character))) {
            font->reportMissingGlyph(character);
        }
    }
}

// Keeps the entry of a unit that draws nothing. Position and line stay as an earlier wrap left
// them, so they mean something only while valid is true.
void Label::recordPlaceholder(int letterIndex, char32_t character)
{
    if (static_cast<size_t>(letterIndex) >= _lettersInfo.size()) {
        _lettersInfo.resize(static_cast<size_t>(letterIndex) + 1);
    }
    _lettersInfo[static_cast<size_t>(letterIndex)].character = character;
    _lettersInfo[static_cast<size_t>(letterIndex)].valid = false;
}

// x counts from the start of the line and y from the top of the text, both in points. The offsets
// from computeLineOffsets are added when quads and sprites are made, so a change of alignment does
// not touch the placements.
void Label::recordLetter(int letterIndex, char32_t character, float x, float y, int lineIndex)
{
    if (static_cast<size_t>(letterIndex) >= _lettersInfo.size()) {
        _lettersInfo.resize(static_cast<size_t>(letterIndex) + 1);
    }
    LetterPlacement& placement = _lettersInfo[static_cast<size_t>(letterIndex)];
    placement.character = character;
    placement.lineIndex = lineIndex;
    // Only letters whose definition the wrap just found valid are recorded.
    placement.valid = true;
    placement.positionX = x;
    placement.positionY = y;
}

// Lays the text token by token, a token being a word or a single unit. When a letter would cross
// the width, the line ends and the whole token is laid again on the next one. The pen positions
// (nextTokenX, nextLetterX, nextTokenY) are in pixels, while placements, line widths and the
// content size are in points, hence the divisions by scale.
bool Label::wrapText(bool byWord)
{
    const std::u16string& text = _utf16Text;
    const int textLength = static_cast<int>(text.length());
    _lengthOfString = textLength;
    // Every unit gets a placement below: room for them all at once.
    if (_lettersInfo.size() < text.length()) {
        _lettersInfo.resize(text.length());
    }
    // Read once: the placements written below could otherwise be taken to change them.
    const FontAtlas& atlas = *_fontAtlas;
    const bool trueType = _currentLabelType == LabelType::TTF;
    const bool wrapsAtWidth = _enableWrap && _maxLineWidth > 0.0f;
    const float maxLineWidth = _maxLineWidth;
    const float additionalKerning = _additionalKerning;
    const int* kernings = _horizontalKernings.data();
    const size_t kerningCount = _horizontalKernings.size();
    // Each wrap (the shrink search wraps again and again) measures its lines anew.
    _linesWidth.clear();
    const float scale = contentScaleFactor();
    const float lineSpacing = _lineSpacing * scale;
    // Must run before _bmfontScale is read just below, and before nextWordLength, which uses it as
    // well.
    updateBitmapFontScale();
    const float fontScale = _bmfontScale;
    // In pixels, as the pen is: a line height of 40 with a spacing of 3 points at scale 2 gives
    // 46, or 23 points.
    const float lineStep = _lineHeight * fontScale + lineSpacing;

    int lineIndex = 0;
    float nextTokenX = 0.0f;
    float nextTokenY = 0.0f;
    float letterRight = 0.0f;
    float longestLine = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    // False right after a backspace: the next letter is then drawn where the pen stands, without
    // moving it and without breaking the line, and sets this back to true.
    bool nextChangeSize = true;
    // Letters drawn where the pen stands since it last moved: marks on one letter, and letters after
    // backspaces, whatever stands between them that takes no room (tabs, characters without a glyph).
    // Past what one letter can carry they add nothing a picture can show, and are left out, so that
    // a pile costs what it shows.
    size_t carried = 0;

    for (int index = 0; index < textLength;) {
        // A newline closes the line at the width reached so far, so an empty line records a width
        // of 0. It keeps its own placeholder in the entries.
        if (text[index] == u'\n') {
            _linesWidth.push_back(letterRight);
            letterRight = 0.0f;
            carried = 0;
            recordPlaceholder(index, u'\n');
            ++lineIndex;
            nextTokenX = 0.0f;
            nextTokenY -= lineStep;
            ++index;
            continue;
        }
        const int tokenLength = byWord ? nextWordLength(text, index, textLength) : 1;
        // The token is measured on copies. If it does not fit, they are dropped and the line's own
        // values are still those from before the token.
        float nextLetterX = nextTokenX;
        float tokenRight = letterRight;
        float tokenHighestY = highestY;
        float tokenLowestY = lowestY;
        bool brokeLine = false;
        for (int offset = 0; offset < tokenLength; ++offset) {
            const int letterIndex = index + offset;
            // The second unit of a pair belongs to the letter of the first.
            if (isPairTail(text, static_cast<size_t>(letterIndex))) {
                recordPlaceholder(letterIndex, text[letterIndex]);
                continue;
            }
            const char32_t character = characterAt(text, static_cast<size_t>(letterIndex));
            if (character == u'\b') {
                recordPlaceholder(letterIndex, character);
                nextChangeSize = false;
                continue;
            }
            const LetterDefinition* found = letterDefinition(atlas, trueType, character);
            if (!found || !found->validDefinition) {
                recordPlaceholder(letterIndex, character);
                continue;
            }
            const LetterDefinition& definition = *found;
            // Advances and offsets are in pixels and are divided, while the definition's width is
            // already in points.
            const float letterX = (nextLetterX + definition.offsetX * fontScale) / scale;
            // A break needs something before the token on the line. Without that test, a letter
            // wider than the line would be moved down for ever. With a limit of 100, a letter at
            // 80 that is 30 wide reaches 110 and breaks the line. Spaces may hang over the edge,
            // so they do not start a new line.
            if (wrapsAtWidth && nextTokenX > 0.0f && letterX + definition.width * fontScale > maxLineWidth
                && !isSpace(character) && nextChangeSize) {
                _linesWidth.push_back(letterRight);
                letterRight = 0.0f;
                carried = 0;
                ++lineIndex;
                nextTokenX = 0.0f;
                nextTokenY -= lineStep;
                brokeLine = true;
                break;
            }
            float advance = 0.0f;
            if (nextChangeSize) {
                // The kerning at the next index is the gap before the next letter, so it belongs
                // to this letter's advance. The bounds test covers the last letter and labels
                // without kernings.
                if (static_cast<size_t>(letterIndex) + 1 < kerningCount) {
                    advance += static_cast<float>(kernings[static_cast<size_t>(letterIndex) + 1]);
                }
                advance += static_cast<float>(definition.xAdvance) * fontScale + additionalKerning;
            }
            carried = advance == 0.0f ? carried + 1 : 0;
            // The letter left out has an advance of 0, so nothing after it moves.
            if (carried > CarriedMarks::kMaxCarried) {
                recordPlaceholder(letterIndex, character);
                nextChangeSize = true;
                continue;
            }
            // The top edge of the glyph. The text starts at 0 and runs downwards, so later lines
            // have more negative values.
            const float letterY = (nextTokenY - definition.offsetY * fontScale) / scale;
            recordLetter(letterIndex, character, letterX, letterY, lineIndex);
            if (nextChangeSize) {
                nextLetterX += advance;
                tokenRight = nextLetterX / scale;
            }
            nextChangeSize = true;
            tokenHighestY = std::max(tokenHighestY, letterY);
            tokenLowestY = std::min(tokenLowestY, letterY - definition.height * fontScale);
        }
        // index has not moved, so the next round lays the same token at the start of the new line
        // and overwrites its placements.
        if (brokeLine) {
            continue;
        }
        // The token fits, and its measurements now become those of the line and the text.
        longestLine = std::max(longestLine, tokenRight);
        lowestY = std::min(lowestY, tokenLowestY);
        highestY = std::max(highestY, tokenHighestY);
        index += tokenLength;
        nextTokenX = nextLetterX;
        letterRight = tokenRight;
    }
    // The last line has no break after it to record its width.
    _linesWidth.push_back(letterRight);

    _numberOfLines = lineIndex + 1;
    // Three lines of height 40 at scale 2 give 60 points, and a spacing of 3 between them adds 6,
    // so 66 in all. The spacing is already in points and is not divided.
    _textDesiredHeight = (_lineHeight * static_cast<float>(_numberOfLines) * fontScale) / scale;
    if (_numberOfLines > 1) {
        _textDesiredHeight += _lineSpacing * static_cast<float>(_numberOfLines - 1);
    }
    Size contentSize(_labelWidth, _labelHeight);
    // A width or height set on the label wins; the measured one is used only where none is set.
    if (_labelWidth <= 0.0f) {
        contentSize.width = longestLine;
    }
    if (_labelHeight <= 0.0f) {
        contentSize.height = _textDesiredHeight;
    }
    Node::setContentSize(contentSize);

    // The limits updateQuads clips at, widened for glyphs that reach past the text's own box. With
    // a content height of 50 and a highest top of 4, the upper limit is 54. With a text height of
    // 60 and a lowest bottom of -66, the lower one is -6.
    _tailoredTopY = highestY > 0.0f ? contentSize.height + highestY : contentSize.height;
    _tailoredBottomY = lowestY < -_textDesiredHeight ? _textDesiredHeight + lowestY : 0.0f;
    return true;
}

// Counts the units of the token at startIndex. The result is at least 1, which keeps wrapText
// moving forward. Characters are looked up just as wrapText does it, so both agree on which ones
// have a glyph.
int Label::nextWordLength(const std::u16string& text, int startIndex, int textLength) const
{
    const char32_t first = characterAt(text, static_cast<size_t>(startIndex));
    const bool trueType = _currentLabelType == LabelType::TTF;
    const LetterDefinition* found = letterDefinition(*_fontAtlas, trueType, first);
    // Each of these stands alone, so a line can break on either side of an ideograph or a space.
    if (isCJK(first) || isSpace(first) || first == u'\n' || !found || !found->validDefinition) {
        return 1;
    }
    LetterDefinition definition = *found;
    const float scale = contentScaleFactor();
    float nextLetterX = static_cast<float>(definition.xAdvance) * _bmfontScale + _additionalKerning;
    int length = 1;
    for (int index = startIndex + 1; index < textLength; ++index) {
        // The tail of a pair is counted with its first unit and adds no width.
        if (isPairTail(text, static_cast<size_t>(index))) {
            ++length;
            continue;
        }
        const char32_t character = characterAt(text, static_cast<size_t>(index));
        found = letterDefinition(*_fontAtlas, trueType, character);
        // A character without a glyph ends the word and becomes a token of its own at the next
        // call.
        if (!found || !found->validDefinition) {
            return length;
        }
        definition = *found;
        const bool space = isSpace(character);
        // Measured from the start of the word, not of the line: only a word too wide for a whole
        // line is cut here. Whether it fits in the rest of the current line is for wrapText to
        // decide.
        if (_maxLineWidth > 0.0f && !space
            && (nextLetterX + definition.offsetX * _bmfontScale) / scale + definition.width * _bmfontScale
                   > _maxLineWidth) {
            return length;
        }
        if (character == u'\n' || space || isCJK(character)) {
            return length;
        }
        nextLetterX += _additionalKerning + static_cast<float>(definition.xAdvance) * _bmfontScale;
        ++length;
    }
    return length;
}

// Needs the line widths, text height and content size of the latest wrap, so it runs after every
// one. In a box 200 wide, a line of 150 moves by 25 when centred and by 50 when set to the right.
void Label::computeLineOffsets()
{
    const Size& size = _contentSize;
    _linesOffsetX.clear();
    switch (_hAlignment) {
    case TextHAlignment::CENTER:
        for (const float lineWidth : _linesWidth) {
            _linesOffsetX.push_back((size.width - lineWidth) / 2.0f);
        }
        break;
    case TextHAlignment::RIGHT:
        for (const float lineWidth : _linesWidth) {
            _linesOffsetX.push_back(size.width - lineWidth);
        }
        break;
    default:
        _linesOffsetX.assign(static_cast<size_t>(std::max(_numberOfLines, 0)), 0.0f);
        break;
    }
    // Placements run down from 0 while the node's y runs up from its bottom edge, and this offset
    // joins the two. A text 60 high in a box of 100 starts at 100 for the top, 80 for the centre
    // and 60 for the bottom.
    switch (_vAlignment) {
    case TextVAlignment::CENTER:
        _letterOffsetY = (size.height + _textDesiredHeight) / 2.0f;
        break;
    case TextVAlignment::BOTTOM:
        _letterOffsetY = _textDesiredHeight;
        break;
    default:
        _letterOffsetY = size.height;
        break;
    }
}

float Label::letterSpriteScale() const
{
    if (_currentLabelType == LabelType::BMFONT && _bmFontSize > 0.0f) {
        return _bmfontScale;
    }
    // A size of 0 hides the letters by scaling them to nothing. Otherwise the glyphs are used at
    // the size they have in the atlas.
    return std::fabs(_bmFontSize) < kMachineEpsilon ? 0.0f : 1.0f;
}

// Writes the quads anew from the placements, clipped to the label's box. It returns false only for
// a shrinking label with a letter past a side edge, and then the remaining letters have not been
// written.
bool Label::updateQuads()
{
    for (SpriteBatchNode* batchNode : _batchNodes) {
        batchNode->getTextureAtlas()->removeAllQuads();
    }
    if (_lengthOfString < 1 || !_reusedLetter || !_fontAtlas) {
        return true;
    }
    const Size& contentSize = _contentSize;
    const float spriteScale = letterSpriteScale();
    const float factor = contentScaleFactor();
    const int count = std::min(_lengthOfString, static_cast<int>(_lettersInfo.size()));
    reserveLetterQuads(count);
    for (int index = 0; index < count; ++index) {
        LetterPlacement& placement = _lettersInfo[static_cast<size_t>(index)];
        const LetterDefinition* found =
            placement.valid ? _fontAtlas->findLetterDefinition(placement.character) : nullptr;
        if (!found || !found->validDefinition) {
            continue;
        }
        const LetterDefinition& definition = *found;
        _reusedRect = Rect(definition.U, definition.V, definition.width, definition.height);
        float py = placement.positionY + _letterOffsetY;
        if (_labelHeight > 0.0f) {
            // Cuts the part above the limit from both glyph and position. With a limit of 54 and a
            // top at 58, the rectangle starts 4 lower in the texture, is 4 shorter, and the
            // letter's top moves to 54.
            if (py > _tailoredTopY) {
                const float clipTop = py - _tailoredTopY;
                _reusedRect.origin.y += clipTop;
                _reusedRect.size.height -= clipTop;
                py -= clipTop;
            }
            // Only the height shrinks here, since the top edge stays: a letter 20 high with its
            // top at 10 and a limit of 0 keeps 10. One wholly below the limit gets a height of 0
            // and is skipped further down.
            if (py - definition.height * _bmfontScale < _tailoredBottomY) {
                _reusedRect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
            }
        }
        const size_t line = static_cast<size_t>(placement.lineIndex);
        const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
        if (_labelWidth > 0.0f) {
            // The letter's middle decides, so a letter may stick out by up to half its width.
            const float px = placement.positionX + definition.width * 0.5f * _bmfontScale + lineOffset;
            const bool overEdge = px > contentSize.width || px < 0.0f;
            const bool lineTooWide = line < _linesWidth.size() && _linesWidth[line] > contentSize.width;
            // With wrapping on, the line itself must also be wider than the box before a letter
            // counts as outside.
            if (_enableWrap ? overEdge && lineTooWide : overEdge) {
                if (_overflow == Overflow::CLAMP) {
                    _reusedRect.size.width = 0.0f;
                } else if (_overflow == Overflow::SHRINK) {
                    // A letter as wide as the box or wider does not ask for a smaller font; it is
                    // dropped as in the clamped mode.
                    if (definition.width < contentSize.width) {
                        return false;
                    }
                    _reusedRect.size.width = 0.0f;
                }
            }
        }
        const size_t page = static_cast<size_t>(definition.textureID);
        if (_reusedRect.size.height <= 0.0f || _reusedRect.size.width <= 0.0f || page >= _batchNodes.size()) {
            continue;
        }
        bool rotated = false;
        if (_currentLabelType == LabelType::BMFONT && _bmfontSpriteFrame) {
            _reusedRect = rectInSpriteFrame(_reusedRect, *_bmfontSpriteFrame);
            rotated = _bmfontSpriteFrame->isRotated();
        }
        SpriteBatchNode* batchNode = _batchNodes[page];
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        // The index the quad is about to get, read before it is appended. Letter sprites use it
        // later to find their quad.
        placement.atlasIndex = atlas->getTotalQuads();
        // writeLetterQuad handles only upright glyphs and needs the texture's size, so the other
        // cases go through the reused sprite.
        if (rotated || !atlas->getTexture()) {
            _reusedLetter->setTextureRect(_reusedRect, rotated, _reusedRect.size);
            _reusedLetter->setPosition(placement.positionX + lineOffset, py);
            _reusedLetter->setScale(spriteScale);
            batchNode->insertQuadFromSprite(_reusedLetter, placement.atlasIndex);
        } else {
            // Null means that the atlas could not grow, and the letter is then not drawn.
            if (V3F_C4B_T2F_Quad* quad = appendLetterQuad(batchNode)) {
                writeLetterQuad(quad, _reusedLetter->getQuad(), _reusedRect, placement.positionX + lineOffset, py,
                                spriteScale, *atlas->getTexture(), factor);
            }
        }
    }
    return true;
}

void Label::reserveLetterQuads(int count)
{
    // Room for every letter at once: an atlas grown a step at a time copies and uploads all its
    // quads at each step.
    std::vector<int> quads(_batchNodes.size(), 0);
    for (int index = 0; index < count; ++index) {
        const LetterPlacement& placement = _lettersInfo[static_cast<size_t>(index)];
        const LetterDefinition* found =
            placement.valid ? _fontAtlas->findLetterDefinition(placement.character) : nullptr;
        // Letters that clipping later removes are counted too, so the number may be too high but
        // never too low for this layout.
        if (found && found->validDefinition && static_cast<size_t>(found->textureID) < quads.size()) {
            ++quads[static_cast<size_t>(found->textureID)];
        }
    }
    for (size_t page = 0; page < _batchNodes.size(); ++page) {
        TextureAtlas* atlas = _batchNodes[page]->getTextureAtlas();
        if (quads[page] > atlas->getCapacity()) {
            atlas->resizeCapacity(quads[page]);
        }
    }
}

V3F_C4B_T2F_Quad* Label::appendLetterQuad(SpriteBatchNode* batchNode)
{
    TextureAtlas* atlas = batchNode->getTextureAtlas();
    // The room was normally reserved before, so growing here is the fallback for when that did not
    // succeed.
    if (atlas->getTotalQuads() == atlas->getCapacity() && !batchNode->increaseAtlasCapacity()) {
        return nullptr;
    }
    // The pointer returned is good only until the atlas grows again, so the caller has to fill the
    // quad before it appends another.
    const int index = atlas->getTotalQuads();
    atlas->increaseTotalQuadsWith(1);
    // Written in place: the atlas counts its quads as changed.
    return &atlas->getQuads()[index];
}

bool Label::overflowsVertically() const
{
    return _textDesiredHeight > _contentSize.height;
}

// Tests for letters past the right edge without writing quads, so that shrinkToFit can repeat it
// after each wrap. A label without a fixed width is as wide as its longest line and cannot
// overflow.
bool Label::overflowsHorizontally() const
{
    if (_labelWidth <= 0.0f) {
        return false;
    }
    const int count = std::min(_lengthOfString, static_cast<int>(_lettersInfo.size()));
    LetterDefinition definition;
    for (int index = 0; index < count; ++index) {
        const LetterPlacement& placement = _lettersInfo[static_cast<size_t>(index)];
        if (!placement.valid || !_fontAtlas->getLetterDefinition(placement.character, &definition)) {
            continue;
        }
        const float px = placement.positionX + definition.width / 2.0f * _bmfontScale;
        if (px <= _contentSize.width) {
            continue;
        }
        const size_t line = static_cast<size_t>(placement.lineIndex);
        if (!_enableWrap || (line < _linesWidth.size() && _linesWidth[line] > _contentSize.width)) {
            return true;
        }
    }
    return false;
}

// Tries sizes one step smaller at a time until the test passes. The trials do not render glyphs:
// the atlas's definitions are scaled, the text is wrapped with them, and afterwards the old ones
// are put back. From size 30, a text that fits at the third step ends at 27, tried with a scale of
// 0.9.
void Label::shrinkToFit(bool (Label::*test)() const)
{
    const float fontSize = getRenderingFontSize();
    int step = 0;
    // Two copies are needed: original stays unscaled for the whole search, while trial is what the
    // atlas is given to scale.
    LetterDefinitionMap original = _fontAtlas->getLetterDefinitions();
    LetterDefinitionMap trial = original;
    const float originalLineHeight = _lineHeight;
    bool fitted = true;
    while ((this->*test)()) {
        ++step;
        fitted = false;
        const float newSize = fontSize - static_cast<float>(step);
        // Ends the search for a text that does not fit at any size.
        if (newSize <= 0.0f) {
            break;
        }
        const float scale = newSize / fontSize;
        // The atlas works on a fresh copy of the unscaled definitions, scaled for this size.
        _fontAtlas->swapLetterDefinitions(trial);
        _fontAtlas->scaleLetterDefinitions(scale);
        setLineHeight(originalLineHeight * scale);
        if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces) {
            wrapTextByWord();
        } else {
            wrapTextByChar();
        }
        computeLineOffsets();
        // The swap left the atlas's former definitions in trial, so it is filled again before the
        // next step. Scaling on top of an earlier step would multiply the factors.
        trial = original;
    }
    setLineHeight(originalLineHeight);
    _fontAtlas->swapLetterDefinitions(original);
    // If the test passed at once, fitted is still true and the font keeps its size. Otherwise the
    // real font is reduced only now, with line height and definitions back at their full values.
    if (!fitted && fontSize - static_cast<float>(step) >= 0.0f) {
        scaleFontSizeDown(fontSize - static_cast<float>(step));
    }
}

// Keeps the sprites given out by getLetter alive through a new layout. Each belongs to a text
// index, so after a change of text it shows the character now at that index, and sprites past the
// end are removed.
void Label::updateLetterSprites()
{
    const float spriteScale = letterSpriteScale();
    LetterDefinition definition;
    for (auto entry = _letters.begin(); entry != _letters.end();) {
        const int index = entry->first;
        Sprite* letter = entry->second;
        if (index >= _lengthOfString || static_cast<size_t>(index) >= _lettersInfo.size()) {
            Node::removeChild(letter, true);
            // erase returns the following entry, so this path must not advance the iterator as
            // well.
            entry = _letters.erase(entry);
            continue;
        }
        const LetterPlacement& placement = _lettersInfo[static_cast<size_t>(index)];
        // Cleared each time, so a character the atlas does not know cannot take over the
        // definition of the letter before it.
        definition = LetterDefinition();
        _fontAtlas->getLetterDefinition(placement.character, &definition);
        const size_t page = static_cast<size_t>(definition.textureID);
        TextureAtlas* atlas = page < _batchNodes.size() ? _batchNodes[page]->getTextureAtlas() : nullptr;
        letter->setTextureAtlas(atlas);
        letter->setTexture(_fontAtlas->getTexture(definition.textureID));
        if (definition.width > 0.0f && definition.height > 0.0f) {
            bool rotated = false;
            Rect rect(definition.U, definition.V, definition.width, definition.height);
            if (_currentLabelType == LabelType::BMFONT && _bmfontSpriteFrame) {
                rect = rectInSpriteFrame(rect, *_bmfontSpriteFrame);
                rotated = _bmfontSpriteFrame->isRotated();
            }
            letter->setTextureRect(rect, rotated, rect.size);
            letter->setTextureAtlas(atlas);
            letter->setAtlasIndex(placement.atlasIndex);
        } else {
            // A letter without a picture, such as a space, has no quad in the atlas to write to.
            letter->setTextureAtlas(nullptr);
        }
        const size_t line = static_cast<size_t>(placement.lineIndex);
        const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
        // Placements mark the glyph's top left, while the sprite is placed by its middle. A letter
        // of 8 by 12 placed at (10, -4) with a vertical offset of 50 and no line offset is set at
        // (14, 40).
        letter->setPosition(placement.positionX + definition.width * 0.5f + lineOffset,
                            placement.positionY - definition.height * 0.5f + _letterOffsetY);
        letter->setScale(spriteScale);
        ++entry;
    }
}

// Makes the letter's sprite on the first request and returns the same one afterwards. The index
// counts UTF-16 units, so newlines, characters without a glyph and the second unit of a pair give
// null, as do system-font labels.
Sprite* Label::getLetter(int letterIndex)
{
    if (_systemFontDirty || _currentLabelType == LabelType::SYSTEM_FONT) {
        return nullptr;
    }
    // The placements must match the present text before the index is checked against them.
    if (_contentDirty) {
        updateContent();
    }
    if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString
        || static_cast<size_t>(letterIndex) >= _lettersInfo.size() || !_lettersInfo[letterIndex].valid) {
        return nullptr;
    }
    const auto found = _letters.find(letterIndex);
    if (found != _letters.end() && found->second) {
        return found->second;
    }
    const LetterPlacement& placement = _lettersInfo[static_cast<size_t>(letterIndex)];
    LetterDefinition definition;
    _fontAtlas->getLetterDefinition(placement.character, &definition);
    LabelLetter* letter = nullptr;
    const size_t page = static_cast<size_t>(definition.textureID);
    if (definition.width > 0.0f && definition.height > 0.0f && page < _batchNodes.size()) {
        bool rotated = false;
        Rect rect(definition.U, definition.V, definition.width, definition.height);
        if (_currentLabelType == LabelType::BMFONT && _bmfontSpriteFrame) {
            rect = rectInSpriteFrame(rect, *_bmfontSpriteFrame);
            rotated = _bmfontSpriteFrame->isRotated();
        }
        letter = LabelLetter::createWithTexture(_fontAtlas->getTexture(definition.textureID), rect, rotated);
        if (!letter) {
            return nullptr;
        }
        // The sprite takes over the quad updateQuads wrote for this letter, so moving the sprite
        // moves the letter already drawn instead of adding a second one.
        letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
        letter->setAtlasIndex(placement.atlasIndex);
        const size_t line = static_cast<size_t>(placement.lineIndex);
        const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
        letter->setPosition(placement.positionX + definition.width * 0.5f + lineOffset,
                            _letterOffsetY + placement.positionY - definition.height * 0.5f);
        letter->setScale(letterSpriteScale());
        letter->setOpacity(_realOpacity);
    } else {
        // A space, or a letter whose page has no batch, still gets a sprite, only an empty one, so
        // the caller does not get null for a valid letter.
        letter = LabelLetter::create();
        if (!letter) {
            return nullptr;
        }
    }
    // As a child the letter follows the label, and through its entry in _letters it is found again
    // by updateLetterTransforms, by the colour and opacity updates and by the next layout.
    addChild(letter);
    _letters[letterIndex] = letter;
    return letter;
}

} // namespace qf
