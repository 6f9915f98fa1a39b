#pragma once

#include <cstdint>

namespace qf {

class Ref;

// The scene graph's reach into the installed script engine, shared by nodes, actions and components.
// Each does nothing (or answers 0) when no engine is installed. Main thread only.

// The script type of JavaScript, the only one that is offered events.
constexpr int8_t kJavaScriptScriptType = 2;

// The installed engine's script type; nodes, actions and components copy it at construction.
int8_t installedScriptType();
// Keeps held's script object alive as long as owner's lives / undoes that.
void tieScriptObjects(Ref* owner, Ref* held);
void untieScriptObjects(Ref* owner, Ref* held);

} // namespace qf
