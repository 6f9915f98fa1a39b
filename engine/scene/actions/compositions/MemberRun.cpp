/*
 * Guards a composition member's run: reach starts it once and notes whether it is instant, which
 * admits needs to let time through only once.
 */
#include "scene/actions/compositions/MemberRun.h"

#include "scene/actions/InstantActions.h"

namespace qf {

void MemberRun::reach(FiniteTimeAction* member, Node* target)
{
    if (_started) {
        return;
    }
    _started = true;
    _applied = false;
    _instant = dynamic_cast<ActionInstant*>(member) != nullptr;
    member->startWithTarget(target);
}

bool MemberRun::admits()
{
    if (_instant && _applied) {
        return false;
    }
    _applied = true;
    return true;
}

void MemberRun::stop(FiniteTimeAction* member)
{
    if (_started && member) {
        // Cleared first, so a repeated stop does nothing.
        _started = false;
        member->stop();
    }
}

} // namespace qf
