#pragma once

// The script API reference the build writes (docs/script-api in the build tree), read the way its
// tests need it, and a headless game on the sample bundle's boot scripts with a main.js of the
// test's.

#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace qf::test {

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One namespace's reference file: its whole text, and the text of each "## " section by title.
struct ReferenceFile {
    bool exists = false;
    std::string text;
    std::map<std::string, std::string> sections;
};

inline ReferenceFile loadReference(const std::string& namespaceName)
{
    ReferenceFile file;
    std::ifstream stream(std::string(QF_SCRIPT_API_DIR) + "/" + namespaceName + ".md");
    file.exists = static_cast<bool>(stream);
    std::string title;
    for (std::string line; std::getline(stream, line);) {
        file.text += line + "\n";
        if (line.compare(0, 3, "## ") == 0) {
            title = line.substr(3);
            file.sections[title];
        } else if (!title.empty()) {
            file.sections[title] += line + "\n";
        }
    }
    return file;
}

// Runs main.js headless after the sample bundle's boot scripts, to its end (the script ends the
// game with close()).
inline GameRun runScriptGame(const std::string& mainScript)
{
    TempDir folder;
    writeBootScripts(folder, "bundle");
    folder.write("bundle/main.js", mainScript);
    return runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"});
}

} // namespace qf::test
