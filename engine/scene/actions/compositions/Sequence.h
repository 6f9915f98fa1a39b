#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Vector.h"
#include "scene/actions/ActionInterval.h"

#include <initializer_list>

namespace qf {

// Runs two actions one after the other (longer sequences nest pairs from the left). The first member's
// share of the duration is the split: time below it drives the first member, the rest the second. A
// member is started when time first reaches it and the first is finished (updated with 1) and stopped
// when time passes into the second. Members are driven through update only, never stepped.
class Sequence : public ActionInterval {
public:
    // Autoreleased; null when either action is null (logged) or allocation fails.
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // The actions up to the first null, folded into pairs from the left; a single action is paired with
    // an ExtraAction. Null when the list starts with null.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    // Null for an empty vector.
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);

    Sequence() = default;
    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // Besides the pairs, ties every inner action to this sequence.
    bool init(const Vector<FiniteTimeAction*>& actions);

    Sequence* clone() const override;
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    // Finishes the first member: started when it never ran, updated with 1 and stopped.
    void finishFirst();

    RefPtr<FiniteTimeAction> _actions[2];
    float _split = 0.0f;
    // The member updated last: -1 none, 0 the first, 1 the second.
    int _last = -1;
};

} // namespace qf
