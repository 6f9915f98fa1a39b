#pragma once

#include "scene/Node.h"

namespace qf {

class Sprite;
class TextureAtlas;

// Draws many sprites of one texture with one command: every sprite below it keeps its quad in the
// batch node's texture atlas, in drawing order. Main thread only.
class SpriteBatchNode : public Node {
public:
    ~SpriteBatchNode() override;

    // Not retained for the caller.
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Gives the sprite and its subtree quads at the end of the atlas; null is ignored.
    void appendChild(Sprite* sprite);
    // Takes the sprite and its subtree out of the atlas; null is ignored.
    void removeSpriteFromAtlas(Sprite* sprite);
    // The atlas order is rebuilt at the next visit.
    void reorderBatch(bool reorder);

protected:
    // Made only by its creation functions.
    SpriteBatchNode();

    TextureAtlas* _textureAtlas = nullptr;
};

} // namespace qf
