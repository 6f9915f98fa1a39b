/*
 * Stores what the two records are built from; the destructors are defined here, where SpriteFrame
 * is complete.
 */
#include "scene/sprites/Animation.h"

#include "scene/sprites/SpriteFrame.h"

namespace qf {

AnimationFrame::AnimationFrame(SpriteFrame* spriteFrame)
    : _spriteFrame(spriteFrame)
{
}

AnimationFrame::~AnimationFrame() = default;

Animation::Animation(const Vector<AnimationFrame*>& frames)
    : _frames(frames)
{
}

Animation::~Animation() = default;

} // namespace qf
