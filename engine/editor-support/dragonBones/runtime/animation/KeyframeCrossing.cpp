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

void forEachPassedEvent(const std::vector<AnimationFrameData*>& frames, float duration, unsigned playTimes,
                        const PlayheadMove& move, const PlayheadVisitor& visit)
{
    if (!(duration > 0.f) || !std::isfinite(move.from) || !std::isfinite(move.to) || move.from == move.to) {
        return;
    }
    const double length = duration;
    const bool forward = move.to > move.from;
    const double direction = forward ? 1.0 : -1.0;
    // Plays skipped by a huge step were never shown: their events are not replayed in one burst.
    double from = move.from;
    bool fromIncluded = move.fromIncluded;
    if (std::fabs(move.to - from) > MaxPlaysPerMove * length) {
        from = move.to - direction * MaxPlaysPerMove * length;
        fromIncluded = false;
    }
    const double infinity = std::numeric_limits<double>::infinity();
    const double firstPlay = playTimes > 0 ? -double(playTimes) : -infinity;
    const double lastPlay = playTimes > 0 ? double(playTimes) - 1.0 : infinity;
    // The play the head runs through from `from`: on a play edge, the one the move enters.
    const double startPlay = forward ? std::floor(from / length) : std::ceil(from / length) - 1.0;
    const auto inMove = [&](double at) {
        return forward ? at > from && at <= move.to : at < from && at >= move.to;
    };
    const auto keyPassed = [&](double at, double play) {
        return at == from ? fromIncluded && play == startPlay : inMove(at);
    };
    // Plays in head order, from the start play to the one `to` lies in.
    const double last = forward ? std::floor(move.to / length) : std::ceil(move.to / length) - 1.0;
    const double count = std::min(std::fabs(last - startPlay) + 1.0, MaxPlaysPerMove + 3.0);
    for (double i = 0.0; i < count; ++i) {
        const double play = startPlay + direction * i;
        if (play < firstPlay || play > lastPlay) {
            continue;
        }
        for (std::size_t j = 0; j < frames.size(); ++j) {
            AnimationFrameData* frame = frames[forward ? j : frames.size() - 1 - j];
            if (keyPassed(play * length + frame->position, play) && visit.keyframe) {
                visit.keyframe(frame);
            }
        }
        const double end = forward ? (play + 1.0) * length : play * length;
        // A finite animation counts its plays by the distance from time 0, forward or backward (it
        // completes at either end): a head crossing time 0 starts counting again, no play ended.
        const bool countedEnd = playTimes == 0 || end != 0.0;
        if (countedEnd && inMove(end) && visit.playEnded) {
            visit.playEnded();
        }
    }
}

} // namespace dragonBones
