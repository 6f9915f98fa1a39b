/*
 * Links an object to its armature and, on clear, drops armature, parent and user data without
 * freeing them, leaving all transforms at identity.
 */
#include "dragonBones/runtime/armature/TransformObject.h"

namespace dragonBones {

void TransformObject::_setArmature(Armature* value)
{
    _armature = value;
}

void TransformObject::_onClear()
{
    name.clear();
    userData = nullptr;
    _globalTransformMatrix.identity();
    globalTransformMatrix = &_globalTransformMatrix;
    global.identity();
    origin.identity();
    offset.identity();
    _armature = nullptr;
    _parent = nullptr;
}

} // namespace dragonBones
