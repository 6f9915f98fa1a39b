#pragma once

#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "core/base/Vector.h"

namespace qf {

class SpriteFrame;

// One step of a frame animation: the sprite frame it shows (retained).
class AnimationFrame : public Ref {
public:
    explicit AnimationFrame(SpriteFrame* spriteFrame);
    ~AnimationFrame() override;

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }

private:
    RefPtr<SpriteFrame> _spriteFrame;
};

// A frame animation: its frames in order (retained). Main thread only.
class Animation : public Ref {
public:
    explicit Animation(const Vector<AnimationFrame*>& frames);
    ~Animation() override;

    const Vector<AnimationFrame*>& getFrames() const { return _frames; }

private:
    Vector<AnimationFrame*> _frames;
};

} // namespace qf
