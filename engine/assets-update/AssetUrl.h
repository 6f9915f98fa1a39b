#pragma once

#include <string>

namespace qf {
namespace extension {

// The URL of an asset: the package URL followed by the asset's path, each "/"-separated part of the
// path percent-encoded (every byte but letters, digits and "-._~"), as a browser encodes a file name
// it links to. A path names a file, never a URL: "Main Menu.png", "a#1.png", "100%.png" and "é.png"
// reach the server as the names they are. Any thread.
std::string assetUrl(const std::string& packageUrl, const std::string& path);

} // namespace extension
} // namespace qf
