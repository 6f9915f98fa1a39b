/*
 * Sets up a particle emitter and controls its emission, blending and batch slots, while the work
 * of each frame happens in update. Initialisation allocates the arrays and restores several
 * defaults, so it has to come before the setters whose values should last. onEnter schedules
 * update and onExit ends it. stopSystem and resetSystem only change state that the next update
 * reads, such as the active flag and the remaining lives. setTexture and setBlendFunc both end in
 * updateBlendFunc, which fits the blending to the texture's alpha.
 */
#include "scene/particles/ParticleSystem.h"

#include "core/base/Log.h"
#include "core/base/ScriptEngineManager.h"
#include "renderer/Texture2D.h"
#include "scene/particles/ParticleBatchNode.h"
#include "scene/ScriptHooks.h"

namespace qf {

namespace {

constexpr int kDefaultTotalParticles = 150;

} // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile)
{
    return createAutoreleased<ParticleSystem>(
        [&](ParticleSystem* system) { return system->initWithFile(plistFile); });
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int numberOfParticles)
{
    return createAutoreleased<ParticleSystem>(
        [&](ParticleSystem* system) { return system->initWithTotalParticles(numberOfParticles); });
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::init()
{
    return initWithTotalParticles(kDefaultTotalParticles);
}

bool ParticleSystem::initWithTotalParticles(int numberOfParticles)
{
    if (numberOfParticles < 0) {
        log("ParticleSystem: %d particles cannot be allocated", numberOfParticles);
        return false;
    }
    if (numberOfParticles > kMaxTotalParticles) {
        log("ParticleSystem: %d particles capped at %d", numberOfParticles, kMaxTotalParticles);
        numberOfParticles = kMaxTotalParticles;
    }
    _totalParticles = numberOfParticles;
    if (!_particleData.allocate(numberOfParticles)) {
        log("ParticleSystem: the arrays of %d particles could not be allocated", numberOfParticles);
        return false;
    }
    // Recorded only after the allocation succeeded; addParticles and emit use it as the upper
    // bound for slots.
    _allocatedParticles = numberOfParticles;
    // Arrays replaced under live particles would hold garbage for them.
    _particleCount = 0;
    // A batch node set before this call needs the indices again, because the arrays are new.
    if (_batchNode) {
        for (int i = 0; i < _totalParticles; ++i) {
            _particleData.atlasIndex[i] = static_cast<uint32_t>(i);
        }
    }
    // Overwrites earlier choices of blending, position type, mode and auto-removal when a system
    // is initialised again.
    _isActive = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _positionType = PositionType::WORLD;
    _emitterMode = Mode::GRAVITY;
    _isAutoRemoveOnFinish = false;
    return true;
}

// Emitter control

void ParticleSystem::start()
{
    resetSystem();
}

void ParticleSystem::stop()
{
    stopSystem();
}

// Ends emission only: live particles keep moving and ageing in update until their life runs out.
void ParticleSystem::stopSystem()
{
    _isActive = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystem::resetSystem()
{
    _isActive = true;
    _elapsed = 0;
    // The particles are only marked dead here. The next update emits first and removes them
    // afterwards, so they still occupy their slots during that emission.
    for (int i = 0; i < _particleCount; ++i) {
        _particleData.timeToLive[i] = 0.0f;
    }
}

bool ParticleSystem::isFull() const
{
    return _particleCount == _totalParticles;
}

void ParticleSystem::updateWithNoTime()
{
    // No time passes, but dead particles are still removed and the quads are written again.
    update(0.0f);
}

void ParticleSystem::updateParticleQuads()
{
}

void ParticleSystem::postStep()
{
}

// Texture and blending

void ParticleSystem::setTexture(Texture2D* texture)
{
    if (_texture != texture) {
        replaceTied(this, &_texture, texture, TieReason::Texture, keepScriptObjects);
        // The new texture may differ in premultiplied alpha, on which the blend function depends.
        updateBlendFunc();
    }
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc)
{
    if (!(_blendFunc == blendFunc)) {
        _blendFunc = blendFunc;
        updateBlendFunc();
    }
}

// Adjusts only the premultiplied blend: with a straight-alpha texture it becomes the
// non-premultiplied one. Other blend functions stay as set, with _opacityModifyRGB off.
void ParticleSystem::updateBlendFunc()
{
    if (!_texture) {
        return;
    }
    _opacityModifyRGB = false;
    if (_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        if (_texture->hasPremultipliedAlpha()) {
            _opacityModifyRGB = true;
        } else {
            _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
    }
}

bool ParticleSystem::isBlendAdditive() const
{
    return _blendFunc == BlendFunc::ADDITIVE;
}

void ParticleSystem::setBlendAdditive(bool additive)
{
    if (additive) {
        _blendFunc = BlendFunc::ADDITIVE;
    } else if (_texture && !_texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    } else {
        // Also chosen without a texture; a later setTexture corrects it through updateBlendFunc if
        // that texture has straight alpha.
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    }
}

// Batch node and capacity

void ParticleSystem::setBatchNode(ParticleBatchNode* batchNode)
{
    if (_batchNode == batchNode) {
        return;
    }
    _batchNode = batchNode;
    if (batchNode) {
        // Slot i gets atlas index i, counted from this system's own first quad; _atlasIndex is the
        // offset within the batch.
        for (int i = 0; i < _totalParticles; ++i) {
            _particleData.atlasIndex[i] = static_cast<uint32_t>(i);
        }
    }
}

void ParticleSystem::setTotalParticles(int totalParticles)
{
    _totalParticles = totalParticles;
}

// Scene life

void ParticleSystem::onEnter()
{
    // When the script handles the event, neither Node::onEnter nor the scheduling of update
    // happens here.
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onEnter)) {
        return;
    }
    Node::onEnter();
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit()
{
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onExit)) {
        return;
    }
    unscheduleUpdate();
    Node::onExit();
}

Vec2 ParticleSystem::emitterPositionForType() const
{
    // WORLD gives the node's origin in world space, so particles already born do not follow the
    // emitter. PARENT gives its position within the parent, and any other value gives zero.
    switch (_positionType) {
    case PositionType::WORLD:
        return convertToWorldSpace(Vec2::ZERO);
    case PositionType::PARENT:
        return _position;
    default:
        return Vec2::ZERO;
    }
}

} // namespace qf
