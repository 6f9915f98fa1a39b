#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qf {
namespace extension {

// The last step of an asset update: everything the temporary folder holds goes into the storage
// folder, its "project.manifest" last. That manifest is the commit point: every other step is made
// and on disk before it, so a storage folder holding the new manifest holds the new version whole,
// and a temporary folder still holding it is a move that was cut short, which moving again completes
// (each step can be made again). Names starting with "." are moved like any other. Any thread, one
// move of a folder at a time.
//
// Before the commit the move also clears the storage folder of what the new version does not have:
// whatever stands where a new file or folder must go (a file where a folder goes, a folder where a
// file goes), and the files of oldFiles (paths the storage folder's old manifest lists) that neither
// newFiles (the new manifest's) lists nor the move installs, with the folders that leaves empty. A
// dropped file that is the same file on disk as a new one (a rename in letter case only, on a volume
// that ignores case) stays. Nothing else in the storage folder is touched.
enum class StorageMoveResult {
    MOVED,
    NOT_STARTED, // nothing in the storage folder changed
    CUT_SHORT,   // the storage folder may hold part of the update: moving again completes it
};
StorageMoveResult moveUpdateIntoStorage(const std::string& tempFolder, const std::string& storageFolder,
                                        const std::vector<std::string>& oldFiles,
                                        const std::vector<std::string>& newFiles);

// Whether the temporary folder holds a move that was cut short after it began changing the storage
// folder: that folder may then hold part of the update under the old manifest, and is not to be
// read until the move is completed.
bool storageHoldsPartOfMove(const std::string& tempFolder);

// For tests: called before each step that changes what the storage folder holds (a file moved,
// something in the way or dropped removed, the manifest moved) with the path it changes, relative to
// the storage folder; false stops the move there and then, as a process killed at that moment would.
// Set it while no move runs.
void setStorageMoveInterruption(std::function<bool(const std::string& relativePath)> interruption);

} // namespace extension
} // namespace qf
