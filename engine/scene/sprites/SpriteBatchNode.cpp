#include "scene/sprites/SpriteBatchNode.h"

namespace qf {

// No batch node can be made yet (its creation functions come with its texture atlas), so no sprite is
// ever appended to one.

SpriteBatchNode::SpriteBatchNode() = default;

SpriteBatchNode::~SpriteBatchNode() = default;

void SpriteBatchNode::appendChild(Sprite* /*sprite*/)
{
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* /*sprite*/)
{
}

void SpriteBatchNode::reorderBatch(bool reorder)
{
    _reorderChildDirty = reorder;
}

} // namespace qf
