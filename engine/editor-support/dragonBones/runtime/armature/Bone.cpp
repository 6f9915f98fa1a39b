/*
 * Turns a bone's setup, offset and animation poses into a global transform and matrix once per
 * tick, then bends the bone towards its IK target if it has one. The parent's and target's globals
 * are read as they stand, so the armature has to update those bones first. Child bones and slots
 * are not stored here but looked up in the armature's lists, so a bone outside an armature reports
 * none.
 */
#include "dragonBones/runtime/armature/Bone.h"

#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Slot.h"

#include <cmath>

namespace dragonBones {

void Bone::_onClear()
{
    TransformObject::_onClear();
    inheritTranslation = true;
    inheritRotation = true;
    inheritScale = true;
    ikBendPositive = true;
    length = 0.f;
    ikWeight = 1.f;
    _animationPose.identity();
    _blendTouched = false;
    _blendLayer = 0;
    _blendLeftWeight = 1.f;
    _blendTotalWeight = 0.f;
    _transformDirty = 2;
    _visible = true;
    _ik = nullptr;
    _ikChain = 0;
    _ikChainIndex = 0;
}

// Climbs from the child's parent to the root, so deeper descendants count as well, while the bone
// itself does not.
bool Bone::contains(const TransformObject* child) const
{
    if (child == nullptr || child == this) {
        return false;
    }
    for (const Bone* ancestor = child->getParent(); ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (ancestor == this) {
            return true;
        }
    }
    return false;
}

std::vector<Bone*> Bone::getBones() const
{
    std::vector<Bone*> children;
    if (_armature != nullptr) {
        for (Bone* bone : _armature->getBones()) {
            if (bone->getParent() == this) {
                children.push_back(bone);
            }
        }
    }
    return children;
}

std::vector<Slot*> Bone::getSlots() const
{
    std::vector<Slot*> children;
    if (_armature != nullptr) {
        for (Slot* slot : _armature->getSlots()) {
            if (slot->getParent() == this) {
                children.push_back(slot);
            }
        }
    }
    return children;
}

void Bone::setVisible(bool value)
{
    if (_visible == value) {
        return;
    }
    _visible = value;
    // Reaches the slots directly on this bone; child bones keep their own flag.
    for (Slot* slot : getSlots()) {
        slot->_updateVisible();
    }
}

void Bone::_setIK(Bone* target, unsigned chain, unsigned chainIndex)
{
    _ik = target;
    _ikChain = chain;
    _ikChainIndex = chainIndex;
    // The update order depends on the IK target and chain, so the bones are sorted again at the
    // next tick.
    if (_armature != nullptr) {
        _armature->_bonesDirty = true;
    }
}

void Bone::_setArmature(Armature* value)
{
    if (_armature == value) {
        return;
    }
    Armature* const previous = _armature;
    // Collected before _armature changes, because both lookups search the current armature's
    // lists. Afterwards they would search the new one and miss the children left behind.
    std::vector<Bone*> childBones = getBones();
    std::vector<Slot*> childSlots = getSlots();
    if (previous != nullptr) {
        previous->_removeBoneFromBoneList(this);
    }
    _armature = value;
    if (value != nullptr) {
        value->_addBoneToBoneList(this);
    }
    // Each child still points to the previous armature here, so its own call finds its children in
    // turn and the whole subtree moves.
    for (Bone* bone : childBones) {
        bone->_setArmature(value);
    }
    for (Slot* slot : childSlots) {
        slot->_setArmature(value);
    }
}

void Bone::_updateGlobalTransformMatrix()
{
    // local = setup ⊕ offset ⊕ animation pose
    Transform local = origin;
    local.add(offset).add(_animationPose);
    if (_parent == nullptr) {
        global = local;
        global.toMatrix(*globalTransformMatrix);
        return;
    }
    const Transform& parentGlobal = _parent->global;
    const Matrix& parentMatrix = *_parent->globalTransformMatrix;
    if (inheritScale) {
        // Takes out beforehand the rotation the parent matrix is about to add: under an unscaled
        // parent at 30 degrees, a bone at 10 becomes -20 and ends at 10 again.
        if (!inheritRotation) {
            local.skewX -= parentGlobal.skewY;
            local.skewY -= parentGlobal.skewY;
        }
        Matrix matrix;
        local.toMatrix(matrix);
        Matrix combined = parentMatrix;
        combined.concat(matrix);
        if (!inheritTranslation) {
            combined.tx = local.x;
            combined.ty = local.y;
        }
        *globalTransformMatrix = combined;
        global.fromMatrix(combined, local.scaleX, local.scaleY);
        return;
    }
    // Here the parent's scale still affects the position but not the bone's own scale. Under an
    // unrotated parent at the origin with scaleX 2, a bone at x 10 lands at 20 and keeps scaleX 1.
    if (inheritTranslation) {
        parentMatrix.transformPoint(local.x, local.y, global.x, global.y);
    } else {
        global.x = local.x;
        global.y = local.y;
    }
    global.skewX = local.skewX + (inheritRotation ? parentGlobal.skewY : 0.f);
    global.skewY = local.skewY + (inheritRotation ? parentGlobal.skewY : 0.f);
    global.scaleX = local.scaleX;
    global.scaleY = local.scaleY;
    global.toMatrix(*globalTransformMatrix);
}

void Bone::_computeIKA()
{
    const Transform& target = _ik->global;
    Matrix& matrix = *globalTransformMatrix;
    const float vx = matrix.a * length, vy = matrix.b * length;
    const float targetAngle = std::atan2(target.y - global.y, target.x - global.x);
    // The atan2 term is the bone's present direction, which for a positive length and scaleX
    // equals global.skewY and cancels one of the two subtracted. At 30 degrees with a target at
    // 90, no offset and weight 0.5, this gives (90 - 60 + 30) * 0.5 = 30, so the bone turns to 60.
    const float delta = (targetAngle + offset.skewY - 2.f * global.skewY + std::atan2(vy, vx)) * ikWeight;
    global.skewX += delta;
    global.skewY += delta;
    global.toMatrix(matrix);
}

void Bone::_computeIKB()
{
    Bone* const upper = _parent;
    const Transform& target = _ik->global;
    Matrix& matrix = *globalTransformMatrix;
    const float vx = matrix.a * length, vy = matrix.b * length;
    const float lowerLength = std::sqrt(vx * vx + vy * vy);
    float upperLength = std::sqrt((global.x - upper->global.x) * (global.x - upper->global.x) +
                                  (global.y - upper->global.y) * (global.y - upper->global.y));
    const float dX = target.x - upper->global.x, dY = target.y - upper->global.y;
    const float targetLength = std::sqrt(dX * dX + dY * dY);
    float upperAngle = 0.f;
    // The two lengths and the target distance form no triangle, so the chain is laid straight. A
    // target distance of 0 always ends up here, which keeps the divisions in the other branch away
    // from zero.
    if (lowerLength + upperLength <= targetLength || targetLength + lowerLength <= upperLength ||
        targetLength + upperLength <= lowerLength) {
        upperAngle = std::atan2(dY, dX) + upper->offset.skewY;
        // The target is too near for a longer lower bone, so the upper one points away from it.
        // With upper 3, lower 5 and distance 1, the joint sits at -3 and the lower bone reaches
        // back to 2.
        if (!(lowerLength + upperLength <= targetLength) && upperLength < lowerLength) {
            upperAngle += Transform::PI;
        }
    } else {
        const float squaredTarget = targetLength * targetLength;
        // h is the share of the way to the target at which the joint's foot lies, r the sideways
        // distance as a share of the same length. Lengths 3 and 4 with distance 5 give h 0.36 and
        // r 0.48: 1.8 along and 2.4 aside, which is 3 from the upper bone's origin.
        const float h = (upperLength * upperLength - lowerLength * lowerLength + squaredTarget) / (2.f * squaredTarget);
        const float r = std::sqrt(upperLength * upperLength - h * h * squaredTarget) / targetLength;
        const float hX = upper->global.x + h * dX, hY = upper->global.y + h * dY;
        const float eX = -dY * r, eY = dX * r;
        const float jointX = ikBendPositive ? hX - eX : hX + eX;
        const float jointY = ikBendPositive ? hY - eY : hY + eY;
        upperAngle = std::atan2(jointY - upper->global.y, jointX - upper->global.x) + upper->offset.skewY;
    }
    // A weight below 1 turns the upper bone only part of the way, so the lower bone's start is
    // derived below from the angle really reached, not from the joint.
    const float upperDelta = (upperAngle - upper->global.skewY) * ikWeight;
    upper->global.skewX += upperDelta;
    upper->global.skewY += upperDelta;
    upper->global.toMatrix(*upper->globalTransformMatrix);

    // The upper bone has turned, so this bone's origin is put back at its former distance along
    // the upper bone's axis before it is aimed.
    global.x = upper->global.x + upperLength * std::cos(upper->global.skewY);
    global.y = upper->global.y + upperLength * std::sin(upper->global.skewY);
    const float lowerDelta = (std::atan2(target.y - global.y, target.x - global.x) + offset.skewY -
                              2.f * global.skewY + std::atan2(vy, vx)) * ikWeight;
    global.skewX += lowerDelta;
    global.skewY += lowerDelta;
    global.toMatrix(matrix);
}

void Bone::_update(int /*cacheFrameIndex*/)
{
    // Every bone is recomputed every tick: the result never depends on stale dirty state.
    _blendTouched = false;
    _transformDirty = 0;
    _updateGlobalTransformMatrix();
    if (_ik != nullptr && ikWeight > 0.f) {
        // The two-bone solve moves this bone's origin along with its parent, so it needs a parent
        // and inherited translation. Otherwise the bone is only aimed from where it stands.
        if (_ikChain > 0 && _parent != nullptr && inheritTranslation) {
            _computeIKB();
        } else {
            _computeIKA();
        }
    }
}

} // namespace dragonBones
