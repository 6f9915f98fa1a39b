#include "scripting/script-engine/TieList.h"

#include <algorithm>
#include <new>

namespace se::detail {

namespace {

// Below this length a scan is as quick as a look-up and costs no memory.
constexpr size_t kIndexedFrom = 32;

} // namespace

bool TieList::contains(qf::Ref* ref) const
{
    if (_positions) {
        return _positions->findValue(ref) != nullptr;
    }
    return std::find(_items.begin(), _items.end(), ref) != _items.end();
}

void TieList::add(qf::Ref* ref)
{
    _items.push_back(ref);
    if (_positions) {
        _positions->emplace(ref, _items.size() - 1);
        // Out of memory, the index would miss entries: scanning is slow but right.
        if (!_positions->findValue(ref)) {
            _positions.reset();
        }
    } else if (_items.size() > kIndexedFrom) {
        buildIndex();
    }
}

void TieList::remove(qf::Ref* ref)
{
    size_t position = _items.size();
    if (_positions) {
        if (const size_t* indexed = _positions->findValue(ref)) {
            position = *indexed;
        }
    } else {
        position = static_cast<size_t>(std::find(_items.begin(), _items.end(), ref) - _items.begin());
    }
    if (position == _items.size()) {
        return;
    }
    qf::Ref* last = _items.back();
    _items[position] = last;
    _items.pop_back();
    if (_positions) {
        _positions->erase(ref);
        if (last != ref) {
            *_positions->findValue(last) = position;
        }
    }
}

void TieList::buildIndex()
{
    _positions.reset(new (std::nothrow) PointerTable<size_t>());
    if (!_positions) {
        return;
    }
    for (size_t i = 0; i < _items.size(); ++i) {
        _positions->emplace(_items[i], i);
        if (!_positions->findValue(_items[i])) {
            _positions.reset();
            return;
        }
    }
}

} // namespace se::detail
