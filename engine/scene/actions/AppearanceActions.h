#pragma once

#include "core/base/RefPtr.h"
#include "core/math/Colors.h"
#include "scene/actions/ActionInterval.h"

#include <cstdint>

namespace qf {

// Interval actions that change how the target looks: visibility (Blink), opacity (FadeTo, FadeIn,
// FadeOut) and colour (TintTo, TintBy). Opacities and channels are computed in floats, truncated toward
// zero and clamped to 0–255, so a tint past white stays white and an ease that overshoots never wraps.

// A channel or an opacity from a value: truncated toward zero and clamped to 0–255 (NaN gives 0).
uint8_t channelByte(double value);

// Hides and shows the target a number of times: in each equal slice of the time it is hidden during the
// first half and shown during the second. Time 1 (and past it), like stopping, restores the visibility
// it had at start.
class Blink : public ActionInterval {
public:
    // Autoreleased; null for a negative count (logged) or when allocation fails.
    static Blink* create(float duration, int blinks);

    Blink() = default;
    bool initWithDuration(float duration, int blinks);

    Blink* clone() const override;
    // A blink is its own reverse.
    Blink* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

private:
    int _times = 0;
    bool _originalState = false;
};

// Changes the target's opacity to a value.
class FadeTo : public ActionInterval {
public:
    // Autoreleased; null when allocation fails (as every create below unless noted).
    static FadeTo* create(float duration, uint8_t opacity);

    FadeTo() = default;
    bool initWithDuration(float duration, uint8_t opacity);

    FadeTo* clone() const override;
    // Null.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    // The reverse link of FadeIn and FadeOut: while set, the fade aims at the opacity the linked fade
    // started from. The link holds a reference, so it never dangles; a link that would lead back to
    // this fade is refused (logged).
    void linkReverse(FadeTo* action);
    uint8_t linkedOpacityOr(uint8_t opacity) const;
    // A new Fade of the same duration whose reverse link is this fade.
    template <class Fade>
    Fade* reverseLinkedTo() const
    {
        Fade* fade = Fade::create(_duration);
        if (fade) {
            fade->linkReverse(const_cast<FadeTo*>(this));
        }
        return fade;
    }
    // Finishes a clone: noted as this fade's copy (ActionCopy), and linked as this fade is, to the copy
    // of the linked fade when that is copied in the same copy.
    template <class Fade>
    Fade* copiedInto(Fade* copy) const
    {
        if (copy) {
            noteCopied(copy);
        }
        return copy;
    }
    void noteCopied(FadeTo* copy) const;

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
    RefPtr<FadeTo> _reverseAction;
};

// Fades the target in to 255, or back to where the linked fade-out started.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

    FadeIn() = default;

    // Retained; null clears the link.
    void setReverseAction(FadeTo* action);

    // Linked as this fade is (see copiedInto).
    FadeIn* clone() const override;
    // A FadeOut of the same duration linked to this fade.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
};

// Fades the target out to 0, or back to where the linked fade-in started.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

    FadeOut() = default;

    // Retained; null clears the link.
    void setReverseAction(FadeTo* action);

    // Linked as this fade is (see copiedInto).
    FadeOut* clone() const override;
    // A FadeIn of the same duration linked to this fade.
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
};

// Changes the target's colour to a colour.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, const Color3B& color);

    TintTo() = default;
    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

    TintTo* clone() const override;
    // Null.
    TintTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

private:
    Color3B _to;
    Color3B _from;
};

// Changes the target's colour by signed amounts per channel.
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

    TintBy() = default;
    bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

    TintBy* clone() const override;
    TintBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

private:
    int16_t _deltaR = 0;
    int16_t _deltaG = 0;
    int16_t _deltaB = 0;
    int16_t _fromR = 0;
    int16_t _fromG = 0;
    int16_t _fromB = 0;
};

} // namespace qf
