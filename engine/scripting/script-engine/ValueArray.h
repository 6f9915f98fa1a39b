#pragma once

#include "scripting/script-engine/Value.h"

#include <cstddef>
#include <initializer_list>
#include <new>
#include <utility>

namespace se {

// The argument list of a call: a vector of values whose first kInlineCapacity elements live inside
// the array itself, so a call with up to that many arguments allocates nothing for them. Only the
// vector operations the bindings use. Main thread only, like every Value.
class ValueArray {
public:
    static constexpr size_t kInlineCapacity = 8;

    ValueArray() = default;
    ValueArray(std::initializer_list<Value> values);
    ValueArray(const ValueArray& other);
    ValueArray(ValueArray&& other) noexcept;
    ~ValueArray()
    {
        clear();
        if (!isInline()) {
            ::operator delete(_data);
        }
    }
    ValueArray& operator=(const ValueArray& other);
    ValueArray& operator=(ValueArray&& other) noexcept;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    Value* data() { return _data; }
    const Value* data() const { return _data; }
    Value& operator[](size_t index) { return _data[index]; }
    const Value& operator[](size_t index) const { return _data[index]; }
    Value* begin() { return _data; }
    Value* end() { return _data + _size; }
    const Value* begin() const { return _data; }
    const Value* end() const { return _data + _size; }
    Value& front() { return _data[0]; }
    Value& back() { return _data[_size - 1]; }
    const Value& front() const { return _data[0]; }
    const Value& back() const { return _data[_size - 1]; }

    void reserve(size_t capacity)
    {
        if (capacity > _capacity) {
            grow(capacity);
        }
    }
    void push_back(const Value& value) { emplace_back(value); }
    void push_back(Value&& value) { emplace_back(std::move(value)); }
    template <typename... Args>
    Value& emplace_back(Args&&... args)
    {
        if (_size == _capacity) {
            reserve(_capacity * 2);
        }
        Value* slot = new (_data + _size) Value(std::forward<Args>(args)...);
        ++_size;
        return *slot;
    }
    void pop_back() { _data[--_size].~Value(); }
    void clear()
    {
        while (_size > 0) {
            pop_back();
        }
    }

private:
    Value* inlineStorage() { return reinterpret_cast<Value*>(_inline); }
    bool isInline() const { return _data == reinterpret_cast<const Value*>(_inline); }
    void takeFrom(ValueArray&& other) noexcept;
    void grow(size_t capacity);

    alignas(Value) unsigned char _inline[kInlineCapacity * sizeof(Value)];
    Value* _data = reinterpret_cast<Value*>(_inline);
    size_t _size = 0;
    size_t _capacity = kInlineCapacity;
};

// Handed out by State::args() when a call has no arguments.
extern const ValueArray EmptyValueArray;

} // namespace se
