#include "core/files/ReplacedFiles.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qf {

namespace {

using Handlers = std::vector<std::pair<const void*, ReplacedFilesHandler>>;

// Never destroyed: a cache may go during the program's exit, after the statics made before it.
Handlers& handlers()
{
    static Handlers* registered = new Handlers();
    return *registered;
}

Handlers::iterator handlerOf(const void* owner)
{
    return std::find_if(handlers().begin(), handlers().end(),
                        [owner](const Handlers::value_type& entry) { return entry.first == owner; });
}

} // namespace

void addReplacedFilesHandler(const void* owner, ReplacedFilesHandler handler)
{
    const auto found = handlerOf(owner);
    if (found != handlers().end()) {
        found->second = std::move(handler);
    } else {
        handlers().emplace_back(owner, std::move(handler));
    }
}

void removeReplacedFilesHandler(const void* owner)
{
    const auto found = handlerOf(owner);
    if (found != handlers().end()) {
        handlers().erase(found);
    }
}

void notifyFilesReplaced(const std::unordered_set<std::string>& fullPaths)
{
    if (fullPaths.empty()) {
        return;
    }
    for (const auto& [owner, handler] : handlers()) {
        handler(fullPaths);
    }
}

} // namespace qf
