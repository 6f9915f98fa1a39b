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
// file goes, a link where either goes), and the files of oldFiles (paths the storage folder's old
// manifest lists) that are neither a file newFiles (the new manifest's) lists nor one the move
// installs, with the folders that leaves empty (also those a move cut short emptied before). A
// dropped path that names the same file on disk as a kept one (a rename in letter case only, on a
// volume that ignores case) stays. Nothing else in the storage folder is touched, and nothing is
// written or removed through a link (see ConfinedFolder.h).
enum class StorageMoveResult {
    MOVED,
    NOT_STARTED, // nothing in the storage folder changed
    CUT_SHORT,   // the storage folder may hold part of the update: moving again completes it
};
// Every file the update recorded as needed in the storage folder (recordNeededFiles) must stand
// there, a regular file reached through real folders, or wait in the temporary folder: one neither
// here nor there refuses the move before it changes anything, and last before the commit every one
// must stand in the storage folder, or the move is left uncommitted (CUT_SHORT); each with a line,
// until a retry has fetched the file into the temporary folder again.
// On MOVED, installed (when given) holds the files the move put in the storage folder, relative to it.
StorageMoveResult moveUpdateIntoStorage(const std::string& tempFolder, const std::string& storageFolder,
                                        const std::vector<std::string>& oldFiles,
                                        const std::vector<std::string>& newFiles,
                                        std::vector<std::string>* installed = nullptr);

// Records in the temporary folder, durably, the files (relative paths) the new version must find in
// the storage folder itself; written before the move's first attempt, for every attempt to check.
// False when it cannot be written.
bool recordNeededFiles(const std::string& tempFolder, const std::vector<std::string>& files);
// The files of that record that neither the storage folder holds in place nor the temporary folder
// holds, ready to move: what a retry of a refused move fetches. Empty without a record.
std::vector<std::string> neededFilesNotAtHand(const std::string& tempFolder, const std::string& storageFolder);

// Whether the temporary folder holds a move that was cut short after it began changing the storage
// folder: that folder may then hold part of the update under the old manifest, and is not to be
// read until the move is completed.
bool storageHoldsPartOfMove(const std::string& tempFolder);

// Gives up a move that was cut short after it began changing the storage folder: the storage folder's
// manifest goes first (a start after a kill there completes the move), then the temporary folder's,
// then the files the move installed and those of oldFiles (the old manifest's), with the folders that
// leaves empty. The storage folder then holds no version; the temporary folder is left to the caller.
// False, after a log line, when a step fails.
bool abandonMove(const std::string& tempFolder, const std::string& storageFolder,
                 const std::vector<std::string>& oldFiles);

// Removes an installed version the game no longer uses: the files of files (paths its manifest
// lists) with the folders that leaves empty, then its "project.manifest", last, so that a start after
// a kill removes the rest. The game's own files in the storage folder stay. False, after a log line,
// when a step fails.
bool removeInstalledVersion(const std::string& storageFolder, const std::vector<std::string>& files);

// For tests: called before each step that changes what the storage folder holds (a file moved,
// something in the way or dropped removed, an emptied folder removed, the manifest moved or
// removed) with the path it changes, relative to the storage folder; false stops there and then, as
// a process killed at that moment would. Set it while nothing runs.
void setStorageMoveInterruption(std::function<bool(const std::string& relativePath)> interruption);

} // namespace extension
} // namespace qf
