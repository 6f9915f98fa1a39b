#pragma once

#include <functional>
#include <string>
#include <unordered_set>

namespace qf {

// How the caches of what files hold (textures, sprite frames, font atlases, each in its own layer)
// hear that files changed on disk under the same full paths, as an asset update changes them: each
// drops what it holds of those files, so that the next lookup reads the new file as a fresh start
// would. What is in use stays as it is (a sprite keeps its texture). Main thread only; a handler may
// neither add nor remove handlers.
using ReplacedFilesHandler = std::function<void(const std::unordered_set<std::string>& fullPaths)>;

// Registers owner's handler, replacing one it had; the owner removes it before it goes.
void addReplacedFilesHandler(const void* owner, ReplacedFilesHandler handler);
void removeReplacedFilesHandler(const void* owner);
// Calls every handler with the full paths of the files replaced (or removed), in the order added.
void notifyFilesReplaced(const std::unordered_set<std::string>& fullPaths);

} // namespace qf
