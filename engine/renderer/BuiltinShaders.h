#pragma once

namespace qf {

// One built-in program: its program-cache key and shader sources (compiled behind GLProgram's
// preamble, so they use the built-in uniforms without declaring them).
struct BuiltinProgram {
    const char* key;
    const char* vertexSource;
    const char* fragmentSource;
    // An extra attribute name bound to location 0 before linking, or null.
    const char* attributeAtLocation0;
};

constexpr int kBuiltinProgramCount = 19;

// Indexed by built-in program type.
extern const BuiltinProgram kBuiltinPrograms[kBuiltinProgramCount];

} // namespace qf
