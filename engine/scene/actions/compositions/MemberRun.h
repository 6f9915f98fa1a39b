#pragma once

#include "scene/actions/Action.h"

namespace qf {

class Node;

// One member of a composition through one run of the composition (from its start to its next start or
// its stop). The member is started once, when time first reaches it, and not again in that run: time
// that goes back into it (an ease that swings back or overshoots, a reverse time) moves it on from
// where it started, never from where the node has got to. An instant member does its work once in the
// run however often time passes it. A member is stopped with the composition, not when time moves on
// to the next one.
class MemberRun {
public:
    // A new run: the member is started again when time reaches it.
    void reset()
    {
        _started = false;
        _applied = false;
    }

    bool isStarted() const { return _started; }
    // False for an instant member: time 0 would do its work again.
    bool rewinds() const { return !_instant; }

    // Starts member on target unless it was started in this run.
    void reach(FiniteTimeAction* member, Node* target);
    // Whether time may be applied to the member now: always to an interval member, once a run to an
    // instant one (and that once is taken by the answer).
    bool admits();
    // Stops the member when it was started in this run.
    void stop(FiniteTimeAction* member);

private:
    bool _started = false;
    bool _applied = false;
    bool _instant = false;
};

} // namespace qf
