#pragma once

#include "core/base/RefPtr.h"

#include <cstdint>

namespace qf {

class Node;
class Ref;
enum class NodeScriptEvent : int32_t;

// The scene graph's reach into the installed script engine, shared by nodes, actions and components.
// Each does nothing (or answers 0) when no engine is installed. Main thread only.

// The script type of JavaScript, the only one that is offered events.
constexpr int8_t kJavaScriptScriptType = 2;

// The installed engine's script type; nodes, actions and components copy it at construction.
int8_t installedScriptType();
// Keeps held's script object alive as long as owner's lives / undoes that.
void tieScriptObjects(Ref* owner, Ref* held);
void untieScriptObjects(Ref* owner, Ref* held);
// As tieScriptObjects, but makes no script object for held: keeps only one script asked for
// (ScriptEngineProtocol::keepScriptObject). Undone by untieScriptObjects.
void keepScriptObjects(Ref* owner, Ref* held);
// Stores held in slot, a member of owner, untying the object it replaces and tying held (with tie:
// tieScriptObjects or keepScriptObjects).
template <class T>
void replaceTied(Ref* owner, RefPtr<T>* slot, T* held, void (*tie)(Ref*, Ref*) = tieScriptObjects)
{
    if (*slot == held) {
        return;
    }
    if (*slot) {
        untieScriptObjects(owner, *slot);
    }
    if (held) {
        tie(owner, held);
    }
    *slot = held;
}
// True when the script handled the life-cycle event of a JavaScript node (the override then does
// nothing more); a call made from script leaves the event for the plain node's own query.
bool scriptHandledLifeCycle(Node* node, int8_t scriptType, NodeScriptEvent event);

} // namespace qf
