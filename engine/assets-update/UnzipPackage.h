#pragma once

#include <cstdint>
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
// through a symbolic link found on disk. The whole archive may unpack to no more than
// getMaxUnpackedPackageSize() bytes, nor leave less than 64 MiB free on the folder's volume: one that
// announces more is refused before anything is written, one that lies is stopped at the bound. What
// was unpacked before a failure is removed.
bool unzipPackage(const std::string& archivePath);

// The most bytes the entries of one archive may unpack to together: 1 GiB unless set. Any thread.
constexpr uint64_t kDefaultMaxUnpackedPackageSize = 1024ull * 1024 * 1024;
void setMaxUnpackedPackageSize(uint64_t bytes);
uint64_t getMaxUnpackedPackageSize();

} // namespace extension
} // namespace qf
