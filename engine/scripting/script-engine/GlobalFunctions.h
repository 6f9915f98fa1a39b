#pragma once

#include <functional>

namespace se {
class Object;
}

// Installs the globals every script relies on before any binding module registers: `require`,
// the namespace objects "qf", "jsb", "__jsc__" and "gl", the point functions and `assert` on "qf",
// the engine utilities on "__jsc__", the platform and version queries, `__restartVM`, `close`,
// `__isObjectValid` and "performance". The first registration callback of every engine start;
// always true. Main thread only, like everything here.
bool jsb_register_global_variables(se::Object* global);

// The namespace objects "qf" and "gl" kept by jsb_register_global_variables (no reference is added
// for the caller); null before it ran and after the engine's cleanup.
se::Object* jsb_qf_namespace_object();
se::Object* jsb_gl_object();

// Copies the script library's class-extension function (qf.Class.extend) onto the class className
// of the global namespace object ns. False, with no message, when any piece is missing.
bool jsb_set_extend_property(const char* ns, const char* className);

// What the script function `close` asks of the application once it has ended the director: let
// that end run, take the application's terminate path, flush pending writes and exit with status
// 0. An empty handler (the default) leaves `close` ending the director only.
void jsb_set_application_quit_handler(const std::function<void()>& handler);
