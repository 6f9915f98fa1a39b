#include "scripting/script-engine/BindingClassTypeMap.h"

#include <new>

std::unordered_map<std::string_view, se::Class*>* BindingClassTypeMap::s_map = nullptr;

bool BindingClassTypeMap::init()
{
    if (!s_map) {
        s_map = new (std::nothrow) std::unordered_map<std::string_view, se::Class*>();
        if (!s_map) {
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
}

void BindingClassTypeMap::insert(const char* typeName, se::Class* cls)
{
    if (s_map) {
        s_map->emplace(typeName, cls);
    }
}

se::Class* BindingClassTypeMap::find(const char* typeName)
{
    if (!s_map) {
        return nullptr;
    }
    auto it = s_map->find(typeName);
    return it == s_map->end() ? nullptr : it->second;
}
