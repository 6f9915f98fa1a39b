#pragma once

// The GL object names a script may use. A name the script made through `gl` is recorded until the
// script deletes it; only those may be deleted from script, so a script can neither delete the
// engine's own textures, buffers and programs nor delete a name twice (after which OpenGL ES could
// hand it to the engine's next object while the script still uses it). Other uses accept any live
// object of the right kind — the script's or the engine's — and refuse a deleted or unknown name.
// The objects still recorded when the script engine is cleaned up (a restart, the game's end) are
// deleted then, so that a restart frees what the old run made and never what the engine made.
// Main thread only.

#include "scripting/js-bindings/manual/GLArguments.h"

#include <GLES2/gl2.h>

namespace jsb::gl {

enum class ObjectKind { Buffer, Framebuffer, Renderbuffer, Texture, Program, Shader, Count };

void forgetScriptObjectNames();
// Deletes every object the script made and has not deleted, and forgets them.
void deleteScriptObjects();
void recordScriptObjectName(ObjectKind kind, GLuint name);
bool isScriptObjectName(ObjectKind kind, GLuint name);
void dropScriptObjectName(ObjectKind kind, GLuint name);
// A name of a live object of kind (made by the script or by the engine).
bool isLiveObjectName(ObjectKind kind, GLuint name);

// Argument kinds: a name that must stand for a live object (Live), that may also be 0 to unbind or
// detach (LiveOrZero), or that the script made and has not deleted (ScriptOwned, for deletion:
// the body drops the record when it deletes the object).
enum class NameUse { Live, LiveOrZero, ScriptOwned };

template <ObjectKind kind, NameUse use>
struct ObjectName {
    GLuint name = 0;
    operator GLuint() const { return name; }
};

template <ObjectKind kind>
using LiveOrZero = ObjectName<kind, NameUse::LiveOrZero>;
template <ObjectKind kind>
using Live = ObjectName<kind, NameUse::Live>;

template <ObjectKind kind>
using ScriptOwned = ObjectName<kind, NameUse::ScriptOwned>;

using ProgramName = Live<ObjectKind::Program>;
using ShaderName = Live<ObjectKind::Shader>;

template <ObjectKind kind, NameUse use>
struct Arg<ObjectName<kind, use>> {
    static bool convert(const se::Value& v, ObjectName<kind, use>* out)
    {
        if (!Arg<GLuint>::convert(v, &out->name)) {
            return false;
        }
        if (use == NameUse::LiveOrZero && out->name == 0) {
            return true;
        }
        if (use == NameUse::ScriptOwned) {
            return isScriptObjectName(kind, out->name);
        }
        return isLiveObjectName(kind, out->name);
    }
};

} // namespace jsb::gl
