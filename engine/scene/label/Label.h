#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Mat4.h"
#include "platform/ios/Device.h"
#include "renderer/ColorUniformQuadCommand.h"
#include "renderer/CustomCommand.h"
#include "renderer/QuadCommand.h"
#include "scene/BlendProtocol.h"
#include "scene/LabelProtocol.h"
#include "scene/Node.h"
#include "scene/label/FontDefinition.h"
#include "scene/label/TTFConfig.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

class DrawNode;
class EventCustom;
class EventListenerCustom;
class FontAtlas;
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;

// The label's current effect is NORMAL, OUTLINE or GLOW; the others name what disableEffect removes.
enum class LabelEffect : uint8_t {
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

// The text node: a UTF-8 string drawn with a TrueType font, a bitmap font, a character map (each
// letter one quad of a per-page sprite batch, the glyphs in a shared FontAtlas) or the system font
// (the whole text drawn by the platform into one texture, shown by a child sprite). Setters only store
// and mark the content dirty; the next visit, content-size query or letter query lays the text out
// again (wrapping, alignment, overflow) and rebuilds the quads. Effects: outline, shadow, glow, bold,
// italics, underline, strikethrough. The label holds one reference of its atlas (through
// FontAtlasCache) and listens to the atlas purge events. Main thread only.
class Label : public Node, public LabelProtocol, public BlendProtocol {
public:
    enum class LabelType : uint8_t {
        TTF = 0,
        BMFONT = 1,
        CHARMAP = 2,
        SYSTEM_FONT = 3,
    };

    enum class Overflow : uint8_t {
        NONE = 0,
        // Letters beyond the label's width or height are cut off.
        CLAMP = 1,
        // The font size drops, a point at a time, until the text fits.
        SHRINK = 2,
        // The height follows the wrapped text.
        RESIZE_HEIGHT = 3,
    };

    // One per UTF-16 unit of the laid-out text: its top-left corner in points (before the line offset
    // and the vertical offset are added), the quad's index in its page's batch and the line. A
    // surrogate pair is one letter at its first unit (character is the pair's code point); its
    // second unit is an invalid placement.
    struct LetterPlacement {
        char32_t character = 0;
        bool valid = false;
        float positionX = 0.0f;
        float positionY = 0.0f;
        int atlasIndex = 0;
        int lineIndex = 0;
    };

    // Each autoreleased, or null when the font cannot be set.
    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    // Null when the file does not exist or is not a usable font.
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    // description is the bitmap font's JSON text (see BMFontConfiguration). The caller gives up one
    // reference of the sprite frame (it is autoreleased here); null for a null frame.
    static Label* createWithBMFont(const std::string& description, const std::string& text, SpriteFrame* spriteFrame,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    static Label* createWithCharMap(const std::string& plistFile);
    static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar);

    Label();
    ~Label() override;

    // False when the file does not exist or its font cannot be used.
    bool initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                     const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                     TextVAlignment vAlignment = TextVAlignment::TOP);
    bool initWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                     TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);

    // Font choice. Each returns false, after resetting the label to an empty system-font label, when
    // the font cannot be made.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const;
    // description is the bitmap font's JSON text, not a path. The frame is retained. A font size of 0
    // takes the font's design size.
    virtual bool setBMFontFilePath(const std::string& description, SpriteFrame* spriteFrame,
                                   const Vec2& imageOffset = Vec2::ZERO, float fontSize = 0.0f);
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    virtual bool setCharMap(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& systemFont);
    virtual const std::string& getSystemFontName() const;
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const;
    virtual void requestSystemFontRefresh();

    void setString(const std::string& text) override;
    const std::string& getString() const override;
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }

    // Effects. The offset is in points; the blur radius is not used.
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    // TrueType labels only: switches the font to distance fields.
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableEffect();
    virtual void disableEffect(LabelEffect effect);
    void enableItalics();
    void enableBold();
    void enableUnderline();
    void enableStrikethrough();

    // Lays the text out again (or draws it again with the system font) when it is dirty.
    virtual void updateContent();
    // A sprite for letter letterIndex, made on first request and kept as a child of the label (its quad
    // in the batch is what shows; moving or colouring the sprite moves or colours that quad). Null for
    // system-font labels, for an index outside the text, and for a character without a glyph.
    virtual Sprite* getLetter(int letterIndex);

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override;

    virtual void setFontDefinition(const FontDefinition& textDefinition);
    FontDefinition getFontDefinition() const;
    // The atlas holds one reference given to the label by FontAtlasCache; the label gives it back.
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    FontAtlas* getFontAtlas() const { return _fontAtlas; }

    // Layout settings; a change marks the content dirty.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _labelDimensions; }
    void setWidth(float width) { setDimensions(width, _labelHeight); }
    float getWidth() const { return _labelWidth; }
    void setHeight(float height) { setDimensions(_labelWidth, height); }
    float getHeight() const { return _labelHeight; }
    // Only while the label has no fixed width.
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // Values outside the enumerations are ignored.
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextHAlignment getTextAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    // Pixels.
    void setLineHeight(float height);
    float getLineHeight() const;
    // Points.
    void setLineSpacing(float height);
    float getLineSpacing() const { return _lineSpacing; }
    // Ignored for system-font labels.
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return _additionalKerning; }
    // Wraps by character instead of by word.
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    void enableWrap(bool enable);
    bool isWrapEnabled() const { return _enableWrap; }
    // SHRINK is refused for character maps; values outside the enumeration are ignored.
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return _overflow; }
    void setBMFontSize(float fontSize);
    float getBMFontSize() const { return _bmFontSize; }
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    void setClipMarginEnabled(bool clipEnabled) { _clipEnabled = clipEnabled; }
    bool isClipMarginEnabled() const { return _clipEnabled; }

    int getStringLength();
    int getStringNumLines();
    LabelType getLabelType() const { return _currentLabelType; }
    float getRenderingFontSize() const;

    bool isShadowEnabled() const { return _shadowEnabled; }
    Size getShadowOffset() const { return _shadowOffset; }
    float getShadowBlurRadius() const { return _shadowBlurRadius; }
    Color4F getShadowColor() const { return _shadowColor4F; }
    float getOutlineSize() const { return _outlineSize; }
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    Color4F getEffectColor() const { return _effectColorF; }
    bool isBold() const { return _boldEnabled; }
    bool isItalics() const { return _italicsEnabled; }
    bool isStrikethrough() const { return _strikethroughEnabled; }
    // The laid-out letters and lines (atlas labels).
    const std::vector<LetterPlacement>& getLetterPlacements() const { return _lettersInfo; }
    const std::vector<float>& getLineWidths() const { return _linesWidth; }
    const std::vector<float>& getLineOffsets() const { return _linesOffsetX; }
    float getLetterOffsetY() const { return _letterOffsetY; }
    float getTextDesiredHeight() const { return _textDesiredHeight; }
    // The system font's picture, null for atlas labels. Retained by the label.
    Sprite* getTextSprite() const { return _textSprite; }
    Sprite* getShadowSprite() const { return _shadowNode; }
    DrawNode* getUnderlineNode() const { return _underlineNode; }
    const std::vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }

    // "<Label | Tag = %d, Label = >" followed by the text.
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

protected:
    void updateColor() override;
    // Lays the atlas letters out; false when the text does not fit across in SHRINK mode (the content
    // stays dirty).
    virtual bool layoutText();
    // Chooses the program by effect, distance field, A8 pages and shadow, and its uniforms.
    virtual void updateShaderUniforms();

    // Layout (LabelLayout.cpp).
    bool wrapTextByWord();
    bool wrapTextByChar();
    // Tokens are words, or single letters.
    bool wrapText(bool byWord);
    int nextWordLength(const std::u16string& text, int startIndex, int textLength) const;
    void computeLineOffsets();
    bool updateQuads();
    // A new quad at the end of the batch's atlas, to be written by the caller; null when the atlas
    // cannot grow.
    V3F_C4B_T2F_Quad* appendLetterQuad(SpriteBatchNode* batchNode);
    bool overflowsVertically() const;
    bool overflowsHorizontally() const;
    void shrinkToFit(bool (Label::*test)() const);
    void updateLetterSprites();
    void updateBitmapFontScale();
    float letterSpriteScale() const;
    void recordPlaceholder(int letterIndex, char32_t character);
    // Gives each page's batch room for the quads of the first count letters.
    void reserveLetterQuads(int count);
    void recordLetter(int letterIndex, char32_t character, float x, float y, int lineIndex);
    // Logs, once in the label's life, the characters beyond the Basic Multilingual Plane that its
    // TrueType font has no glyph for.
    void reportMissingGlyphs();
    bool makeBatchNodesForPages();

    // Fonts and sizes (Label.cpp).
    bool applyTTFConfig(const TTFConfig& ttfConfig);
    void scaleFontSizeDown(float fontSize);
    void restoreFontSize();
    void rescaleToRequestedFontSize();
    void reset();
    bool failFontChoice();
    // Gives the atlas reference back and drops the batch nodes (the handed-out letters lose their quads
    // until the next layout).
    void releaseFontAtlas();
    void releaseBatchNodes();
    void onPurgeFontAtlas(EventCustom* event);
    void onResetFontAtlas(EventCustom* event);

    // Content and drawing (LabelContent.cpp, LabelDraw.cpp).
    void createSystemFontSprite(const FontDefinition& definition);
    void createSystemFontShadow(const FontDefinition& definition);
    // The text's bitmap as a sprite placed so that the text's box starts at the label's origin (the
    // room for an outline lies outside it).
    Sprite* makeSystemFontSprite(const std::string& text, const FontDefinition& definition,
                                 Device::TextBitmapLayout* layout);
    Vec2 systemFontSpritePosition(const Vec2& offset) const;
    void drawUnderlines();
    bool drawsTextThroughQuadCommands() const;
    // One command per page holding quads, so that labels of one atlas, program and colour share a draw.
    void addTextQuadCommands(Renderer* renderer, const Mat4& transform, uint32_t flags);
    // A page of letters kept for a visit: its texture and copies of its quads, in the text's colour
    // and (for labels that colour their quads) in the shadow's.
    struct KeptPage {
        GLuint texture;
        const V3F_C4B_T2F_Quad* quads;
        const V3F_C4B_T2F_Quad* shadowQuads;
        int count;
    };
    // What the custom command draws: the passes' transforms, colours and effect, and the pages (the
    // label's atlases at the render when pages is null).
    struct TextLook {
        Mat4 transform;
        Mat4 shadowTransform;
        Color4F textColor;
        Color4F effectColor;
        Color4F shadowColor;
        BlendFunc blendFunc;
        LabelEffect effect;
        bool shadow;
        const KeptPage* pages;
        int pageCount;
    };
    TextLook currentTextLook(const Mat4& transform) const;
    // The look of this visit with copies of its pages (their textures held until drawn); null when
    // memory runs out.
    const TextLook* keepTextLook(Renderer* renderer, const Mat4& transform);
    void drawText(const TextLook& look);
    void drawTextShadow(const TextLook& look, GLProgram* program);
    void drawPages(const TextLook& look, bool shadowColoured);
    // Runs work with the letters' quads in the colour, then gives them back the label's.
    template <class Work>
    void withShadowColouredLetters(const Color4F& color, Work work);
    void updateLetterTransforms();
    void updateShadowTransform(const Mat4& parentTransform);

    std::vector<SpriteBatchNode*> _batchNodes;
    std::vector<LetterPlacement> _lettersInfo;
    std::vector<float> _linesWidth;
    std::vector<float> _linesOffsetX;
    std::unordered_map<int, Sprite*> _letters;
    std::u16string _utf16Text;
    std::string _utf8Text;
    std::string _bmFontPath;
    std::string _systemFont = "Helvetica";
    RefPtr<Sprite> _textSprite;
    RefPtr<Sprite> _shadowNode;
    FontAtlas* _fontAtlas = nullptr;
    // The atlas whose purge the label answered, until its reset; compared, never used.
    const FontAtlas* _purgedFontAtlas = nullptr;
    std::vector<int> _horizontalKernings;
    RefPtr<EventListenerCustom> _purgeTextureListener;
    RefPtr<EventListenerCustom> _resetTextureListener;
    RefPtr<SpriteFrame> _bmfontSpriteFrame;
    DrawNode* _underlineNode = nullptr;
    RefPtr<Sprite> _reusedLetter;
    TTFConfig _fontConfig;
    Rect _reusedRect;
    Size _labelDimensions;
    Color4F _effectColorF = Color4F::BLACK;
    Color4B _textColor = Color4B::WHITE;
    Color4F _textColorF = Color4F::WHITE;
    QuadCommand _quadCommand;
    CustomCommand _customCommand;
    std::deque<ColorUniformQuadCommand> _textQuadCommands;
    // The program state updateShaderUniforms chose; another one was set by the game.
    RefPtr<GLProgramState> _chosenProgramState;
    // The parent's transform during the label's visit, for the shadow; null outside it.
    const Mat4* _visitParentTransform = nullptr;
    Mat4 _shadowTransform;
    int _uniformEffectColor = 0;
    int _uniformTextColor = 0;
    Size _shadowOffset;
    Color4F _shadowColor4F;
    Color3B _shadowColor3B;
    uint8_t _shadowOpacity = 0;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    int _numberOfLines = 0;
    // Of the system-font text sprite: the lines it shows and, in points, the room for its outline,
    // the whole picture's size and where in it the sprite's part stands (from its bottom-left).
    int _systemFontLines = 0;
    float _systemFontOutlineMargin = 0.0f;
    Size _systemFontPictureSize;
    Vec2 _systemFontPictureOffset;
    // The size a shrinking system-font label's text was last drawn at, in points: 0 when no size
    // fits its box (nothing shows), below 0 when it has no picture (no text).
    float _systemFontDrawnSize = -1.0f;
    int _lengthOfString = 0;
    float _outlineSize = 0.0f;
    float _systemFontSize = 12.0f;
    float _lineHeight = 0.0f;
    float _lineSpacing = 0.0f;
    float _additionalKerning = 0.0f;
    float _maxLineWidth = 0.0f;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    float _textDesiredHeight = 0.0f;
    float _letterOffsetY = 0.0f;
    float _tailoredTopY = 0.0f;
    float _tailoredBottomY = 0.0f;
    float _shadowBlurRadius = 0.0f;
    float _bmFontSize = -1.0f;
    float _bmfontScale = 1.0f;
    float _originalFontSize = 0.0f;
    // What updateContent added to the content width for italics, so that it is added only once.
    float _italicsWidening = 0.0f;
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    LabelType _currentLabelType = LabelType::SYSTEM_FONT;
    Overflow _overflow = Overflow::NONE;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    bool _systemFontDirty = false;
    bool _contentDirty = false;
    bool _lineBreakWithoutSpaces = false;
    bool _boldEnabled = false;
    bool _italicsEnabled = false;
    bool _strikethroughEnabled = false;
    bool _insideBounds = true;
    // The key of the view _insideBounds was found in (Renderer::updateVisibility).
    uint64_t _insideBoundsView = 0;
    bool _isOpacityModifyRGB = false;
    bool _enableWrap = true;
    bool _clipEnabled = false;
    bool _blendFuncDirty = false;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
};

} // namespace qf
