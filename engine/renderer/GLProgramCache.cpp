/*
 * Keeps GL programs by string key and holds one reference per key, so a program stored under two
 * keys is retained twice. The shared instance fills itself from the kBuiltinPrograms table when it
 * is created, and addGLProgram later adds, replaces or removes entries. Script ties follow the
 * entries: a program is tied when it is stored and untied when addGLProgram drops its last key.
 */
#include "renderer/GLProgramCache.h"

#include "core/base/ScriptTies.h"
#include "renderer/BuiltinShaders.h"
#include "renderer/GLProgram.h"

#include <algorithm>
#include <new>

namespace qf {

namespace {

GLProgramCache* s_sharedGLProgramCache = nullptr;

} // namespace

GLProgramCache::GLProgramCache() = default;

GLProgramCache::~GLProgramCache()
{
    for (auto& entry : _programs) {
        entry.second->release();
    }
}

GLProgramCache* GLProgramCache::getInstance()
{
    if (!s_sharedGLProgramCache) {
        // A failed allocation leaves the pointer null, so the caller gets null and the next call
        // tries again.
        s_sharedGLProgramCache = new (std::nothrow) GLProgramCache();
        if (s_sharedGLProgramCache) {
            s_sharedGLProgramCache->loadDefaultGLPrograms();
        }
    }
    return s_sharedGLProgramCache;
}

void GLProgramCache::destroyInstance()
{
    if (s_sharedGLProgramCache) {
        s_sharedGLProgramCache->release();
        s_sharedGLProgramCache = nullptr;
    }
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key) const
{
    const auto found = _programs.find(key);
    return found != _programs.end() ? found->second : nullptr;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key)
{
    const auto found = _programs.find(key);
    if (found != _programs.end()) {
        if (found->second == program) {
            return;
        }
        GLProgram* old = found->second;
        // The entry goes first so that holdsProgram() sees only the other keys; the reference is
        // given up last, because release() may destroy old.
        _programs.erase(found);
        // A program kept under another key too stays tied for that one.
        if (!holdsProgram(old)) {
            untieScriptObjects(this, old, TieReason::Record);
        }
        old->release();
    }
    // With a null program the call ends here, having only removed the key.
    if (program) {
        keepScriptObjects(this, program, TieReason::Record);
        program->retain();
        _programs.emplace(key, program);
    }
}

bool GLProgramCache::holdsProgram(GLProgram* program) const
{
    return std::any_of(_programs.begin(), _programs.end(),
                       [program](const auto& entry) { return entry.second == program; });
}

void GLProgramCache::loadDefaultGLPrograms()
{
    for (int type = 0; type < kBuiltinProgramCount; ++type) {
        const char* key = kBuiltinPrograms[type].key;
        if (_programs.count(key) != 0) {
            continue;
        }
        auto* program = new (std::nothrow) GLProgram();
        if (!program) {
            continue;
        }
        loadDefaultGLProgram(program, type);
        keepScriptObjects(this, program, TieReason::Record);
        // No retain() here: the reference that came with new becomes the cache's own.
        _programs.emplace(key, program);
    }
}

void GLProgramCache::loadDefaultGLProgram(GLProgram* program, int type)
{
    if (!program || type < 0 || type >= kBuiltinProgramCount) {
        return;
    }
    const BuiltinProgram& builtin = kBuiltinPrograms[type];
    program->initWithByteArrays(builtin.vertexSource, builtin.fragmentSource);
    // GL applies attribute locations at link time, so this must precede link(); uniform locations
    // can be read only afterwards.
    if (builtin.attributeAtLocation0) {
        program->bindAttribLocation(builtin.attributeAtLocation0, 0);
    }
    program->link();
    program->updateUniforms();
}

void GLProgramCache::reloadDefaultGLPrograms()
{
    for (int type = 0; type < kBuiltinProgramCount; ++type) {
        GLProgram* program = getGLProgram(kBuiltinPrograms[type].key);
        if (program) {
            // States hold pointers to these objects, so each one is rebuilt rather than replaced.
            program->reset();
            loadDefaultGLProgram(program, type);
        }
    }
}

void GLProgramCache::reloadDefaultGLProgramsRelativeToLights() {}

} // namespace qf
