#pragma once

#include <cstdint>

namespace se {

// Intrusive, non-atomic reference count, born at 1. Main thread only.
class RefCounter {
public:
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    void incRef();
    // Deletes the object when the count reaches zero; call it only on a reference you hold.
    void decRef();
    uint32_t getRefCount() const { return _refCount; }

protected:
    RefCounter() = default;
    virtual ~RefCounter() = default;

private:
    uint32_t _refCount = 1;
};

} // namespace se
