#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace qf {

// The ownership kit of engine objects (T derives from qf::Ref): a member that holds one reference,
// the creation shape of the create functions, and the slot of a process-wide instance.

// Holds one reference to an engine object: setting retains the new object before it releases the old
// one (so setting what the old object alone keeps alive is safe), resetting and destruction release.
// Copies retain again; moves hand the reference over. Main thread only, like qf::Ref.
template <class T>
class RefPtr {
public:
    constexpr RefPtr() = default;
    constexpr RefPtr(std::nullptr_t) {}
    explicit RefPtr(T* object) { set(object); }
    RefPtr(const RefPtr& other) { set(other._object); }
    RefPtr(RefPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other)
    {
        set(other._object);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            _object = std::exchange(other._object, nullptr);
        }
        return *this;
    }
    RefPtr& operator=(T* object)
    {
        set(object);
        return *this;
    }

    // Retains object (null allowed), then releases the object held before; the same object changes nothing.
    void set(T* object)
    {
        if (object == _object) {
            return;
        }
        if (object) {
            object->retain();
        }
        T* previous = std::exchange(_object, object);
        if (previous) {
            previous->release();
        }
    }
    void reset() { set(nullptr); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    operator T*() const { return _object; }

private:
    T* _object = nullptr;
};

// The shape of every create function: allocates a T without throwing, runs initialise(T*) on it and
// returns it autoreleased; deletes it and returns null when allocation or initialise fails.
template <class T, class Initialise>
T* createAutoreleased(Initialise&& initialise)
{
    T* object = new (std::nothrow) T();
    if (object && initialise(object)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

// The same with the object's own init().
template <class T>
T* createAutoreleased()
{
    return createAutoreleased<T>([](T* object) { return object->init(); });
}

// The slot of a process-wide engine object: made by the first get(), released by destroy(), after which
// the next get() makes a new one. Trivially destructible, so that nothing is torn down at exit: the
// object lives until destroy() or the end of the process. Main thread only.
template <class T>
class SharedInstance {
public:
    // make() returns a new object holding one reference (for this slot), or null.
    template <class Make>
    T* get(Make&& make)
    {
        if (!_instance) {
            _instance = make();
        }
        return _instance;
    }

    // Forgets the object before releasing it, so that its destructor sees an empty slot.
    void destroy()
    {
        if (T* instance = std::exchange(_instance, nullptr)) {
            instance->release();
        }
    }

private:
    T* _instance = nullptr;
};

} // namespace qf
