/*
 * Batches particle systems into a single draw command over one shared texture atlas. Both addChild
 * forms go through acceptSystem, which tests the type, and addSystem, which sorts the system into
 * the child list and then has insertChild open its range of quads. The child list and the atlas
 * have to change together: adding, removing and reordering each move the quads as well, and
 * updateAllAtlasIndexes then renumbers the ranges from the list. visit calls draw directly, and
 * draw queues the whole atlas as one batch command.
 */
#include "scene/particles/ParticleBatchNode.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/particles/ParticleSystem.h"

#include <algorithm>

namespace qf {

namespace {

// Moves the element at from to position to, shifting those between; references stay as they are.
void moveWithin(Vector<Node*>& children, size_t from, size_t to)
{
    // With [A, B, C, D], moving 0 to 2 rotates the first three elements and gives [B, C, A, D];
    // moving 3 to 1 rotates the last three and gives [A, D, B, C]. Equal positions change nothing.
    const auto first = children.begin();
    if (from < to) {
        std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    } else if (to < from) {
        std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    }
}

// The cast is unchecked: it relies on acceptSystem having tested the type with dynamic_cast when
// the child was added.
ParticleSystem* systemAt(const Vector<Node*>& children, size_t index)
{
    return static_cast<ParticleSystem*>(children.at(index));
}

} // namespace

ParticleBatchNode* ParticleBatchNode::createWithTexture(Texture2D* texture, int capacity)
{
    return createAutoreleased<ParticleBatchNode>([&](ParticleBatchNode* batch) {
        batch->initWithTexture(texture, capacity);
        return true;
    });
}

ParticleBatchNode* ParticleBatchNode::create(const std::string& imageFile, int capacity)
{
    return createAutoreleased<ParticleBatchNode>([&](ParticleBatchNode* batch) {
        batch->initWithFile(imageFile, capacity);
        return true;
    });
}

ParticleBatchNode::ParticleBatchNode() = default;

ParticleBatchNode::~ParticleBatchNode()
{
    // The children outlive this body (the node's destructor releases them): a system kept alive
    // elsewhere (a pooled effect) draws with quads of its own again.
    for (size_t i = 0; i < _children.size(); ++i) {
        // Only the link back to this node is cut; the atlas needs no tidying, as it is released
        // along with the node.
        systemAt(_children, i)->setBatchNode(nullptr);
    }
}

bool ParticleBatchNode::initWithTexture(Texture2D* texture, int capacity)
{
    RefPtr<TextureAtlas> atlas(new (std::nothrow) TextureAtlas());
    // Room for one child per quad only once the quads exist: a capacity too large to allocate must
    // not be reserved for the children either.
    bool made = false;
    if (atlas) {
        // The new atlas starts with one reference and the RefPtr has added its own; dropping the
        // first leaves the RefPtr as sole owner. A negative capacity counts as 0.
        atlas->release();
        made = atlas->initWithTexture(texture, std::max(capacity, 0));
    }
    // The atlas is installed even when its quads could not be made, and the method still returns
    // true. If the atlas object itself could not be allocated, the node is left without one and
    // acceptSystem turns children away.
    setTextureAtlas(atlas);
    if (made) {
        _children.reserve(static_cast<size_t>(std::max(capacity, 0)));
    } else if (atlas) {
        log("ParticleBatchNode: an atlas of %d quads could not be made", capacity);
    }
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
    return true;
}

bool ParticleBatchNode::initWithFile(const std::string& imageFile, int capacity)
{
    // Without a director there is no texture cache, so the atlas is made with a null texture.
    Texture2D* texture = _director ? _director->getTextureCache()->addImage(imageFile) : nullptr;
    return initWithTexture(texture, capacity);
}

void ParticleBatchNode::setTextureAtlas(TextureAtlas* atlas)
{
    // Has to run before the assignment, because getTexture reads the old texture through the atlas
    // that is about to be replaced.
    retieScriptObjects(this, getTexture(), atlas ? atlas->getTexture() : nullptr, TieReason::Texture,
                       keepScriptObjects);
    _textureAtlas = atlas;
}

// Children

ParticleSystem* ParticleBatchNode::acceptSystem(Node* child)
{
    if (!child || !acceptsNewChild(child) || !_textureAtlas) {
        return nullptr;
    }
    auto* system = dynamic_cast<ParticleSystem*>(child);
    if (!system) {
        log("ParticleBatchNode: only particle systems can be children");
    }
    return system;
}

void ParticleBatchNode::addChild(Node* child, int zOrder, int tag)
{
    if (ParticleSystem* system = acceptSystem(child)) {
        addSystem(system, zOrder, tag, nullptr);
    }
}

void ParticleBatchNode::addChild(Node* child, int zOrder, const std::string& name)
{
    if (ParticleSystem* system = acceptSystem(child)) {
        addSystem(system, zOrder, INVALID_TAG, &name);
    }
}

// A non-null name selects the naming form of Node::addChild, and tag is then ignored.
void ParticleBatchNode::addSystem(ParticleSystem* system, int zOrder, int tag, const std::string* name)
{
    // The first system decides the blend function for the batch; systems added later do not change
    // it.
    if (_children.empty()) {
        setBlendFunc(system->getBlendFunc());
    }
    // After every child of the same z order.
    size_t position = 0;
    while (position < _children.size() && _children.at(position)->getLocalZOrder() <= zOrder) {
        ++position;
    }
    if (name) {
        Node::addChild(system, zOrder, *name);
    } else {
        Node::addChild(system, zOrder, tag);
    }
    // Node::addChild may have turned the system down; it is then not in the list and must not
    // receive quads.
    const std::ptrdiff_t appended = _children.getIndex(system);
    if (appended < 0) {
        return;
    }
    // The list has to be in its final order before insertChild, which ends by recomputing every
    // atlas index from it.
    moveWithin(_children, static_cast<size_t>(appended), position);

    // The range starts where the previous child's ends: after a system at index 100 with 50
    // particles, the new one starts at 150. The first child starts at 0.
    int atlasIndex = 0;
    if (position > 0) {
        const ParticleSystem* previous = systemAt(_children, position - 1);
        atlasIndex = previous->getAtlasIndex() + previous->getTotalParticles();
    }
    insertChild(system, atlasIndex);
    system->setBatchNode(this);
}

void ParticleBatchNode::insertChild(ParticleSystem* system, int index)
{
    if (!system || !_textureAtlas) {
        return;
    }
    const int quads = system->getTotalParticles();
    // The atlas's count of quads in use, not its capacity, bounds the index; an index equal to it
    // appends at the end.
    const int used = _textureAtlas->getTotalQuads();
    if (index < 0 || index > used) {
        log("ParticleBatchNode: atlas index %d lies outside the %d quads in use", index, used);
        return;
    }
    system->setAtlasIndex(index);
    if (used + quads > _textureAtlas->getCapacity()) {
        // The atlas grows to exactly what is needed. With 300 quads in use, a capacity of 500 and
        // a system of 250, it becomes 550, and the new system's worth of quads from 300 on is
        // blanked.
        const int capacity = used + quads;
        if (!_textureAtlas->resizeCapacity(capacity)) {
            log("ParticleBatchNode: the atlas could not grow to %d quads", capacity);
            return;
        }
        _textureAtlas->fillWithEmptyQuadsFromIndex(capacity - quads, quads);
    }
    if (index + quads != used) {
        _textureAtlas->moveQuadsFromIndex(index, index + quads);
    }
    _textureAtlas->increaseTotalQuadsWith(quads);
    updateAllAtlasIndexes();
}

// Writes the indices only and moves no quads, so callers shift the atlas contents themselves.
// Children of 100, 50 and 30 particles get 0, 100 and 150.
void ParticleBatchNode::updateAllAtlasIndexes()
{
    int index = 0;
    for (size_t i = 0; i < _children.size(); ++i) {
        ParticleSystem* system = systemAt(_children, i);
        system->setAtlasIndex(index);
        index += system->getTotalParticles();
    }
}

void ParticleBatchNode::reorderChild(Node* child, int zOrder)
{
    if (!child || zOrder == child->getLocalZOrder()) {
        return;
    }
    const std::ptrdiff_t found = _children.getIndex(child);
    if (found >= 0) {
        const auto oldPosition = static_cast<size_t>(found);
        size_t newPosition = 0;
        while (newPosition < _children.size() && _children.at(newPosition)->getLocalZOrder() <= zOrder) {
            ++newPosition;
        }
        // When the child moves towards the end, the scan has counted the child itself, so its own
        // slot is taken off. With z orders 0, 1, 2, giving the first child z order 1 stops the
        // scan at 2, and the child belongs at position 1.
        if (oldPosition < newPosition) {
            --newPosition;
        }
        if (oldPosition != newPosition && _textureAtlas) {
            auto* system = static_cast<ParticleSystem*>(child);
            moveWithin(_children, oldPosition, newPosition);
            // The old index must be read before the renumbering overwrites it, since the move
            // needs both ends. If the first of children with 100, 50 and 30 quads goes last, its
            // 100 quads move from index 0 to 80.
            const int oldAtlasIndex = system->getAtlasIndex();
            updateAllAtlasIndexes();
            _textureAtlas->moveQuadsFromIndex(oldAtlasIndex, system->getTotalParticles(), system->getAtlasIndex());
            system->updateWithNoTime();
        }
    }
    // Also reached when the position stays the same, when there is no atlas, or when the node is
    // not a child here.
    child->setLocalZOrder(zOrder);
}

void ParticleBatchNode::removeChild(Node* child, bool cleanup)
{
    if (!child || _children.getIndex(child) < 0) {
        return;
    }
    auto* system = static_cast<ParticleSystem*>(child);
    // The quads go first, while the system's index and count still describe its range and the
    // system is certain to exist: Node::removeChild may drop the last reference to it.
    if (_textureAtlas) {
        const int quads = system->getTotalParticles();
        _textureAtlas->removeQuadsAtIndex(system->getAtlasIndex(), quads);
        // The total has already shrunk here, so this blanks the freed tail. Removing 100 of 300
        // quads leaves 200 in use and blanks 200 to 299.
        _textureAtlas->fillWithEmptyQuadsFromIndex(_textureAtlas->getTotalQuads(), quads);
    }
    system->setBatchNode(nullptr);
    Node::removeChild(child, cleanup);
    // Runs after the child has left the list, so that its particles no longer count towards the
    // indices of those behind it.
    updateAllAtlasIndexes();
}

void ParticleBatchNode::removeChildAtIndex(int index, bool cleanup)
{
    if (index >= 0 && static_cast<size_t>(index) < _children.size()) {
        removeChild(_children.at(static_cast<size_t>(index)), cleanup);
    }
}

void ParticleBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // The links are cut while the list still holds the systems; after the base call there is
    // nothing left to walk.
    for (size_t i = 0; i < _children.size(); ++i) {
        systemAt(_children, i)->setBatchNode(nullptr);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
    if (_textureAtlas) {
        _textureAtlas->removeAllQuads();
    }
}

// The index counts from the start of the atlas, not from a system's own range, and is checked
// against the capacity rather than the quads in use. Depth, colours and texture coordinates keep
// their values.
void ParticleBatchNode::disableParticle(int particleIndex)
{
    if (!_textureAtlas || particleIndex < 0 || particleIndex >= _textureAtlas->getCapacity()) {
        log("ParticleBatchNode: particle quad %d lies outside the atlas", particleIndex);
        return;
    }
    V3F_C4B_T2F_Quad& quad = _textureAtlas->getQuads()[particleIndex];
    quad.br.position.x = quad.br.position.y = 0.0f;
    quad.tr.position.x = quad.tr.position.y = 0.0f;
    quad.tl.position.x = quad.tl.position.y = 0.0f;
    quad.bl.position.x = quad.bl.position.y = 0.0f;
}

// Drawing

void ParticleBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Every return after this point has to pass endVisit, and the matrix push needs its pop; the
    // visibility test comes first so that a hidden node does neither.
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }
    draw(renderer, _modelViewTransform, flags);
    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    endVisit(renderer);
}

void ParticleBatchNode::draw(Renderer* renderer, const Mat4& /*transform*/, uint32_t flags)
{
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0 || !renderer) {
        return;
    }
    BatchCommand& command = renderer->commandForVisit(_batchCommand);
    // The command takes the node's stored model-view transform, not the transform parameter, which
    // is unused.
    command.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, _modelViewTransform, flags);
    command.setOwner(this);
    renderer->addCommand(&command);
}

// Texture

Texture2D* ParticleBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void ParticleBatchNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas) {
        return;
    }
    // The old texture is read from the atlas here, so this has to come before the atlas takes the
    // new one.
    retieScriptObjects(this, getTexture(), texture, TieReason::Texture, keepScriptObjects);
    _textureAtlas->setTexture(texture);
    // Only the premultiplied default is replaced; a blend function chosen otherwise is kept. The
    // switch goes one way: a premultiplied texture set later does not bring the default back.
    if (texture && !texture->hasPremultipliedAlpha() && _blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
}

} // namespace qf
