#include "scripting/js-bindings/manual/GLObjectNames.h"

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

} // namespace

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
