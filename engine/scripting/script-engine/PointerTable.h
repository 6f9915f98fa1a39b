#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace se {
namespace detail {

// A map from non-null pointers to small values, stored flat with linear probing: a lookup hashes
// with one multiplication and usually reads one slot, where a node-based map divides and chases a
// node. Erasing moves later entries of the same probe run back, so it invalidates iterators other
// than end(); inserting may move every entry. A null key is never stored nor found. Insertion
// fails quietly (nothing is stored) when memory runs out.
template <typename Mapped>
class PointerTable {
public:
    struct Entry {
        void* first = nullptr;
        Mapped second{};
    };

    template <typename E>
    class Iterator {
    public:
        Iterator(E* at, E* last) : _at(at), _last(last) { skipEmpty(); }
        E& operator*() const { return *_at; }
        E* operator->() const { return _at; }
        Iterator& operator++()
        {
            ++_at;
            skipEmpty();
            return *this;
        }
        bool operator==(const Iterator& other) const { return _at == other._at; }
        bool operator!=(const Iterator& other) const { return _at != other._at; }

    private:
        friend class PointerTable;
        void skipEmpty()
        {
            while (_at != _last && !_at->first) {
                ++_at;
            }
        }
        E* _at;
        E* _last;
    };
    using iterator = Iterator<Entry>;
    using const_iterator = Iterator<const Entry>;

    iterator begin() { return {_slots.get(), slotsEnd()}; }
    iterator end() { return {slotsEnd(), slotsEnd()}; }
    const_iterator begin() const { return {_slots.get(), slotsEnd()}; }
    const_iterator end() const { return {slotsEnd(), slotsEnd()}; }
    size_t size() const { return _size; }

    iterator find(void* key)
    {
        Entry* entry = entryOf(key);
        return entry ? iterator(entry, slotsEnd()) : end();
    }
    // The value stored for key, or null.
    Mapped* findValue(void* key)
    {
        Entry* entry = entryOf(key);
        return entry ? &entry->second : nullptr;
    }

    // An existing entry does not change.
    void emplace(void* key, Mapped value)
    {
        if (!key || find(key) != end()) {
            return;
        }
        if ((_size + 1) * 2 > capacity() && !grow()) {
            return;
        }
        place(key, std::move(value));
    }

    void erase(iterator it)
    {
        if (it == end()) {
            return;
        }
        size_t hole = static_cast<size_t>(it._at - _slots.get());
        // Shift back each later entry of the run whose home lies at or before the hole.
        for (size_t next = (hole + 1) & _mask; _slots[next].first; next = (next + 1) & _mask) {
            const size_t home = homeOf(_slots[next].first);
            const bool homeInGap = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!homeInGap) {
                _slots[hole] = std::move(_slots[next]);
                hole = next;
            }
        }
        _slots[hole] = Entry{};
        --_size;
    }
    void erase(void* key) { erase(find(key)); }

    void clear()
    {
        for (size_t i = 0; i < capacity(); ++i) {
            _slots[i] = Entry{};
        }
        _size = 0;
    }

private:
    static constexpr unsigned kInitialBits = 4;

    size_t capacity() const { return _slots ? _mask + 1 : 0; }
    Entry* slotsEnd() const { return _slots.get() + capacity(); }

    Entry* entryOf(void* key) const
    {
        if (!key || !_slots) {
            return nullptr;
        }
        for (size_t i = homeOf(key);; i = (i + 1) & _mask) {
            if (_slots[i].first == key) {
                return &_slots[i];
            }
            if (!_slots[i].first) {
                return nullptr;
            }
        }
    }

    size_t homeOf(void* key) const
    {
        const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(mixed >> _shift);
    }

    void place(void* key, Mapped value)
    {
        size_t i = homeOf(key);
        while (_slots[i].first) {
            i = (i + 1) & _mask;
        }
        _slots[i] = Entry{key, std::move(value)};
        ++_size;
    }

    bool grow()
    {
        const unsigned bits = _slots ? 64 - _shift + 1 : kInitialBits;
        std::unique_ptr<Entry[]> slots(new (std::nothrow) Entry[size_t(1) << bits]);
        if (!slots) {
            return false;
        }
        const size_t oldCapacity = capacity();
        std::unique_ptr<Entry[]> old = std::move(_slots);
        _slots = std::move(slots);
        _mask = (size_t(1) << bits) - 1;
        _shift = 64 - bits;
        _size = 0;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].first) {
                place(old[i].first, std::move(old[i].second));
            }
        }
        return true;
    }

    std::unique_ptr<Entry[]> _slots;
    size_t _mask = 0;
    unsigned _shift = 64;
    size_t _size = 0;
};

} // namespace detail
} // namespace se
