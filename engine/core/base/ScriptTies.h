#pragma once

#include "core/base/RefPtr.h"
#include "core/base/TieReason.h"

namespace qf {

class Ref;
class ScriptEngineProtocol;

// The engine's reports to the installed script engine of what it keeps, and what it asks it of the
// references it holds: each does nothing when no engine is installed. A tie is made and undone for
// a reason: tying a pair again for a reason it has changes nothing, and the pair stays tied until
// each of its reasons is untied. Main thread only.

// Keeps held's script object alive as long as owner's lives / undoes that.
void tieScriptObjects(Ref* owner, Ref* held, TieReason reason);
void untieScriptObjects(Ref* owner, Ref* held, TieReason reason);
// As tieScriptObjects, but makes no script object for held: keeps only one script asked for
// (ScriptEngineProtocol::keepScriptObject). Undone by untieScriptObjects.
void keepScriptObjects(Ref* owner, Ref* held, TieReason reason);
// As keepScriptObjects, but makes no script object for owner either: carried out while both have one
// (ScriptEngineProtocol::followScriptObject). Undone by untieScriptObjects.
void followScriptObjects(Ref* owner, Ref* held, TieReason reason);
using TieFunction = void (*)(Ref* owner, Ref* held, TieReason reason);
// Owner now keeps held instead of previous (either may be null) for reason: unties previous and ties
// held with tie (tieScriptObjects, keepScriptObjects or followScriptObjects); nothing when they are
// the same.
void retieScriptObjects(Ref* owner, Ref* previous, Ref* held, TieReason reason,
                        TieFunction tie = tieScriptObjects);
// ref's references other than script's (ScriptEngineProtocol::scriptReferenceCount): what a holder
// compares with its own references to learn whether anything else uses ref.
unsigned int nativeReferenceCount(Ref* ref);
// While one lives, the script callbacks the engine copies from one of its objects into another (the
// function of a cloned call-function action, a cloned widget's listeners, a cloned program state's
// uniform callbacks, a cloned listener's callbacks) become the copy's own once into() names it: the
// script engine holds what they call for the copy's script object, as it held the originals for
// theirs, so they live as long as the copy and no longer. Scopes nest, one for each copy.
class CallbackCopy {
public:
    CallbackCopy();
    ~CallbackCopy();
    CallbackCopy(const CallbackCopy&) = delete;
    CallbackCopy& operator=(const CallbackCopy&) = delete;

    // Names the object the callbacks are copied into (null when the copy failed); answers it.
    template <class T>
    T* into(T* copy)
    {
        _copy = copy;
        return copy;
    }

private:
    ScriptEngineProtocol* _engine;
    Ref* _copy = nullptr;
};
// Stores held in slot, a member of owner, retying owner's script object from the object it replaces.
template <class T>
void replaceTied(Ref* owner, RefPtr<T>* slot, T* held, TieReason reason, TieFunction tie = tieScriptObjects)
{
    retieScriptObjects(owner, slot->get(), held, reason, tie);
    *slot = held;
}

} // namespace qf
