#pragma once

#include <new>
#include <utility>

namespace qf {

// Allocates a listener without throwing, runs its init with the arguments and autoreleases it; null
// when allocation or init fails. Shared by the create() and clone() of every listener kind.
template <class Listener, class... Arguments>
Listener* createEventListener(Arguments&&... arguments)
{
    auto* listener = new (std::nothrow) Listener();
    if (listener && listener->init(std::forward<Arguments>(arguments)...)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

} // namespace qf
