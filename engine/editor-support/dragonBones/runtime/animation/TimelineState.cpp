/*
 * Samples the bone, slot, mesh and z-order timelines at a state's time and writes the results into
 * the armature. The updates share one path: timelinePosition maps the unwrapped time into a play,
 * frameAt picks the key, and for all but the z-order, keyframeTweens decides whether to
 * interpolate and easedProgress says how far. Bones mix several states by weight through blend
 * fields kept on the bone, so the order in which states are updated matters. Slots and meshes have
 * no such weights and are pulled from their present value toward the target during a fade.
 * currentFrame lets held keys be written on entry instead of on every update.
 */
#include "dragonBones/runtime/animation/TimelineState.h"

#include "dragonBones/runtime/animation/AnimationState.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"

#include <cmath>

namespace dragonBones {

namespace {

// isFadeComplete is also true once a fade-out has finished, so the second test keeps such a state
// counted as fading.
bool isFading(const AnimationState& state)
{
    return !state.isFadeComplete() || state.isFadeOut();
}

// The fourth power keeps the pull weak early in a fade: progress 0.5 gives 0.0625. It is applied
// on each update to the distance still left, so the effect accumulates over the updates.
float fadeFactor(const AnimationState& state)
{
    const float progress = state.getFadeProgress();
    return progress * progress * progress * progress;
}

// An empty displayController leaves the slot open to any state with displayControl; otherwise only
// a state whose name or group matches may write to it.
bool controlsSlot(const AnimationState& state, const Slot& slot)
{
    return state.displayControl &&
           (slot.displayController.empty() || slot.displayController == state.getName() ||
            slot.displayController == state.getGroup());
}

// Linear progress inside a keyframe, eased.
template <class Frame>
float easedProgress(const Frame& frame, float position)
{
    // A key without duration would divide by zero here; it holds its own value instead.
    if (frame.duration <= 0.f) {
        return 0.f;
    }
    return frame.ease((position - frame.position) / frame.duration);
}

// q is not clamped, so a value outside 0 to 1 extrapolates beyond the two colors.
ColorTransform lerpColor(const ColorTransform& from, const ColorTransform& to, float q)
{
    ColorTransform result;
    result.alphaMultiplier = from.alphaMultiplier + (to.alphaMultiplier - from.alphaMultiplier) * q;
    result.redMultiplier = from.redMultiplier + (to.redMultiplier - from.redMultiplier) * q;
    result.greenMultiplier = from.greenMultiplier + (to.greenMultiplier - from.greenMultiplier) * q;
    result.blueMultiplier = from.blueMultiplier + (to.blueMultiplier - from.blueMultiplier) * q;
    result.alphaOffset = from.alphaOffset + (to.alphaOffset - from.alphaOffset) * q;
    result.redOffset = from.redOffset + (to.redOffset - from.redOffset) * q;
    result.greenOffset = from.greenOffset + (to.greenOffset - from.greenOffset) * q;
    result.blueOffset = from.blueOffset + (to.blueOffset - from.blueOffset) * q;
    return result;
}

} // namespace

// Completion is reached at either end, since negative time plays backward. With duration 2 and
// playTimes 3, time 5 gives loops 2 and position 1, time 7 gives loops 3, position 2 and
// completed, and time -0.5 gives loops 0 and position 1.5. An inner play edge belongs to the next
// play: time 4 is position 0 of loop 2. With playTimes 0 nothing completes.
PlayPosition mapPlayTime(double time, float duration, unsigned playTimes)
{
    PlayPosition result;
    if (duration <= 0.f) {
        return result;
    }
    const double total = double(playTimes) * duration;
    if (playTimes > 0 && (time >= total || time <= -total)) {
        result.loops = playTimes;
        result.position = time > 0.0 ? duration : 0.f;
        result.completed = true;
    } else if (time >= 0.0) {
        result.loops = std::floor(time / duration);
        result.position = float(std::fmod(time, double(duration)));
    } else {
        result.loops = std::floor(-time / duration);
        result.position = float(duration - std::fmod(-time, double(duration)));
    }
    return result;
}

// The scale stretches the timeline and the offset shifts it by a fraction of the duration. With
// duration 4, endless play, scale 2 and offset 0.5, time 6 becomes 3 + 2 = 5, which is position 1
// of loop 1. A scale of 0 counts as 1 to avoid the division.
PlayPosition timelinePosition(const AnimationState& state, float timelineScale, float timelineOffset)
{
    const AnimationData& data = *state.getAnimationData();
    if (timelineScale == 1.f && timelineOffset == 0.f) {
        return mapPlayTime(state._time, data.duration, state.playTimes);
    }
    const double scale = timelineScale != 0.f ? timelineScale : 1.0;
    return mapPlayTime(state._time / scale + double(timelineOffset) * data.duration, data.duration, state.playTimes);
}

// The last key leads back to the first, and that tween makes sense only if another play follows.
// With playTimes 3 it runs in loops 0 and 1, while in loop 2 the last key holds its value.
bool keyframeTweens(bool hasTween, bool nextIsFirst, std::size_t frameCount, unsigned playTimes, double loops)
{
    return frameCount >= 2 && hasTween && (!nextIsFirst || playTimes == 0 || loops < double(playTimes) - 1.0);
}

// Computes the bone's offset first and then mixes it into the shared pose. Without keys the offset
// stays as constructed but is mixed in all the same, so the bone still uses its weight.
void BoneTimelineState::update(const AnimationState& state, float weight)
{
    Transform output; // offset from the bone's setup transform
    if (timeline != nullptr && !timeline->frames.empty()) {
        const AnimationData& data = *state.getAnimationData();
        const PlayPosition at = timelinePosition(state, timeline->scale, timeline->offset);
        const BoneFrameData& frame = *timeline->frameAt(at.position, data.frameRate);
        const BoneFrameData& next = *static_cast<const BoneFrameData*>(frame.next);
        const Transform& base = timeline->originTransform;
        const Transform& current = frame.transform;
        float q = 0.f;
        float dX = 0.f, dY = 0.f, dSkewX = 0.f, dSkewY = 0.f, dScaleX = 0.f, dScaleY = 0.f;
        if (keyframeTweens(frame.hasTween(), &next == timeline->frames.front(), timeline->frames.size(),
                           state.playTimes, at.loops)) {
            q = easedProgress(frame, at.position);
            dX = next.transform.x - current.x;
            dY = next.transform.y - current.y;
            // Without tweenScale the scale stays at this key's value until the next key, while
            // position still tweens.
            if (frame.tweenScale) {
                dScaleX = next.transform.scaleX - current.scaleX;
                dScaleY = next.transform.scaleY - current.scaleY;
            }
            // 0 takes the difference wrapped by normalizeRadian, 100 leaves both deltas at 0 so
            // the rotation holds, and other values are a number of turns whose sign is the
            // direction.
            int turns = frame.tweenRotate;
            if (turns == 0) {
                dSkewX = Transform::normalizeRadian(next.transform.skewX - current.skewX);
                dSkewY = Transform::normalizeRadian(next.transform.skewY - current.skewY);
            } else if (turns != 100) {
                // If the next angle already lies in the turning direction, the plain difference
                // covers part of the way and one turn is taken off. With turns 1, going from 0.5
                // to 1.0 adds no PI_D, while going from 1.0 to 0.5 adds one. skewY decides for
                // both axes, so they turn together.
                if ((turns > 0 && next.transform.skewY >= current.skewY) ||
                    (turns < 0 && next.transform.skewY <= current.skewY)) {
                    turns += turns > 0 ? -1 : 1;
                }
                dSkewX = next.transform.skewX - current.skewX + Transform::PI_D * turns;
                dSkewY = next.transform.skewY - current.skewY + Transform::PI_D * turns;
            }
        }
        output.x = base.x + current.x + dX * q;
        output.y = base.y + current.y + dY * q;
        output.skewX = base.skewX + current.skewX + dSkewX * q;
        output.skewY = base.skewY + current.skewY + dSkewY * q;
        // Scale is a factor and multiplies the origin's, where position and skew add to it.
        output.scaleX = base.scaleX * (current.scaleX + dScaleX * q);
        output.scaleY = base.scaleY * (current.scaleY + dScaleY * q);
        // The falling weight shrinks the angle toward 0, so an angle of several turns would
        // visibly spin back during the fade-out unless it is wrapped first.
        if (state.isFadeOut()) {
            output.skewX = Transform::normalizeRadian(output.skewX);
            output.skewY = Transform::normalizeRadian(output.skewY);
        }
    }

    // Higher layers take their weight first; equal layers add up without normalisation.
    Bone& target = *bone;
    Transform& pose = target._animationPose;
    const int layer = state.getLayer();
    // The first state to reach the bone overwrites the old pose, later ones add to it. This
    // function sets the flag but does not clear it, so it has to be reset before the next round of
    // blending.
    if (!target._blendTouched) {
        pose.x = output.x * weight;
        pose.y = output.y * weight;
        pose.skewX = output.skewX * weight;
        pose.skewY = output.skewY * weight;
        // Scale is weighted by its distance from 1, the neutral value: scale 2 at weight 0.5 gives
        // 1.5, and weight 0 gives 1.
        pose.scaleX = 1.f + (output.scaleX - 1.f) * weight;
        pose.scaleY = 1.f + (output.scaleY - 1.f) * weight;
        target._blendLayer = layer;
        target._blendLeftWeight = 1.f;
        target._blendTotalWeight = weight;
        target._blendTouched = true;
        return;
    }
    if (target._blendLeftWeight <= 0.f) {
        return;
    }
    // A new layer gets only what the layers before it left over. If layer 2 used 0.7, layer 1 at
    // weight 1 gets a share of 0.3 and nothing is left for layer 0. Only the previous layer is
    // remembered, so states of one layer must be updated one after another.
    if (layer != target._blendLayer) {
        if (target._blendTotalWeight >= target._blendLeftWeight) {
            // The share below becomes 0, so this state adds nothing, and later ones return at the
            // check above.
            target._blendLeftWeight = 0.f;
        } else {
            target._blendLayer = layer;
            target._blendLeftWeight -= target._blendTotalWeight;
            target._blendTotalWeight = 0.f;
        }
    }
    const float share = weight * target._blendLeftWeight;
    pose.x += output.x * share;
    pose.y += output.y * share;
    pose.skewX += output.skewX * share;
    pose.skewY += output.skewY * share;
    pose.scaleX += (output.scaleX - 1.f) * share;
    pose.scaleY += (output.scaleY - 1.f) * share;
    target._blendTotalWeight += share;
}

void SlotTimelineState::update(const AnimationState& state)
{
    if (!controlsSlot(state, *slot)) {
        return;
    }
    int displayIndex = slotData->displayIndex;
    ColorTransform color = slotData->color != nullptr ? *slotData->color : ColorTransform();
    // Without keys the slot data itself serves as the key, so the setup display and color count as
    // entered once and are not written on every update.
    const void* frameKey = slotData;
    bool tweens = false;
    float q = 0.f;
    const SlotFrameData* nextFrame = nullptr;
    if (timeline != nullptr && !timeline->frames.empty()) {
        const PlayPosition at = timelinePosition(state, timeline->scale, timeline->offset);
        const SlotFrameData& frame = *timeline->frameAt(at.position, state.getAnimationData()->frameRate);
        nextFrame = static_cast<const SlotFrameData*>(frame.next);
        displayIndex = frame.displayIndex;
        color = frame.color;
        frameKey = &frame;
        tweens = keyframeTweens(frame.hasTween(), nextFrame == timeline->frames.front(), timeline->frames.size(),
                                state.playTimes, at.loops) &&
                 nextFrame->color != frame.color;
        if (tweens) {
            q = easedProgress(frame, at.position);
        }
    }
    bool justEntered = false;
    // Until the head has started no key is entered, so a paused fade-in can already pull the color
    // but does not switch the display yet.
    if (frameKey != currentFrame && state._playheadStarted) {
        currentFrame = frameKey;
        justEntered = true;
        if (slot->getDisplayIndex() != displayIndex) {
            slot->_setDisplayIndex(displayIndex);
        }
    }
    // A negative index shows no display, so the color is left alone.
    if (displayIndex < 0) {
        return;
    }
    const ColorTransform target = tweens ? lerpColor(color, nextFrame->color, q) : color;
    if (isFading(state)) {
        slot->_setColor(lerpColor(slot->_colorTransform, target, fadeFactor(state)));
    } else if (tweens || justEntered) {
        slot->_setColor(target);
    }
}

void FFDTimelineState::update(const AnimationState& state)
{
    // The offsets belong to one particular mesh, so nothing is written while the slot shows a
    // different one.
    if (!controlsSlot(state, *slot) || timeline->display == nullptr || slot->_meshData == nullptr ||
        slot->_meshData != timeline->display->mesh || timeline->frames.empty()) {
        return;
    }
    const PlayPosition at = timelinePosition(state, timeline->scale, timeline->offset);
    const ExtensionFrameData& frame = *timeline->frameAt(at.position, state.getAnimationData()->frameRate);
    const ExtensionFrameData& next = *static_cast<const ExtensionFrameData*>(frame.next);
    const bool tweens = keyframeTweens(frame.hasTween(), &next == timeline->frames.front(), timeline->frames.size(),
                                       state.playTimes, at.loops) &&
                        next.tweens != frame.tweens;
    const bool justEntered = &frame != currentFrame;
    currentFrame = &frame;
    std::vector<float>& offsets = slot->_ffdVertices;
    const std::size_t count = offsets.size();
    // The slot's vertex array sets the size; assign reuses the memory that values already holds.
    values.assign(count, 0.f);
    const float q = tweens ? easedProgress(frame, at.position) : 0.f;
    for (std::size_t i = 0; i < count; ++i) {
        // A key may list fewer values than the mesh has; the missing ones count as 0, meaning no
        // offset.
        const float from = i < frame.tweens.size() ? frame.tweens[i] : 0.f;
        const float to = i < next.tweens.size() ? next.tweens[i] : 0.f;
        values[i] = from + (to - from) * q;
    }
    if (isFading(state)) {
        const float factor = fadeFactor(state);
        for (std::size_t i = 0; i < count; ++i) {
            offsets[i] += (values[i] - offsets[i]) * factor;
        }
    } else if (tweens || justEntered) {
        offsets = values;
    } else {
        // A held key changes nothing, and returning here avoids marking the mesh dirty for no
        // reason.
        return;
    }
    slot->_meshDirty = true;
}

void ZOrderTimelineState::update(const AnimationState& state)
{
    if (timeline == nullptr || timeline->frames.empty() || !state.displayControl || !state._playheadStarted) {
        return;
    }
    const PlayPosition at = timelinePosition(state, 1.f, 0.f);
    const ZOrderFrameData* frame = timeline->frameAt(at.position, state.getAnimationData()->frameRate);
    // The order is written only when the key changes. AnimationState resets it at the start,
    // before this update runs, so the first key is applied on top of the setup order.
    if (frame == currentFrame) {
        return;
    }
    currentFrame = frame;
    Armature& armature = *state._armature;
    const std::vector<SlotData*>& setupOrder = armature.getArmatureData()->getSortedSlots();
    for (std::size_t index = 0; index < setupOrder.size(); ++index) {
        // The list gives, for each draw position, the setup index of the slot drawn there: {2, 0,
        // 1} gives slot 2 order 0, slot 0 order 1 and slot 1 order 2. Positions beyond the list
        // use their own index, so an empty list restores the setup order.
        const int slotIndex = index < frame->zOrder.size() ? frame->zOrder[index] : int(index);
        // An index outside the setup list is skipped, and no slot is given that draw position.
        if (slotIndex < 0 || std::size_t(slotIndex) >= setupOrder.size()) {
            continue;
        }
        if (Slot* slot = armature.getSlot(setupOrder[std::size_t(slotIndex)]->name)) {
            slot->_zOrder = frame->zOrder.empty() ? slotIndex : int(index);
        }
    }
    armature._slotsDirty = true;
}

} // namespace dragonBones
