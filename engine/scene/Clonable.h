#pragma once

namespace qf {

// An object that can make a copy of itself; a second base of engine objects (after qf::Ref) whose copies
// are made through a base pointer. The copy is autoreleased.
class Clonable {
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

} // namespace qf
