#include "scripting/script-engine/HolderIndex.h"

#include "scripting/script-engine/WeakHandle.h"

#include <unordered_map>

namespace se {
namespace internal {
namespace holderIndex {

namespace {

struct Entry {
    WeakHandle owner;
    void* record;
};

std::unordered_map<JSObjectRef, Entry>& entries()
{
    static std::unordered_map<JSObjectRef, Entry> table;
    return table;
}

void erase(JSContextRef cx, std::unordered_map<JSObjectRef, Entry>::iterator it)
{
    releaseWeakHandle(cx, it->second.owner);
    entries().erase(it);
}

} // namespace

void remember(JSContextRef cx, JSObjectRef owner, void* record)
{
    WeakHandle handle = createWeakHandle(cx, owner);
    if (!handle) {
        return;
    }
    auto found = entries().find(owner);
    if (found != entries().end()) {
        erase(cx, found);
    }
    entries().emplace(owner, Entry{handle, record});
}

void* find(JSContextRef cx, JSObjectRef owner)
{
    auto found = entries().find(owner);
    if (found == entries().end()) {
        return nullptr;
    }
    if (objectOfWeakHandle(found->second.owner) == owner) {
        return found->second.record;
    }
    // The object this entry was made for is dead and its address may now be another object's.
    erase(cx, found);
    return nullptr;
}

void forget(JSContextRef cx, JSObjectRef owner, const void* record)
{
    auto found = entries().find(owner);
    if (found != entries().end() && found->second.record == record) {
        erase(cx, found);
    }
}

void clear(JSContextRef cx)
{
    for (auto& entry : entries()) {
        releaseWeakHandle(cx, entry.second.owner);
    }
    entries().clear();
}

} // namespace holderIndex
} // namespace internal
} // namespace se
