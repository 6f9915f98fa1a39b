#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qf {

// How the caches of what files hold (textures, sprite frames, fonts, skeletal data, each in its own
// layer) hear that the files behind names changed, as an asset update changes them: files replaced or
// removed under the same full paths, or new files put in front of those a name found before (a storage
// file shadowing a bundle file). Each cache records, for every entry, the files it was built from
// (FileSource) and drops the entries the notice outdates, whatever the entry's key, so that the next
// lookup reads what a fresh start would. What is in use stays as it is (a sprite keeps its texture).
// Main thread only; a handler may neither add nor remove handlers.

// A file an entry was built from: the name it was asked for by (as the game gave it, or derived from
// that, as a sheet's texture beside the sheet), and the full path the name led to then. A source read
// by full path has that path for its name; one with no name is judged by its path alone.
struct FileSource {
    std::string name;
    std::string fullPath;
};

// The source of name as the file service finds it now; an empty full path when it finds none.
FileSource fileSourceOf(const std::string& name);

// What changed, as a handler hears it.
class ReplacedFiles {
public:
    explicit ReplacedFiles(std::unordered_set<std::string> fullPaths);
    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // The full paths of the files replaced or removed.
    const std::unordered_set<std::string>& fullPaths() const { return _fullPaths; }
    // Whether what was built from the source is out of date: its file was replaced or removed, or its
    // name now leads to another file (or to none). Each name is looked up once per notice.
    bool outdates(const FileSource& source) const;
    bool outdatesAny(const std::vector<FileSource>& sources) const;

private:
    std::unordered_set<std::string> _fullPaths;
    mutable std::unordered_map<std::string, std::string> _foundNow;
};

using ReplacedFilesHandler = std::function<void(const ReplacedFiles& replaced)>;

// Registers owner's handler, replacing one it had; the owner removes it before it goes.
void addReplacedFilesHandler(const void* owner, ReplacedFilesHandler handler);
void removeReplacedFilesHandler(const void* owner);
// Calls every handler, in the order added, with the full paths of the files replaced (or removed).
// Called after the file service finds names as it will from now on (search paths set, its cache of
// full paths emptied); with no paths, when only the search paths changed.
void notifyFilesReplaced(const std::unordered_set<std::string>& fullPaths);

} // namespace qf
