#pragma once

#include <string>

// A private copy of a store and its write-ahead log, so that the saves still in the log can be read
// where the store's own folder cannot be written: SQLite reads a log only through an index file that
// it makes beside the store. The copy lives in a folder of its own under the system's temporary
// folder ($TMPDIR, else /tmp), made readable by this user alone; nothing is written beside the
// original. Main thread only.
class LocalStorageCopy {
public:
    LocalStorageCopy() = default;
    // Removes the folder and everything in it (SQLite's index of the log included).
    ~LocalStorageCopy() { remove(); }
    LocalStorageCopy(const LocalStorageCopy&) = delete;
    LocalStorageCopy& operator=(const LocalStorageCopy&) = delete;

    // Copies the store and its log ("-wal") into a new folder; false, with why in *reason and
    // nothing left behind, when either cannot be copied.
    bool make(const std::string& store, std::string* reason);
    // The copied store; empty unless made.
    const std::string& path() const { return _path; }
    void remove();

private:
    std::string _folder;
    std::string _path;
};
