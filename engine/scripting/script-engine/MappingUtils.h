#pragma once

#include "scripting/script-engine/PointerTable.h"

#include <cstddef>
#include <new>

namespace se {

class Object;

namespace detail {

// A process-wide map keyed by native pointer, created at engine start and deleted at the end of
// engine cleanup. While absent it behaves as an empty map that nothing fills. Main thread only.
template <typename Mapped, typename Tag>
class NativePtrTable {
public:
    using Map = PointerTable<Mapped>;

    // False only when the allocation fails.
    static bool init()
    {
        if (!s_map) {
            s_map = new (std::nothrow) Map();
            if (!s_map) {
                return false;
            }
        }
        return true;
    }
    static void destroy()
    {
        delete s_map;
        s_map = nullptr;
    }
    static typename Map::iterator find(void* nativeObj) { return map().find(nativeObj); }
    // The value stored for nativeObj, or null.
    static Mapped* findValue(void* nativeObj) { return s_map ? s_map->findValue(nativeObj) : nullptr; }
    static typename Map::iterator end() { return map().end(); }
    static void erase(typename Map::iterator iter) { map().erase(iter); }
    static void erase(void* nativeObj) { map().erase(nativeObj); }
    static void clear() { map().clear(); }
    static size_t size() { return map().size(); }

protected:
    // An existing entry does not change.
    static void insert(void* nativeObj, Mapped value)
    {
        if (s_map) {
            s_map->emplace(nativeObj, value);
        }
    }
    static Map& map() { return s_map ? *s_map : s_absent; }

private:
    static inline Map* s_map = nullptr;
    static inline Map s_absent;
};

} // namespace detail

// Native pointer -> the wrapper whose script object stands for it. Holds no reference.
class NativePtrToObjectMap : public detail::NativePtrTable<Object*, NativePtrToObjectMap> {
public:
    static void emplace(void* nativeObj, Object* seObj) { insert(nativeObj, seObj); }
    // Never finds a wrapper whose script object the collector has condemned (its finalizer may run
    // much later): that entry is set aside for the finalizer, and the native object is free to get
    // a new script object.
    static Map::iterator find(void* nativeObj);
    // The entry as it stands, condemned or not (findValue answers the same).
    static Map::iterator findAny(void* nativeObj) { return NativePtrTable::find(nativeObj); }
    static const Map& instance() { return map(); }
};

// Native pointers of non-reference-counted classes that a script constructor allocated: only
// those are deleted by their finalizer.
class NonRefNativePtrCreatedByCtorMap
    : public detail::NativePtrTable<bool, NonRefNativePtrCreatedByCtorMap> {
public:
    static void emplace(void* nativeObj) { insert(nativeObj, true); }
};

} // namespace se
