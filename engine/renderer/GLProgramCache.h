#pragma once

#include "core/base/Ref.h"

#include <string>
#include <unordered_map>

namespace qf {

class GLProgram;

// The process-wide registry of GL programs by key, holding one reference of each; on first use it
// builds the built-in programs. Main thread only (needs the current GL context).
class GLProgramCache : public Ref {
public:
    // Created on first use, with every built-in program built.
    static GLProgramCache* getInstance();
    // Releases the cache and every program in it; the next getInstance() builds everything again.
    static void destroyInstance();

    // Not retained for the caller; null when the key is unknown.
    GLProgram* getGLProgram(const std::string& key) const;
    // Replaces (and releases) the program stored under key; the cache retains the new one.
    void addGLProgram(GLProgram* program, const std::string& key);
    // Builds each built-in program whose key is not taken yet.
    void loadDefaultGLPrograms();
    // Builds program as built-in program type (0 to 18); other types do nothing.
    void loadDefaultGLProgram(GLProgram* program, int type);
    // Rebuilds the built-in programs in place (same objects, new GL names) after the GL objects were lost.
    void reloadDefaultGLPrograms();
    // Nothing to rebuild: no built-in program depends on lights.
    void reloadDefaultGLProgramsRelativeToLights();

    // An empty cache of its own, apart from the shared one (scripts make these).
    GLProgramCache();

private:
    ~GLProgramCache() override;

    // True when any key holds program (one program may be kept under several).
    bool holdsProgram(GLProgram* program) const;

    std::unordered_map<std::string, GLProgram*> _programs;
};

} // namespace qf
