#include "core/base/WeakLink.h"

#include <array>
#include <cstdint>
#include <thread>
#include <unordered_map>

namespace qf {

namespace {

// The first link of every object that has links, by address; the others follow it. Beside it, how
// many linked objects fall in each slot of their addresses' hash: the destructor of an object in an
// empty slot (nearly every one) skips the lookup. Made by the first link, on the thread that links;
// never destroyed, as objects go in static destructors too.
struct LinkedObjects {
    std::unordered_map<const Ref*, WeakLinkBase*> firstLinks;
    std::array<uint32_t, 4096> slotCounts{};
    std::thread::id thread = std::this_thread::get_id();
};

LinkedObjects* s_linkedObjects = nullptr;

LinkedObjects& linkedObjects()
{
    if (!s_linkedObjects) {
        s_linkedObjects = new LinkedObjects();
    }
    return *s_linkedObjects;
}

uint32_t& slotCount(LinkedObjects& objects, const Ref* object)
{
    const auto address = reinterpret_cast<uintptr_t>(object);
    return objects.slotCounts[(address >> 4) % objects.slotCounts.size()];
}

} // namespace

void WeakLinkBase::attach(Ref* object, void* pointer)
{
    if (object == _object) {
        return;
    }
    detach();
    if (!object) {
        return;
    }
    LinkedObjects& objects = linkedObjects();
    auto [first, added] = objects.firstLinks.emplace(object, this);
    if (added) {
        ++slotCount(objects, object);
    } else {
        _next = first->second;
        _next->_previous = this;
        first->second = this;
    }
    _object = object;
    _pointer = pointer;
}

void WeakLinkBase::detach()
{
    if (!_object) {
        return;
    }
    if (_next) {
        _next->_previous = _previous;
    }
    if (_previous) {
        _previous->_next = _next;
    } else {
        LinkedObjects& objects = linkedObjects();
        if (_next) {
            objects.firstLinks[_object] = _next;
        } else {
            objects.firstLinks.erase(_object);
            --slotCount(objects, _object);
        }
    }
    _object = nullptr;
    _pointer = nullptr;
    _previous = nullptr;
    _next = nullptr;
}

void clearWeakLinksTo(const Ref* object)
{
    // An object let go of on a worker thread was never linked to (links are made on the engine's
    // thread), and the table is not that thread's to read.
    LinkedObjects* linked = s_linkedObjects;
    if (!linked || std::this_thread::get_id() != linked->thread || slotCount(*linked, object) == 0) {
        return;
    }
    LinkedObjects& objects = *linked;
    const auto first = objects.firstLinks.find(object);
    if (first == objects.firstLinks.end()) {
        return;
    }
    WeakLinkBase* link = first->second;
    objects.firstLinks.erase(first);
    --slotCount(objects, object);
    while (link) {
        WeakLinkBase* next = link->_next;
        link->_object = nullptr;
        link->_pointer = nullptr;
        link->_previous = nullptr;
        link->_next = nullptr;
        link = next;
    }
}

} // namespace qf
