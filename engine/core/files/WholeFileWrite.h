#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace qf {

// Writes the file at path whole or not at all: the contents go into a new file beside it, flushed
// to the disk, which is then renamed over it, so that a kill or a full disk at any moment leaves
// either the old file or the new one, never one cut short. The new file keeps the old one's
// permission bits. A symbolic link is written through (its target is replaced); a path naming
// something that is not a regular file (a device, a pipe) is written in place, as nothing can
// replace it. write gets the open file and returns whether every byte went in.
//
// The file beside it has a hidden name that listings leave out (isUnfinishedWriteName). One left by
// a writer that was killed is removed by the first write into its folder after the writer is gone.
//
// Once the file is replaced, the caches of what files hold hear of it (ReplacedFiles.h), so the next
// load reads the new contents; a new file may be found first for a name, so the file service looks
// names up again. Main thread only.
bool writeFileWhole(const std::string& path, const std::function<bool(std::FILE* file)>& write);

// Whether a folder entry's name (no folder part) is that of a write under way or cut short.
bool isUnfinishedWriteName(const char* name);

} // namespace qf
