#pragma once

namespace qf {

class Ref;

// The part of a weak link the linked object's destruction reaches: every link to an object is on a
// list kept by that object's address, and Ref's destructor clears the list (clearWeakLinksTo), so a
// link never hands out a destroyed object. Main thread only, like qf::Ref.
class WeakLinkBase {
public:
    WeakLinkBase(const WeakLinkBase&) = delete;
    WeakLinkBase& operator=(const WeakLinkBase&) = delete;

protected:
    WeakLinkBase() = default;
    ~WeakLinkBase() { detach(); }

    // Links to object (null: to nothing); pointer is the same object as the type the link answers.
    void attach(Ref* object, void* pointer);
    void detach();
    void* pointer() const { return _pointer; }

private:
    friend void clearWeakLinksTo(const Ref* object);

    Ref* _object = nullptr;
    void* _pointer = nullptr;
    WeakLinkBase* _previous = nullptr;
    WeakLinkBase* _next = nullptr;
};

// Clears every weak link to the object; called by Ref's destructor.
void clearWeakLinksTo(const Ref* object);

// A member that names another engine object without holding a reference to it (T derives from
// qf::Ref): it reads null once that object is destroyed. For links where holding would keep alive
// what owns the holder (a node's actions, a batch node's children) or what the game must be free to
// drop. Copies link to the same object. T may be incomplete where the link is only read or cleared.
template <class T>
class WeakLink : public WeakLinkBase {
public:
    WeakLink() = default;
    WeakLink(T* object) { set(object); }
    WeakLink(const WeakLink& other) : WeakLinkBase() { set(other.get()); }
    WeakLink& operator=(const WeakLink& other)
    {
        set(other.get());
        return *this;
    }
    WeakLink& operator=(T* object)
    {
        set(object);
        return *this;
    }

    void set(T* object) { attach(object, object); }
    void reset() { detach(); }

    T* get() const { return static_cast<T*>(pointer()); }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
};

} // namespace qf
