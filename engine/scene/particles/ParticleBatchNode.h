#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "renderer/BatchCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <string>

namespace qf {

class ParticleSystem;
class Texture2D;
class TextureAtlas;

// Draws several particle systems that share one texture and blend function with one batch draw. Each
// child owns a contiguous range of the atlas's quads (its total particles, from its atlas index); the
// ranges stay packed in child order. Children are not visited: they simulate through their own updates.
// Only particle systems are accepted as children. Main thread only.
class ParticleBatchNode : public Node, public TextureProtocol {
public:
    static constexpr int kDefaultCapacity = 500;

    // Autoreleased.
    static ParticleBatchNode* createWithTexture(Texture2D* texture, int capacity = kDefaultCapacity);
    static ParticleBatchNode* create(const std::string& imageFile, int capacity = kDefaultCapacity);

    ParticleBatchNode();
    ~ParticleBatchNode() override;

    bool initWithTexture(Texture2D* texture, int capacity);
    bool initWithFile(const std::string& imageFile, int capacity);

    // Makes room for the system's quads at index.
    void insertChild(ParticleSystem* system, int index);
    void removeChildAtIndex(int index, bool cleanup);
    // Blanks one quad (its corners collapse to the origin); an index outside the atlas is refused (logged).
    void disableParticle(int particleIndex);
    // Not retained for the caller; null before initialisation.
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Retained; the previous atlas is released. The children keep their atlas indices: the new atlas
    // must have room for their quads. Without an atlas (null) the node draws nothing and takes no
    // children.
    void setTextureAtlas(TextureAtlas* atlas);

    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, const std::string& name) override;
    using Node::addChild;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int zOrder) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

private:
    // The shared body of both addChild forms; null (logged) for a child that is not a particle system
    // or cannot be added.
    ParticleSystem* acceptSystem(Node* child);
    void addSystem(ParticleSystem* system, int zOrder, int tag, const std::string* name);
    // Child k's atlas index = the total particles of the children before it.
    void updateAllAtlasIndexes();

    RefPtr<TextureAtlas> _textureAtlas;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
};

} // namespace qf
