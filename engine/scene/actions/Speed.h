#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Runs an interval action at a scaled rate: every step passes dt × speed to the inner action, which it
// retains. A speed of 0 freezes the inner action after its first tick.
class Speed : public Action {
public:
    // Autoreleased; null for a null action (logged) or when allocation fails.
    // Also null for a speed that is not a finite number (logged).
    static Speed* create(ActionInterval* action, float speed);

    Speed() = default;
    // False for a null action or a speed that is not a finite number (logged).
    bool initWithAction(ActionInterval* action, float speed);

    float getSpeed() const { return _speed; }
    // A speed that is not a finite number is refused (logged): it would never let the inner action end.
    void setSpeed(float speed);
    ActionInterval* getInnerAction() const { return _innerAction; }
    // Replacing the inner action of a running Speed leaves the new one unstarted.
    void setInnerAction(ActionInterval* action);

    Speed* clone() const override;
    Speed* reverse() const override;
    // Done with its inner action; without one (replaced by null) it is done at once.
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void step(float dt) override;

private:
    float _speed = 0.0f;
    RefPtr<ActionInterval> _innerAction;
};

} // namespace qf
