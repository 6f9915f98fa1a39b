#pragma once

// A live bone: setup (origin), application offset and animation pose combine into its global
// transform each tick; IK may then turn it (and its parent for two-bone chains).
#include "dragonBones/runtime/armature/TransformObject.h"

#include <vector>

namespace dragonBones {

class Slot;

class Bone : public TransformObject {
    BIND_CLASS_TYPE(Bone)
public:
    bool inheritTranslation = true;
    bool inheritRotation = true;
    bool inheritScale = true;
    bool ikBendPositive = true;
    float length = 0.f;
    float ikWeight = 1.f;

    // Blend state of the current tick (animation states write into _animationPose).
    Transform _animationPose;
    bool _blendTouched = false;
    int _blendLayer = 0;
    float _blendLeftWeight = 1.f;
    float _blendTotalWeight = 0.f;
    int _transformDirty = 0; // 2: recompute at the next update

    Bone() { Bone::_onClear(); }

    void invalidUpdate() { _transformDirty = 2; }
    // Whether this bone is an ancestor of child (never of itself).
    bool contains(const TransformObject* child) const;
    // Child bones and slots, in the armature's order.
    std::vector<Bone*> getBones() const;
    std::vector<Slot*> getSlots() const;
    Bone* getIK() const { return _ik; }
    unsigned getIKChain() const { return _ikChain; }
    unsigned getIKChainIndex() const { return _ikChainIndex; }
    bool getVisible() const { return _visible; }
    void setVisible(bool value);

    void _setIK(Bone* target, unsigned chain, unsigned chainIndex);
    void _setArmature(Armature* value) override;
    // Recomputes the global transform (parents are updated first) and applies IK.
    void _update(int cacheFrameIndex);

protected:
    void _onClear() override;

private:
    void _updateGlobalTransformMatrix();
    void _computeIKA();
    void _computeIKB();

    bool _visible = true;
    Bone* _ik = nullptr;
    unsigned _ikChain = 0;
    unsigned _ikChainIndex = 0;
};

} // namespace dragonBones
