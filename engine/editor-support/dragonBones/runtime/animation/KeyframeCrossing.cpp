#include "dragonBones/runtime/animation/KeyframeCrossing.h"

#include "dragonBones/runtime/model/AnimationData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dragonBones {

double playheadTime(double time, float duration, unsigned playTimes)
{
    if (playTimes == 0 || duration <= 0.f) {
        return time;
    }
    const double end = double(playTimes) * duration;
    return std::clamp(time, -end, end);
}

void forEachPassedKeyframe(const std::vector<AnimationFrameData*>& frames, float duration, unsigned playTimes,
                           const PlayheadMove& move, const std::function<void(AnimationFrameData*)>& visit)
{
    if (frames.empty() || !(duration > 0.f) || !std::isfinite(move.from) || !std::isfinite(move.to) ||
        move.from == move.to) {
        return;
    }
    const double length = duration;
    const bool forward = move.to > move.from;
    // Plays skipped by a huge step were never shown: their keys are not replayed in one burst.
    double from = move.from;
    bool fromIncluded = move.fromIncluded;
    if (std::fabs(move.to - from) > MaxPlaysPerMove * length) {
        from = move.to + (forward ? -MaxPlaysPerMove : MaxPlaysPerMove) * length;
        fromIncluded = false;
    }
    const double endTime = double(playTimes) * length;
    // A head standing at a finite animation's end stands in its last play.
    const double startPlay = playTimes > 0 && from >= endTime ? double(playTimes) - 1.0 : std::floor(from / length);
    const double infinity = std::numeric_limits<double>::infinity();
    const double firstPlay = playTimes > 0 ? -double(playTimes) : -infinity;
    const double lastPlay = playTimes > 0 ? double(playTimes) - 1.0 : infinity;
    const auto passes = [&](double at, double play) {
        if (at == from) {
            return fromIncluded && play == startPlay;
        }
        return forward ? at > from && at <= move.to : at < from && at >= move.to;
    };
    // One play before the lower bound holds the end key sitting on it.
    const double lowest = std::floor(std::min(from, move.to) / length) - 1.0;
    const double count =
        std::min(std::floor(std::max(from, move.to) / length) - lowest + 1.0, MaxPlaysPerMove + 3.0);
    for (double i = 0.0; i < count; ++i) {
        const double play = forward ? lowest + i : lowest + count - 1.0 - i;
        if (play < firstPlay || play > lastPlay) {
            continue;
        }
        for (std::size_t j = 0; j < frames.size(); ++j) {
            AnimationFrameData* frame = frames[forward ? j : frames.size() - 1 - j];
            if (passes(play * length + frame->position, play)) {
                visit(frame);
            }
        }
    }
}

} // namespace dragonBones
