#pragma once

#include <string>

namespace qf {

// A compiler's log with its line numbers counted in the shader's own source instead of the text the
// compiler saw, which the engine's preamble of preambleLines lines precedes. A message line starts
// with a source-string number and a line number ("0:19(5): error: …", "ERROR: 0:19: …"); lines
// inside the preamble, and every other text, stay as they are.
std::string shaderLogInSourceLines(const std::string& log, int preambleLines);

} // namespace qf
