#pragma once

namespace qf {

// Base of every engine object: one intrusive reference count, born at 1. Ownership is expressed only
// through that count; the object is destroyed the moment it drops to zero.
// Main thread only: the count is a plain integer and nothing is locked.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Destroys the object when this was the last reference; call it only on a reference you hold.
    void release();
    // Hands one reference to the current autorelease pool (the count is unchanged) and returns this.
    Ref* autorelease();
    unsigned int getReferenceCount() const;

protected:
    Ref();

private:
    unsigned int _referenceCount;
};

} // namespace qf
