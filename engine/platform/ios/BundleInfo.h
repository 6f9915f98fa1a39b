#pragma once

#include "core/base/Value.h"

namespace qf {

// The main bundle's information dictionary: its "Info.plist" property list, read afresh on every
// call (the bundle path may change at start-up). Empty when the file is missing or is not a
// dictionary. Main thread only.
ValueMap mainBundleInfoDictionary();

// The string under key in the information dictionary; "" when missing or not a string.
std::string mainBundleInfoString(const std::string& key);

} // namespace qf
