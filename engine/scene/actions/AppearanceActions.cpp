/*
 * Animates a node's visibility, opacity and colour from what the node shows when the action
 * starts. startWithTarget records that state, and update works out each value from the record and
 * the time rather than from the previous frame, so rounding does not build up. Colour and opacity
 * results go through channelByte, which holds them in range when easing carries the time past 0 or
 * 1. FadeIn and FadeOut can also take their end opacity from a linked fade, and their copies carry
 * that link along.
 */
#include "scene/actions/AppearanceActions.h"

#include "core/base/Log.h"
#include "scene/Node.h"
#include "scene/actions/ActionCopy.h"

#include <cmath>

namespace qf {

namespace {

// start + difference × time, computed in single precision.
uint8_t channelAt(int start, int difference, float time)
{
    return channelByte(static_cast<float>(difference) * time + static_cast<float>(start));
}

} // namespace

uint8_t channelByte(double value)
{
    // Written as a negation so that NaN gives 0 too. Both limits come before the cast, which is
    // undefined for values a byte cannot hold; in between, the fraction is cut off, so 127.5 gives
    // 127.
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 255.0 ? 255 : static_cast<uint8_t>(value);
}

// Blink

Blink* Blink::create(float duration, int blinks)
{
    return createIntervalAction<Blink>(duration, blinks);
}

bool Blink::initWithDuration(float duration, int blinks)
{
    if (blinks < 0) {
        log("Blink::initWithDuration error:blinks should be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _times = blinks;
    return true;
}

Blink* Blink::clone() const
{
    return create(_duration, _times);
}

Blink* Blink::reverse() const
{
    return create(_duration, _times);
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _originalState = target->isVisible();
    }
}

void Blink::stop()
{
    // Must come before the base stop, which clears the target. An action removed without stop
    // skips this and leaves the node as the last update set it.
    if (_target) {
        _target->setVisible(_originalState);
    }
    ActionInterval::stop();
}

void Blink::update(float time)
{
    // When the action is stepped directly, its last step already counts as done, and stop restores
    // the visibility instead.
    if (!_target || isDone()) {
        return;
    }
    if (time >= 1.0f) {
        // The end: a blink inside a composition, which goes on without stopping it, shows the node as
        // it found it.
        _target->setVisible(_originalState);
        return;
    }
    // Each slice is hidden in its first half and visible in its second. With 2 blinks a slice is
    // 0.5: time 0.3 is past 0.25 and shows the node, time 0.6 leaves 0.1 and hides it.
    const float slice = 1.0f / static_cast<float>(_times);
    _target->setVisible(std::fmod(time, slice) > slice * 0.5f);
}

// FadeTo

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    return createIntervalAction<FadeTo>(duration, opacity);
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity)
{
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const
{
    return copiedInto(create(_duration, _toOpacity));
}

FadeTo* FadeTo::reverse() const
{
    return nullptr;
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _fromOpacity = target->getOpacity();
    }
}

void FadeTo::update(float time)
{
    if (_target) {
        // The bytes are subtracted as ints, so the difference may be negative: from 200 to 50 at
        // time 0.5 gives 200 - 75 = 125.
        _target->setOpacity(channelAt(_fromOpacity, _toOpacity - _fromOpacity, time));
    }
}

void FadeTo::linkReverse(FadeTo* action)
{
    // Follows the links from action onwards. If A links to B, linking B to A reaches B again and
    // is refused, as a ring would keep this walk from ending. Null clears the link.
    for (const FadeTo* linked = action; linked; linked = linked->_reverseAction) {
        if (linked == this) {
            log("FadeTo::setReverseAction error: the link would lead back to this fade");
            return;
        }
    }
    _reverseAction = action;
}

void FadeTo::noteCopied(FadeTo* copy) const
{
    ActionCopy::noteCopy(this, copy);
    if (_reverseAction) {
        // The link may be made only when the outermost copy ends, so the callback holds the copy
        // until then.
        const RefPtr<FadeTo> kept(copy);
        ActionCopy::linkToCopyOf(_reverseAction, [kept](Action* linked) {
            kept->linkReverse(static_cast<FadeTo*>(linked));
        });
    }
}

uint8_t FadeTo::linkedOpacityOr(uint8_t opacity) const
{
    // This is the opacity the linked fade recorded at its own start, so that fade has to start
    // first. A FadeIn linked to a FadeOut that began at 180 returns to 180, not 255.
    return _reverseAction ? _reverseAction->_fromOpacity : opacity;
}

// FadeIn, FadeOut

FadeIn* FadeIn::create(float duration)
{
    return createIntervalAction<FadeIn>(duration, uint8_t{255});
}

void FadeIn::setReverseAction(FadeTo* action)
{
    linkReverse(action);
}

FadeIn* FadeIn::clone() const
{
    return copiedInto(create(_duration));
}

FadeTo* FadeIn::reverse() const
{
    return reverseLinkedTo<FadeOut>();
}

void FadeIn::startWithTarget(Node* target)
{
    // Worked out at every start, so a link set after creation still counts.
    _toOpacity = linkedOpacityOr(255);
    FadeTo::startWithTarget(target);
}

FadeOut* FadeOut::create(float duration)
{
    return createIntervalAction<FadeOut>(duration, uint8_t{0});
}

void FadeOut::setReverseAction(FadeTo* action)
{
    linkReverse(action);
}

FadeOut* FadeOut::clone() const
{
    return copiedInto(create(_duration));
}

FadeTo* FadeOut::reverse() const
{
    return reverseLinkedTo<FadeIn>();
}

void FadeOut::startWithTarget(Node* target)
{
    _toOpacity = linkedOpacityOr(0);
    FadeTo::startWithTarget(target);
}

// TintTo, TintBy

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    return createIntervalAction<TintTo>(duration, red, green, blue);
}

TintTo* TintTo::create(float duration, const Color3B& color)
{
    return create(duration, color.r, color.g, color.b);
}

bool TintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    ActionInterval::initWithDuration(duration);
    _to = Color3B(red, green, blue);
    return true;
}

TintTo* TintTo::clone() const
{
    return create(_duration, _to);
}

TintTo* TintTo::reverse() const
{
    return nullptr;
}

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _from = target->getColor();
    }
}

void TintTo::update(float time)
{
    if (_target) {
        _target->setColor(Color3B(channelAt(_from.r, _to.r - _from.r, time), channelAt(_from.g, _to.g - _from.g, time),
                                  channelAt(_from.b, _to.b - _from.b, time)));
    }
}

TintBy* TintBy::create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    return createIntervalAction<TintBy>(duration, deltaRed, deltaGreen, deltaBlue);
}

bool TintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    ActionInterval::initWithDuration(duration);
    _deltaR = deltaRed;
    _deltaG = deltaGreen;
    _deltaB = deltaBlue;
    return true;
}

TintBy* TintBy::clone() const
{
    return create(_duration, _deltaR, _deltaG, _deltaB);
}

TintBy* TintBy::reverse() const
{
    // Undoes the change only where no channel hit a limit: red 200 with +100 stops at 255, and the
    // reverse, started there, ends at 155.
    return create(_duration, static_cast<int16_t>(-_deltaR), static_cast<int16_t>(-_deltaG),
                  static_cast<int16_t>(-_deltaB));
}

void TintBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        const Color3B& color = target->getColor();
        _fromR = color.r;
        _fromG = color.g;
        _fromB = color.b;
    }
}

void TintBy::update(float time)
{
    if (_target) {
        // Only the result is limited, not the stored start or delta: red 40 with -100 gives -10 at
        // time 0.5, shown as 0.
        _target->setColor(Color3B(channelAt(_fromR, _deltaR, time), channelAt(_fromG, _deltaG, time),
                                  channelAt(_fromB, _deltaB, time)));
    }
}

} // namespace qf
