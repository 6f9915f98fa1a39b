/*
 * Sets up text labels drawn from a TrueType font, a bitmap font, a character map or a system font,
 * and holds their text and layout settings. The atlas-based choices fetch an atlas from
 * FontAtlasCache and pass its reference to setFontAtlas, while the system font setters only mark
 * the label dirty. Setters mostly record a value and set a dirty flag; asking for the content size
 * or the line count then runs updateContent. _originalFontSize keeps the requested size apart from
 * the size in use, so a shrunk label can grow back. When no atlas can be had, reset returns the
 * whole label to its defaults.
 */
#include "scene/label/Label.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "renderer/GLProgramState.h"
#include "scene/draw/DrawNode.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/FontFNT.h"
#include "scene/label/LabelSupport.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/sprites/SpriteFrame.h"

#include <cmath>

namespace qf {

namespace {

// Font sizes nearer to zero than this count as zero, which for a bitmap font asks for the design
// size.
constexpr float kMachineEpsilon = 1.1920929e-7f;
constexpr const char* kFont = "Font";

// One comparison covers both ends of the range: the unsigned cast turns a value such as -1 into
// 255, which lies above RIGHT. It needs RIGHT to stay the last enumerator.
bool isHAlignment(TextHAlignment alignment)
{
    return static_cast<uint8_t>(alignment) <= static_cast<uint8_t>(TextHAlignment::RIGHT);
}

bool isVAlignment(TextVAlignment alignment)
{
    return static_cast<uint8_t>(alignment) <= static_cast<uint8_t>(TextVAlignment::BOTTOM);
}

} // namespace

// Creation

Label* Label::create()
{
    return createAutoreleased<Label>();
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return createAutoreleased<Label>([&](Label* label) {
        label->setAlignment(hAlignment, vAlignment);
        label->setSystemFontName(fontName);
        label->setSystemFontSize(fontSize);
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
        return true;
    });
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return createAutoreleased<Label>([&](Label* label) {
        return label->initWithTTF(text, fontFilePath, fontSize, dimensions, hAlignment, vAlignment);
    });
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth)
{
    return createAutoreleased<Label>(
        [&](Label* label) { return label->initWithTTF(ttfConfig, text, hAlignment, maxLineWidth); });
}

Label* Label::createWithBMFont(const std::string& description, const std::string& text, SpriteFrame* spriteFrame,
                               TextHAlignment hAlignment, int maxLineWidth, const Vec2& imageOffset)
{
    if (!spriteFrame) {
        log("Label: a bitmap font needs a sprite frame");
        return nullptr;
    }
    // Gives one reference to the frame to the autorelease pool, so the caller must hand in a frame
    // with a reference to spare. Done before creation, so that the reference goes back when the
    // font fails too.
    spriteFrame->autorelease();
    return createAutoreleased<Label>([&](Label* label) {
        label->setAlignment(hAlignment);
        // The size 0 asks setBMFontFilePath for the font's own design size.
        if (!label->setBMFontFilePath(description, spriteFrame, imageOffset, 0.0f)) {
            return false;
        }
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setString(text);
        return true;
    });
}

Label* Label::createWithCharMap(const std::string& plistFile)
{
    return createAutoreleased<Label>([&](Label* label) { return label->setCharMap(plistFile); });
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    return createAutoreleased<Label>(
        [&](Label* label) { return label->setCharMap(texture, itemWidth, itemHeight, startChar); });
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar)
{
    return createAutoreleased<Label>(
        [&](Label* label) { return label->setCharMap(charMapFile, itemWidth, itemHeight, startChar); });
}

// Looks for the file first, so that a missing file is reported as a reading failure and a file
// that gives no atlas as a decoding failure. The font comes before dimensions and text because a
// failed choice resets the label and would wipe them, as it does the alignment set above.
bool Label::initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                        const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    setAlignment(hAlignment, vAlignment);
    AssetLoad load(kFont, fontFilePath);
    if (!FileUtils::getInstance()->isFileExist(fontFilePath)) {
        return load.failReading();
    }
    TTFConfig config;
    config.fontFilePath = fontFilePath;
    config.fontSize = fontSize;
    // A file that is there but no usable font fails too.
    if (!setTTFConfig(config)) {
        return load.failDecoding("");
    }
    setDimensions(dimensions.width, dimensions.height);
    setString(text);
    return true;
}

bool Label::initWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                        int maxLineWidth)
{
    setAlignment(hAlignment);
    AssetLoad load(kFont, ttfConfig.fontFilePath);
    if (!FileUtils::getInstance()->isFileExist(ttfConfig.fontFilePath)) {
        return load.failReading();
    }
    if (!setTTFConfig(ttfConfig)) {
        return load.failDecoding("");
    }
    setMaxLineWidth(static_cast<float>(maxLineWidth));
    setString(text);
    return true;
}

Label::Label()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // The look is worked out when the command runs, with the transform the command holds by then,
    // not when the label is constructed.
    _customCommand.func = [this]() { drawText(currentTextLook(_customCommand.getTransform())); };
    // Both listeners capture this without holding a reference, so they must not outlive the label;
    // the destructor removes them.
    _purgeTextureListener = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS,
                                                        [this](EventCustom* event) { onPurgeFontAtlas(event); });
    _resetTextureListener = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS,
                                                        [this](EventCustom* event) { onResetFontAtlas(event); });
    if (_eventDispatcher) {
        _eventDispatcher->addEventListenerWithFixedPriority(_purgeTextureListener, 1);
        _eventDispatcher->addEventListenerWithFixedPriority(_resetTextureListener, 2);
    }
}

Label::~Label()
{
    releaseFontAtlas();
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListener(_purgeTextureListener);
        _eventDispatcher->removeEventListener(_resetTextureListener);
    }
}

// Font choice

bool Label::setTTFConfig(const TTFConfig& ttfConfig)
{
    _originalFontSize = ttfConfig.fontSize;
    return applyTTFConfig(ttfConfig);
}

const TTFConfig& Label::getTTFConfig() const
{
    return _fontConfig;
}

bool Label::applyTTFConfig(const TTFConfig& ttfConfig)
{
    // A copy: the configuration may be the label's own, which a failure resets.
    const TTFConfig config = ttfConfig;
    FontAtlas* atlas = FontAtlasCache::getTTFAtlas(config);
    if (!atlas) {
        return failFontChoice();
    }
    // Set before setFontAtlas, which reads the type: for any type but TTF it would set the effect
    // to NORMAL and update the shader uniforms itself.
    _currentLabelType = LabelType::TTF;
    setFontAtlas(atlas, config.distanceFieldEnabled, true);
    _fontConfig = config;
    // An outline rules out distance fields: with outlineSize 2 and distanceFieldEnabled true, the
    // label keeps a configuration with the flag off and draws with the outline effect. This must
    // follow setFontAtlas, which sets _useDistanceField from the flag as passed in.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _currLabelEffect = LabelEffect::OUTLINE;
    } else {
        _currLabelEffect = LabelEffect::NORMAL;
    }
    updateShaderUniforms();
    // These flags only switch styles on; a false flag leaves the style as it was.
    if (config.italics) {
        enableItalics();
    }
    if (config.bold) {
        enableBold();
    }
    if (config.underline) {
        enableUnderline();
    }
    if (config.strikethrough) {
        enableStrikethrough();
    }
    return true;
}

// The size takes no part in choosing the atlas; it only sets _bmFontSize. Zero means the design
// size in points: a font designed at 32 with a content scale factor of 2 gives 16. A negative size
// leaves _bmFontSize unchanged. description may be the label's own _bmFontPath, so nothing may
// read it after failFontChoice, which clears that string.
bool Label::setBMFontFilePath(const std::string& description, SpriteFrame* spriteFrame, const Vec2& imageOffset,
                              float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::getBitmapFontAtlas(description, spriteFrame, imageOffset);
    if (!atlas) {
        return failFontChoice();
    }
    const auto* font = dynamic_cast<const FontFNT*>(atlas->getFont());
    if (std::fabs(fontSize) < kMachineEpsilon && font) {
        _bmFontSize = static_cast<float>(font->getDesignFontSize()) / Director::getInstance()->getContentScaleFactor();
    }
    if (fontSize > 0.0f) {
        _bmFontSize = fontSize;
    }
    _bmFontPath = description;
    _bmfontSpriteFrame = spriteFrame;
    _currentLabelType = LabelType::BMFONT;
    setFontAtlas(atlas, false, false);
    return true;
}

// A character map label has no font size of its own: getRenderingFontSize answers its line height,
// and setOverflow refuses SHRINK for it.
bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar)
{
    FontAtlas* atlas = FontAtlasCache::getCharMapAtlas(charMapFile, itemWidth, itemHeight, startChar);
    if (!atlas) {
        return failFontChoice();
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    FontAtlas* atlas = FontAtlasCache::getCharMapAtlas(texture, itemWidth, itemHeight, startChar);
    if (!atlas) {
        return failFontChoice();
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMap(const std::string& plistFile)
{
    FontAtlas* atlas = FontAtlasCache::getCharMapAtlas(plistFile);
    if (!atlas) {
        return failFontChoice();
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

// Acts only on a change: giving the name already held leaves the label type and the dirty flag
// alone. setSystemFontSize follows the same rule.
void Label::setSystemFontName(const std::string& systemFont)
{
    if (systemFont != _systemFont) {
        _systemFont = systemFont;
        _currentLabelType = LabelType::SYSTEM_FONT;
        _systemFontDirty = true;
    }
}

const std::string& Label::getSystemFontName() const
{
    return _systemFont;
}

void Label::setSystemFontSize(float fontSize)
{
    fontSize = drawableSize("font size", fontSize, 0.0f, kMaxLabelFontSize);
    if (fontSize != _systemFontSize) {
        _systemFontSize = fontSize;
        _currentLabelType = LabelType::SYSTEM_FONT;
        _systemFontDirty = true;
        // A system font size set here is also the requested size, the one restoreFontSize goes
        // back to.
        _originalFontSize = fontSize;
    }
}

float Label::getSystemFontSize() const
{
    // A shrinking label answers the size its text is drawn at: 0 when its text fits at no size.
    if (_overflow == Overflow::SHRINK && _currentLabelType == LabelType::SYSTEM_FONT && _systemFontDrawnSize >= 0.0f) {
        return std::min(_systemFontDrawnSize, _systemFontSize);
    }
    return _systemFontSize;
}

void Label::requestSystemFontRefresh()
{
    _systemFontDirty = true;
}

void Label::setFontDefinition(const FontDefinition& textDefinition)
{
    _systemFont = textDefinition.fontName;
    _systemFontSize = drawableSize("font size", static_cast<float>(textDefinition.fontSize), 0.0f, kMaxLabelFontSize);
    // An alignment out of range is skipped by itself, keeping the label's earlier one; the rest of
    // the definition still applies.
    if (isHAlignment(textDefinition.horizontalAlignment)) {
        _hAlignment = textDefinition.horizontalAlignment;
    }
    if (isVAlignment(textDefinition.verticalAlignment)) {
        _vAlignment = textDefinition.verticalAlignment;
    }
    setDimensions(textDefinition.dimensions.width, textDefinition.dimensions.height);
    setTextColor(Color4B(textDefinition.fillColor, textDefinition.fillAlpha));
    if (textDefinition.stroke.enabled && textDefinition.stroke.size > 0.0f) {
        enableOutline(Color4B(textDefinition.stroke.color, textDefinition.stroke.alpha),
                      truncatedToInt(textDefinition.stroke.size));
    }
    if (textDefinition.shadow.enabled) {
        // Turns the opacity from a fraction into a byte, so 0.5 gives 127.5 and then 127. The
        // limits 0 and 255 are applied before the cast, since a byte would wrap on a larger
        // number.
        const auto opacity = static_cast<uint8_t>(truncatedToInt(textDefinition.shadow.opacity * 255.0f, 0, 255));
        enableShadow(Color4B(0, 0, 0, opacity), textDefinition.shadow.offset,
                     truncatedToInt(textDefinition.shadow.blur));
    }
}

// Not a full mirror of setFontDefinition: the shadow is reported as disabled even when the label
// has one, and the size is the requested one cut to a whole number, not the size a shrinking label
// was drawn at. The stroke is filled in only while the outline effect is active with a size above
// zero.
FontDefinition Label::getFontDefinition() const
{
    FontDefinition definition;
    definition.fontName = _systemFont;
    definition.fontSize = truncatedToInt(_systemFontSize);
    definition.horizontalAlignment = _hAlignment;
    definition.verticalAlignment = _vAlignment;
    definition.dimensions = Size(_labelWidth, _labelHeight);
    definition.fillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    definition.fillAlpha = _textColor.a;
    definition.shadow.enabled = false;
    definition.wrapEnabled = _enableWrap;
    definition.overflow = static_cast<int>(_overflow);
    definition.bold = _boldEnabled;
    if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0.0f) {
        definition.stroke.enabled = true;
        definition.stroke.size = _outlineSize;
        definition.stroke.color = Color3B(_effectColorF);
        definition.stroke.alpha = static_cast<uint8_t>(_effectColorF.a * 255.0f);
    } else {
        definition.stroke.enabled = false;
    }
    return definition;
}

// Takes over the reference the cache gave out with atlas. Callers set _currentLabelType first,
// because the last step depends on it. When the atlas is the one already held, the call returns
// early: the flags stay as they were and the content is not marked dirty, so a caller that changed
// something else must mark it itself.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader)
{
    if (atlas) {
        _systemFontDirty = false;
    }
    if (atlas == _fontAtlas) {
        // The cache handed out one more reference of the atlas the label already holds.
        FontAtlasCache::releaseAtlas(atlas);
        return;
    }
    releaseFontAtlas();
    _fontAtlas = atlas;
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        if (_reusedLetter) {
            _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
            // Anchored at the top left corner, so the sprite's position is the upper left of a
            // glyph.
            _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
        }
    }
    if (_fontAtlas) {
        // A new atlas brings its own line height, replacing one given earlier through
        // setLineHeight.
        _lineHeight = _fontAtlas->getLineHeight();
        _contentDirty = true;
        _systemFontDirty = false;
    }
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // For TTF labels applyTTFConfig chooses the effect and updates the uniforms after this call,
    // once it knows about the outline.
    if (_currentLabelType != LabelType::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderUniforms();
    }
}

void Label::releaseBatchNodes()
{
    // The list holds a reference to each batch node. Clearing it after the release keeps a second
    // call from giving the same references back again.
    for (SpriteBatchNode* batchNode : _batchNodes) {
        batchNode->release();
    }
    _batchNodes.clear();
    // Their atlases go with the batch nodes: the letters must not write into them any more.
    for (const auto& letter : _letters) {
        letter.second->setTextureAtlas(nullptr);
    }
    if (_reusedLetter) {
        _reusedLetter->setBatchNode(nullptr);
    }
}

void Label::releaseFontAtlas()
{
    // The batch nodes go first, while the atlas is still held. With the pointer set to null at the
    // end, calling this again releases nothing more.
    releaseBatchNodes();
    if (_fontAtlas) {
        FontAtlasCache::releaseAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
}

// The event reaches every label that listens, so each compares the atlas in the user data with its
// own and ignores the others.
void Label::onPurgeFontAtlas(EventCustom* event)
{
    if (!_fontAtlas || _currentLabelType != LabelType::TTF || event->getUserData() != _fontAtlas) {
        return;
    }
    for (const auto& letter : _letters) {
        letter.second->setTexture(nullptr);
    }
    // The pointer is kept only to recognise the reset that follows; the reference goes back now.
    _purgedFontAtlas = _fontAtlas;
    releaseFontAtlas();
}

// Second half of the purge: fetches an atlas for the same configuration and brings the letters
// that were handed out back into use. The purged pointer is only compared, never followed, since
// the label gave up its reference to that atlas.
void Label::onResetFontAtlas(EventCustom* event)
{
    if (!_purgedFontAtlas || _currentLabelType != LabelType::TTF || event->getUserData() != _purgedFontAtlas) {
        return;
    }
    _purgedFontAtlas = nullptr;
    setTTFConfig(_fontConfig);
    // The indices are copied first so that the loop below does not walk _letters while getLetter
    // may change it. If the font could not be had again, reset has emptied _letters and nothing is
    // fetched.
    std::vector<int> handedOut;
    handedOut.reserve(_letters.size());
    for (const auto& letter : _letters) {
        handedOut.push_back(letter.first);
    }
    for (const int index : handedOut) {
        getLetter(index);
    }
}

// Shared ending of the font setters when the cache gives no atlas. The label loses its text,
// children, dimensions and styles, not just its font; the false result lets callers return it
// directly.
bool Label::failFontChoice()
{
    reset();
    return false;
}

void Label::reset()
{
    _textSprite.reset();
    _shadowNode.reset();
    // Must come before releaseFontAtlas: this override also empties _letters, so releaseBatchNodes
    // finds no entries for sprites that have just been removed as children.
    removeAllChildrenWithCleanup(true);
    _reusedLetter.reset();
    _letters.clear();
    releaseFontAtlas();
    _lettersInfo.clear();

    _contentDirty = false;
    _currLabelEffect = LabelEffect::NORMAL;
    _currentLabelType = LabelType::SYSTEM_FONT;
    _numberOfLines = 0;
    _systemFontLines = 0;
    _systemFontOutlineMargin = 0.0f;
    _systemFontPictureSize = Size::ZERO;
    _systemFontPictureOffset = Vec2::ZERO;
    // Negative stands for no drawn size, so getSystemFontSize answers the requested size; 0 would
    // mean that the text fits at no size.
    _systemFontDrawnSize = -1.0f;
    _lengthOfString = 0;
    _utf8Text.clear();
    _utf16Text.clear();
    _fontConfig = TTFConfig();
    _outlineSize = 0.0f;
    _bmFontPath.clear();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    _horizontalKernings.clear();
    _additionalKerning = 0.0f;
    _lineHeight = 0.0f;
    _lineSpacing = 0.0f;
    _maxLineWidth = 0.0f;
    _labelWidth = 0.0f;
    _labelHeight = 0.0f;
    _labelDimensions = Size::ZERO;
    _lineBreakWithoutSpaces = false;
    _hAlignment = TextHAlignment::LEFT;
    _vAlignment = TextVAlignment::TOP;
    _effectColorF = Color4F::BLACK;
    _textColor = Color4B::WHITE;
    _textColorF = Color4F::WHITE;
    setColor(Color3B::WHITE);
    _shadowDirty = false;
    _shadowEnabled = false;
    _shadowBlurRadius = 0.0f;
    _clipEnabled = false;
    _blendFuncDirty = false;
    _useDistanceField = false;
    _useA8Shader = false;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _insideBounds = true;
    _enableWrap = true;
    _bmFontSize = -1.0f;
    _bmfontScale = 1.0f;
    _overflow = Overflow::NONE;
    // Zero means no size was requested, which keeps setDimensions from restoring one.
    _originalFontSize = 0.0f;
    _boldEnabled = false;
    // The node was a child and went with removeAllChildrenWithCleanup above, so the pointer is
    // only forgotten here.
    _underlineNode = nullptr;
    _strikethroughEnabled = false;
    _italicsEnabled = false;
    _italicsWidening = 0.0f;
    setRotationSkewX(0.0f);
}

// Text and layout settings

void Label::setString(const std::string& text)
{
    if (text == _utf8Text) {
        return;
    }
    _utf8Text = text;
    _contentDirty = true;
    // Text that does not convert leaves the last that did.
    StringUtils::UTF8ToUTF16(_utf8Text, _utf16Text);
}

const std::string& Label::getString() const
{
    return _utf8Text;
}

// Also sets the line width limit, so a width of 0 clears a limit given earlier through
// setMaxLineWidth. The comparison uses the adjusted values: under RESIZE_HEIGHT a call that
// changes only the height does nothing, because the height has already become 0.
void Label::setDimensions(float width, float height)
{
    width = drawableSize("width", width, 0.0f, kMaxLabelSide);
    height = drawableSize("height", height, 0.0f, kMaxLabelSide);
    if (_overflow == Overflow::RESIZE_HEIGHT) {
        height = 0.0f;
    }
    if (width == _labelWidth && height == _labelHeight) {
        return;
    }
    _labelWidth = width;
    _labelHeight = height;
    _labelDimensions = Size(width, height);
    _maxLineWidth = width;
    _contentDirty = true;
    // Goes back to the requested size, so that the next layout starts from it. Otherwise text
    // shrunk for a small box would stay small after the box grew.
    if (_overflow == Overflow::SHRINK && _originalFontSize > 0.0f) {
        restoreFontSize();
    }
}

void Label::setMaxLineWidth(float maxLineWidth)
{
    maxLineWidth = drawableSize("line width", maxLineWidth, 0.0f, kMaxLabelSide);
    // A width from setDimensions takes precedence: with a label width of 200, a line width of 100
    // is ignored and not remembered.
    if (_labelWidth == 0.0f && _maxLineWidth != maxLineWidth) {
        _maxLineWidth = maxLineWidth;
        _contentDirty = true;
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    // If either alignment is out of range, both are refused and the label keeps the pair it had.
    if (!isHAlignment(hAlignment) || !isVAlignment(vAlignment)) {
        log("Label: alignment (%d, %d) is not one of the alignments; ignored", static_cast<int>(hAlignment),
            static_cast<int>(vAlignment));
        return;
    }
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        _contentDirty = true;
    }
}

void Label::setLineHeight(float height)
{
    if (_lineHeight != height) {
        _lineHeight = height;
        _contentDirty = true;
    }
}

// Answers 0 when the text is drawn as one sprite. Otherwise the bitmap font scale is included, so
// a height set to 40 reads back as 20 at a scale of 0.5.
float Label::getLineHeight() const
{
    return _textSprite ? 0.0f : _lineHeight * _bmfontScale;
}

void Label::setLineSpacing(float height)
{
    if (_lineSpacing != height) {
        _lineSpacing = height;
        _contentDirty = true;
    }
}

void Label::setAdditionalKerning(float space)
{
    // Ignored for a system font label and not kept for later, so set the kerning after choosing
    // another kind of font.
    if (_currentLabelType != LabelType::SYSTEM_FONT && _additionalKerning != space) {
        _additionalKerning = space;
        _contentDirty = true;
    }
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    if (breakWithoutSpace != _lineBreakWithoutSpaces) {
        _lineBreakWithoutSpaces = breakWithoutSpace;
        _contentDirty = true;
    }
}

void Label::enableWrap(bool enable)
{
    // RESIZE_HEIGHT needs wrapping, so the setting cannot be changed in that mode.
    if (enable == _enableWrap || _overflow == Overflow::RESIZE_HEIGHT) {
        return;
    }
    _enableWrap = enable;
    rescaleToRequestedFontSize();
    _contentDirty = true;
}

void Label::setOverflow(Overflow overflow)
{
    if (static_cast<uint8_t>(overflow) > static_cast<uint8_t>(Overflow::RESIZE_HEIGHT)) {
        log("Label: overflow %d is not one of the overflow modes; ignored", static_cast<int>(overflow));
        return;
    }
    if (overflow == _overflow || (_currentLabelType == LabelType::CHARMAP && overflow == Overflow::SHRINK)) {
        return;
    }
    // Runs before _overflow is assigned, because enableWrap returns at once when the mode is
    // already RESIZE_HEIGHT and wrapping would stay off.
    if (overflow == Overflow::RESIZE_HEIGHT) {
        setDimensions(_labelDimensions.width, 0.0f);
        enableWrap(true);
    }
    _overflow = overflow;
    // Needs the new mode in place, since it may lay the text out at once. A label leaving SHRINK
    // gets its requested size back here.
    rescaleToRequestedFontSize();
    _contentDirty = true;
}

void Label::setBMFontSize(float fontSize)
{
    fontSize = drawableSize("font size", fontSize, 0.0f, kMaxLabelFontSize);
    if (_currentLabelType == LabelType::BMFONT) {
        setBMFontFilePath(_bmFontPath, _bmfontSpriteFrame, Vec2::ZERO, fontSize);
        // The cache is not told the size and can return the atlas the label already holds;
        // setFontAtlas then marks nothing dirty, so it is done here.
        _contentDirty = true;
    }
    _originalFontSize = fontSize;
}

void Label::setTextColor(const Color4B& color)
{
    // A system font picture has the colour drawn into it, so a new colour means drawing the text
    // again. Other types need no new layout.
    if (_currentLabelType == LabelType::SYSTEM_FONT && color != _textColor) {
        _contentDirty = true;
    }
    _textColor = color;
    _textColorF = toColor4F(color);
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode) {
            _shadowNode->setBlendFunc(blendFunc);
        }
    }
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    if (isOpacityModifyRGB != _isOpacityModifyRGB) {
        _isOpacityModifyRGB = isOpacityModifyRGB;
        updateColor();
    }
}

// Counts UTF-16 units, not characters: one outside the basic plane, such as an emoji, takes a
// surrogate pair and counts as two.
int Label::getStringLength()
{
    _lengthOfString = static_cast<int>(_utf16Text.length());
    return _lengthOfString;
}

int Label::getStringNumLines()
{
    if (_systemFontDirty || _contentDirty) {
        updateContent();
    }
    // A system-font label's lines are the ones its text sprite shows, wrapped lines too.
    if (_currentLabelType == LabelType::SYSTEM_FONT) {
        _numberOfLines = _systemFontLines;
    }
    return _numberOfLines;
}

// Const to the caller, yet it may lay the text out first, which is why the const is cast away.
// Without that, a size read just after setString would belong to the old text.
const Size& Label::getContentSize() const
{
    if (_systemFontDirty || _contentDirty) {
        const_cast<Label*>(this)->updateContent();
    }
    return Node::getContentSize();
}

Rect Label::getBoundingBox() const
{
    // Called for its effect, with the result dropped: it brings a stale layout up to date before
    // Node works out the box.
    getContentSize();
    return Node::getBoundingBox();
}

void Label::setGlobalZOrder(float globalZOrder)
{
    Node::setGlobalZOrder(globalZOrder);
    if (_textSprite) {
        _textSprite->setGlobalZOrder(globalZOrder);
        if (_shadowNode) {
            _shadowNode->setGlobalZOrder(globalZOrder);
        }
    }
}

// _letters and _underlineNode point at children without owning them, so they must be forgotten
// along with the children. removeChild does the same for a single one.
void Label::removeAllChildrenWithCleanup(bool cleanup)
{
    Node::removeAllChildrenWithCleanup(cleanup);
    _letters.clear();
    _underlineNode = nullptr;
}

void Label::removeChild(Node* child, bool cleanup)
{
    Node::removeChild(child, cleanup);
    // The child may be gone by now, so its pointer is only compared, never followed.
    for (auto letter = _letters.begin(); letter != _letters.end(); ++letter) {
        if (letter->second == child) {
            _letters.erase(letter);
            break;
        }
    }
    if (child == _underlineNode) {
        _underlineNode = nullptr;
    }
}

std::string Label::getDescription() const
{
    return StringUtils::format("<Label | Tag = %d, Label = >", _tag) + _utf8Text;
}

// Font sizes

float Label::getRenderingFontSize() const
{
    switch (_currentLabelType) {
    case LabelType::TTF:
        return _fontConfig.fontSize;
    case LabelType::BMFONT:
        return _bmFontSize;
    case LabelType::CHARMAP:
        return getLineHeight();
    case LabelType::SYSTEM_FONT:
        return _systemFontSize;
    }
    return _systemFontSize;
}

// Puts the label at fontSize and lays it out at once, so the caller can measure the result. It
// also serves for growing: rescaleToRequestedFontSize uses it to return to the larger requested
// size. _originalFontSize is left alone for TTF and bitmap fonts.
void Label::scaleFontSizeDown(float fontSize)
{
    bool update = true;
    switch (_currentLabelType) {
    case LabelType::TTF: {
        TTFConfig config = _fontConfig;
        config.fontSize = fontSize;
        applyTTFConfig(config);
        break;
    }
    case LabelType::BMFONT:
        // Zero would make setBMFontFilePath choose the design size and enlarge the text, so a tiny
        // size stands in for it and the immediate layout is skipped.
        if (std::fabs(fontSize) < kMachineEpsilon) {
            fontSize = 0.1f;
            update = false;
        }
        setBMFontFilePath(_bmFontPath, _bmfontSpriteFrame, Vec2::ZERO, fontSize);
        _contentDirty = true;
        break;
    case LabelType::SYSTEM_FONT:
        setSystemFontSize(fontSize);
        break;
    case LabelType::CHARMAP:
        break;
    }
    if (update) {
        updateContent();
    }
}

// Unlike scaleFontSizeDown, this does not lay the text out; the new size takes effect at the next
// updateContent.
void Label::restoreFontSize()
{
    switch (_currentLabelType) {
    case LabelType::TTF: {
        TTFConfig config = _fontConfig;
        config.fontSize = _originalFontSize;
        applyTTFConfig(config);
        break;
    }
    case LabelType::BMFONT:
        setBMFontFilePath(_bmFontPath, _bmfontSpriteFrame, Vec2::ZERO, _originalFontSize);
        _contentDirty = true;
        break;
    case LabelType::SYSTEM_FONT:
        setSystemFontSize(_originalFontSize);
        break;
    case LabelType::CHARMAP:
        break;
    }
}

void Label::rescaleToRequestedFontSize()
{
    // Differences below one point are left alone: requested 30 and in use 29.5 changes nothing,
    // while 30 against 22 lays the text out again at 30. With no requested size (0) the difference
    // is not positive for a label that has a size, so nothing happens.
    if (_originalFontSize - getRenderingFontSize() >= 1.0f) {
        scaleFontSizeDown(_originalFontSize);
    }
}

} // namespace qf
