#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Vector.h"
#include "scene/actions/ActionInterval.h"

#include <initializer_list>

namespace qf {

// Runs two actions at the same time (more nest pairs from the left). The shorter member is padded with a
// DelayTime to the longer one's duration, so both receive the same time.
class Spawn : public ActionInterval {
public:
    // Autoreleased; null when either action is null (logged) or allocation fails.
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // The actions up to the first null, folded into pairs from the left; a single action is paired with
    // an ExtraAction. Null when the list starts with null.
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    // Null for an empty vector.
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);

    Spawn() = default;
    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // Besides the pairs, ties every inner action to this spawn.
    bool init(const Vector<FiniteTimeAction*>& actions);

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    RefPtr<FiniteTimeAction> _one;
    RefPtr<FiniteTimeAction> _two;
};

} // namespace qf
