#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Runs an action a number of times in a row; each completed run is finished with update(1), stopped and
// started again. The run that time falls in is worked out from the time alone, so a frame that ends on
// a run boundary finishes that run and starts the next once, whatever steps led there. Under a time
// curve that goes back (an ease that swings back, a reverse time) completed runs stay completed: the
// run in progress moves back from its start, which for a By action is exactly where the earlier run
// would have it. An instant action's runs all fall due in its first frame: a repeat of more than
// kMaxRunsPerUpdate runs of an action that takes no time (instant, or of duration at most FLT_EPSILON)
// is refused at creation. Runs due beyond that bound in one frame follow in the next frames.
class Repeat : public ActionInterval {
public:
    static constexpr unsigned int kMaxRunsPerUpdate = 10000;

    // Autoreleased; null for a null action, too many runs of an action that takes no time (logged), or
    // when allocation fails.
    static Repeat* create(FiniteTimeAction* action, unsigned int times);

    Repeat() = default;
    bool initWithAction(FiniteTimeAction* action, unsigned int times);

    FiniteTimeAction* getInnerAction() const { return _innerAction; }
    // Takes effect at the next start. The new action's script object is tied to this one's.
    void setInnerAction(FiniteTimeAction* action);

    Repeat* clone() const override;
    Repeat* reverse() const override;
    void refreshDuration() override;
    // Done when every run happened (at once without an inner action).
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    // How far time has come in runs (2.5: two runs done, half of the third); all of them at the end,
    // and at once for runs that take no time.
    double runsAt(float time) const;

    unsigned int _times = 0;
    unsigned int _total = 0;
    // The time last applied to the run in progress: the end is applied once.
    float _runTime = 0.0f;
    // The inner action's duration when this repeat last took it.
    float _takenDuration = 0.0f;
    bool _innerIsInstant = false;
    RefPtr<FiniteTimeAction> _innerAction;
};

// Restarts an interval action whenever it is done and is never done itself; the time by which a run
// overshot its end is carried into the next run, so every run that fell due in a frame runs in it (each
// finished and started again), up to kMaxRunsPerStep: beyond that (a run of a few microseconds) the
// rest of the frame's time is dropped, with a line once.
class RepeatForever : public ActionInterval {
public:
    // Autoreleased; null for a null action (logged) or when allocation fails.
    static RepeatForever* create(ActionInterval* action);

    static constexpr unsigned int kMaxRunsPerStep = Repeat::kMaxRunsPerUpdate;

    RepeatForever() = default;
    bool initWithAction(ActionInterval* action);

    ActionInterval* getInnerAction() const { return _innerAction; }
    // The new action's script object is tied to this one's.
    void setInnerAction(ActionInterval* action);

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    // The run in progress lets go of its target, without a stop (a stop would end that run).
    void stop() override;
    void letGoOfTarget() override;
    void step(float dt) override;

private:
    RefPtr<ActionInterval> _innerAction;
    bool _toldOfDroppedRuns = false;
};

} // namespace qf
