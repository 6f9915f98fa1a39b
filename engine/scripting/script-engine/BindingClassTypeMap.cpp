/*
 * Keeps two heap tables, created and freed together: type names to script classes, and the classes
 * of reference-counted natives. Outside init, null pointers mean absent, so insert does nothing
 * and lookups find nothing.
 */
#include "scripting/script-engine/BindingClassTypeMap.h"

#include <new>

std::unordered_map<std::string_view, se::Class*>* BindingClassTypeMap::s_map = nullptr;
std::unordered_set<const se::Class*>* BindingClassTypeMap::s_refCounted = nullptr;

bool BindingClassTypeMap::init()
{
    if (!s_map) {
        s_map = new (std::nothrow) std::unordered_map<std::string_view, se::Class*>();
        s_refCounted = new (std::nothrow) std::unordered_set<const se::Class*>();
        if (!s_map || !s_refCounted) {
            // One allocation may have succeeded; destroy frees it and nulls both pointers, so a
            // later init starts afresh.
            destroy();
            return false;
        }
        s_map->max_load_factor(1.0f);
    }
    return true;
}

void BindingClassTypeMap::destroy()
{
    delete s_map;
    s_map = nullptr;
    delete s_refCounted;
    s_refCounted = nullptr;
}

void BindingClassTypeMap::insert(const char* typeName, se::Class* cls, bool refCounted)
{
    if (s_map) {
        // emplace leaves an earlier entry alone, yet the set below still takes the later class.
        s_map->emplace(typeName, cls);
        if (refCounted) {
            s_refCounted->insert(cls);
        }
    }
}

bool BindingClassTypeMap::isRefCounted(const se::Class* cls)
{
    return s_refCounted && s_refCounted->count(cls) != 0;
}

se::Class* BindingClassTypeMap::find(const char* typeName)
{
    if (!s_map) {
        return nullptr;
    }
    auto it = s_map->find(typeName);
    return it == s_map->end() ? nullptr : it->second;
}
