#pragma once

// One parsed skeleton file: its armatures by name. Owns them.
#include "dragonBones/runtime/core/BaseObject.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class ArmatureData;

class DragonBonesData : public BaseObject {
    BIND_CLASS_TYPE(DragonBonesData)
public:
    bool autoSearch = false;
    unsigned frameRate = 24;
    std::string name;
    std::string version;
    std::map<std::string, ArmatureData*> armatures;

    DragonBonesData() = default;
    ~DragonBonesData() override { DragonBonesData::_onClear(); }

    ArmatureData* getArmature(const std::string& armatureName) const;
    // Stores a named armature data not yet present and becomes its parent; refuses anything else.
    bool addArmature(ArmatureData* value);
    // Names in the order the armatures were added.
    const std::vector<std::string>& getArmatureNames() const { return _armatureNames; }

protected:
    void _onClear() override;

private:
    std::vector<std::string> _armatureNames;
};

} // namespace dragonBones
