/*
 * Manages raw storage in which only the first _size slots hold constructed values. Elements start
 * in the inline buffer and move to a heap block when grow() is called; moving an array hands over
 * a heap block whole, but inline elements one by one.
 */
#include "scripting/script-engine/ValueArray.h"

#include <new>

namespace se {

const ValueArray EmptyValueArray{};

ValueArray::ValueArray(std::initializer_list<Value> values)
{
    reserve(values.size());
    for (const Value& value : values) {
        emplace_back(value);
    }
}

ValueArray::ValueArray(const ValueArray& other)
{
    *this = other;
}

ValueArray::ValueArray(ValueArray&& other) noexcept
{
    takeFrom(std::move(other));
}

ValueArray& ValueArray::operator=(const ValueArray& other)
{
    if (this != &other) {
        // Destroys the elements but keeps the storage, so a block that is already large enough is
        // used again.
        clear();
        reserve(other._size);
        for (const Value& value : other) {
            emplace_back(value);
        }
    }
    return *this;
}

ValueArray& ValueArray::operator=(ValueArray&& other) noexcept
{
    if (this != &other) {
        clear();
        // Returns to the inline buffer, as takeFrom() expects; it would otherwise overwrite the
        // only pointer to the block.
        if (!isInline()) {
            ::operator delete(_data);
            _data = inlineStorage();
            _capacity = kInlineCapacity;
        }
        takeFrom(std::move(other));
    }
    return *this;
}

// Expects an empty array on its inline storage.
void ValueArray::takeFrom(ValueArray&& other) noexcept
{
    if (other.isInline()) {
        for (size_t i = 0; i < other._size; ++i) {
            new (_data + i) Value(std::move(other._data[i]));
        }
        _size = other._size;
        other.clear();
        return;
    }
    _data = other._data;
    _size = other._size;
    _capacity = other._capacity;
    // Without this, both arrays would free the same block.
    other._data = other.inlineStorage();
    other._size = 0;
    other._capacity = kInlineCapacity;
}

// The ninth emplace_back() comes here with 16. Moving a value held by a call roots its object, so
// growth can add roots.
void ValueArray::grow(size_t capacity)
{
    auto* grown = static_cast<Value*>(::operator new(capacity * sizeof(Value)));
    for (size_t i = 0; i < _size; ++i) {
        new (grown + i) Value(std::move(_data[i]));
        _data[i].~Value();
    }
    if (!isInline()) {
        ::operator delete(_data);
    }
    _data = grown;
    _capacity = capacity;
}

} // namespace se
