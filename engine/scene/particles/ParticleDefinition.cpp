// Applying a particle definition (the property-list dictionary an effect editor writes) to a system.

#include "scene/particles/ParticleSystem.h"

#include "core/base/Base64.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "core/files/ZipUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <cstdlib>
#include <string>
#include <memory>

namespace qf {

namespace {

// An embedded image inflates to at most this many bytes: a hostile definition must not take all the
// memory. Its Base64 text is refused beyond the size that could decode to this much compressed data.
constexpr size_t kMaxEmbeddedImageBytes = 16u * 1024 * 1024;
constexpr size_t kMaxEmbeddedImageText = kMaxEmbeddedImageBytes / 3 * 4 + 4;

// Missing keys read as the empty value (0, 0.0, "" or false) without being inserted.
const Value& valueFor(const ValueMap& dictionary, const char* key)
{
    static const Value empty;
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? empty : found->second;
}

float floatFor(const ValueMap& dictionary, const char* key)
{
    return valueFor(dictionary, key).asFloat();
}

int intFor(const ValueMap& dictionary, const char* key)
{
    return valueFor(dictionary, key).asInt();
}

// Keys whose files written with a config name hold integers.
float radiusValueFor(const ValueMap& dictionary, const char* key, bool integral)
{
    return integral ? static_cast<float>(intFor(dictionary, key)) : floatFor(dictionary, key);
}

// The keys every definition an effect editor writes holds, besides those of its emitter mode. A
// missing one reads as 0, which mostly makes an effect that draws nothing (no life, no size, no
// alpha) or blends wrongly, so the definition's loading names the missing keys in one line. Keys some
// editors leave out are not among them: their 0 or false is what those editors mean (no spin, in
// files written before spin was added; particles not turned to their direction, which most editors
// never write; no end radius variance).
const char* const kCommonKeys[] = {
    "maxParticles", "angle", "angleVariance", "duration", "blendFuncSource", "blendFuncDestination",
    "startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha", "startColorVarianceRed",
    "startColorVarianceGreen", "startColorVarianceBlue", "startColorVarianceAlpha", "finishColorRed",
    "finishColorGreen", "finishColorBlue", "finishColorAlpha", "finishColorVarianceRed", "finishColorVarianceGreen",
    "finishColorVarianceBlue", "finishColorVarianceAlpha", "startParticleSize", "startParticleSizeVariance",
    "finishParticleSize", "finishParticleSizeVariance", "sourcePositionx", "sourcePositiony",
    "sourcePositionVariancex", "sourcePositionVariancey", "emitterType", "particleLifespan",
    "particleLifespanVariance"};
const char* const kGravityKeys[] = {"gravityx", "gravityy", "speed", "speedVariance", "radialAcceleration",
                                    "radialAccelVariance", "tangentialAcceleration", "tangentialAccelVariance"};
const char* const kRadiusKeys[] = {"maxRadius", "maxRadiusVariance", "minRadius", "rotatePerSecond",
                                   "rotatePerSecondVariance"};

template <size_t Count>
void appendMissing(const ValueMap& dictionary, const char* const (&keys)[Count], std::string* missing)
{
    for (const char* key : keys) {
        if (dictionary.find(key) == dictionary.end()) {
            missing->append(missing->empty() ? "" : ", ").append(key);
        }
    }
}

// The blend factors OpenGL ES 2.0 takes; any other makes every draw of the system fail.
bool validBlendFactor(uint32_t factor, bool source)
{
    switch (factor) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_CONSTANT_COLOR:
    case GL_ONE_MINUS_CONSTANT_COLOR:
    case GL_CONSTANT_ALPHA:
    case GL_ONE_MINUS_CONSTANT_ALPHA:
        return true;
    case GL_SRC_ALPHA_SATURATE:
        return source;
    default:
        return false;
    }
}

// The texture file name of the definition, placed in the definition's folder.
std::string texturePathFor(std::string name, const std::string& dirname)
{
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        if (!dirname.empty() && name.compare(0, slash + 1, dirname) != 0) {
            name = dirname + name.substr(slash + 1);
        }
    } else if (!dirname.empty() && !name.empty()) {
        name = dirname + name;
    }
    return name;
}

struct HeapBytes {
    unsigned char* bytes = nullptr;
    ~HeapBytes() { std::free(bytes); }
};

// The image of a "textureImageData" text: Base64 of a zlib or gzip stream of an image file. Null
// (reported) when any stage fails.
Image* decodeEmbeddedImage(const std::string& text)
{
    if (text.size() > kMaxEmbeddedImageText) {
        reportAssetProblem("ParticleSystem", "the embedded image text of %zu bytes is too large", text.size());
        return nullptr;
    }
    HeapBytes compressed;
    const int compressedLength = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                              static_cast<unsigned int>(text.size()), &compressed.bytes);
    if (compressedLength <= 0) {
        reportAssetProblem("ParticleSystem", "the embedded image is no Base64 text");
        return nullptr;
    }
    HeapBytes inflated;
    const ssize_t inflatedLength =
        ZipUtils::inflateMemoryWithLimit(compressed.bytes, compressedLength, &inflated.bytes, 0,
                                         kMaxEmbeddedImageBytes);
    if (inflatedLength <= 0) {
        reportAssetProblem("ParticleSystem", "the embedded image does not inflate");
        return nullptr;
    }
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return nullptr;
    }
    if (!image->initWithImageData(inflated.bytes, inflatedLength)) {
        reportAssetProblem("ParticleSystem", "the embedded image cannot be decoded");
        image->release();
        return nullptr;
    }
    return image;
}

} // namespace

bool ParticleSystem::initWithFile(const std::string& plistFile)
{
    AssetLoad load("Particles", plistFile);
    FileUtils* files = FileUtils::getInstance();
    _plistFile = files->fullPathForFilename(plistFile);
    const ValueMap dictionary = _plistFile.empty() ? ValueMap() : files->getValueMapFromFile(_plistFile);
    if (dictionary.empty()) {
        if (_plistFile.empty()) {
            load.failReading();
        } else {
            load.failDecoding("it holds no dictionary");
        }
        log("ParticleSystem::initWithFile error:%s not exist! (%s)", plistFile.c_str(), load.takeReason().c_str());
        return false;
    }
    const size_t slash = plistFile.rfind('/');
    const std::string dirname = slash == std::string::npos ? std::string() : plistFile.substr(0, slash + 1);
    return initWithDictionary(dictionary, dirname) || load.failDecoding("");
}

bool ParticleSystem::initWithDictionary(const ValueMap& dictionary)
{
    return initWithDictionary(dictionary, "");
}

bool ParticleSystem::initWithDictionary(const ValueMap& dictionary, const std::string& dirname)
{
    const ValueMap& d = dictionary;
    if (!initWithTotalParticles(intFor(d, "maxParticles"))) {
        return false;
    }
    _configName = valueFor(d, "configName").asString();
    const bool fromConfig = !_configName.empty();
    _angle = floatFor(d, "angle");
    _angleVar = floatFor(d, "angleVariance");
    _duration = floatFor(d, "duration");
    _blendFunc.src = fromConfig ? Value(floatFor(d, "blendFuncSource")).asUnsignedInt()
                                : static_cast<uint32_t>(intFor(d, "blendFuncSource"));
    _blendFunc.dst = static_cast<uint32_t>(intFor(d, "blendFuncDestination"));
    checkDefinitionBlend();
    _startColor = Color4F(floatFor(d, "startColorRed"), floatFor(d, "startColorGreen"),
                          floatFor(d, "startColorBlue"), floatFor(d, "startColorAlpha"));
    _startColorVar = Color4F(floatFor(d, "startColorVarianceRed"), floatFor(d, "startColorVarianceGreen"),
                             floatFor(d, "startColorVarianceBlue"), floatFor(d, "startColorVarianceAlpha"));
    _endColor = Color4F(floatFor(d, "finishColorRed"), floatFor(d, "finishColorGreen"),
                        floatFor(d, "finishColorBlue"), floatFor(d, "finishColorAlpha"));
    _endColorVar = Color4F(floatFor(d, "finishColorVarianceRed"), floatFor(d, "finishColorVarianceGreen"),
                           floatFor(d, "finishColorVarianceBlue"), floatFor(d, "finishColorVarianceAlpha"));
    _startSize = floatFor(d, "startParticleSize");
    _startSizeVar = floatFor(d, "startParticleSizeVariance");
    _endSize = floatFor(d, "finishParticleSize");
    _endSizeVar = floatFor(d, "finishParticleSizeVariance");
    const float x = floatFor(d, "sourcePositionx");
    const float y = floatFor(d, "sourcePositiony");
    setPosition(x, y);
    _posVar = Vec2(floatFor(d, "sourcePositionVariancex"), floatFor(d, "sourcePositionVariancey"));
    _startSpin = floatFor(d, "rotationStart");
    _startSpinVar = floatFor(d, "rotationStartVariance");
    _endSpin = floatFor(d, "rotationEnd");
    _endSpinVar = floatFor(d, "rotationEndVariance");

    const int emitterType = intFor(d, "emitterType");
    if (emitterType == static_cast<int>(Mode::GRAVITY)) {
        _emitterMode = Mode::GRAVITY;
        _modeA.gravity = Vec2(floatFor(d, "gravityx"), floatFor(d, "gravityy"));
        _modeA.speed = floatFor(d, "speed");
        _modeA.speedVar = floatFor(d, "speedVariance");
        _modeA.radialAccel = floatFor(d, "radialAcceleration");
        _modeA.radialAccelVar = floatFor(d, "radialAccelVariance");
        _modeA.tangentialAccel = floatFor(d, "tangentialAcceleration");
        _modeA.tangentialAccelVar = floatFor(d, "tangentialAccelVariance");
        _modeA.rotationIsDir = valueFor(d, "rotationIsDir").asBool();
    } else if (emitterType == static_cast<int>(Mode::RADIUS)) {
        _emitterMode = Mode::RADIUS;
        _modeB.startRadius = radiusValueFor(d, "maxRadius", fromConfig);
        _modeB.startRadiusVar = floatFor(d, "maxRadiusVariance");
        _modeB.endRadius = radiusValueFor(d, "minRadius", fromConfig);
        _modeB.endRadiusVar = floatFor(d, "minRadiusVariance");
        _modeB.rotatePerSecond = radiusValueFor(d, "rotatePerSecond", fromConfig);
        _modeB.rotatePerSecondVar = floatFor(d, "rotatePerSecondVariance");
    } else {
        log("ParticleSystem: unknown emitter type %d", emitterType);
        return false;
    }

    std::string missing;
    appendMissing(d, kCommonKeys, &missing);
    if (_emitterMode == Mode::GRAVITY) {
        appendMissing(d, kGravityKeys, &missing);
    } else {
        appendMissing(d, kRadiusKeys, &missing);
    }
    if (!missing.empty()) {
        log("ParticleSystem: the definition%s%s%s lacks %s; each reads as 0", _plistFile.empty() ? "" : " \"",
            _plistFile.c_str(), _plistFile.empty() ? "" : "\"", missing.c_str());
    }

    _life = floatFor(d, "particleLifespan");
    _lifeVar = floatFor(d, "particleLifespanVariance");
    _emissionRate = static_cast<float>(_totalParticles) / _life;

    if (_batchNode) {
        return true;
    }
    _opacityModifyRGB = false;
    if (!applyDefinitionTexture(d, dirname)) {
        return false;
    }
    const Value& flipped = valueFor(d, "yCoordFlipped");
    _yCoordFlipped = flipped.isNull() ? 1 : flipped.asInt();
    return true;
}

void ParticleSystem::checkDefinitionBlend()
{
    // A factor GL refuses would make every draw fail: the default blend's factor stands in for it.
    const BlendFunc given = _blendFunc;
    if (!validBlendFactor(given.src, true)) {
        _blendFunc.src = BlendFunc::ALPHA_PREMULTIPLIED.src;
    }
    if (!validBlendFactor(given.dst, false)) {
        _blendFunc.dst = BlendFunc::ALPHA_PREMULTIPLIED.dst;
    }
    if (!(_blendFunc == given)) {
        log("ParticleSystem: the definition's blend function (%u, %u) is no pair of GL blend factors; (%u, %u) is "
            "used",
            given.src, given.dst, _blendFunc.src, _blendFunc.dst);
    }
}

bool ParticleSystem::applyDefinitionTexture(const ValueMap& dictionary, const std::string& dirname)
{
    FileUtils* files = FileUtils::getInstance();
    TextureCache* cache = _director ? _director->getTextureCache() : nullptr;
    if (!cache) {
        log("ParticleSystem: no texture cache to load the particle texture");
        return false;
    }
    const std::string textureName = texturePathFor(valueFor(dictionary, "textureFileName").asString(), dirname);
    const std::string embedded = valueFor(dictionary, "textureImageData").asString();
    Texture2D* texture = nullptr;
    {
        // A texture file that does not load is no failure while the embedded image serves: its load
        // then ends without failing, and what went wrong in it is forgotten.
        AssetLoad load("Particle texture", textureName);
        if (!textureName.empty()) {
            const bool notify = files->isPopupNotify();
            files->setPopupNotify(false);
            texture = cache->addImage(textureName);
            files->setPopupNotify(notify);
        }
        if (!texture && embedded.empty()) {
            return load.failDecoding(textureName.empty() ? "the definition gives no texture" : "");
        }
    }
    if (texture) {
        setTexture(texture);
        return true;
    }
    // The embedded image's problems are the definition's own: they are its reason (or its line).
    Image* image = decodeEmbeddedImage(embedded);
    if (!image) {
        return false;
    }
    // Its key names no file: the picture goes from the cache when the particle file is replaced.
    texture = cache->addImage(image, _plistFile + textureName, {fileSourceOf(_plistFile)});
    image->release();
    if (!texture) {
        reportAssetProblem("ParticleSystem", "the embedded image gives no texture");
        return false;
    }
    setTexture(texture);
    return true;
}

} // namespace qf
