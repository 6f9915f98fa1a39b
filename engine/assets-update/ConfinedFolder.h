#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qf {
namespace extension {

// What a file type is, for a log line ("a link", "missing", ...).
const char* describeFileType(std::filesystem::file_type type);

// A folder whose contents are read and changed only where they truly lie in it. Paths are relative
// to it, "/" separated; each folder on a path is opened from the one above without following a link,
// so a link placed in the folder (in place of a folder, or of a file) is never followed: what stands
// behind one counts as missing, and a link itself is removed or replaced like a file. Nothing outside
// the folder is ever written or removed through it. Any thread; one object per thread.
class ConfinedFolder {
public:
    // Opens the folder (which may itself be reached through a link); see isOpen.
    explicit ConfinedFolder(const std::string& path);
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    bool isOpen() const { return _fd >= 0; }
    const std::string& path() const { return _path; }

    // What stands at relative, not followed when it is a link; not_found also behind a link.
    std::filesystem::file_type typeOf(const std::string& relative) const;
    // The first place on the way to a file at relative (its folders from the top, then the file) where
    // the folder holds something else than a file there needs (a real folder, then a regular file),
    // and what stands there (not_found: nothing); none, with place untouched, when the file is there.
    std::filesystem::file_type firstOutOfPlace(const std::string& relative, std::string* place) const;
    // Whether a real folder with nothing in it stands at relative.
    bool isEmptyFolder(const std::string& relative) const;
    // The device and inode of what stands at relative (not followed); false when nothing does.
    bool identityOf(const std::string& relative, dev_t* device, ino_t* inode) const;

    // Each false return leaves errno saying why.
    // Makes the folder; true when a real folder stands there already.
    bool makeFolder(const std::string& relative) const;
    // Removes a file or a link (never what it points to); true when nothing stands there.
    bool removeFile(const std::string& relative) const;
    // Removes a folder when it is empty; false (ENOTEMPTY, ENOTDIR...) otherwise.
    bool removeEmptyFolder(const std::string& relative) const;
    // Removes whatever stands there, a folder with all it holds (links inside removed, not followed).
    bool removeAll(const std::string& relative) const;
    // Renames source's relative to the same relative here (or to target when given).
    bool moveFrom(const ConfinedFolder& source, const std::string& relative, const std::string& target = "") const;
    // Flushes a file or a folder (its entries) to the disk; "" is the folder itself.
    bool syncToDisk(const std::string& relative) const;

private:
    // The folder holding relative's last component, opened without following links, and that
    // component's name; -1 (errno set) when a folder on the way is missing or not a real folder.
    int openParent(const std::string& relative, std::string* name) const;

    std::string _path;
    int _fd = -1;
};

} // namespace extension
} // namespace qf
