#pragma once

#include <string>

namespace qf {
namespace extension {

// Writes for the steps of an asset update that a kill (and, flushed, a power cut) leaves whole or not
// at all. Any thread.

// The path up to its last "/" or "\\", or the whole path without one.
std::string parentFolder(const std::string& path);
// Flushes a file or a folder (its entries: names created, renamed or removed) to the disk.
bool syncToDisk(const std::string& path);
// Replaces the file at path with bytes: written beside it and renamed over it; with flushToDisk, the
// file is flushed before the rename and its folder after. False when any step fails (errno says
// why); the old file is then left as it was.
bool replaceFile(const std::string& path, const std::string& bytes, bool flushToDisk);
// Renames from to to and flushes the folder of to (and that of from when it is another).
bool renameDurably(const std::string& from, const std::string& to);

} // namespace extension
} // namespace qf
