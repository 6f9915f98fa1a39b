#pragma once

// A game whose own scripts an update changes, as the update tests publish it: the bundle (1.0) and
// versions 2.0 to 5.0 that replace, add, remove and encrypt scripts (main.js included; modules with
// top-level const, let and class, strict and sloppy, with and without a byte-order mark). Every
// version's main.js keeps the start the README gives, then records what it ran in the global "seen":
// "main N" and "ID N" for each module, in the order run.

#include "DownloadTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace qf::test {

// How a module's text begins.
enum class ScriptMode { Sloppy, Strict, StrictAfterMark, SloppyAfterMark };

struct GameScript {
    std::string name; // as the manifest lists it (".jsc" for an encrypted one)
    std::string id;   // the module's id (its names end in it); "" for main.js
    ScriptMode mode;
    bool encrypted;
};

struct ScriptVersion {
    int number;
    std::vector<GameScript> scripts;
};

// 1.0 (the bundle's) to 5.0.
const std::vector<ScriptVersion>& scriptVersions();

// The files of a version, name → bytes, encrypted ones under the game's key; game is script that
// main.js runs after its modules.
std::map<std::string, std::string> scriptFilesOf(const ScriptVersion& version, const std::string& game = "");
// Its manifest, the files served by server's route ("files", or "delay/MS" for slow ones).
std::string scriptManifestOf(const DownloadServer& server, const ScriptVersion& version, const std::string& game = "",
                             const std::string& route = "files");
// Puts the version on the server.
void publishScripts(const DownloadServer& server, const ScriptVersion& version, const std::string& game = "",
                    const std::string& route = "files");
// What "seen" holds once the version ran, as JSON.
std::string seenOf(const ScriptVersion& version);

} // namespace qf::test
