#pragma once

// One parsed skeleton file: its armatures by name. Owns them, and uses every atlas whose texture
// data it bound to its displays (so the bound pointers stay valid while it lives).
#include "dragonBones/runtime/model/SharedData.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class ArmatureData;
class TextureAtlasData;

class DragonBonesData : public SharedData {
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
    // Becomes a user of atlas (once) when one of its displays binds texture data of it.
    void useAtlas(TextureAtlasData* atlas);

protected:
    void _onClear() override;

private:
    std::vector<std::string> _armatureNames;
    std::vector<TextureAtlasData*> _atlasesInUse;
};

} // namespace dragonBones
