#pragma once

#include <string>

namespace qf {
namespace extension {

// Unpacks the zip archive at archivePath into the folder that holds it, creating the folders its
// entries name. Streams each entry through an 8 KiB buffer. Any thread.
//
// Returns false, after a log line, for anything but a sound archive: one that cannot be read, an entry
// that fails its CRC or inflates to more than ZipUtils::getMaxInflatedSize() bytes, or an entry whose
// name is absolute, climbs out of the folder, names the folder itself or the archive, holds a NUL or
// a backslash, does not fit the 512-byte name buffer, or is a symbolic link. Nothing is written
// through a symbolic link found on disk. What was unpacked before a failure stays.
bool unzipPackage(const std::string& archivePath);

} // namespace extension
} // namespace qf
