#pragma once

#include "core/base/Ref.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qf {

// A hash map from keys (strings by default) to engine objects, holding one reference per value:
// inserting retains the new value and releases the one it replaces, erasing and clearing release,
// copying retains every value again, moving hands the references over. V is a pointer to a class
// derived from qf::Ref; null values are never stored. Iteration order is the hash map's.
// Main thread only.
template <class K, class V>
class Map {
public:
    using iterator = typename std::unordered_map<K, V>::iterator;
    using const_iterator = typename std::unordered_map<K, V>::const_iterator;

    Map() = default;

    explicit Map(size_t capacity)
    {
        _data.reserve(capacity);
    }

    Map(const Map& other)
        : _data(other._data)
    {
        retainAll();
    }

    Map(Map&& other) noexcept
        : _data(std::move(other._data))
    {
        other._data.clear();
    }

    ~Map()
    {
        static_assert(std::is_convertible<V, Ref*>::value, "qf::Map holds pointers to qf::Ref subclasses");
        clear();
    }

    Map& operator=(const Map& other)
    {
        if (this != &other) {
            clear();
            _data = other._data;
            retainAll();
        }
        return *this;
    }

    Map& operator=(Map&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    std::vector<K> keys() const
    {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) {
            result.push_back(entry.first);
        }
        return result;
    }

    // Every key under which object is stored.
    std::vector<K> keys(V object) const
    {
        std::vector<K> result;
        for (const auto& entry : _data) {
            if (entry.second == object) {
                result.push_back(entry.first);
            }
        }
        return result;
    }

    // The value under key, or null.
    V at(const K& key) const
    {
        const auto found = _data.find(key);
        return found == _data.end() ? nullptr : found->second;
    }

    const_iterator find(const K& key) const { return _data.find(key); }
    iterator find(const K& key) { return _data.find(key); }

    // Stores object under key (retained), releasing a value the key held before.
    void insert(const K& key, V object)
    {
        if (!object) {
            return;
        }
        // Retain first: the replaced value may be the same object.
        object->retain();
        V replaced = nullptr;
        auto found = _data.find(key);
        if (found == _data.end()) {
            _data.emplace(key, object);
        } else {
            replaced = found->second;
            found->second = object;
        }
        if (replaced) {
            replaced->release();
        }
    }

    // Returns the position that follows the removed entry.
    iterator erase(const_iterator position)
    {
        V removed = position->second;
        const iterator next = _data.erase(position);
        removed->release();
        return next;
    }

    // Returns the number of entries removed (0 or 1).
    size_t erase(const K& key)
    {
        const auto found = _data.find(key);
        if (found == _data.end()) {
            return 0;
        }
        erase(const_iterator(found));
        return 1;
    }

    void erase(const std::vector<K>& keys)
    {
        for (const K& key : keys) {
            erase(key);
        }
    }

    // Releases every value and empties the map.
    void clear()
    {
        // Detach the entries first so that destructors run by the releases see a consistent map.
        std::unordered_map<K, V> released;
        released.swap(_data);
        for (const auto& entry : released) {
            entry.second->release();
        }
        released.clear();
        if (_data.empty()) {
            _data.swap(released);
        }
    }

private:
    void retainAll()
    {
        for (const auto& entry : _data) {
            entry.second->retain();
        }
    }

    std::unordered_map<K, V> _data;
};

} // namespace qf
