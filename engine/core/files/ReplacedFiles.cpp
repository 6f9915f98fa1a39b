/*
 * Keeps one list of handlers for the whole process and tells them when files have changed.
 * notifyFilesReplaced wraps the changed paths in a single ReplacedFiles and passes it to each
 * handler, which can ask it whether a recorded source is out of date. No lock guards the list or
 * the lookups remembered during a notice.
 */
#include "core/files/ReplacedFiles.h"

#include "core/files/FileUtils.h"

#include <algorithm>
#include <utility>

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

std::string fullPathNow(const std::string& name)
{
    FileUtils* files = FileUtils::getInstance();
    return files ? files->fullPathForFilename(name) : std::string();
}

} // namespace

FileSource fileSourceOf(const std::string& name)
{
    return FileSource{name, name.empty() ? std::string() : fullPathNow(name)};
}

ReplacedFiles::ReplacedFiles(std::unordered_set<std::string> fullPaths)
    : _fullPaths(std::move(fullPaths))
{
}

bool ReplacedFiles::outdates(const FileSource& source) const
{
    if (!source.fullPath.empty() && _fullPaths.count(source.fullPath) != 0) {
        return true;
    }
    if (source.name.empty()) {
        return false;
    }
    auto found = _foundNow.find(source.name);
    // The notice is shared by the handlers, so a name asked about by several of them costs one
    // search.
    if (found == _foundNow.end()) {
        found = _foundNow.emplace(source.name, fullPathNow(source.name)).first;
    }
    // A name recorded at "bundle/a.png" that now leads to "storage/a.png" is out of date even if
    // no path was reported. A name that found nothing then and finds nothing now is not.
    return found->second != source.fullPath;
}

bool ReplacedFiles::outdatesAny(const std::vector<FileSource>& sources) const
{
    return std::any_of(sources.begin(), sources.end(),
                       [this](const FileSource& source) { return outdates(source); });
}

void addReplacedFilesHandler(const void* owner, ReplacedFilesHandler handler)
{
    const auto found = handlerOf(owner);
    if (found != handlers().end()) {
        // Replaced in place, so the owner keeps its turn in the calling order.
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
    const ReplacedFiles replaced(fullPaths);
    for (const auto& [owner, handler] : handlers()) {
        handler(replaced);
    }
}

} // namespace qf
