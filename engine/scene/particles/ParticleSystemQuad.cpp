/*
 * Turns live particles into textured squares and gets them to the GPU. Each step,
 * updateParticleQuads writes positions and colours, postStep uploads them and draw submits them as
 * one command; texture coordinates are written separately, when the texture or the capacity
 * changes. writableQuads and destinationQuads choose between the system's own block and its range
 * of the batch node's atlas, so both modes share the same writing code. Indices must be filled in
 * before setupBuffers, the step that uploads them.
 */
#include "scene/particles/ParticleSystemQuad.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/base/StringUtils.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLExtensions.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scene/particles/ParticleBatchNode.h"
#include "scene/sprites/SpriteFrame.h"

#include "core/math/MathUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qf {

namespace {

constexpr size_t kIndicesPerQuad = 6;

// A missing configuration counts as no support; setupBuffers then records no attribute state.
bool usesVertexArrayObjects()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->supportsShareableVAO();
}

// A colour channel in [0, 1] as a byte: truncated, negative values giving 0, the low byte kept.
uint8_t channelByte(float value)
{
    const float scaled = value * 255.0f;
    // Written as a negated comparison so that NaN also gives 0 and never reaches the integer cast.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    // Casting a float beyond the uint32_t range is undefined, hence the limit first. A value of
    // 0.5 gives 127.5 and so 127; 1.5 gives 382, whose low byte is 126.
    return static_cast<uint8_t>(scaled < 4294967296.0f ? static_cast<uint32_t>(scaled) : 0xFFFFFFFFu);
}

// Zeroed quads and indices for count quads; false, with both null, when either block is missing.
bool allocateQuadBlocks(int count, V3F_C4B_T2F_Quad** quads, uint16_t** indices)
{
    // At least one quad is requested, because calloc of zero bytes may return null and would look
    // like a failure.
    const size_t quadCount = count > 0 ? static_cast<size_t>(count) : 1;
    *quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(quadCount, sizeof(V3F_C4B_T2F_Quad)));
    *indices = static_cast<uint16_t*>(std::calloc(quadCount * kIndicesPerQuad, sizeof(uint16_t)));
    if (*quads && *indices) {
        NativeMemory::didAllocate(quadCount * (sizeof(V3F_C4B_T2F_Quad) + kIndicesPerQuad * sizeof(uint16_t)));
        return true;
    }
    // Either block may have succeeded alone; free ignores the null one.
    std::free(*quads);
    std::free(*indices);
    *quads = nullptr;
    *indices = nullptr;
    return false;
}

} // namespace

ParticleSystemQuad* ParticleSystemQuad::create()
{
    return createAutoreleased<ParticleSystemQuad>();
}

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile)
{
    return createAutoreleased<ParticleSystemQuad>(
        [&](ParticleSystemQuad* system) { return system->initWithFile(plistFile); });
}

ParticleSystemQuad* ParticleSystemQuad::create(const ValueMap& dictionary)
{
    return createAutoreleased<ParticleSystemQuad>(
        [&](ParticleSystemQuad* system) { return system->initWithDictionary(dictionary); });
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int numberOfParticles)
{
    return createAutoreleased<ParticleSystemQuad>(
        [&](ParticleSystemQuad* system) { return system->initWithTotalParticles(numberOfParticles); });
}

ParticleSystemQuad::ParticleSystemQuad() = default;

ParticleSystemQuad::~ParticleSystemQuad()
{
    // A batched system has nothing to free here: setBatchNode gave up its quads and buffers when
    // it joined.
    if (!_batchNode) {
        releaseQuads();
        deleteBuffers();
    }
}

bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystem::initWithTotalParticles(numberOfParticles)) {
        return false;
    }
    // A batched system draws from the batch node's atlas; own quads would never be freed.
    if (_batchNode) {
        return true;
    }
    // Sized by the total the base class settled on rather than by the argument, so the blocks
    // match the count that the loops and uploads use.
    if (!allocateQuads(_totalParticles)) {
        log("ParticleSystemQuad: the quads of %d particles could not be allocated", _totalParticles);
        return false;
    }
    // Must precede setupBuffers: the index buffer is filled there, and postStep refreshes vertices
    // only.
    initIndices();
    setupBuffers();
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

std::string ParticleSystemQuad::getDescription() const
{
    return StringUtils::format("<ParticleSystemQuad | Tag = %d, Total Particles = %d>", _tag, _totalParticles);
}

// Buffers

bool ParticleSystemQuad::allocateQuads(int count)
{
    // The old blocks go first, so a failure leaves the system with no quads. The other methods
    // test _quads for null and then write, upload and draw nothing.
    releaseQuads();
    return allocateQuadBlocks(count, &_quads, &_indices);
}

void ParticleSystemQuad::releaseQuads()
{
    std::free(_quads);
    std::free(_indices);
    // Null marks the system as having no quads of its own and makes a second release harmless.
    _quads = nullptr;
    _indices = nullptr;
}

// Gives each quad six indices into its four vertices. 16384 quads would use vertices 0 to 65535,
// the whole range of uint16_t.
void ParticleSystemQuad::initIndices()
{
    // Totals are capped so that the last vertex, 4 × total − 1, fits 16 bits.
    writeQuadIndices(_indices, static_cast<size_t>(std::max(_totalParticles, 0)));
}

void ParticleSystemQuad::deleteBuffers()
{
    // GL ignores buffer name 0, so this may run before any buffer exists; setupBuffers relies on
    // that.
    glDeleteBuffers(2, _buffersVBO);
    _buffersVBO[0] = _buffersVBO[1] = 0;
    if (_vertexArrayObject) {
        GL::deleteVertexArrays(1, &_vertexArrayObject);
        // Leaves no vertex array bound once the deleted one is gone.
        GL::bindVAO(0);
        _vertexArrayObject = 0;
    }
}

// Makes the buffers from scratch, sized for _totalParticles, and fills them from _quads and
// _indices. With vertex array support the attribute layout and the index buffer binding are
// recorded in the array object as well.
void ParticleSystemQuad::setupBuffers()
{
    deleteBuffers();
    const bool vertexArrays = usesVertexArrayObjects();
    if (vertexArrays) {
        GL::bindVAO(0);
        GL::genVertexArrays(1, &_vertexArrayObject);
        // From here until the unbinding below, attribute pointers and the index buffer binding are
        // stored in this vertex array.
        GL::bindVAO(_vertexArrayObject);
    }
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    // Reserves room for the full total, so postStep can replace the leading part without
    // reallocating.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad)) * _totalParticles, _quads,
                 GL_DYNAMIC_DRAW);
    if (vertexArrays) {
        for (GLuint attribute = 0; attribute < 3; ++attribute) {
            glEnableVertexAttribArray(attribute);
        }
        // Must come while the vertex buffer is bound, because each attribute pointer captures the
        // buffer bound at that moment.
        pointVertexAttribsAtV3F_C4B_T2F();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(sizeof(uint16_t) * kIndicesPerQuad) * _totalParticles, _indices,
                 GL_STATIC_DRAW);
    if (vertexArrays) {
        // Unbound before the index buffer is: clearing GL_ELEMENT_ARRAY_BUFFER while the vertex
        // array is still bound would remove the index buffer from it.
        GL::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::listenRendererRecreated(EventCustom* /*event*/)
{
    // The names belong to the lost context: forget them rather than delete them.
    _buffersVBO[0] = _buffersVBO[1] = 0;
    if (usesVertexArrayObjects()) {
        _vertexArrayObject = 0;
    }
    // A batched system, or one whose allocation failed, has no quads and needs no buffers.
    // Otherwise the zeroed names make the deletion inside setupBuffers do nothing to the new
    // context.
    if (_quads) {
        setupBuffers();
    }
}

// Texture

int ParticleSystemQuad::writableQuads(int wanted) const
{
    if (!_batchNode) {
        return _quads ? wanted : 0;
    }
    // A range that outgrew its place in the atlas must not write past the atlas, nor one placed
    // before it (an atlas index set from outside) in front of it.
    const TextureAtlas* atlas = _batchNode->getTextureAtlas();
    // With a capacity of 100 and an atlas index of 90, 20 wanted quads become 10; at index 120 the
    // difference is −20 and gives 0. wanted must not be negative, as std::clamp needs ordered
    // bounds.
    return atlas && _atlasIndex >= 0 ? std::clamp(atlas->getCapacity() - _atlasIndex, 0, wanted) : 0;
}

// Call only after writableQuads has returned more than 0: the atlas is not checked here, and the
// own block may be null.
V3F_C4B_T2F_Quad* ParticleSystemQuad::destinationQuads() const
{
    if (_batchNode) {
        return _batchNode->getTextureAtlas()->getQuads() + _atlasIndex;
    }
    return _quads;
}

// Converts the rectangle from points to pixels and then to fractions of the texture. At scale 2, a
// width of 32 points is 64 pixels, or 0.25 of a texture 256 pixels wide.
void ParticleSystemQuad::initTexCoordsWithRect(const Rect& pointRect)
{
    const float scale = _director ? _director->getContentScaleFactor() : 1.0f;
    const Rect rect(pointRect.origin.x * scale, pointRect.origin.y * scale, pointRect.size.width * scale,
                    pointRect.size.height * scale);
    // Without a texture, the rectangle's own size in points serves as the divisor.
    float wide = pointRect.size.width;
    float high = pointRect.size.height;
    if (_texture) {
        wide = static_cast<float>(_texture->getPixelsWide());
        high = static_cast<float>(_texture->getPixelsHigh());
    }
    const float left = rect.origin.x / wide;
    const float upper = rect.origin.y / high;
    const float right = left + rect.size.width / wide;
    // The vertical coordinate grows down the image, so the bottom corners below take the larger
    // value.
    const float lower = upper + rect.size.height / high;

    // Covers the whole total and not just the live particles, since updateParticleQuads never
    // writes texture coordinates and later particles depend on these.
    const int count = writableQuads(_totalParticles);
    V3F_C4B_T2F_Quad* quads = count > 0 ? destinationQuads() : nullptr;
    for (int i = 0; i < count; ++i) {
        quads[i].bl.texCoords = Tex2F(left, lower);
        quads[i].br.texCoords = Tex2F(right, lower);
        quads[i].tl.texCoords = Tex2F(left, upper);
        quads[i].tr.texCoords = Tex2F(right, upper);
    }
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect)
{
    if (!texture) {
        log("ParticleSystemQuad: no texture to draw the particles with");
        return;
    }
    // Textures are compared by GL name. The same texture skips the base class call, yet its
    // coordinates are still rewritten for the new rectangle.
    if (!_texture || texture->getName() != _texture->getName()) {
        // Qualified on purpose: the override in this class calls back into this method and would
        // recurse.
        ParticleSystem::setTexture(texture);
    }
    initTexCoordsWithRect(rect);
}

void ParticleSystemQuad::setTexture(Texture2D* texture)
{
    if (!texture) {
        log("ParticleSystemQuad: no texture to draw the particles with");
        return;
    }
    const Size size = texture->getContentSize();
    setTextureWithRect(texture, Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setDisplayFrame(SpriteFrame* spriteFrame)
{
    Texture2D* texture = spriteFrame ? spriteFrame->getTexture() : nullptr;
    // A frame on the texture already in use changes nothing, so coordinates set by
    // setTextureWithRect survive.
    if (texture && (!_texture || texture->getName() != _texture->getName())) {
        setTexture(texture);
    }
}

// Quads

void ParticleSystemQuad::updateParticleQuads()
{
    if (_particleCount <= 0) {
        return;
    }
    const Vec2 current = emitterPositionForType();
    // In a batch node fewer quads than live particles may fit; the particles beyond that are not
    // written.
    const int count = writableQuads(_particleCount);
    if (count <= 0) {
        return;
    }
    V3F_C4B_T2F_Quad* quads = destinationQuads();
    // Quads in the atlas share the batch node's space, so the system's own position is added here.
    // Own quads get it from the transform passed to draw.
    const Vec2 offset = _batchNode ? _position : Vec2::ZERO;
    const ParticleArrays& p = _particleData;

    // Drawing position of each particle, by position type.
    Mat4 worldToNode;
    Vec3 currentInNode;
    if (_positionType == PositionType::WORLD) {
        worldToNode = getWorldToNodeTransform();
        // The emitter's position is the same for every particle, so it is transformed once,
        // outside the loop.
        worldToNode.transformVector(current.x, current.y, 0.0f, 1.0f, &currentInNode);
    }
    // For WORLD and PARENT, the distance the emitter has moved since the particle's birth is
    // subtracted, so particles stay behind when the emitter moves. With a birth at x 0, the
    // emitter now at 10 and posx 3, the particle is drawn at −7. WORLD first brings both points
    // into node space; other types simply follow the emitter.
    const auto drawingPosition = [&](int i) -> Vec2 {
        switch (_positionType) {
        case PositionType::WORLD: {
            Vec3 birth;
            worldToNode.transformVector(p.startPosX[i], p.startPosY[i], 0.0f, 1.0f, &birth);
            const float dx = currentInNode.x - birth.x;
            const float dy = currentInNode.y - birth.y;
            return Vec2(p.posx[i] - (dx - offset.x), p.posy[i] - (dy - offset.y));
        }
        case PositionType::PARENT:
            return Vec2(p.posx[i] - (current.x - p.startPosX[i]) + offset.x,
                        p.posy[i] - (current.y - p.startPosY[i]) + offset.y);
        default:
            return Vec2(p.posx[i] + offset.x, p.posy[i] + offset.y);
        }
    };

    for (int i = 0; i < count; ++i) {
        V3F_C4B_T2F_Quad& quad = quads[i];
        const Vec2 position = drawingPosition(i);
        // Corners are laid out around the centre, so size is the full side of the square.
        const float half = p.size[i] * 0.5f;
        const float angle = p.rotation[i] * kDegreesToRadians;
        const float cr = std::cos(angle);
        // The negated angle makes positive rotation clockwise with y pointing up. At 90 degrees
        // and size 10, the bottom right corner (5, −5) moves to (−5, −5).
        const float sr = std::sin(-angle);
        const float x1 = -half;
        const float y1 = -half;
        const float x2 = half;
        const float y2 = half;
        quad.bl.position.x = x1 * cr - y1 * sr + position.x;
        quad.bl.position.y = x1 * sr + y1 * cr + position.y;
        quad.br.position.x = x2 * cr - y1 * sr + position.x;
        quad.br.position.y = x2 * sr + y1 * cr + position.y;
        quad.tr.position.x = x2 * cr - y2 * sr + position.x;
        quad.tr.position.y = x2 * sr + y2 * cr + position.y;
        quad.tl.position.x = x1 * cr - y2 * sr + position.x;
        quad.tl.position.y = x1 * sr + y2 * cr + position.y;

        const float alpha = p.colorA[i];
        // With _opacityModifyRGB the colour is premultiplied: red 1.0 at alpha 0.5 is stored as
        // 127, and the alpha byte is 127 too.
        const float tint = _opacityModifyRGB ? alpha : 1.0f;
        const Color4B color(channelByte(p.colorR[i] * tint), channelByte(p.colorG[i] * tint),
                            channelByte(p.colorB[i] * tint), channelByte(alpha));
        quad.bl.color = quad.br.color = quad.tl.color = quad.tr.color = color;
    }
}

void ParticleSystemQuad::postStep()
{
    // A batched system stops here, because it has no quads or vertex buffer of its own.
    if (!_quads || _particleCount <= 0) {
        return;
    }
    // Only the live particles' quads changed.
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad)) * _particleCount, _quads);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_particleCount <= 0 || !_quads || !_texture || !renderer) {
        return;
    }
    // The reference returned is the command that gets submitted, so the setup and the owner go to
    // it and not directly to _quadCommand.
    QuadCommand& command = renderer->commandForVisit(_quadCommand);
    command.init(_globalZOrder, _texture.get(), _glProgramState, _blendFunc, _quads, _particleCount, transform, flags);
    command.setOwner(this);
    renderer->addCommand(&command);
}

// Capacity and batching

void ParticleSystemQuad::setTotalParticles(int totalParticles)
{
    // A negative total is refused and leaves the system as it was; one above the limit is lowered
    // to it.
    if (totalParticles < 0) {
        log("ParticleSystemQuad: %d particles cannot be allocated", totalParticles);
        return;
    }
    if (totalParticles > kMaxTotalParticles) {
        log("ParticleSystemQuad: %d particles capped at %d", totalParticles, kMaxTotalParticles);
        totalParticles = kMaxTotalParticles;
    }
    // Everything that can fail is allocated before any member changes, so a failed growth leaves
    // the running system intact.
    if (totalParticles > _allocatedParticles) {
        ParticleArrays larger;
        if (!larger.allocate(totalParticles)) {
            log("ParticleSystemQuad: the arrays of %d particles could not be allocated", totalParticles);
            return;
        }
        // A batched system keeps its quads in the batch node's atlas. The old blocks stay until the
        // new ones are there.
        if (!_batchNode) {
            V3F_C4B_T2F_Quad* quads = nullptr;
            uint16_t* indices = nullptr;
            if (!allocateQuadBlocks(totalParticles, &quads, &indices)) {
                log("ParticleSystemQuad: the quads of %d particles could not be allocated", totalParticles);
                return;
            }
            releaseQuads();
            _quads = quads;
            _indices = indices;
        }
        // After the swap, larger holds the old arrays and takes them along when it goes out of
        // scope.
        _particleData.swap(larger);
        // The new arrays contain no live particles, so the old count would refer to empty entries.
        _particleCount = 0;
        _allocatedParticles = _totalParticles = totalParticles;
        if (_batchNode) {
            for (int i = 0; i < _totalParticles; ++i) {
                // Starts with particle i using quad i of this system's range.
                _particleData.atlasIndex[i] = static_cast<uint32_t>(i);
            }
        } else {
            // The new blocks are zeroed, so indices, buffers and texture coordinates are all made
            // again. The coordinates reach the GPU with postStep, which uploads whole quads.
            initIndices();
            setupBuffers();
            if (_texture) {
                initTexCoordsWithRect(Rect(Vec2::ZERO, _texture->getContentSize()));
            }
        }
    } else {
        // The larger blocks are kept: after an allocation of 500, going to 200 and back to 400
        // allocates nothing.
        _totalParticles = totalParticles;
    }
    // Spreads the total over one lifetime: 200 particles with a life of 4 are emitted at 50 per
    // unit of time.
    _emissionRate = static_cast<float>(_totalParticles) / _life;
    resetSystem();
}

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batchNode)
{
    if (_batchNode == batchNode) {
        return;
    }
    // Kept because the base class call replaces _batchNode, and the old node's texture is needed
    // below.
    ParticleBatchNode* oldBatch = _batchNode;
    ParticleSystem::setBatchNode(batchNode);
    if (!batchNode) {
        if (allocateQuads(_totalParticles)) {
            initIndices();
            if (oldBatch && oldBatch->getTexture()) {
                // Comes before setupBuffers so that the first upload already has the texture
                // coordinates.
                setTexture(oldBatch->getTexture());
            }
            setupBuffers();
        } else {
            // Without quads the system remains usable but draws nothing.
            log("ParticleSystemQuad: the quads of %d particles could not be allocated", _totalParticles);
        }
    } else if (!oldBatch) {
        // Joining a first batch node: writableQuads already sees the new node and limits the copy
        // to the room in its atlas. Moving between two batch nodes takes neither branch, as there
        // are no own quads to copy or free.
        const int count = _quads ? writableQuads(_totalParticles) : 0;
        if (count > 0) {
            std::memcpy(destinationQuads(), _quads, sizeof(V3F_C4B_T2F_Quad) * static_cast<size_t>(count));
        }
        // Only after the copy, which reads from these quads.
        releaseQuads();
        deleteBuffers();
    }
}

} // namespace qf
