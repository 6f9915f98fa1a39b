#pragma once

// Keeps parsed skeletons and texture atlases by name and builds armatures from them. A platform
// factory supplies the generation hooks (atlas data, armature with its display, slot with its
// displays). The factory owns the data and atlases it stores; parsed data it does not store, and
// built armatures, belong to the caller.
// Disposing data (removal or clear) takes it out of the factory at once and returns it to its pool
// when no live armature uses it any more: an armature uses its skeleton data, which uses the atlases
// its displays were bound to. Data let go without disposal goes the same way once, in addition, no
// host holds it (SharedData).
#include "dragonBones/runtime/parser/JSONDataParser.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class Armature;
class ArmatureData;
class DragonBonesData;
class SkinData;
class Slot;
class SlotDisplayDataSet;
class TextureAtlasData;
class TextureData;

struct BuildArmaturePackage {
    std::string dataName;
    DragonBonesData* data = nullptr;
    ArmatureData* armature = nullptr;
    SkinData* skin = nullptr;
};

class BaseFactory {
public:
    // Let lookups fall back to every stored data / atlas that allows it.
    bool autoSearch = false;

    BaseFactory();
    virtual ~BaseFactory();

    // The texture of that name in the atlases stored under dragonBonesName (pages in order), then,
    // with automatic search, in every atlas that allows it; null when none has it.
    virtual TextureData* _getTextureData(const std::string& dragonBonesName, const std::string& textureName) const;
    virtual bool _fillBuildArmaturePackage(const std::string& dragonBonesName, const std::string& armatureName,
                                           const std::string& skinName, BuildArmaturePackage& dataPackage) const;
    virtual void _buildBones(const BuildArmaturePackage& dataPackage, Armature& armature) const;
    virtual void _buildSlots(const BuildArmaturePackage& dataPackage, Armature& armature) const;

    // Generation hooks. Atlas: called with nulls for the object to parse into, then with it and the
    // platform texture. Armature: borrowed armature with data, skin, animation and display.
    virtual TextureAtlasData* _generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const = 0;
    virtual Armature* _generateArmature(const BuildArmaturePackage& dataPackage) const = 0;
    virtual Slot* _generateSlot(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& slotDisplayDataSet) const = 0;

    // Parses and stores under name (or the data's own name); null on bad data. Data without a name,
    // or parsed under a name already in use, is not stored but handed out (SharedData::handOut):
    // the caller holds it and gives the hold back, or adds it to a factory.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, const std::string& name = "", float scale = 1.f);
    // scale 0: the atlas's own scale. Stored as a page under name (or the atlas's own), unless it
    // has no name or that name already holds a page of the same image (a parse again): then
    // handed out like data.
    virtual TextureAtlasData* parseTextureAtlasData(const char* rawData, void* textureAtlas,
                                                    const std::string& name = "", float scale = 0.f);
    virtual void addDragonBonesData(DragonBonesData* data, const std::string& name = "");
    virtual void removeDragonBonesData(const std::string& name, bool disposeData = true);
    virtual void addTextureAtlasData(TextureAtlasData* data, const std::string& name = "");
    virtual void removeTextureAtlasData(const std::string& name, bool disposeData = true);
    virtual void clear(bool disposeData = true);
    // Null, with a line saying why, when no stored data has the armature (or it has no skin).
    virtual Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                                    const std::string& skinName = "") const;

    DragonBonesData* getDragonBonesData(const std::string& name) const;
    const std::vector<TextureAtlasData*>* getTextureAtlasData(const std::string& name) const;
    const std::string& getLastError() const { return _dataParser.getLastError(); }

protected:
    // Gives a new slot its display list: image and mesh displays show rawDisplay (their textures
    // looked up on first use), armature displays a child armature built and playing, anything else
    // nothing.
    void _setSlotDisplays(Slot& slot, const BuildArmaturePackage& dataPackage,
                          const SlotDisplayDataSet& slotDisplayDataSet, void* rawDisplay) const;
    // The two steps of parseTextureAtlasData, for a platform that sets the page's image path
    // between them: a page parsed and owned by nobody yet (null on bad data), then stored or
    // handed out.
    TextureAtlasData* _parseTextureAtlasPage(const char* rawData, void* textureAtlas, float scale);
    TextureAtlasData* _storeTextureAtlasPage(TextureAtlasData* atlas, const std::string& name);

    std::map<std::string, DragonBonesData*> _dragonBonesDataMap;
    std::map<std::string, std::vector<TextureAtlasData*>> _textureAtlasDataMap;
    JSONDataParser _dataParser;

private:
    mutable std::vector<const ArmatureData*> _buildStack;
    mutable std::size_t _armaturesBuilt = 0;
};

} // namespace dragonBones
