/*
 * Chooses the binary or the XML reader by the leading bytes and gives both the same failure
 * result.
 */
#include "platform/ios/PropertyList.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "platform/ios/PropertyListFormats.h"

#include <cstring>

namespace qf::PropertyList {

namespace {

constexpr char kBinaryMagic[] = "bplist00";
constexpr size_t kBinaryMagicLength = sizeof(kBinaryMagic) - 1;

} // namespace

bool parse(const unsigned char* bytes, size_t size, Value* root)
{
    root->clear();
    if (!bytes || size == 0) {
        reportAssetProblem("PropertyList", "no data to parse");
        return false;
    }
    // Data shorter than the magic is never compared with it and goes to the XML reader.
    const bool isBinary = size >= kBinaryMagicLength && std::memcmp(bytes, kBinaryMagic, kBinaryMagicLength) == 0;
    const bool parsed = isBinary ? parseBinary(bytes, size, root) : parseXml(bytes, size, root);
    if (!parsed) {
        // A failed reader may leave a half-built tree in root.
        root->clear();
    }
    return parsed;
}

} // namespace qf::PropertyList
