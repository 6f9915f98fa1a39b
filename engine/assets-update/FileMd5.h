#pragma once

#include <string>

namespace qf {
namespace extension {

// Whether a manifest's fingerprint is an MD5 digest: 32 hexadecimal digits, either case.
bool isMd5Text(const std::string& text);

// Whether the file's MD5 digest is md5 (hexadecimal, either case); false when the file cannot be
// read. Reads the file in pieces; any thread.
bool md5MatchesFile(const std::string& path, const std::string& md5);

} // namespace extension
} // namespace qf
