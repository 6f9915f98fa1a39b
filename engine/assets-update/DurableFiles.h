#pragma once

#include <string>

namespace qf {
namespace extension {

// Writes that survive a kill or a power cut whole or not at all, for the steps of an asset update.
// Any thread.

// The path up to its last "/" or "\\", or the whole path without one.
std::string parentFolder(const std::string& path);
// Flushes a file or a folder (its entries: names created, renamed or removed) to the disk.
bool syncToDisk(const std::string& path);
// Replaces the file at path with bytes: written beside it, flushed, renamed over it, and its folder
// flushed. False when any step fails (errno says why); the old file is then left as it was.
bool writeFileDurably(const std::string& path, const std::string& bytes);
// Renames from to to and flushes the folder of to (and that of from when it is another).
bool renameDurably(const std::string& from, const std::string& to);

} // namespace extension
} // namespace qf
