#pragma once

// The whole-file reads script asks FileUtils for. A file that is missing or cannot be read gives
// what FileUtils gives ("", empty data) and logs the line an engine load logs for it, "File:
// cannot load "<name>": <why>" (once, by the outermost load), so that a game reading its own data
// learns why it got nothing; an empty file is read as empty, without a line. Main thread only.

#include "core/base/Data.h"
#include "core/files/FileUtils.h"

#include <string>

namespace jsb {

std::string getStringFromFile(qf::FileUtils* files, const std::string& filename);
qf::Data getDataFromFile(qf::FileUtils* files, const std::string& filename);

} // namespace jsb
