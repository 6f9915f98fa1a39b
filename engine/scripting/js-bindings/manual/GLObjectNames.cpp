#include "scripting/js-bindings/manual/GLObjectNames.h"

#include "renderer/ForeignGLCalls.h"
#include "renderer/GLStateCache.h"

#include <cstddef>
#include <unordered_set>

namespace jsb::gl {

namespace {

using NameSet = std::unordered_set<GLuint>;

NameSet& scriptNames(ObjectKind kind)
{
    static NameSet sets[static_cast<size_t>(ObjectKind::Count)];
    return sets[static_cast<size_t>(kind)];
}

// In the order of ObjectKind.
using IsObject = GLboolean (*)(GLuint);
const IsObject kIsObject[] = {glIsBuffer, glIsFramebuffer, glIsRenderbuffer, glIsTexture, glIsProgram, glIsShader};
static_assert(sizeof kIsObject / sizeof kIsObject[0] == static_cast<size_t>(ObjectKind::Count),
              "one query per object kind");

void deleteBuffer(GLuint name)
{
    glDeleteBuffers(1, &name);
}
void deleteFramebuffer(GLuint name)
{
    glDeleteFramebuffers(1, &name);
}
void deleteRenderbuffer(GLuint name)
{
    glDeleteRenderbuffers(1, &name);
}

// In the order of ObjectKind; through the state cache where it holds names of the kind.
using DeleteObject = void (*)(GLuint);
const DeleteObject kDeleteObject[] = {deleteBuffer, deleteFramebuffer, deleteRenderbuffer,
                                      qf::GL::deleteTexture, qf::GL::deleteProgram, glDeleteShader};
static_assert(sizeof kDeleteObject / sizeof kDeleteObject[0] == static_cast<size_t>(ObjectKind::Count),
              "one deletion per object kind");

} // namespace

void deleteScriptObjects()
{
    // A framebuffer of the script's bound outside a draw would leave 0 bound when deleted, not the
    // engine's own: what the engine had is put back first.
    qf::GL::restoreAfterForeignCalls();
    for (size_t kind = 0; kind < static_cast<size_t>(ObjectKind::Count); ++kind) {
        NameSet& names = scriptNames(static_cast<ObjectKind>(kind));
        for (GLuint name : names) {
            kDeleteObject[kind](name);
        }
        names.clear();
    }
}

void forgetScriptObjectNames()
{
    for (size_t kind = 0; kind < static_cast<size_t>(ObjectKind::Count); ++kind) {
        scriptNames(static_cast<ObjectKind>(kind)).clear();
    }
}

void recordScriptObjectName(ObjectKind kind, GLuint name)
{
    if (name != 0) {
        scriptNames(kind).insert(name);
    }
}

bool isScriptObjectName(ObjectKind kind, GLuint name)
{
    return scriptNames(kind).count(name) != 0;
}

void dropScriptObjectName(ObjectKind kind, GLuint name)
{
    scriptNames(kind).erase(name);
}

bool isLiveObjectName(ObjectKind kind, GLuint name)
{
    // A generated buffer, texture or frame/render buffer is an object only once bound: the record
    // answers for the script's own names before that.
    return name != 0 && (isScriptObjectName(kind, name) || kIsObject[static_cast<size_t>(kind)](name) == GL_TRUE);
}

} // namespace jsb::gl
