#pragma once

#include <functional>
#include <string>

namespace qf {
namespace extension {

// The last step of an asset update: everything the temporary folder holds goes into the storage
// folder, its "project.manifest" last. That manifest is the commit point: every other file is moved
// and on disk before it, so a storage folder holding the new manifest holds all the new files, and a
// temporary folder still holding it is a move that was cut short, which moving again completes.
// Names starting with "." are moved like any other. Any thread, one move of a folder at a time.
//
// Returns false, after a log line, when a file cannot be moved; the manifest then stays in the
// temporary folder and what was moved stays moved. The temporary folder is left for the caller.
bool moveUpdateIntoStorage(const std::string& tempFolder, const std::string& storageFolder);

// For tests: called before each file is moved with its path relative to the temporary folder (the
// manifest included); false stops the move there and then, as a process killed at that moment would.
// Set it while no move runs.
void setStorageMoveInterruption(std::function<bool(const std::string& relativePath)> interruption);

} // namespace extension
} // namespace qf
