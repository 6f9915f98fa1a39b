#pragma once

#include "core/base/RefPtr.h"
#include "core/base/ScriptTies.h"

#include <functional>

namespace qf {

class Action;

// The scope of one action copy: a clone or reverse that copies the actions it holds (a sequence's,
// a repeat's, an ease's...). Besides the script callbacks (CallbackCopy), it keeps the links between
// the actions copied under it: a fade linked to another fade (FadeIn, FadeOut) links its copy to the
// other fade's copy when that was copied in the same outermost copy, else to the other fade itself.
// Scopes nest; the links are made when the outermost one ends. Main thread only.
class ActionCopy {
public:
    ActionCopy();
    ~ActionCopy();
    ActionCopy(const ActionCopy&) = delete;
    ActionCopy& operator=(const ActionCopy&) = delete;

    // Names the copy this scope made (null when it failed); answers it.
    template <class T>
    T* into(T* copy)
    {
        _callbacks.into(copy);
        return copy;
    }

    // copy was made from original (a clone, at any depth of a copy under way).
    static void noteCopy(const Action* original, Action* copy);
    // Calls link with original's copy when original is copied in the copy under way (once it ends),
    // else with original; at once when no copy is under way.
    static void linkToCopyOf(Action* original, std::function<void(Action*)> link);

private:
    CallbackCopy _callbacks;
};

} // namespace qf
