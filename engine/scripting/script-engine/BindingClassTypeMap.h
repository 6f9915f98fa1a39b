#pragma once

#include "core/base/Ref.h"

#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

namespace se {
class Class;
}

// Native type name (as run-time type information gives it) -> the script class bound for it.
// Created by a before-init hook and destroyed by an after-cleanup hook of the module
// registration; while absent, registrations are ignored and lookups find nothing. Main thread only.
class BindingClassTypeMap {
public:
    // False only when the allocation fails.
    static bool init();
    static void destroy();
    // The first class registered under a name keeps it. The name is kept, not copied: pass a
    // run-time type name, which lives as long as the program (lookups then allocate nothing).
    // refCounted says the native type derives from qf::Ref.
    static void insert(const char* typeName, se::Class* cls, bool refCounted);
    static se::Class* find(const char* typeName);
    // Whether cls was registered for a reference-counted native type: only such objects may be
    // passed where any engine object (a qf::Ref*) is expected.
    static bool isRefCounted(const se::Class* cls);

private:
    static std::unordered_map<std::string_view, se::Class*>* s_map;
    static std::unordered_set<const se::Class*>* s_refCounted;
};

// Done once per bound class, right after it is installed.
template <typename T>
void registerBindingClassType(se::Class* cls)
{
    BindingClassTypeMap::insert(typeid(T).name(), cls, std::is_base_of<qf::Ref, T>::value);
}

// The class of v's dynamic type, else of T, else null. v must not be null.
template <typename T>
se::Class* findBindingClassType(T* v)
{
    if (se::Class* cls = BindingClassTypeMap::find(typeid(*v).name())) {
        return cls;
    }
    return BindingClassTypeMap::find(typeid(T).name());
}
