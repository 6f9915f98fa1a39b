#pragma once

#include <unordered_map>

namespace qf {

class GLProgram;
class GLProgramState;

// One shared program state per program, for the nodes that need no private uniform values. The cache
// holds one reference of each state. Main thread only.
class GLProgramStateCache {
public:
    // Created on first use; null when allocation fails.
    static GLProgramStateCache* getInstance();
    // Releases every cached state and deletes the cache.
    static void destroyInstance();

    // The shared state of the program, made on first request; owned by the cache, not autoreleased.
    // Null for a null program or when allocation fails.
    GLProgramState* getGLProgramState(GLProgram* program);
    void removeAllGLProgramState();

private:
    GLProgramStateCache();
    ~GLProgramStateCache();
    GLProgramStateCache(const GLProgramStateCache&) = delete;
    GLProgramStateCache& operator=(const GLProgramStateCache&) = delete;

    std::unordered_map<GLProgram*, GLProgramState*> _programStates;
};

} // namespace qf
