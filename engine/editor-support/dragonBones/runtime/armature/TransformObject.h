#pragma once

// Common base of bones and slots: name, the three transforms and the global matrix.
#include "dragonBones/runtime/core/BaseObject.h"
#include "dragonBones/runtime/geom/Matrix.h"
#include "dragonBones/runtime/geom/Transform.h"

#include <string>

namespace dragonBones {

class Armature;
class Bone;

class TransformObject : public BaseObject {
public:
    std::string name;
    void* userData = nullptr;
    // Points at the object's own matrix after every clear; updated each tick.
    Matrix* globalTransformMatrix = nullptr;
    Transform global; // armature space
    Transform origin; // setup (bones) / display (slots) transform
    Transform offset; // application offset, identity by default

    Armature* getArmature() const { return _armature; }
    Bone* getParent() const { return _parent; }
    virtual void _setArmature(Armature* value);
    virtual void _setParent(Bone* value) { _parent = value; }

protected:
    TransformObject() = default;
    void _onClear() override;

    Matrix _globalTransformMatrix;
    Armature* _armature = nullptr;
    Bone* _parent = nullptr;
};

} // namespace dragonBones
