#pragma once

#include "scripting/script-engine/PointerTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qf {
class Ref;
}

namespace se::detail {

// The objects on one side of an object's ties, in no order, each with a value (what the tie holds
// of its reasons). A long list (a texture that thousands of sprites show, a layer with thousands of
// children) keeps an index of positions, so that finding or removing one costs no more than in a
// short list: tearing down a big scene stays linear.
class TieList {
public:
    bool contains(qf::Ref* ref) const { return position(ref) != _items.size(); }
    // ref's value, or null when ref is not in the list; valid until the list changes.
    uint64_t* valueOf(qf::Ref* ref);
    void add(qf::Ref* ref, uint64_t value = 0);
    // The last entry takes the place of the one removed.
    void remove(qf::Ref* ref);
    bool empty() const { return _items.empty(); }
    size_t size() const { return _items.size(); }
    const std::vector<qf::Ref*>& items() const { return _items; }

private:
    // ref's position, or size() when it is not in the list.
    size_t position(qf::Ref* ref) const;
    void buildIndex();

    std::vector<qf::Ref*> _items;
    std::vector<uint64_t> _values;
    std::unique_ptr<PointerTable<size_t>> _positions;
};

} // namespace se::detail
