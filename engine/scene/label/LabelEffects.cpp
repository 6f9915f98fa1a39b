/*
 * Switches a label's effects on and off and picks the GL program for the resulting state. Normal,
 * outline and glow exclude one another and share _currLabelEffect, while shadow, bold, italics,
 * underline and strikethrough are kept beside it. Bold is built on the shadow and strikethrough on
 * the underline, so removing one of them also removes what it stands on. Changes that need new
 * letters or lines set _contentDirty and wait for the next content update. updateShaderUniforms
 * matches on the effect and the shadow flag, so these must be set before it is called.
 */
#include "scene/label/Label.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "scene/draw/DrawNode.h"
#include "scene/label/LabelSupport.h"
#include "scene/sprites/Sprite.h"

namespace qf {

namespace {

enum class Need : uint8_t { ANY, YES, NO };

// ANY accepts both values. For NO, the comparison need == YES is false, so it matches just when
// value is false as well.
bool meets(Need need, bool value)
{
    return need == Need::ANY || (need == Need::YES) == value;
}

// The program of each label state, in this order; the first row that matches is taken.
struct ProgramChoice {
    LabelEffect effect;
    Need distanceField;
    Need a8Shader;
    Need shadow;
    const char* program;
};

// The NORMAL rows narrow down step by step: distance field, then A8 shader, then shadow. An A8
// label without a distance field stops at the second row, with or without a shadow. In the last
// two, a label with a shadow is drawn by drawText, which sets the matrices as uniforms, so its
// program must take them; without one, draw queues a quad command.
constexpr ProgramChoice kLabelPrograms[] = {
    {LabelEffect::NORMAL, Need::YES, Need::ANY, Need::ANY, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL},
    {LabelEffect::NORMAL, Need::NO, Need::YES, Need::ANY, GLProgram::SHADER_NAME_LABEL_NORMAL},
    {LabelEffect::NORMAL, Need::NO, Need::NO, Need::YES, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR},
    {LabelEffect::NORMAL, Need::NO, Need::NO, Need::NO, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP},
    {LabelEffect::OUTLINE, Need::ANY, Need::ANY, Need::ANY, GLProgram::SHADER_NAME_LABEL_OUTLINE},
    {LabelEffect::GLOW, Need::YES, Need::ANY, Need::ANY, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW},
};

// What disableEffect(ALL) removes, in this order.
constexpr LabelEffect kAllEffects[] = {
    LabelEffect::SHADOW, LabelEffect::GLOW,      LabelEffect::OUTLINE,       LabelEffect::ITALICS,
    LabelEffect::BOLD,   LabelEffect::UNDERLINE, LabelEffect::STRIKETHROUGH,
};

constexpr float kItalicsSkew = 12.0f;
// High enough to put the line over children with smaller orders, such as the letters that
// getLetter adds.
constexpr int kUnderlineZOrder = 100000;

} // namespace

void Label::updateShaderUniforms()
{
    for (const ProgramChoice& choice : kLabelPrograms) {
        if (choice.effect != _currLabelEffect || !meets(choice.distanceField, _useDistanceField)
            || !meets(choice.a8Shader, _useA8Shader) || !meets(choice.shadow, _shadowEnabled)) {
            continue;
        }
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(choice.program));
        // Remembered so that drawsTextThroughQuadCommands can notice when the game has set another
        // program state.
        _chosenProgramState = getGLProgramState();
        if (_currLabelEffect != LabelEffect::NORMAL) {
            // A location belongs to one linked program, so it is looked up again with each choice.
            // -1 stands for a missing uniform, and OpenGL ignores writes to it.
            _uniformEffectColor = getGLProgram() ? getGLProgram()->getUniformLocationForName("u_effectColor") : -1;
        }
        break;
    }
    // Glow without a distance field keeps the program it has.
    if (_currLabelEffect == LabelEffect::NORMAL || _currLabelEffect == LabelEffect::OUTLINE
        || _currLabelEffect == LabelEffect::GLOW) {
        _uniformTextColor = getGLProgram() ? getGLProgram()->getUniformLocationForName("u_textColor") : -1;
    }
}

// Glow is drawn from a distance field, so a font without one is set again with it and with no
// outline. If that fails, the method returns before the effect and its colour change.
void Label::enableGlow(const Color4B& glowColor)
{
    if (_currentLabelType != LabelType::TTF) {
        return;
    }
    if (!_fontConfig.distanceFieldEnabled) {
        // A copy is altered, so that a refused configuration does not leave this method's changes
        // in _fontConfig.
        TTFConfig config = _fontConfig;
        config.distanceFieldEnabled = true;
        config.outlineSize = 0;
        if (!setTTFConfig(config)) {
            return;
        }
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColorF = toColor4F(glowColor);
    updateShaderUniforms();
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    // The lower bound lets zero and negative sizes through to the next test. They do nothing there
    // unless the outline is already on.
    outlineSize = static_cast<int>(
        drawableSize("outline size", static_cast<float>(outlineSize), static_cast<float>(INT_MIN), kMaxLabelFontSize));
    if (outlineSize < 1 && _currLabelEffect != LabelEffect::OUTLINE) {
        return;
    }
    const Color4F color = toColor4F(outlineColor);
    if (_currentLabelType == LabelType::TTF) {
        _effectColorF = color;
        // The thickness belongs to the font's glyphs, so a new size means setting the font again.
        // The colour is a uniform that the next draw reads, and needs no new glyphs.
        if (outlineSize > 0 && _fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            if (!setTTFConfig(config)) {
                return;
            }
        }
    } else if (_effectColorF != color || _outlineSize != static_cast<float>(outlineSize)
               || _currLabelEffect != LabelEffect::OUTLINE) {
        // Other label types have no such uniform, so their content is rebuilt, but only when the
        // colour, size or effect really differs.
        _effectColorF = color;
        _currLabelEffect = LabelEffect::OUTLINE;
        _contentDirty = true;
    }
    // Set last, so a refused font keeps the old size. draw grows its culling box by this value.
    _outlineSize = static_cast<float>(outlineSize);
}

void Label::enableShadow(const Color4B& shadowColor, const Size& requestedOffset, int /*blurRadius*/)
{
    const Size offset(drawableSize("shadow offset", requestedOffset.width, -kMaxLabelSide, kMaxLabelSide),
                      drawableSize("shadow offset", requestedOffset.height, -kMaxLabelSide, kMaxLabelSide));
    // Makes the next visited draw call updateShadowTransform even if the node has not moved.
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowOffset = offset;
    _shadowColor3B = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a;
    const Color4F color = toColor4F(shadowColor);
    if (!_systemFontDirty && !_contentDirty && _textSprite) {
        // The colour is part of the shadow's sprite, so a new one needs a new sprite, while a new
        // offset only moves it. The comparison needs the previous colour, which is why
        // _shadowColor4F is written after this block. With content still dirty, the block is
        // skipped and left to the coming update.
        if (!_shadowNode || color != _shadowColor4F) {
            _shadowNode.reset();
            createSystemFontShadow(getFontDefinition());
        } else {
            _shadowNode->setPosition(systemFontSpritePosition(Vec2(offset.width, offset.height)));
        }
    }
    _shadowColor4F = color;
    // With a shadow these labels leave the quad command for drawText, and so need a program that
    // takes the matrices.
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) {
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
    }
}

void Label::enableBold()
{
    if (!_boldEnabled && _currentLabelType != LabelType::SYSTEM_FONT) {
        // The white is not what is seen: currentTextLook puts the text colour in its place while
        // bold is on. The kerning below gives the wider strokes one more unit of room.
        enableShadow(Color4B::WHITE, Size(0.9f, 0.0f), 0);
        setAdditionalKerning(_additionalKerning + 1.0f);
    }
    _boldEnabled = true;
}

void Label::enableItalics()
{
    setRotationSkewX(kItalicsSkew);
    _italicsEnabled = true;
}

void Label::enableUnderline()
{
    // There is one line node however often this is called, and strikethrough shares it.
    if (_underlineNode) {
        return;
    }
    _underlineNode = DrawNode::create(DrawNode::DEFAULT_LINE_WIDTH);
    if (_underlineNode) {
        addChild(_underlineNode, kUnderlineZOrder);
        _contentDirty = true;
    }
}

void Label::enableStrikethrough()
{
    if (!_strikethroughEnabled) {
        enableUnderline();
        _strikethroughEnabled = true;
        // An underline already drawn moves up.
        _contentDirty = true;
    }
}

void Label::disableEffect()
{
    disableEffect(LabelEffect::ALL);
}

// Effects made of others (bold, strikethrough, ALL) call this method again for their parts. The
// recursion ends because kAllEffects does not hold ALL.
void Label::disableEffect(LabelEffect effect)
{
    switch (effect) {
    case LabelEffect::OUTLINE:
        if (_currLabelEffect == LabelEffect::OUTLINE) {
            if (_currentLabelType == LabelType::TTF) {
                TTFConfig config = _fontConfig;
                config.outlineSize = 0;
                setTTFConfig(config);
            }
            _outlineSize = 0.0f;
            _currLabelEffect = LabelEffect::NORMAL;
            _contentDirty = true;
        }
        break;
    case LabelEffect::SHADOW:
        if (_shadowEnabled) {
            _shadowEnabled = false;
            _shadowNode.reset();
            // The choice depends on the shadow flag, so it is made again: a bitmap label goes back
            // to the program without matrices.
            updateShaderUniforms();
        }
        break;
    case LabelEffect::GLOW:
        if (_currLabelEffect == LabelEffect::GLOW) {
            _currLabelEffect = LabelEffect::NORMAL;
            updateShaderUniforms();
        }
        break;
    case LabelEffect::ITALICS:
        setRotationSkewX(0.0f);
        _italicsEnabled = false;
        break;
    case LabelEffect::BOLD:
        if (_boldEnabled) {
            _boldEnabled = false;
            _additionalKerning -= 1.0f;
            // Bold and shadow share one state, so a shadow set by enableShadow goes with it.
            disableEffect(LabelEffect::SHADOW);
        }
        break;
    case LabelEffect::UNDERLINE:
        if (_underlineNode) {
            removeChild(_underlineNode, true);
            _underlineNode = nullptr;
        }
        break;
    case LabelEffect::STRIKETHROUGH:
        _strikethroughEnabled = false;
        // Both effects draw with the same node, so the underline goes too.
        disableEffect(LabelEffect::UNDERLINE);
        break;
    case LabelEffect::ALL:
        for (const LabelEffect each : kAllEffects) {
            disableEffect(each);
        }
        break;
    default:
        break;
    }
}

} // namespace qf
