#pragma once

#include "core/base/ScriptTies.h"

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
// True when the script handled the life-cycle event of a JavaScript node (the override then does
// nothing more); a call made from script leaves the event for the plain node's own query.
bool scriptHandledLifeCycle(Node* node, int8_t scriptType, NodeScriptEvent event);
// Tells the script of a JavaScript node that it was paused or resumed, or leaves its scheduler.
void tellScriptOfNode(Node* node, int8_t scriptType, NodeScriptEvent notice);

} // namespace qf
