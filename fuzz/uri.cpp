#include "network/Uri.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Parses arbitrary text and checks the invariants of the result: a failed parse is fully cleared,
// a successful one rebuilds its authority and full path from its parts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const qf::network::Uri uri = qf::network::Uri::parse(text);
    if (!uri.isValid()) {
        if (!uri.getAuthority().empty() || !uri.getPath().empty() || !uri.getHost().empty() || uri.getPort() != 0 ||
            uri.isSecure() || uri.hasAuthority()) {
            std::abort();
        }
        return 0;
    }
    if (uri.getAuthority().find(uri.getHost()) == std::string::npos ||
        uri.getFullPath().compare(0, uri.getPath().size(), uri.getPath()) != 0 ||
        uri.getHostName().size() > uri.getHost().size()) {
        std::abort();
    }
    const qf::network::Uri copy = uri;
    if (copy.getFullPath() != uri.getFullPath()) {
        std::abort();
    }
    return 0;
}
