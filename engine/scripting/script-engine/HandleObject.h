#pragma once

namespace se {

class Object;

// Holds an Object for a scope: takes over the caller's reference and roots the object; the
// destructor unroots it and drops that reference. Null is allowed.
class HandleObject {
public:
    explicit HandleObject(Object* obj);
    ~HandleObject();
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    Object* get() const { return _obj; }
    Object* operator->() const { return _obj; }
    bool isEmpty() const { return _obj == nullptr; }

private:
    Object* _obj;
};

} // namespace se
