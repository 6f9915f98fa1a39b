#pragma once

#include <sys/stat.h>

#include <string>

// What the file system says of a store's files (the store, its write-ahead log "-wal" and the log's
// index "-shm"): a store read without another game's locks is read again from the start once any of
// them changes, since SQLite then cannot tell that another game wrote into it. Main thread only.
class LocalStorageFiles {
public:
    // Nothing taken: differs from every state the files can be in.
    LocalStorageFiles() = default;
    // The files of the store at path, as they are now.
    static LocalStorageFiles of(const std::string& path);

    // Whether every file is as it was: the same file (device and inode), size, and times of its
    // last change and of its content's; a file made or removed since is a change.
    bool operator==(const LocalStorageFiles& other) const;
    bool operator!=(const LocalStorageFiles& other) const { return !(*this == other); }

private:
    struct File {
        bool exists = false;
        struct stat info {};
    };
    bool _taken = false;
    File _files[3];
};
