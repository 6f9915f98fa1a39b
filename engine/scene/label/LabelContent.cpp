/*
 * Rebuilds what a label shows once its text or settings have changed. updateContent is the entry
 * point: with a font atlas the letters are laid out as quads, otherwise the platform draws the
 * whole text into one texture, shown by a sprite. The system-font path measures that picture once
 * and keeps its size, margin and offset in members. The sprite's position, the shadow and the
 * underlines are all derived from those members, so the text sprite has to be made before the
 * other two.
 */
#include "scene/label/Label.h"

#include "core/base/Director.h"
#include "renderer/Texture2D.h"
#include "scene/draw/DrawNode.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/LabelSupport.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <new>

namespace qf {

namespace {

// tan 6°: how much wider italics make a text, per point of font size.
constexpr float kItalicsWideningPerPoint = 0.10510423514469482f;

} // namespace

void Label::updateContent()
{
    // The italics widening is added once, to the size this update computes.
    if (_italicsWidening != 0.0f) {
        _contentSize.width -= _italicsWidening;
        _italicsWidening = 0.0f;
    }
    // Giving the atlas back here is what sends this update down the system-font branch below.
    if (_systemFontDirty) {
        releaseFontAtlas();
        _systemFontDirty = false;
    }
    // Both sprites go before either branch runs, so a label that changed to an atlas font, or lost
    // its shadow, keeps no old picture.
    _textSprite.reset();
    _shadowNode.reset();

    bool finished = true;
    if (_fontAtlas) {
        // setString keeps the UTF-16 text in step with the UTF-8 text (the last that converted).
        _fontAtlas->getFont()->fillKernings(_utf16Text, &_horizontalKernings);
        finished = layoutText();
    } else {
        const FontDefinition definition = getFontDefinition();
        createSystemFontSprite(definition);
        if (_shadowEnabled) {
            createSystemFontShadow(definition);
        }
    }
    // Drawn after the layout because the lines are placed from the line counts, widths and picture
    // size it has just produced.
    if (_underlineNode) {
        drawUnderlines();
    }
    // An unfinished atlas layout leaves the flag set, so the text is laid out again later; the
    // system-font branch counts as finished even when it has no picture.
    if (finished) {
        _contentDirty = false;
    }
    if (_italicsEnabled) {
        // Remembered so that the next update can take it off again: a size of 20 widens the
        // content by about 2.1 points.
        _italicsWidening = _originalFontSize * kItalicsWideningPerPoint;
        _contentSize.width += _italicsWidening;
    }
}

Sprite* Label::makeSystemFontSprite(const std::string& text, const FontDefinition& definition,
                                    Device::TextBitmapLayout* layout)
{
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return nullptr;
    }
    Sprite* sprite = texture->initWithString(text, definition, layout) ? Sprite::createWithTexture(texture) : nullptr;
    // Drops the reference from new. The sprite holds its own, so the texture lives as long as the
    // sprite, or is freed here when there is none.
    texture->release();
    return sprite;
}

Vec2 Label::systemFontSpritePosition(const Vec2& offset) const
{
    // The margin moves the picture left and down so that the text, not its outline, starts at the
    // offset. With a margin of 2 and a picture offset of (3, 1), a zero offset gives (1, -1).
    return Vec2(offset.x - _systemFontOutlineMargin + _systemFontPictureOffset.x,
                offset.y - _systemFontOutlineMargin + _systemFontPictureOffset.y);
}

void Label::createSystemFontSprite(const FontDefinition& definition)
{
    _currentLabelType = LabelType::SYSTEM_FONT;
    Device::TextBitmapLayout layout;
    Sprite* sprite = makeSystemFontSprite(_utf8Text, definition, &layout);
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The layout is in pixels and is read only when a sprite was made; dividing by the scale gives
    // points.
    _systemFontLines = sprite ? layout.lines : 0;
    _systemFontDrawnSize = sprite ? layout.fontSize / scale : -1.0f;
    _systemFontOutlineMargin = sprite ? static_cast<float>(layout.outlineMargin) / scale : 0.0f;
    // The sprite holds the part of the whole picture that has ink; the rest would be empty.
    const auto pixelsHigh = sprite ? static_cast<int>(sprite->getTexture()->getPixelsHigh()) : 0;
    // The layout counts from the top, the node from the bottom. For a full height of 40, a top of
    // 6 and 30 pixels of ink at scale 2, the vertical offset is (40 - 6 - 30) / 2 = 2 points.
    _systemFontPictureOffset =
        sprite ? Vec2(static_cast<float>(layout.left) / scale,
                      static_cast<float>(layout.fullHeight - layout.top - pixelsHigh) / scale)
               : Vec2::ZERO;
    _systemFontPictureSize = sprite ? Size(static_cast<float>(layout.fullWidth) / scale,
                                           static_cast<float>(layout.fullHeight) / scale)
                                    : Size::ZERO;
    // A label whose height follows its text keeps the width it was given.
    const float keptWidth = _overflow == Overflow::RESIZE_HEIGHT ? _labelWidth : 0.0f;
    if (!sprite) {
        // Nothing to draw (no text, or the platform could not draw it).
        Node::setContentSize(Size(keptWidth, 0.0f));
        return;
    }
    _textSprite = sprite;
    sprite->setGlobalZOrder(_globalZOrder);
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(systemFontSpritePosition(Vec2::ZERO));
    // The label's size is the text's box; an outline's room lies outside it.
    const Size& picture = _systemFontPictureSize;
    const float margins = 2.0f * _systemFontOutlineMargin;
    // A 104 by 44 picture with a margin of 2 gives a 100 by 40 box.
    const Size size(std::max(picture.width - margins, 0.0f), std::max(picture.height - margins, 0.0f));
    const bool keepWidth = _overflow == Overflow::RESIZE_HEIGHT && keptWidth > 0.0f;
    Node::setContentSize(keepWidth ? Size(keptWidth, size.height) : size);
    if (_blendFuncDirty) {
        sprite->setBlendFunc(_blendFunc);
    }
    // The sprite is new at each rebuild, so the label's present colour and opacity must be handed
    // to it.
    sprite->updateDisplayedColor(_displayedColor);
    sprite->updateDisplayedOpacity(_displayedOpacity);
}

void Label::createSystemFontShadow(const FontDefinition& definition)
{
    if (!_textSprite) {
        return;
    }
    Sprite* shadow = nullptr;
    // Without an outline and with equal colour and opacity the shadow's picture would be
    // identical, so the text's texture is shared instead of drawn a second time.
    if (!definition.stroke.enabled && definition.fillColor == _shadowColor3B
        && definition.fillAlpha == _shadowOpacity) {
        shadow = Sprite::createWithTexture(_textSprite->getTexture());
    } else {
        FontDefinition shadowDefinition = definition;
        // Fill and stroke both take the shadow's colour; the stroke stays enabled or not as in the
        // text, so the outline's room is the same.
        shadowDefinition.fillColor = _shadowColor3B;
        shadowDefinition.fillAlpha = _shadowOpacity;
        shadowDefinition.stroke.color = _shadowColor3B;
        shadowDefinition.stroke.alpha = _shadowOpacity;
        // The same text and sizes: the same part of the whole picture has ink.
        Device::TextBitmapLayout layout;
        shadow = makeSystemFontSprite(_utf8Text, shadowDefinition, &layout);
    }
    if (!shadow) {
        return;
    }
    _shadowNode = shadow;
    if (_blendFuncDirty) {
        shadow->setBlendFunc(_blendFunc);
    }
    shadow->setGlobalZOrder(_globalZOrder);
    shadow->setAnchorPoint(Vec2::ZERO);
    // Uses the offsets measured for the text sprite, moved by the shadow offset.
    shadow->setPosition(systemFontSpritePosition(Vec2(_shadowOffset.width, _shadowOffset.height)));
    shadow->updateDisplayedColor(_displayedColor);
    shadow->updateDisplayedOpacity(_displayedOpacity);
}

void Label::drawUnderlines()
{
    // Cleared before the early returns, so a label that lost its text keeps no old lines.
    _underlineNode->clear();
    const float strikethroughShift = _strikethroughEnabled ? 0.5f : 0.0f;
    if (_currentLabelType == LabelType::SYSTEM_FONT) {
        if (!_textSprite) {
            return;
        }
        const Size& picture = _systemFontPictureSize;
        const float margins = 2.0f * _systemFontOutlineMargin;
        // Taken from the picture, not the content size, which may hold the wider fixed width of a
        // RESIZE_HEIGHT label.
        const Size size(std::max(picture.width - margins, 0.0f), std::max(picture.height - margins, 0.0f));
        _numberOfLines = _systemFontLines;
        if (_numberOfLines <= 0) {
            return;
        }
        _underlineNode->setLineWidth(truncatedToInt(_systemFontSize * 0.125f));
        const float lines = static_cast<float>(_numberOfLines);
        // For a height of 60, three lines, a line height of 20 and a font size of 16 this is 30 -
        // 20 - 8 = 2, so the lines lie at 1, 21 and 41; strikethrough raises each by 8.
        const float firstY = size.height * 0.5f - _lineHeight * (lines - 1.0f) * 0.5f - _systemFontSize * 0.5f
                             + _systemFontSize * strikethroughShift;
        // The first line is the lowest (the text's last); the others follow one line pitch higher each.
        const float step = _lineHeight > 0.0f ? _lineHeight : size.height / lines;
        for (int line = 0; line < _numberOfLines; ++line) {
            const float y = firstY + step * static_cast<float>(line) - 1.0f;
            _underlineNode->drawLine(Vec2(0.0f, y), Vec2(size.width, y), _textColorF);
        }
        return;
    }
    // Also guards the division below.
    if (_numberOfLines == 0) {
        return;
    }
    const float charHeight = _textDesiredHeight / static_cast<float>(_numberOfLines);
    _underlineNode->setLineWidth(truncatedToInt(charHeight / 6.0f));
    for (int line = 0; line < _numberOfLines; ++line) {
        const size_t index = static_cast<size_t>(line);
        const float offset = index < _linesOffsetX.size() ? _linesOffsetX[index] : 0.0f;
        const float width = index < _linesWidth.size() ? _linesWidth[index] : 0.0f;
        const float y = charHeight * static_cast<float>(_numberOfLines - 1 - line) + charHeight * strikethroughShift;
        _underlineNode->drawLine(Vec2(offset, y), Vec2(width + offset, y), _textColorF);
    }
}

} // namespace qf
