#include "scripting/script-engine/HolderIndex.h"

#include "scripting/script-engine/PointerTable.h"
#include "scripting/script-engine/WeakHandle.h"

namespace se {
namespace internal {
namespace holderIndex {

namespace {

struct Entry {
    WeakHandle owner = nullptr;
    void* record = nullptr;
};

using Table = detail::PointerTable<Entry>;

// Read on every call into the engine: a plain static, with no guard to test first.
Table s_entries;

void erase(JSContextRef cx, Table::iterator it)
{
    releaseWeakHandle(cx, it->second.owner);
    s_entries.erase(it);
}

} // namespace

bool remember(JSContextRef cx, JSObjectRef owner, void* record)
{
    auto found = s_entries.find(owner);
    if (found != s_entries.end()) {
        erase(cx, found);
    }
    WeakHandle handle = createWeakHandle(cx, owner);
    s_entries.emplace(owner, Entry{handle, record});
    if (handle && s_entries.findValue(owner)) {
        return true;
    }
    releaseWeakHandle(cx, handle);
    return false;
}

void* find(JSContextRef cx, JSObjectRef owner)
{
    const Entry* entry = s_entries.findValue(owner);
    if (!entry) {
        return nullptr;
    }
    if (objectOfWeakHandle(entry->owner) == owner) {
        return entry->record;
    }
    // The object this entry was made for is dead and its address may now be another object's.
    erase(cx, s_entries.find(owner));
    return nullptr;
}

void forget(JSContextRef cx, JSObjectRef owner, const void* record)
{
    auto found = s_entries.find(owner);
    if (found != s_entries.end() && found->second.record == record) {
        erase(cx, found);
    }
}

void clear(JSContextRef cx)
{
    for (auto& entry : s_entries) {
        releaseWeakHandle(cx, entry.second.owner);
    }
    s_entries.clear();
}

} // namespace holderIndex
} // namespace internal
} // namespace se
