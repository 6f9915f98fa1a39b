#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Value.h"
#include "core/base/WeakLink.h"
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "scene/Node.h"
#include "scene/PlayableProtocol.h"
#include "scene/TextureProtocol.h"
#include "scene/particles/ParticleArrays.h"

#include <cstdint>
#include <string>

namespace qf {

class ParticleBatchNode;
class Texture2D;

// The emitter of a particle effect: emits particles at a rate from a source point with random spread,
// moves them in gravity or radius mode, changes their colour, size and spin over their life and removes
// them when they die. It draws nothing: after every step it hands the live particles to
// updateParticleQuads and postStep, which the drawing subclass fills in. Angles are degrees, times
// seconds, lengths points. Runs only while in the running scene. Main thread only.
class ParticleSystem : public Node, public TextureProtocol, public PlayableProtocol {
public:
    enum class Mode : int32_t { GRAVITY = 0, RADIUS = 1 };
    // The frame in which particles move: WORLD keeps them where they were born when the emitter moves,
    // PARENT keeps them in the parent, EMITTER moves them with the emitter (also any other value).
    enum class PositionType : int32_t { WORLD = 0, PARENT = 1, EMITTER = 2 };

    // Duration of an emitter that runs until stopped.
    static constexpr float DURATION_INFINITY = -1.0f;
    // End size and end radius that keep the start value.
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1.0f;
    // The most particles one system holds: the quads of a full system are indexed with 16 bits.
    static constexpr int32_t kMaxTotalParticles = 16384;

    // Autoreleased; null when the definition file cannot be applied.
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithTotalParticles(int numberOfParticles);

    ParticleSystem();
    ~ParticleSystem() override;

    bool init() override;
    bool initWithFile(const std::string& plistFile);
    // dirname prefixes the texture file name: empty or ending with "/". Missing keys read as zero.
    bool initWithDictionary(const ValueMap& dictionary, const std::string& dirname);
    bool initWithDictionary(const ValueMap& dictionary);

    // Emits count particles at once, at most as many as there are free slots; nothing while paused.
    void addParticles(int count);
    void stopSystem();
    void resetSystem();
    bool isFull() const;

    // Writes and uploads the drawing data of the live particles; nothing here.
    virtual void updateParticleQuads();
    virtual void postStep();
    virtual void updateWithNoTime();
    virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool autoRemoveOnFinish) { _isAutoRemoveOnFinish = autoRemoveOnFinish; }

    // Gravity mode.
    virtual const Vec2& getGravity() const { return _modeA.gravity; }
    virtual void setGravity(const Vec2& gravity) { _modeA.gravity = gravity; }
    virtual float getSpeed() const { return _modeA.speed; }
    virtual void setSpeed(float speed) { _modeA.speed = speed; }
    virtual float getSpeedVar() const { return _modeA.speedVar; }
    virtual void setSpeedVar(float speedVar) { _modeA.speedVar = speedVar; }
    virtual float getTangentialAccel() const { return _modeA.tangentialAccel; }
    virtual void setTangentialAccel(float accel) { _modeA.tangentialAccel = accel; }
    virtual float getTangentialAccelVar() const { return _modeA.tangentialAccelVar; }
    virtual void setTangentialAccelVar(float accelVar) { _modeA.tangentialAccelVar = accelVar; }
    virtual float getRadialAccel() const { return _modeA.radialAccel; }
    virtual void setRadialAccel(float accel) { _modeA.radialAccel = accel; }
    virtual float getRadialAccelVar() const { return _modeA.radialAccelVar; }
    virtual void setRadialAccelVar(float accelVar) { _modeA.radialAccelVar = accelVar; }
    virtual bool getRotationIsDir() const { return _modeA.rotationIsDir; }
    virtual void setRotationIsDir(bool rotationIsDir) { _modeA.rotationIsDir = rotationIsDir; }
    // Radius mode.
    virtual float getStartRadius() const { return _modeB.startRadius; }
    virtual void setStartRadius(float radius) { _modeB.startRadius = radius; }
    virtual float getStartRadiusVar() const { return _modeB.startRadiusVar; }
    virtual void setStartRadiusVar(float radiusVar) { _modeB.startRadiusVar = radiusVar; }
    virtual float getEndRadius() const { return _modeB.endRadius; }
    virtual void setEndRadius(float radius) { _modeB.endRadius = radius; }
    virtual float getEndRadiusVar() const { return _modeB.endRadiusVar; }
    virtual void setEndRadiusVar(float radiusVar) { _modeB.endRadiusVar = radiusVar; }
    virtual float getRotatePerSecond() const { return _modeB.rotatePerSecond; }
    virtual void setRotatePerSecond(float degrees) { _modeB.rotatePerSecond = degrees; }
    virtual float getRotatePerSecondVar() const { return _modeB.rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float degrees) { _modeB.rotatePerSecondVar = degrees; }

    virtual bool isActive() const { return _isActive; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);
    // The batch node that draws this system (not retained), or null; null once that node is destroyed.
    virtual ParticleBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(ParticleBatchNode* batchNode);
    virtual int getTotalParticles() const { return _totalParticles; }
    // Sets the number only; the drawing subclass reallocates.
    virtual void setTotalParticles(int totalParticles);

    // Not retained for the caller.
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void start() override;
    void stop() override;

    // Arrays for numberOfParticles (capped at kMaxTotalParticles, logged) and the emitter's defaults;
    // false (logged) for a negative number or arrays that cannot be allocated.
    virtual bool initWithTotalParticles(int numberOfParticles);
    virtual bool isPaused() const { return _paused; }
    virtual void pauseEmissions() { _paused = true; }
    virtual void resumeEmissions() { _paused = false; }
    // Straight or premultiplied alpha after the texture, when a texture is set.
    virtual void updateBlendFunc();

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void setOpacityModifyRGB(bool opacityModifyRGB) override { _opacityModifyRGB = opacityModifyRGB; }
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& position) { _sourcePosition = position; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& posVar) { _posVar = posVar; }
    float getLife() const { return _life; }
    void setLife(float life) { _life = life; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float lifeVar) { _lifeVar = lifeVar; }
    float getAngle() const { return _angle; }
    void setAngle(float angle) { _angle = angle; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float angleVar) { _angleVar = angleVar; }
    Mode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float size) { _startSize = size; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float sizeVar) { _startSizeVar = sizeVar; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float size) { _endSize = size; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float sizeVar) { _endSizeVar = sizeVar; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& color) { _startColor = color; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& color) { _startColorVar = color; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& color) { _endColor = color; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& color) { _endColorVar = color; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float spin) { _startSpin = spin; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float spinVar) { _startSpinVar = spinVar; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float spin) { _endSpin = spin; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float spinVar) { _endSpinVar = spinVar; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float rate) { _emissionRate = rate; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    int getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int index) { _atlasIndex = index; }
    int getParticleCount() const { return _particleCount; }
    const std::string& getResourceFile() const { return _plistFile; }
    const std::string& getConfigName() const { return _configName; }
    float getElapsed() const { return _elapsed; }
    float getEmitCounter() const { return _emitCounter; }
    int getYCoordFlipped() const { return _yCoordFlipped; }
    void setYCoordFlipped(int flipped) { _yCoordFlipped = flipped; }
    // The particles themselves, slots 0 to getParticleCount() − 1 live.
    const ParticleArrays& getParticleData() const { return _particleData; }

protected:
    // The emitter's position in the frame of its position type (the birth position of new particles).
    Vec2 emitterPositionForType() const;
    // Reads the texture keys of a definition; false for an embedded image that cannot be used.
    bool applyDefinitionTexture(const ValueMap& dictionary, const std::string& dirname);
    // A definition's blend factor that GL refuses gives way, with a line, to the default blend's.
    void checkDefinitionBlend();

    struct GravityMode {
        Vec2 gravity;
        float speed = 0.0f;
        float speedVar = 0.0f;
        float tangentialAccel = 0.0f;
        float tangentialAccelVar = 0.0f;
        float radialAccel = 0.0f;
        float radialAccelVar = 0.0f;
        bool rotationIsDir = false;
    };
    struct RadiusMode {
        float startRadius = 0.0f;
        float startRadiusVar = 0.0f;
        float endRadius = 0.0f;
        float endRadiusVar = 0.0f;
        float rotatePerSecond = 0.0f;
        float rotatePerSecondVar = 0.0f;
    };

    bool _isAutoRemoveOnFinish = false;
    std::string _plistFile;
    float _elapsed = 0.0f;
    GravityMode _modeA;
    RadiusMode _modeB;
    ParticleArrays _particleData;
    std::string _configName;
    float _emitCounter = 0.0f;
    WeakLink<ParticleBatchNode> _batchNode;
    int _atlasIndex = 0;
    int _allocatedParticles = 0;
    bool _isActive = true;
    int _particleCount = 0;
    float _duration = 0.0f;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0.0f;
    float _lifeVar = 0.0f;
    float _angle = 0.0f;
    float _angleVar = 0.0f;
    Mode _emitterMode = Mode::GRAVITY;
    float _startSize = 0.0f;
    float _startSizeVar = 0.0f;
    float _endSize = 0.0f;
    float _endSizeVar = 0.0f;
    Color4F _startColor{0, 0, 0, 0};
    Color4F _startColorVar{0, 0, 0, 0};
    Color4F _endColor{0, 0, 0, 0};
    Color4F _endColorVar{0, 0, 0, 0};
    float _startSpin = 0.0f;
    float _startSpinVar = 0.0f;
    float _endSpin = 0.0f;
    float _endSpinVar = 0.0f;
    float _emissionRate = 0.0f;
    int _totalParticles = 0;
    RefPtr<Texture2D> _texture;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _opacityModifyRGB = false;
    int _yCoordFlipped = 1;
    PositionType _positionType = PositionType::WORLD;
    bool _paused = false;

private:
    // The simulation steps of update, in order; removeDeadParticles answers false when the system
    // removed itself from its parent.
    void emit(float dt);
    bool removeDeadParticles();
    void integrate(float dt);
    void ageAppearance(float dt);
};

} // namespace qf
