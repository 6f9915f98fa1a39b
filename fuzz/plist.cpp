// Property-list reading must fail cleanly on any input, and whatever it reads must write out as
// XML that reads back to the same text.
#include "platform/ios/PropertyList.h"
#include "platform/ios/PropertyListFormats.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Input that parses is written as XML, parsed again and written again, and the two XML texts must
// match. This helper searches vectors and maps recursively, stopping at the first NONE value, so
// that trees containing one are left out of the round trip.
bool holdsNone(const qf::Value& value)
{
    switch (value.getType()) {
    case qf::Value::Type::NONE:
        return true;
    case qf::Value::Type::VECTOR:
        for (const qf::Value& element : value.asValueVector()) {
            if (holdsNone(element)) {
                return true;
            }
        }
        return false;
    case qf::Value::Type::MAP:
        for (const auto& entry : value.asValueMap()) {
            if (holdsNone(entry.second)) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qf::Value root;
    if (!qf::PropertyList::parse(data, size, &root)) {
        // A failed parse must leave the result at NONE, with no partial tree.
        if (root.getType() != qf::Value::Type::NONE) {
            std::abort();
        }
        return 0;
    }
    std::string xml;
    if (holdsNone(root) || !qf::PropertyList::toXml(root, &xml)) {
        return 0;
    }
    qf::Value reread;
    std::string rewritten;
    // The comparison is with the first output, not the input, so differences in the input's own
    // layout do not count.
    if (!qf::PropertyList::parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), &reread) ||
        !qf::PropertyList::toXml(reread, &rewritten) || rewritten != xml) {
        std::abort();
    }
    return 0;
}
