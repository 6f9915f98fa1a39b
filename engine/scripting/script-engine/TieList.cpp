/*
 * Stores the pointers and their values in two parallel vectors, so an entry is one index into
 * both. While the list is short, position() scans; once add() takes it past 32 entries,
 * buildIndex() makes a table from pointer to index, which add() and remove() then keep in step.
 * The table outlives a later shrink, and if memory for it runs out the list falls back to
 * scanning.
 */
#include "scripting/script-engine/TieList.h"

#include <algorithm>
#include <new>

namespace se::detail {

namespace {

// Below this length a scan is as quick as a look-up and costs no memory.
constexpr size_t kIndexedFrom = 32;

} // namespace

size_t TieList::position(qf::Ref* ref) const
{
    if (_positions) {
        const size_t* indexed = _positions->findValue(ref);
        return indexed ? *indexed : _items.size();
    }
    return static_cast<size_t>(std::find(_items.begin(), _items.end(), ref) - _items.begin());
}

uint64_t* TieList::valueOf(qf::Ref* ref)
{
    const size_t at = position(ref);
    return at == _items.size() ? nullptr : &_values[at];
}

// Does not look for ref first: adding it twice would put two entries in the vectors.
void TieList::add(qf::Ref* ref, uint64_t value)
{
    _items.push_back(ref);
    _values.push_back(value);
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
    const size_t at = position(ref);
    if (at == _items.size()) {
        return;
    }
    qf::Ref* last = _items.back();
    // Removing A from [A, B, C] leaves [C, B], and the table then moves C from 2 to 0.
    _items[at] = last;
    _items.pop_back();
    _values[at] = _values.back();
    _values.pop_back();
    if (_positions) {
        _positions->erase(ref);
        // When ref was the last entry itself, its table entry is gone and there is no position to
        // correct.
        if (last != ref) {
            *_positions->findValue(last) = at;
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
