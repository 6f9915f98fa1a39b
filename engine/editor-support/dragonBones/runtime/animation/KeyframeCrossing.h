#pragma once

// Which main keyframes a move of the play head passes. Time is unwrapped: in play k (counted from
// 0) the keyframe at position p (0 <= p <= D) sits at k·D + p, so a keyframe at the end of one play
// and the keyframe at 0 of the next are two keys at one instant, each passed once per play.
#include <functional>
#include <vector>

namespace dragonBones {

class AnimationFrameData;

// The play head's unwrapped time at state time `time` of an animation of duration D played
// playTimes times (0 = forever): a finite animation stops at the end of its last play.
double playheadTime(double time, float duration, unsigned playTimes);

struct PlayheadMove {
    double from = 0.0;
    double to = 0.0;
    // After a start or a seek the head stands on `from`: a key there, in the play it stands in, is
    // passed by the first move.
    bool fromIncluded = false;
};

// A single move passes the keys of at most this many plays (the last ones before `to`).
constexpr double MaxPlaysPerMove = 100.0;

// Calls visit for each keyframe the move passes, in play-head order: forward the keys in
// (from, to], backward those in [to, from). Moves with a time that is not finite pass nothing.
void forEachPassedKeyframe(const std::vector<AnimationFrameData*>& frames, float duration, unsigned playTimes,
                           const PlayheadMove& move, const std::function<void(AnimationFrameData*)>& visit);

} // namespace dragonBones
