/*
 * Hands out one lazily built state per program from a map keyed by the program's address. The
 * first request creates the state and stores it with its creation reference, later requests return
 * the same pointer, and clearing the map gives those references back.
 */
#include "renderer/GLProgramStateCache.h"

#include "renderer/GLProgramState.h"

#include <new>

namespace qf {

namespace {

GLProgramStateCache* s_sharedGLProgramStateCache = nullptr;

} // namespace

GLProgramStateCache::GLProgramStateCache() = default;

GLProgramStateCache::~GLProgramStateCache()
{
    removeAllGLProgramState();
}

GLProgramStateCache* GLProgramStateCache::getInstance()
{
    if (!s_sharedGLProgramStateCache) {
        s_sharedGLProgramStateCache = new (std::nothrow) GLProgramStateCache();
    }
    return s_sharedGLProgramStateCache;
}

void GLProgramStateCache::destroyInstance()
{
    delete s_sharedGLProgramStateCache;
    // Cleared so that the next getInstance builds a new cache instead of returning the deleted
    // one.
    s_sharedGLProgramStateCache = nullptr;
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program)
{
    if (!program) {
        return nullptr;
    }
    const auto found = _programStates.find(program);
    if (found != _programStates.end()) {
        return found->second;
    }
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) {
        return nullptr;
    }
    state->init(program);
    // The creation reference becomes the cache's.
    _programStates.emplace(program, state);
    return state;
}

void GLProgramStateCache::removeAllGLProgramState()
{
    for (auto& entry : _programStates) {
        entry.second->release();
    }
    _programStates.clear();
}

} // namespace qf
