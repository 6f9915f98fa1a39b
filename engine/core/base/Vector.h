#pragma once

#include "core/base/Ref.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace qf {

// An ordered list of engine objects that holds one reference per slot: adding retains, removing and
// clearing release, copying retains every element again, moving hands the references over.
// T is a pointer to a class derived from qf::Ref. Null objects are never stored (they are ignored),
// and indices out of range change nothing (readers then give null). Main thread only.
template <class T>
class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;

    explicit Vector(size_t capacity)
    {
        _data.reserve(capacity);
    }

    Vector(const Vector& other)
        : _data(other._data)
    {
        retainAll();
    }

    Vector(Vector&& other) noexcept
        : _data(std::move(other._data))
    {
        other._data.clear();
    }

    ~Vector()
    {
        static_assert(std::is_convertible<T, Ref*>::value, "qf::Vector holds pointers to qf::Ref subclasses");
        clear();
    }

    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            clear();
            _data = other._data;
            retainAll();
        }
        return *this;
    }

    Vector& operator=(Vector&& other) noexcept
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
    reverse_iterator rbegin() { return _data.rbegin(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t capacity() const { return _data.capacity(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    // Index of the first slot holding object, or -1.
    std::ptrdiff_t getIndex(T object) const
    {
        const auto found = std::find(_data.begin(), _data.end(), object);
        return found == _data.end() ? -1 : found - _data.begin();
    }

    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }

    T at(size_t index) const { return index < _data.size() ? _data[index] : nullptr; }
    T front() const { return _data.empty() ? nullptr : _data.front(); }
    T back() const { return _data.empty() ? nullptr : _data.back(); }
    bool contains(T object) const { return find(object) != _data.end(); }

    void pushBack(T object)
    {
        if (!object) {
            return;
        }
        object->retain();
        _data.push_back(object);
    }

    void pushBack(const Vector& other)
    {
        // Copy first: other may be this vector.
        const std::vector<T> added = other._data;
        for (T object : added) {
            pushBack(object);
        }
    }

    // Inserts before index; an index equal to size() appends.
    void insert(size_t index, T object)
    {
        if (!object || index > _data.size()) {
            return;
        }
        object->retain();
        _data.insert(_data.begin() + static_cast<std::ptrdiff_t>(index), object);
    }

    void popBack()
    {
        if (_data.empty()) {
            return;
        }
        T last = _data.back();
        _data.pop_back();
        last->release();
    }

    // Removes the first slot holding object, or every one of them when removeAll is set.
    void eraseObject(T object, bool removeAll = false)
    {
        for (size_t index = 0; index < _data.size();) {
            if (_data[index] != object) {
                ++index;
                continue;
            }
            erase(index);
            if (!removeAll) {
                return;
            }
        }
    }

    // Returns the position that follows the removed element.
    iterator erase(const_iterator position) { return erase(static_cast<size_t>(position - _data.cbegin())); }

    iterator erase(const_iterator first, const_iterator last)
    {
        const auto firstIndex = first - _data.cbegin();
        std::vector<T> removed(first, last);
        _data.erase(first, last);
        releaseAll(removed);
        return _data.begin() + std::min<std::ptrdiff_t>(firstIndex, static_cast<std::ptrdiff_t>(_data.size()));
    }

    iterator erase(size_t index)
    {
        if (index >= _data.size()) {
            return _data.end();
        }
        const auto position = static_cast<std::ptrdiff_t>(index);
        T removed = _data[index];
        _data.erase(_data.begin() + position);
        // The release may run a destructor that changes this vector, so the position is taken again.
        removed->release();
        return _data.begin() + std::min<std::ptrdiff_t>(position, static_cast<std::ptrdiff_t>(_data.size()));
    }

    // Releases every element and empties the vector; its storage is kept.
    void clear()
    {
        // Detach the elements first so that destructors run by the releases see a consistent vector.
        std::vector<T> released;
        released.swap(_data);
        releaseAll(released);
        released.clear();
        if (_data.empty()) {
            _data.swap(released);
        }
    }

    // Exchanges the positions of two held objects; the references stay as they are.
    void swap(T object1, T object2)
    {
        const std::ptrdiff_t index1 = getIndex(object1);
        const std::ptrdiff_t index2 = getIndex(object2);
        if (index1 < 0 || index2 < 0) {
            return;
        }
        std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
    }

    void swap(size_t index1, size_t index2)
    {
        if (index1 >= _data.size() || index2 >= _data.size()) {
            return;
        }
        std::swap(_data[index1], _data[index2]);
    }

    // Stores object at index (retained) and releases the object it replaces.
    void replace(size_t index, T object)
    {
        if (!object || index >= _data.size()) {
            return;
        }
        object->retain();
        T replaced = _data[index];
        _data[index] = object;
        replaced->release();
    }

private:
    void retainAll()
    {
        for (T object : _data) {
            object->retain();
        }
    }

    static void releaseAll(const std::vector<T>& objects)
    {
        for (T object : objects) {
            object->release();
        }
    }

    std::vector<T> _data;
};

} // namespace qf
