/*
 * Builds, as text, the scripts and manifests of a small game in five versions, and puts a version
 * on a test server. One table lists each version's scripts; the generators turn an entry into file
 * bytes, and the manifest takes its checksums from those same generated bytes. The text the game
 * should record is derived from the same table, so an edit there changes both what is served and
 * what is expected.
 */
#include "AssetsUpdateScripts.h"

#include "script/ScriptRuntimeSupport.h"

#include "AppDelegate.h"

namespace qf::test {

namespace {

// The prefix has to open the file: a 'use strict' directive counts only before the first
// statement, and a byte-order mark only as the first bytes. Sloppy falls to the default and adds
// nothing.
const char* prefixOf(ScriptMode mode)
{
    switch (mode) {
    case ScriptMode::Strict:
        return "'use strict';\n";
    case ScriptMode::StrictAfterMark:
        return "\xEF\xBB\xBF'use strict';\n";
    case ScriptMode::SloppyAfterMark:
        return "\xEF\xBB\xBF";
    default:
        return "";
    }
}

// A module of one version: top-level const, let and class of its own names, a function that answers
// the version through them, and a record of its run.
std::string moduleText(const std::string& id, int version, ScriptMode mode)
{
    const std::string v = std::to_string(version);
    // The module pushes to the global seen as it loads, so main.js must have created that array
    // first. For id "added" and version 2 it pushes "added 2", and version_added() later answers 2
    // by way of the class and the const.
    return prefixOf(mode) + ("const VERSION_" + id + " = " + v + ";\nlet runs_" + id + " = 0;\nclass Part_" + id +
                             " { version() { return VERSION_" + id + "; } }\nfunction version_" + id + "() { runs_" +
                             id + "++; return new Part_" + id + "().version(); }\nseen.push('" + id + " ' + VERSION_" +
                             id + ");\n");
}

// The start, then the version's game: its modules, then game.
std::string mainText(const ScriptVersion& version, const std::string& game)
{
    std::string list;
    for (const GameScript& script : version.scripts) {
        if (!script.id.empty()) {
            // Modules are required by their plain name, so an encrypted one loses its last letter:
            // "src/secret.jsc" is listed as 'src/secret.js'. Entries with an empty id are skipped,
            // or main.js would require itself.
            const std::string name = script.encrypted ? script.name.substr(0, script.name.size() - 1) : script.name;
            list += (list.empty() ? "'" : ", '") + name + "'";
        }
    }
    // main.js runs twice at a start: the first run finds no updates, creates the manager and
    // requires main.js again, and that run takes the else branch. Each later require starts a
    // fresh seen, and game comes last so that it can read the full list.
    return "if (typeof updates === 'undefined') {\n"
           "    var updates = new qf.AssetsManager('project.manifest', 'update');\n"
           "    require('main.js');\n"
           "} else {\n"
           "    var seen = ['main " + std::to_string(version.number) + "'];\n"
           "    [" + list + "].forEach(function (name) { require(name); });\n" + game +
           "}\n";
}

} // namespace

// Entry i holds version i + 1, and callers index by position. Within an entry, script order is the
// order in which main.js requires the modules, and so the order in seen.
const std::vector<ScriptVersion>& scriptVersions()
{
    using M = ScriptMode;
    // 2.0 replaces every script, the bundle's encrypted one by a plain one, and adds one; 3.0 drops the
    // added one and encrypts two, main.js among them; 4.0 puts them back in plain text; 5.0 encrypts
    // main.js again; the modes change from version to version.
    static const std::vector<ScriptVersion> versions = {
        {1,
         {{"main.js", "", M::Sloppy, false},
          {"src/sloppy.js", "sloppy", M::Sloppy, false},
          {"src/strict.js", "strict", M::StrictAfterMark, false},
          {"src/secret.jsc", "secret", M::Strict, true}}},
        {2,
         {{"main.js", "", M::Sloppy, false},
          {"src/sloppy.js", "sloppy", M::SloppyAfterMark, false},
          {"src/strict.js", "strict", M::StrictAfterMark, false},
          {"src/secret.js", "secret", M::Strict, false},
          {"src/added.js", "added", M::Strict, false}}},
        {3,
         {{"main.jsc", "", M::Sloppy, true},
          {"src/sloppy.js", "sloppy", M::Sloppy, false},
          {"src/strict.jsc", "strict", M::Strict, true},
          {"src/secret.js", "secret", M::Sloppy, false}}},
        {4,
         {{"main.js", "", M::Sloppy, false},
          {"src/sloppy.js", "sloppy", M::Strict, false},
          {"src/strict.js", "strict", M::StrictAfterMark, false},
          {"src/secret.js", "secret", M::Sloppy, false}}},
        {5,
         {{"main.jsc", "", M::Sloppy, true},
          {"src/sloppy.js", "sloppy", M::SloppyAfterMark, false},
          {"src/strict.js", "strict", M::Sloppy, false},
          {"src/secret.jsc", "secret", M::StrictAfterMark, true}}},
    };
    return versions;
}

std::map<std::string, std::string> scriptFilesOf(const ScriptVersion& version, const std::string& game)
{
    std::map<std::string, std::string> files;
    for (const GameScript& script : version.scripts) {
        const std::string text =
            script.id.empty() ? mainText(version, game) : moduleText(script.id, version.number, script.mode);
        // The key is the one the application hands to the script engine. The mode given for a
        // main.js entry has no effect, since mainText takes none.
        files[script.name] = script.encrypted ? encryptScript(text, AppDelegate::scriptKey()) : text;
    }
    return files;
}

std::string scriptManifestOf(const DownloadServer& server, const ScriptVersion& version, const std::string& game,
                             const std::string& route)
{
    std::string assets;
    for (const auto& [name, bytes] : scriptFilesOf(version, game)) {
        // The checksum covers the bytes as served, so for an encrypted script it is that of the
        // encrypted form.
        assets += (assets.empty() ? "\"" : ", \"") + name + "\": {\"md5\": \"" + md5Hex(bytes) + "\"}";
    }
    // Only packageUrl follows route; both manifests stay under "files", so a slow route delays the
    // scripts alone.
    return "{\"version\": \"" + std::to_string(version.number) + ".0\", \"packageUrl\": \"" + server.url(route, "") +
           "\", \"remoteManifestUrl\": \"" + server.url("files", "project.manifest") +
           "\", \"remoteVersionUrl\": \"" + server.url("files", "version.manifest") + "\", \"assets\": {" + assets +
           "}}";
}

void publishScripts(const DownloadServer& server, const ScriptVersion& version, const std::string& game,
                    const std::string& route)
{
    // The manifest below generates the files a second time, so the same game text must go to both
    // calls for the checksums to match.
    for (const auto& [name, bytes] : scriptFilesOf(version, game)) {
        server.put(name, bytes);
    }
    server.put("version.manifest", "{\"version\": \"" + std::to_string(version.number) + ".0\"}");
    server.put("project.manifest", scriptManifestOf(server, version, game, route));
}

// Compared as exact text with the script's JSON, hence no space after commas: 2.0 gives ["main
// 2","sloppy 2","strict 2","secret 2","added 2"].
std::string seenOf(const ScriptVersion& version)
{
    std::string seen = "[\"main " + std::to_string(version.number) + "\"";
    for (const GameScript& script : version.scripts) {
        if (!script.id.empty()) {
            seen += ",\"" + script.id + " " + std::to_string(version.number) + "\"";
        }
    }
    return seen + "]";
}

} // namespace qf::test
