/*
 * Draws a label: visit brings the text up to date and walks the node tree, then draw picks a way
 * to queue the result. A system-font label passes the visit on to its sprites, bitmap labels
 * without a shadow and plain TTF labels become quad commands, and the rest go through a custom
 * command that ends in drawText. A TextLook carries the colours, transforms and optional copies of
 * the quads, so drawText works both from the live atlases and from letters kept for later. The
 * methods at the end spread colour and opacity to quads, letter sprites, shadow and underline.
 */
#include "scene/label/Label.h"

#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scene/draw/DrawNode.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <algorithm>

namespace qf {

// The order counts: pending changes are settled first, then the parent's transform is stored, and
// only then does Node::visit run, because draw reads both the new layout and that transform.
void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // An empty label is drawn as nothing: an uninitialised one tells all the same.
    reportUninitialised();
    // Both must be empty: a label without text still goes on when it has children, so that they
    // are visited.
    if (_utf8Text.empty() && _children.empty()) {
        return;
    }
    if (_systemFontDirty || _contentDirty) {
        updateContent();
    }
    // draw (below) places the shadow against the parent's transform.
    _visitParentTransform = &parentTransform;
    Node::visit(renderer, parentTransform, parentFlags);
    // The pointer refers to the caller's matrix and must not outlive the walk. draw tests it for
    // null and leaves the shadow's transform as it was when there is none.
    _visitParentTransform = nullptr;
}

// Moves the node for a moment and lets the usual transform code do the work. A label at (100, 50)
// with a shadow offset of (2, -2) is composed at (102, 48) and then put back.
void Label::updateShadowTransform(const Mat4& parentTransform)
{
    // The node's transform with its position moved by the shadow offset, in the parent's space.
    // Only the local transform is rebuilt: the node's own transform has not changed.
    _position.x += _shadowOffset.width;
    _position.y += _shadowOffset.height;
    // Without these flags getNodeToParentTransform would return the matrix cached for the unmoved
    // position.
    _transformDirty = _inverseDirty = true;
    _shadowTransform = parentTransform * getNodeToParentTransform();
    _position.x -= _shadowOffset.width;
    _position.y -= _shadowOffset.height;
    // The cached matrix now belongs to the moved position, so it is marked stale again for the
    // next reader.
    _transformDirty = _inverseDirty = true;
    _shadowDirty = false;
}

// Drawing itself: the system font's sprites, or the atlas letters.
void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Done before the culling test below, which reads _shadowTransform. A new offset, a moved node
    // or a new size asks for it; otherwise the transform of an earlier visit still holds.
    if (!_utf8Text.empty() && _shadowEnabled && _visitParentTransform
        && (_shadowDirty || (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)))) {
        updateShadowTransform(*_visitParentTransform);
    }
    // The system font's text is one ready sprite, so none of the atlas work below applies. The
    // shadow is visited first to lie under the text.
    if (_textSprite) {
        if (_shadowNode) {
            _shadowNode->visit(renderer, transform, flags);
        }
        _textSprite->visit(renderer, transform, flags);
        return;
    }
    if (_utf8Text.empty() || _batchNodes.empty() || _lengthOfString < 1 || !renderer) {
        return;
    }
    if (!_director || !_director->isCullingEnabled()) {
        _insideBounds = true;
    } else if (_shadowEnabled || _outlineSize > 0) {
        // A shadow or an outline shows where the label's box does not: the box grown by the outline,
        // there or at the shadow's place, on the target draws them all.
        const float outline = std::max(_outlineSize, 0.0f);
        // A box of 100 by 20 with an outline of 2 is tested as 104 by 24, and grown moves its
        // corner by (-2, -2), so that the margin is the same on all four sides.
        const Size inked(_contentSize.width + 2 * outline, _contentSize.height + 2 * outline);
        const auto grown = [outline](const Mat4& at) {
            Mat4 moved = at;
            moved.translate(-outline, -outline, 0.0f);
            return moved;
        };
        _insideBounds = renderer->checkVisibility(grown(transform), inked) ||
                        (_shadowEnabled && renderer->checkVisibility(grown(_shadowTransform), inked));
        _insideBoundsView = 0;
    } else {
        renderer->updateVisibility(transform, _contentSize, flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY),
                                   &_insideBounds, &_insideBoundsView);
    }
    if (!_insideBounds) {
        return;
    }
    // Bitmap letters carry their colour in their vertices, so a plain quad command is enough. A
    // shadow needs a second pass with another transform and other colours, which sends the label
    // on to the custom command.
    if ((_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) && !_shadowEnabled) {
        updateLetterTransforms();
        TextureAtlas* atlas = _batchNodes[0]->getTextureAtlas();
        const int quads = atlas->getTotalQuads();
        if (quads > 0) {
            QuadCommand& command = renderer->commandForVisit(_quadCommand);
            command.init(_globalZOrder, atlas->getTexture(), _glProgramState, _blendFunc, atlas->getQuads(), quads,
                         transform, flags);
            command.setOwner(this);
            renderer->addCommand(&command);
        }
        return;
    }
    if (drawsTextThroughQuadCommands()) {
        addTextQuadCommands(renderer, transform, flags);
        return;
    }
    CustomCommand& command = renderer->commandForVisit(_customCommand);
    command.init(_globalZOrder, transform, flags);
    command.setOwner(this);
    if (command.isVisitCopy()) {
        // Drawn later than the game may change the text or its colours: this visit's letters are kept
        // (or, when memory runs out, not drawn).
        const TextLook* kept = keepTextLook(renderer, transform);
        if (!kept) {
            return;
        }
        // The lambda captures a pointer into the visit storage, not to anything on this stack,
        // which is gone by the time the command runs.
        command.func = [this, kept] { drawText(*kept); };
    }
    renderer->addCommand(&command);
}

// Gathers what drawText reads from the label into one value. The null pages at the end mean that
// the live atlases are drawn; keepTextLook replaces them with copies.
Label::TextLook Label::currentTextLook(const Mat4& transform) const
{
    // Bold is a shadow slightly to the side in the text's own colour, which thickens the strokes.
    // While bold is on, the colour given to enableShadow is therefore not the one used.
    const Color4F& shadowColor = _boldEnabled ? _textColorF : _shadowColor4F;
    return {transform, _shadowTransform, _textColorF, _effectColorF, shadowColor, _blendFunc, _currLabelEffect,
            _shadowEnabled, nullptr, 0};
}

// Copies what a later draw would otherwise read from the atlases: for each page the texture's
// name, the quads and, where the colour sits in the quads, a second set in the shadow's colour.
// TTF labels need no second set, as their shadow colour is a uniform. Null means that some copy
// failed, and draw then queues nothing.
const Label::TextLook* Label::keepTextLook(Renderer* renderer, const Mat4& transform)
{
    VisitStorage& storage = renderer->getVisitStorage();
    TextLook look = currentTextLook(transform);
    const size_t pageCount = _batchNodes.size();
    // One entry is asked for even without pages, since a non-null pages pointer is what makes
    // drawPages use the copies.
    auto* pages = static_cast<KeptPage*>(storage.allocate(sizeof(KeptPage) * std::max<size_t>(pageCount, 1),
                                                          alignof(KeptPage)));
    if (!pages) {
        return nullptr;
    }
    const auto keepQuads = [&storage](TextureAtlas* atlas) {
        return static_cast<const V3F_C4B_T2F_Quad*>(
            storage.keep(atlas->getQuads(), sizeof(V3F_C4B_T2F_Quad) * static_cast<size_t>(atlas->getTotalQuads())));
    };
    // Must come before the first copy, or letters the game moved through their sprites would be
    // kept at their old places.
    updateLetterTransforms();
    for (size_t page = 0; page < pageCount; ++page) {
        TextureAtlas* atlas = _batchNodes[page]->getTextureAtlas();
        Texture2D* texture = atlas->getTexture();
        pages[page] = {texture ? texture->getName() : 0, keepQuads(atlas), nullptr, atlas->getTotalQuads()};
        // Only the texture's GL name is stored above, and a name is of no use once its texture is
        // deleted, so the texture itself is held until the draw.
        renderer->holdUntilDrawn(texture);
        // A page without quads may well give null here. Null counts as failure only when there was
        // something to copy.
        if (pages[page].count > 0 && !pages[page].quads) {
            return nullptr;
        }
    }
    if (_shadowEnabled && _currentLabelType != LabelType::TTF) {
        // The letters in the shadow's colour, as the shadow pass colours them.
        withShadowColouredLetters(look.shadowColor, [&] {
            for (size_t page = 0; page < pageCount; ++page) {
                pages[page].shadowQuads = keepQuads(_batchNodes[page]->getTextureAtlas());
            }
        });
        // Checked outside the lambda: a return in there would leave only the lambda, and here the
        // label already has its own colours back.
        for (size_t page = 0; page < pageCount; ++page) {
            if (pages[page].count > 0 && !pages[page].shadowQuads) {
                return nullptr;
            }
        }
    }
    look.pages = pages;
    look.pageCount = static_cast<int>(pageCount);
    return storage.copyValue(look);
}

// Comparing with _chosenProgramState, which updateShaderUniforms records, tells the label's own
// choice of program from one set by the game. A location below zero means that the program has no
// text colour to set.
bool Label::drawsTextThroughQuadCommands() const
{
    // Outlines draw twice, glow and shadows set more than the text colour, and a program the game set
    // may need the label's own model-view: those keep the custom command.
    return _currentLabelType == LabelType::TTF && _currLabelEffect == LabelEffect::NORMAL && !_shadowEnabled
           && _glProgramState && _glProgramState == _chosenProgramState && _uniformTextColor >= 0;
}

// Queues one command for each page that has quads. The text colour travels inside the command as a
// uniform value, so drawText is not involved.
void Label::addTextQuadCommands(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    updateLetterTransforms();
    // Queued commands must stay where they are: a deque keeps its elements in place as it grows.
    while (_textQuadCommands.size() < _batchNodes.size()) {
        _textQuadCommands.emplace_back();
    }
    for (size_t page = 0; page < _batchNodes.size(); ++page) {
        TextureAtlas* atlas = _batchNodes[page]->getTextureAtlas();
        const int quads = atlas->getTotalQuads();
        if (quads < 1) {
            // The empty page keeps its place in the deque, so a page and its command share one
            // index.
            continue;
        }
        ColorUniformQuadCommand& command = renderer->commandForVisit(_textQuadCommands[page]);
        command.init(_globalZOrder, atlas->getTexture(), _glProgramState, _blendFunc, atlas->getQuads(), quads,
                     transform, flags, _uniformTextColor, _textColorF);
        command.setOwner(this);
        renderer->addCommand(&command);
    }
}

// Lets the sprites handed out by getLetter bring their quads up to date. It has to run after a
// layout and before the quads are drawn or copied. Letters that were never asked for have no
// sprite and cost nothing here.
void Label::updateLetterTransforms()
{
    for (const auto& letter : _letters) {
        letter.second->updateTransform();
    }
}

// Draws with whatever program and uniforms are set at the moment. From live atlases shadowColoured
// makes no difference, because the caller has recoloured the quads themselves; from kept pages it
// picks one of the two copies.
void Label::drawPages(const TextLook& look, bool shadowColoured)
{
    if (!look.pages) {
        for (SpriteBatchNode* batchNode : _batchNodes) {
            batchNode->getTextureAtlas()->drawQuads();
        }
        return;
    }
    for (int page = 0; page < look.pageCount; ++page) {
        const KeptPage& kept = look.pages[page];
        GL::bindTexture2D(kept.texture);
        TextureAtlas::drawQuadsFromMemory(shadowColoured ? kept.shadowQuads : kept.quads, kept.count);
    }
}

// The passes paint over one another: shadow, then outline, then text. The shadow pass leaves its
// own matrix and colours in the program, so these are set again after it.
void Label::drawText(const TextLook& look)
{
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    // Comes before the uniforms, since OpenGL writes them to the program in use.
    program->use();
    GL::blendFunc(look.blendFunc.src, look.blendFunc.dst);
    if (look.shadow) {
        drawTextShadow(look, program);
    }
    program->setUniformsForBuiltins(look.transform);
    // Kept quads were brought up to date when they were copied, so only live ones need it now.
    if (!look.pages) {
        updateLetterTransforms();
    }
    if (_currentLabelType == LabelType::TTF) {
        const Color4F& text = look.textColor;
        const Color4F& effect = look.effectColor;
        switch (look.effect) {
        case LabelEffect::OUTLINE:
            // The outline pass, then the text pass (an effect colour without alpha).
            program->setUniformLocationWith4f(_uniformTextColor, text.r, text.g, text.b, text.a);
            program->setUniformLocationWith4f(_uniformEffectColor, effect.r, effect.g, effect.b, effect.a);
            drawPages(look, false);
            // Only this colour changes between the two passes. The text pass itself is the
            // drawPages call at the end, which the other effects reach as their single pass.
            program->setUniformLocationWith4f(_uniformEffectColor, effect.r, effect.g, effect.b, 0.0f);
            break;
        case LabelEffect::GLOW:
            program->setUniformLocationWith4f(_uniformEffectColor, effect.r, effect.g, effect.b, effect.a);
            program->setUniformLocationWith4f(_uniformTextColor, text.r, text.g, text.b, text.a);
            break;
        default:
            program->setUniformLocationWith4f(_uniformTextColor, text.r, text.g, text.b, text.a);
            break;
        }
    }
    drawPages(look, false);
}

void Label::drawTextShadow(const TextLook& look, GLProgram* program)
{
    const Color4F& color = look.shadowColor;
    program->setUniformsForBuiltins(look.shadowTransform);
    if (_currentLabelType == LabelType::TTF) {
        program->setUniformLocationWith4f(_uniformTextColor, color.r, color.g, color.b, color.a);
        // The outline or glow inside the shadow takes the shadow's colour too, or it would show in
        // the effect's own colour.
        if (look.effect == LabelEffect::OUTLINE || look.effect == LabelEffect::GLOW) {
            program->setUniformLocationWith4f(_uniformEffectColor, color.r, color.g, color.b, color.a);
        }
        if (!look.pages) {
            updateLetterTransforms();
        }
        drawPages(look, false);
        return;
    }
    // Other labels colour their quads: the shadow colour for this pass, their own colour after it.
    if (look.pages) {
        drawPages(look, true);
        return;
    }
    withShadowColouredLetters(color, [&] { drawPages(look, false); });
}

// Recolours the letters, runs work and puts the colours back, so work must leave the label's
// colour and opacity alone. The displayed opacity is set before the colour because updateColor
// reads both together, and the same order is kept on the way back.
template <class Work>
void Label::withShadowColouredLetters(const Color4F& color, Work work)
{
    const Color3B realColor = _realColor;
    const uint8_t displayedOpacity = _displayedOpacity;
    // The conversion cuts off the fraction: an alpha of 0.5 gives 127.
    _displayedOpacity = static_cast<uint8_t>(color.a * 255.0f);
    setColor(Color3B(color));
    updateLetterTransforms();
    work();
    _displayedOpacity = displayedOpacity;
    setColor(realColor);
    updateLetterTransforms();
}

// Writes one colour to the four corners of every quad on every page. layoutText calls it after
// updateQuads, whose new quads carry the colours of the reused sprite.
void Label::updateColor()
{
    if (_batchNodes.empty()) {
        return;
    }
    Color4B color(_displayedColor, _displayedOpacity);
    // Textures with premultiplied alpha need the colour scaled by the opacity as well: a red of
    // 200 at opacity 128 becomes 200 * 128 / 255, cut to 100.
    if (_isOpacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    for (SpriteBatchNode* batchNode : _batchNodes) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        V3F_C4B_T2F_Quad* quads = atlas->getQuads();
        const int count = atlas->getTotalQuads();
        for (int index = 0; index < count; ++index) {
            quads[index].bl.color = color;
            quads[index].br.color = color;
            quads[index].tl.color = color;
            quads[index].tr.color = color;
        }
    }
}

// The base class goes first, as it works out the _displayedColor that is then handed to the
// sprites.
void Label::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
        if (_shadowNode) {
            _shadowNode->updateDisplayedColor(_displayedColor);
        }
    }
    // The underline's colour is fixed when its lines are drawn, so a new colour asks for a content
    // update.
    if (_underlineNode) {
        _contentDirty = true;
    }
    for (const auto& letter : _letters) {
        letter.second->updateDisplayedColor(_displayedColor);
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    if (_textSprite) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode) {
            _shadowNode->updateDisplayedOpacity(_displayedOpacity);
        }
    }
    for (const auto& letter : _letters) {
        letter.second->updateDisplayedOpacity(_displayedOpacity);
    }
    // Unlike a colour, the opacity can be handed straight to the line's node, without a content
    // update.
    if (_underlineNode) {
        _underlineNode->updateDisplayedOpacity(_displayedOpacity);
    }
}

} // namespace qf
