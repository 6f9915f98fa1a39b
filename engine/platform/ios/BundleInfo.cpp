/*
 * Loads the main bundle's Info.plist into memory, parses it and hands out the whole map or one
 * string from it. A failure to find, read or parse the file gives an empty result, so callers
 * cannot tell a missing file from a malformed one.
 */
#include "platform/ios/BundleInfo.h"

#include "platform/ios/MainBundle.h"
#include "platform/ios/PropertyList.h"

#include <fstream>
#include <vector>

namespace qf {

namespace {

// Information dictionaries are a few kilobytes; anything far larger is not one.
constexpr std::streamoff kMaxInfoFileSize = 1 << 20;

} // namespace

ValueMap mainBundleInfoDictionary()
{
    const std::string path = MainBundle::mainBundle().pathForResource("Info.plist", "");
    if (path.empty()) {
        return ValueMap();
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the file size; -1 sends a file that did not open through the
    // same exit as an empty one.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size <= 0 || size > kMaxInfoFileSize) {
        return ValueMap();
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return ValueMap();
    }
    Value root;
    if (!PropertyList::parse(bytes.data(), bytes.size(), &root) || root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    return root.asValueMap();
}

// Reads and parses the file on each call, so several lookups are cheaper through one
// mainBundleInfoDictionary.
std::string mainBundleInfoString(const std::string& key)
{
    const ValueMap info = mainBundleInfoDictionary();
    const auto found = info.find(key);
    if (found == info.end() || found->second.getType() != Value::Type::STRING) {
        return "";
    }
    return found->second.asString();
}

} // namespace qf
