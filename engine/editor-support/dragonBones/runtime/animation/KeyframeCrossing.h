#pragma once

// What a move of the play head passes: main keyframes and the ends of plays. Time is unwrapped:
// in play k the keyframe at position p (0 <= p <= D) sits at k·D + p, so a keyframe at the end of
// one play and the keyframe at 0 of the next are two keys at one instant, each passed once per
// play, with the end of the play between them. Negative times are backward passes: play -1 runs
// from its end at time 0 down to its frame 0 at -D, play -2 from -D to -2D, and so on.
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
    // After a start or a seek the head stands on `from`: a key there, in the play the move runs
    // through from there, is passed by the first move.
    bool fromIncluded = false;
};

// A single move passes the keys and play ends of at most this many plays (the last ones before `to`).
constexpr double MaxPlaysPerMove = 100.0;

struct PlayheadVisitor {
    std::function<void(AnimationFrameData*)> keyframe;
    // The head crossed a multiple of D: the play it ran through ended (forward or backward). Time 0
    // ends no play of a finite animation, whose count of plays runs from 0 both ways.
    std::function<void()> playEnded;
};

// Visits what the move passes, in play-head order: forward the keys and play ends in (from, to],
// backward those in [to, from); each play's keys, then its end, then the next play's keys. Moves
// with a time that is not finite, or over an animation without duration, pass nothing.
void forEachPassedEvent(const std::vector<AnimationFrameData*>& frames, float duration, unsigned playTimes,
                        const PlayheadMove& move, const PlayheadVisitor& visit);

} // namespace dragonBones
