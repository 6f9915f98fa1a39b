#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se {

// The property names of a record of numbers ({x, y}, {width, height}, ...), in order. The script
// strings are made on first use and kept for the life of the process: a record returned on every
// call then costs one object and its properties, as a hand-written callback would. Main thread only.
class NumberRecordShape {
public:
    template <size_t Count>
    explicit NumberRecordShape(const char* const (&names)[Count]) : _names(names), _count(Count)
    {
        static_assert(Count <= kMaxNames, "a record of at most kMaxNames numbers");
    }

    size_t size() const { return _count; }
    // A new plain object holding numbers[i] under the i-th name (numbers holds size() of them);
    // null, with the exception reported, when the machine refuses it.
    JSObjectRef make(const double* numbers) const;

private:
    static constexpr size_t kMaxNames = 8;

    const char* const* _names;
    size_t _count;
    mutable JSStringRef _interned[kMaxNames] = {};
};

} // namespace se
