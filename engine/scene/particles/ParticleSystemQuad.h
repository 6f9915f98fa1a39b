#pragma once

#include "core/base/Value.h"
#include "core/math/Geometry.h"
#include "renderer/QuadCommand.h"
#include "renderer/VertexTypes.h"
#include "scene/particles/ParticleSystem.h"

#include <GLES2/gl2.h>

#include <string>

namespace qf {

class EventCustom;
class SpriteFrame;

// The drawable particle system: every live particle becomes one textured, coloured, rotated square,
// all submitted as one quad command per frame. Inside a particle batch node it owns no quads and writes
// its quads into the batch node's atlas instead. Needs the GL context. Main thread only.
class ParticleSystemQuad : public ParticleSystem {
public:
    // Autoreleased; null when initialisation fails.
    static ParticleSystemQuad* create();
    static ParticleSystemQuad* create(const std::string& plistFile);
    static ParticleSystemQuad* create(const ValueMap& dictionary);
    static ParticleSystemQuad* createWithTotalParticles(int numberOfParticles);

    ParticleSystemQuad();
    ~ParticleSystemQuad() override;

    // Maps rect (points, within the texture) onto every particle; retains texture when it is new.
    void setTextureWithRect(Texture2D* texture, const Rect& rect);
    // The whole texture of the frame.
    void setDisplayFrame(SpriteFrame* spriteFrame);
    // Makes the GL buffers again, after the GL context was lost.
    void listenRendererRecreated(EventCustom* event);

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateParticleQuads() override;
    // Uploads the live particles' quads.
    void postStep() override;
    void setBatchNode(ParticleBatchNode* batchNode) override;
    // Reallocates when growing (capped at kMaxTotalParticles, logged); kills every live particle.
    void setTotalParticles(int totalParticles) override;
    // A null texture is refused (logged).
    void setTexture(Texture2D* texture) override;
    bool initWithTotalParticles(int numberOfParticles) override;

    // The own quads (null in a batch node).
    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }

private:
    bool allocateQuads(int count);
    void releaseQuads();
    void initIndices();
    void setupBuffers();
    void deleteBuffers();
    // How many of wanted quads, from the first, this system may write.
    int writableQuads(int wanted) const;
    // The quads this system writes: its own, or its range of the batch node's atlas.
    V3F_C4B_T2F_Quad* destinationQuads() const;
    void initTexCoordsWithRect(const Rect& pointRect);

    V3F_C4B_T2F_Quad* _quads = nullptr;
    uint16_t* _indices = nullptr;
    GLuint _vertexArrayObject = 0;
    GLuint _buffersVBO[2] = {0, 0};
    QuadCommand _quadCommand;
};

} // namespace qf
