#pragma once

#include <box2d/box2d.h>

#include <unordered_map>

// What the layer keeps of each joint beside Box2D's own state (2.3's spring, limits, lengths), by
// joint; forgotten when Box2D frees the joint (JointCompat.h: forgetJoint). Main thread only.
namespace qf::box2d {

template <typename Record>
class JointRecords {
public:
    // Null for a joint without one.
    Record* find(const b2Joint* joint)
    {
        const auto found = joint && !_records.empty() ? _records.find(joint) : _records.end();
        return found != _records.end() ? &found->second : nullptr;
    }
    void keep(const b2Joint* joint, const Record& record) { _records[joint] = record; }
    void forget(const b2Joint* joint)
    {
        if (!_records.empty()) {
            _records.erase(joint);
        }
    }

private:
    std::unordered_map<const b2Joint*, Record> _records;
};

} // namespace qf::box2d
